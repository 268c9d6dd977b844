"""Frames through the package on the simulator's ramp scene: pixels, sequences, the shutter,
and the driver's refusals as BrantisError."""
import datetime

import numpy as np
import pytest
from ramp_scene import ramp_frame

import brantis

SMALL = (5, 100, 3, 40)  # first and last column, first and last row


@pytest.mark.parametrize("region, binning", [
    ((0, 1316, 0, 1034), 1),  # the whole KAF 1400
    (SMALL, (2, 3)),
    # A corner whose last partial binned column and rows are dropped; 4 x 4 sums clip at 14 bits.
    ((1200, 1316, 1000, 1034), 4),
    ((17, 17, 0, 1034), (1, 5)),  # one column
])
def test_every_pixel_of_a_binned_region_is_the_ramp(camera, region, binning):
    frame = camera.acquire(datetime.timedelta(milliseconds=20), region=region, binning=binning)
    assert isinstance(frame, np.ndarray) and frame.dtype == np.uint16
    np.testing.assert_array_equal(frame, ramp_frame(region, binning, camera.adc_bits))
    serial, parallel = binning if isinstance(binning, tuple) else (binning, binning)
    assert frame.info.region == region and frame.info.binning == (serial, parallel)
    assert frame.info.exposure == 0.02 and frame.info.count == 1


def test_without_a_region_the_whole_ccd_is_read(camera):
    frame = camera.acquire(0, binning=8)
    assert frame.shape == (1035 // 8, 1317 // 8)
    assert frame.info.region == (0, 1316, 0, 1034)


def test_a_sequence_of_frames(camera):
    frames = list(camera.sequence(0.01, count=4, region=SMALL, binning=2))
    assert [frame.info.number for frame in frames] == [1, 2, 3, 4]
    assert all(frame.info.count == 4 for frame in frames)
    starts = [frame.info.start for frame in frames]
    assert starts == sorted(starts)
    expected = ramp_frame(SMALL, 2, camera.adc_bits)
    for frame in frames:
        np.testing.assert_array_equal(frame, expected)
    # Every frame has its own pixels.
    assert len({frame.ctypes.data for frame in frames}) == 4

    several = camera.acquire(0, region=SMALL, frames=3)
    assert [frame.info.number for frame in several] == [1, 2, 3]
    for frame in several:
        np.testing.assert_array_equal(frame, ramp_frame(SMALL, 1, camera.adc_bits))


def test_leaving_an_endless_sequence_leaves_the_camera_free(camera):
    for frame in camera.sequence(0, region=SMALL):
        if frame.info.number == 3:
            break
    assert frame.info.count is None
    np.testing.assert_array_equal(camera.acquire(0, region=SMALL),
                                  ramp_frame(SMALL, 1, camera.adc_bits))


@pytest.mark.parametrize("shutter, mode, exposure, opened", [
    (None, "timed", 0.01, True),
    ("closed", "timed", 0.01, False),
    (0, "timed", 0, False),
    ("open", "timed", 0.01, True),
    ("closed", "gated", 0.01, True),  # a gated exposure always opens the shutter
])
def test_the_shutter_applies_to_the_frames_asked_for(camera, shutter, mode, exposure, opened):
    camera.shutter_mode = 3
    frame = camera.acquire(exposure, region=SMALL, mode=mode, shutter=shutter)
    assert frame.info.shutter_open is opened
    assert frame.info.mode == mode
    assert camera.shutter_mode == 3


# The driver's refusals, with the code, name and message of its error table.
@pytest.mark.parametrize("options, code, name, text", [
    (dict(region=(0, 1317, 0, 10)), 3013, "c3_rgn_outside_ccd_dimens",
     "Region definition extends beyond CCD dimensions."),
    (dict(region=(10, 5, 0, 10)), 3027, "c3_illegal_buffer_size", None),
    (dict(binning=0), 32004, "ccl_invalid_serial_binning",
     "Serial binning is zero or greater than region size."),
    (dict(mode=2), 3026, "c3_exp_mode_not_supported",
     "Exposure mode not supported by this camera."),
    (dict(shutter=5), 2003, "c2_failed_to_set_value", "Camera did not accept the new setting."),
])
def test_a_refused_setup_raises_the_drivers_error(camera, options, code, name, text):
    with pytest.raises(brantis.BrantisError) as refused:
        camera.acquire(0.01, **{"region": SMALL, **options})
    error = refused.value
    assert (error.code, error.name) == (code, name)
    if text:
        assert error.text == text
    assert f"error {code} ({name}): {error.text}" in str(error)
    assert not isinstance(error, brantis.AcquisitionAborted)
    # Nothing was left behind: the next frame comes, with the shutter mode as it was.
    assert camera.shutter_mode == 1
    assert camera.acquire(0, region=SMALL).shape == (38, 96)


# What the interface cannot carry is refused before the driver is asked.
@pytest.mark.parametrize("exposure, options, error, words", [
    (0.0005, {}, ValueError, "whole milliseconds"),
    (datetime.timedelta(microseconds=1500), {}, ValueError, "whole milliseconds"),
    (-1, {}, ValueError, "negative"),
    ("1 s", {}, TypeError, "seconds"),
    (5e6, {}, ValueError, "32-bit"),
    (0, dict(region=(0, 70000, 0, 10)), ValueError, "last column"),
    (0, dict(region=(0, 10)), ValueError, "region"),
    (0, dict(binning=(1, 2, 3)), ValueError, "binning"),
    (0, dict(binning=1.5), TypeError, "serial binning"),
    (0, dict(mode="fast"), ValueError, "timed"),
    (0, dict(shutter="half"), ValueError, "shutter"),
    (0, dict(frames=0), ValueError, "frames"),
])
def test_arguments_the_interface_cannot_carry(camera, exposure, options, error, words):
    with pytest.raises(error, match=words):
        camera.acquire(exposure, **options)


def test_exposure_times(camera):
    assert brantis.exposure_milliseconds(1.5) == 1500
    assert brantis.exposure_milliseconds(0.1) == 100
    assert brantis.exposure_milliseconds(datetime.timedelta(minutes=2)) == 120000
    assert brantis.exposure_milliseconds(np.float32(0.25)) == 250
    frame = camera.acquire(datetime.timedelta(seconds=1.5), region=SMALL)
    assert frame.info.exposure_ms == 1500
    assert frame.info.end - frame.info.start == datetime.timedelta(seconds=1.5)


def test_derived_arrays_keep_the_frames_facts_only_while_they_are_the_frame(camera):
    frame = camera.acquire(0, region=SMALL)
    assert frame.copy().info == frame.info
    assert (frame - 1).info == frame.info
    assert frame[2:5, :].info is None
    assert frame.astype(float).info is None
