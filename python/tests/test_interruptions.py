"""Interrupting an acquisition: abort() from another thread during an exposure, Ctrl-C during a
readout. The simulator runs at a tenth of real time, so that the exposure or the readout is
still under way when the interruption comes; bounds are generous for a loaded machine."""
import os
import signal
import threading
import time

import numpy as np
import pytest
from ramp_scene import ramp_frame

import brantis

pytestmark = pytest.mark.slow_motion

SMALL = (0, 31, 0, 15)


@pytest.fixture(autouse=True)
def slow_motion_camera(camera):
    # The driver's limit for a frame counts on the PC's clock, which slow motion outruns: the
    # slack (Timeout, milliseconds) at its largest keeps healthy frames from being cut.
    camera.timeout = 65535
    # No clearing before the exposure (five of a KAF 1400 take 13 s in slow motion): the
    # exposure begins, and a frame of no exposure reads out, within a second or two.
    camera.clear_count = 0


def frame_still_comes(camera):
    # Gated: its list begins with a clearing of the whole CCD, which draws the ramp afresh (an
    # interrupted readout leaves the image area's rows shifted; row discards keep them so).
    np.testing.assert_array_equal(camera.acquire(0, region=SMALL, mode="gated"),
                                  ramp_frame(SMALL, 1, camera.adc_bits))


def later(seconds, action):
    """Runs `action` in another thread after `seconds`; returns the moment it ran (a list)."""
    moments = []

    def run():
        moments.append(time.monotonic())
        action()

    timer = threading.Timer(seconds, run)
    timer.start()
    return timer, moments


def test_abort_from_another_thread_during_an_exposure(camera):
    # 600 s of exposure: 6000 s at a tenth of real time; the abort comes after 4 s.
    timer, aborted_at = later(4, camera.abort)
    try:
        with pytest.raises(brantis.AcquisitionAborted) as aborted:
            camera.acquire(600, region=SMALL)
    finally:
        timer.cancel()
    ended = time.monotonic()
    assert aborted_at and ended - aborted_at[0] < 10
    assert (aborted.value.code, aborted.value.name) == (3029, "c3_frame_not_returned")
    frame_still_comes(camera)


def test_abort_ends_a_sequence(camera):
    frames = []
    timer, _ = later(4, camera.abort)
    try:
        with pytest.raises(brantis.AcquisitionAborted):
            for frame in camera.sequence(600, region=SMALL):
                frames.append(frame)
    finally:
        timer.cancel()
    assert frames == []
    frame_still_comes(camera)


def test_ctrl_c_during_a_readout_aborts_at_once(camera):
    # The whole KAF 1400 at 200 kHz reads out in 7.4 s, 74 s at a tenth of real time, all of it
    # inside one status query; Ctrl-C comes after 6 s.
    timer, interrupted_at = later(6, lambda: os.kill(os.getpid(), signal.SIGINT))
    try:
        with pytest.raises(KeyboardInterrupt):
            camera.acquire(0)
    finally:
        timer.cancel()
    assert interrupted_at and time.monotonic() - interrupted_at[0] < 10
    frame_still_comes(camera)
