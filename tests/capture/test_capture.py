#!/usr/bin/env python3
"""End-to-end tests of brantis-capture on the simulated camera.

The tool runs as an observer runs it, on the simulator variant of the driver. Where a test
must see what the tool did to the camera (which thread aborted, whether anything started), it
loads the recording variant instead: the simulator with a record of the calls that start,
poll, abort and end frames, each with its thread and its times on the monotonic clock that
time.monotonic() reads here.
"""
import argparse
import contextlib
import datetime
import errno
import os
import pty
import re
import select
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

import numpy as np
from astropy.io import fits

TOOL = DRIVER = RECORDING = DOCS = CONFIG_DEFAULTS = None

# A small CCD keeps each frame quick: 64 columns, 48 rows, 4 pre-scan, 3 post-scan.
CONFIG = """REGEDIT4

[HKEY_CURRENT_USER\\Software\\Corvane\\Brantis Configuration]
"Address"=dword:{address:08x}
"ADCOption"=dword:{adc_option:08x}
"ShutterOpenDelay"=dword:00000002
"ShutterCloseDelay"=dword:00000002
"PreampOnDelay"=dword:00000000
"PreampOffDelay"=dword:00001388
"ActiveCCD"="Test CCD"

[HKEY_CURRENT_USER\\Software\\Corvane\\Brantis Configuration\\Test CCD]
"SerialSize"=dword:{columns:08x}
"ParallelSize"=dword:{rows:08x}
"PreScan"=dword:00000004
"PostScan"=dword:00000003
"ParallelDelay"=dword:00000002
"ParallelStates"=dword:00000002
"PreflashDelay"=dword:00000000
"ClearCount"=dword:00000001
"MPPClocking"=dword:00000000
"MPPExposure"=dword:00000000
"FrameTransfer"=dword:00000000
"""

# Keywords of the image itself, which cfitsio writes.
IMAGE_KEYWORDS = {"SIMPLE", "BITPIX", "NAXIS", "NAXIS1", "NAXIS2", "EXTEND", "BZERO", "BSCALE",
                  "COMMENT", "HISTORY", ""}


def ramp(first_col, last_col, sbin, first_row, last_row, pbin, bits=14):
    """The ramp scene's binned pixels: (row + 2 column) mod 4096 summed, clipped."""
    rows = np.arange(first_row, first_row + ((last_row - first_row + 1) // pbin) * pbin)
    cols = np.arange(first_col, first_col + ((last_col - first_col + 1) // sbin) * sbin)
    unbinned = (rows[:, None] + 2 * cols[None, :]) % 4096
    binned = unbinned.reshape(len(rows) // pbin, pbin, len(cols) // sbin, sbin).sum(axis=(1, 3))
    return np.minimum(binned, 2**bits - 1)


def utc(text):
    return datetime.datetime.strptime(text, "%Y-%m-%dT%H:%M:%S.%f")


class CaptureTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.TemporaryDirectory()
        self.out = os.path.join(self.home.name, "frames")
        self.log = os.path.join(self.home.name, "calls.log")
        # The unit runs free of the wall clock: a busy machine cannot make a run fail.
        self.env = dict(os.environ, XDG_CONFIG_HOME=self.home.name, BRANTIS_SIM_SCENE="ramp",
                        BRANTIS_SIM_TIME_FACTOR="0", BRANTIS_TEST_CALL_LOG=self.log,
                        BRANTIS_SIM_STATE=os.path.join(self.home.name, "card.state"))
        self.write_config(0x220)
        self.mounts = []
        self.processes = []

    def tearDown(self):
        for p in self.processes:  # a test that failed early leaves none running
            if p.poll() is None:
                p.kill()
            p.communicate()
        for path in reversed(self.mounts):
            subprocess.run(["umount", "-l", path], capture_output=True)
        for root, dirs, _ in os.walk(self.home.name):
            for d in dirs:
                with contextlib.suppress(OSError):
                    os.chmod(os.path.join(root, d), 0o755)
        self.home.cleanup()

    def write_config(self, address, adc_option=3, columns=64, rows=48):
        os.makedirs(os.path.join(self.home.name, "corvane"), exist_ok=True)
        with open(os.path.join(self.home.name, "corvane", "registry.reg"), "w") as f:
            f.write(CONFIG.format(address=address, adc_option=adc_option, columns=columns,
                                  rows=rows))

    def command(self, args, out=None, recording=False):
        return [TOOL, "--driver", RECORDING if recording else DRIVER, "-o", out or self.out,
                *args]

    def capture(self, *args, quiet=True, out=None, recording=False, env=None, timeout=120):
        cmd = self.command((["--quiet"] if quiet else []) + list(args), out, recording)
        return subprocess.run(cmd, env=env or self.env, capture_output=True, text=True,
                              timeout=timeout)

    def start(self, *args, factor="1", env=None):
        """The tool in the background on the recording driver, the unit in real time."""
        environment = dict(env or self.env, BRANTIS_SIM_TIME_FACTOR=factor)
        p = subprocess.Popen(self.command(list(args), recording=True), env=environment,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.processes.append(p)
        return p

    def calls(self):
        """The recording driver's calls: name, begin, end, thread, ok, code, details."""
        if not os.path.exists(self.log):
            return []
        records = []
        with open(self.log) as f:
            for line in f:
                name, *fields = line.split()
                record = {"name": name}
                for field in fields:
                    key, value = field.split("=")
                    record[key] = float(value) if key in ("begin", "end") else int(value)
                records.append(record)
        return records

    def wait_for_call(self, name, process, timeout=60):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = [c for c in self.calls() if c["name"] == name]
            if found:
                return found[0]
            if process.poll() is not None:  # only then: communicate() waits for the end
                self.fail("the tool ended early: %s" % (process.communicate(),))
            time.sleep(0.02)
        self.fail("no %s within %d s" % (name, timeout))

    def wait_until_signals_are_taken(self, process):
        """Until the tool blocks SIGINT for its signal thread (before that, it would die)."""
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            with open("/proc/%d/status" % process.pid) as f:
                blocked = int(re.search(r"^SigBlk:\s*([0-9a-f]+)", f.read(), re.M).group(1), 16)
            if blocked & (1 << (signal.SIGINT - 1)):
                return
            time.sleep(0.001)
        self.fail("the tool never took signals")

    def files(self, suffix=".fits", folder=None):
        folder = folder or self.out
        if not os.path.isdir(folder):
            return []
        return sorted(f for f in os.listdir(folder) if f.endswith(suffix))

    def everything_in(self, folder=None):
        folder = folder or self.out
        return sorted(os.listdir(folder)) if os.path.isdir(folder) else []

    def header(self, name):
        with fits.open(os.path.join(self.out, name)) as hdul:
            return hdul[0].header.copy()

    def tmpfs(self, path, size, readonly=False):
        """A small file system of its own at `path`, unmounted after the test."""
        os.makedirs(path, exist_ok=True)
        options = "size=%s%s" % (size, ",ro" if readonly else "")
        r = subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tmpfs", path],
                           capture_output=True, text=True)
        if r.returncode != 0:
            self.skipTest("a small file system needs a tmpfs mount, which failed (%s); the tests "
                          "run as root in CI" % r.stderr.strip())
        self.mounts.append(path)
        return path

    @staticmethod
    def fill(folder):
        """Writes into `folder` until its file system is full."""
        fd = os.open(os.path.join(folder, "filler"), os.O_WRONLY | os.O_CREAT | os.O_APPEND)
        try:
            while True:
                os.write(fd, b"\0" * 512)
        except OSError as error:
            assert error.errno == errno.ENOSPC, error
        finally:
            os.close(fd)

    # ---- Files and pixels ---------------------------------------------------------------

    def test_frames_are_valid_fits_with_the_ramp_and_header(self):
        r = self.capture("-n", "2", "-e", "20 ms", "--object", "M 42/x", "--preview")
        self.assertEqual(r.returncode, 0, r.stderr)
        names = self.files()
        self.assertEqual(len(names), 2)
        self.assertEqual(len(self.files(".png")), 2)
        self.assertEqual([n for n in os.listdir(self.out) if n.startswith(".")], [])
        self.assertEqual(r.stdout.split(), [os.path.join(self.out, n) for n in
                                            [names[0], names[0][:-5] + ".png",
                                             names[1], names[1][:-5] + ".png"]])
        for seq, name in enumerate(names, start=1):
            self.assertTrue(name.startswith("M_42_x_light_20ms_1x1_"), name)
            self.assertTrue(name.endswith("_%04d.fits" % seq), name)
            path = os.path.join(self.out, name)
            check = subprocess.run(["fitsverify", "-q", "-e", path], capture_output=True, text=True)
            self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
            with fits.open(path) as hdul:
                h = hdul[0].header
                self.assertEqual(h["BITPIX"], 16)
                self.assertEqual(h["BZERO"], 32768)
                datetime.datetime.strptime(h["DATE"], "%Y-%m-%dT%H:%M:%S")
                self.assertAlmostEqual(h["EXPTIME"], 0.02)
                for key, value in [("XBINNING", 1), ("YBINNING", 1), ("XORGSUBF", 0),
                                   ("YORGSUBF", 0), ("IMAGETYP", "Light Frame"),
                                   ("INSTRUME", "Brantis"), ("CCDNAME", "Test CCD"),
                                   ("ADCBITS", 14), ("PIXTIME", 5.0), ("ROWORDER", "BOTTOM-UP"),
                                   ("OBJECT", "M 42/x"), ("FRAME", seq), ("NFRAMES", 2)]:
                    self.assertEqual(h[key], value, key)
                self.assertTrue(h["SWCREATE"].startswith("brantis-capture"))
                data = hdul[0].data
                self.assertEqual(data.shape, (48, 64))
                np.testing.assert_array_equal(data, ramp(0, 63, 1, 0, 47, 1))

    def test_region_and_binning(self):
        cases = [("5:40,3:30", "2", (5, 40, 2, 3, 30, 2)),
                 ("0:63,10:20", "3x1", (0, 63, 3, 10, 20, 1)),
                 ("17:17,0:47", "1x4", (17, 17, 1, 0, 47, 4))]
        for region, binning, (c0, c1, sb, r0, r1, pb) in cases:
            with self.subTest(region=region, binning=binning):
                tag = region.replace(":", "-").replace(",", "_")
                r = self.capture("--region", region, "--bin", binning, "-e", "0",
                                 "--name", "r{seq}_" + tag)
                self.assertEqual(r.returncode, 0, r.stderr)
                name = [n for n in self.files() if tag in n][0]
                with fits.open(os.path.join(self.out, name)) as hdul:
                    self.assertEqual(hdul[0].header["XORGSUBF"], c0)
                    self.assertEqual(hdul[0].header["YORGSUBF"], r0)
                    self.assertEqual(hdul[0].header["XBINNING"], sb)
                    np.testing.assert_array_equal(hdul[0].data, ramp(c0, c1, sb, r0, r1, pb))

    def test_frame_types_and_the_shutter_actually_used(self):
        cases = [(["--type", "DARK", "-e", "0.01"], "Dark Frame", "dark"),
                 (["--type", "bias"], "Bias Frame", "bias"),
                 (["--type", "Flat", "-e", "0.01"], "Flat Frame", "flat"),
                 (["--mode", "gated", "-e", "5 ms"], "Light Frame", "light"),
                 # The shutter kept closed makes a light frame a dark one, and says so.
                 (["--shutter-mode", "0", "-e", "0.01"], "Dark Frame", "dark"),
                 (["--type", "flat", "--shutter-mode", "0"], "Dark Frame", "dark")]
        for args, imagetyp, word in cases:
            with self.subTest(args=args):
                r = self.capture(*args, "--name", "{type}_{seq}", quiet=False)
                self.assertEqual(r.returncode, 0, r.stderr)
                name = os.path.basename(r.stdout.split()[0])
                self.assertTrue(name.startswith(word + "_"), name)
                self.assertEqual(self.header(name)["IMAGETYP"], imagetyp)
                if "--shutter-mode" in args:
                    self.assertIn("The shutter stays closed (shutter mode 0)", r.stderr)
        self.assertEqual(self.header("bias_0001.fits")["EXPTIME"], 0.0)

    def test_existing_files_are_never_overwritten(self):
        for _ in range(2):
            r = self.capture("-e", "0", "--name", "same")
            self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.files(), ["same-2.fits", "same.fits"])

    def test_the_sequence_number_continues_after_the_files_in_the_folder(self):
        for _ in range(2):
            r = self.capture("-n", "2", "-e", "0", "--object", "M42")
            self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual([n[-9:] for n in self.files()],
                         ["0001.fits", "0002.fits", "0003.fits", "0004.fits"])
        # Another object, type or exposure is another series.
        r = self.capture("-e", "0", "--object", "M43")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertRegex(r.stdout, r"/M43_light_0s_1x1_\d{8}T\d{6}_0001\.fits$")
        r = self.capture("-e", "0", "--object", "M42", "--name", "{object}_{seq}")
        self.assertTrue(r.stdout.strip().endswith("/M42_0001.fits"), r.stdout)

    def test_list_params(self):
        r = self.capture("--list-params")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("SerialSizeParam", r.stdout)
        self.assertRegex(r.stdout, r"CcdNameParam\s+0x0D020081\s+read-only\s+value \"Test CCD\"")
        self.assertRegex(r.stdout, r"ClearModeParam .* count 6  entries 0 1 2 3 4 5")
        self.assertEqual(len(r.stdout.strip().splitlines()), 24)

    # ---- Exposure times -------------------------------------------------------------------

    def test_a_bare_number_is_seconds_of_exposure(self):
        """-e 30 exposes the sky for 30 s: twice the light of -e 15, far more than 30 ms."""
        self.env["BRANTIS_SIM_SCENE"] = "sky"
        levels = {}
        for exposure in ["30", "15", "0.03"]:
            r = self.capture("-e", exposure, "--name", "sky_" + exposure)
            self.assertEqual(r.returncode, 0, r.stderr)
            h = self.header("sky_%s.fits" % exposure)
            self.assertEqual(h["EXPTIME"], float(exposure))
            self.assertEqual(utc(h["DATE-END"]) - utc(h["DATE-OBS"]),
                             datetime.timedelta(seconds=float(exposure)))
            with fits.open(os.path.join(self.out, "sky_%s.fits" % exposure)) as hdul:
                levels[exposure] = float(np.median(hdul[0].data))
        r = self.capture("--type", "bias", "--name", "bias")
        with fits.open(os.path.join(self.out, "bias.fits")) as hdul:
            bias = float(np.median(hdul[0].data))
        signal_30, signal_15 = levels["30"] - bias, levels["15"] - bias
        self.assertGreater(signal_30, 50, levels)  # sky and dark current, some 100 codes
        self.assertAlmostEqual(signal_30 / signal_15, 2.0, delta=0.2)
        self.assertLess(levels["0.03"] - bias, 2, levels)

    def test_exposures_the_camera_cannot_time_are_refused_before_it_starts(self):
        for exposure, message in [("0.0005", "whole milliseconds"),
                                  ("65.537", "use 65.536 s or 65.538 s"),
                                  ("30 days", "longer than the camera can time")]:
            with self.subTest(exposure=exposure):
                r = self.capture("-e", exposure, recording=True)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn(message, r.stderr)
                self.assertEqual(self.calls(), [])  # the camera was not even opened

    # ---- The output folder -----------------------------------------------------------------

    def refused_before_the_exposure(self, out, *args):
        """Runs a 30 s exposure in real time that must fail at once, before it starts."""
        began = time.monotonic()
        r = subprocess.run(self.command(["-e", "30", *args], out=out, recording=True),
                           env=dict(self.env, BRANTIS_SIM_TIME_FACTOR="1"), capture_output=True,
                           text=True, timeout=60)
        self.assertLess(time.monotonic() - began, 20)
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertNotIn("pl_exp_start_seq", [c["name"] for c in self.calls()])
        return r.stderr

    def test_an_unwritable_folder_fails_before_the_exposure_with_the_systems_reason(self):
        parent = os.path.join(self.home.name, "readonly")
        if os.geteuid() == 0:  # root writes through permissions: a read-only file system
            self.tmpfs(parent, "64k", readonly=True)
            reason = os.strerror(errno.EROFS)
        else:
            os.makedirs(parent)
            os.chmod(parent, stat.S_IRUSR | stat.S_IXUSR)
            reason = os.strerror(errno.EACCES)
        out = os.path.join(parent, "frames")
        err = self.refused_before_the_exposure(out)
        self.assertIn("cannot create the output folder %s: %s" % (out, reason), err)

    def test_a_full_folder_fails_before_the_exposure_with_the_systems_reason(self):
        full = self.tmpfs(os.path.join(self.home.name, "full"), "64k")
        self.fill(full)
        err = self.refused_before_the_exposure(full)
        self.assertIn("cannot write into the output folder %s: No space left on device" % full,
                      err)
        # Room for a frame, not for the sequence: refused with both sizes.
        small = self.tmpfs(os.path.join(self.home.name, "small"), "128k")
        err = self.refused_before_the_exposure(small, "-n", "100")
        self.assertRegex(err, "not enough room in the output folder %s: No space left on device "
                              r"\(the 100 frames need 1\.\d MB, 1\d\d kB are free\)" % small)
        self.assertEqual(self.everything_in(full), ["filler"])
        self.assertEqual(self.everything_in(small), [])

    def test_a_write_that_fails_later_names_the_file_and_the_frames_kept(self):
        out = self.tmpfs(os.path.join(self.home.name, "disk"), "256k")
        p = subprocess.Popen(self.command(["-e", "4", "-n", "3", "--name", "f_{seq}"], out=out,
                                          recording=True),
                             env=dict(self.env, BRANTIS_SIM_TIME_FACTOR="1"),
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.processes.append(p)
        deadline = time.monotonic() + 60
        while "f_0001.fits" not in os.listdir(out) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.fill(out)  # while frame 2 exposes
        _, err = p.communicate(timeout=60)
        self.assertEqual(p.returncode, 1, err)
        self.assertIn("cannot write %s/f_0002.fits: No space left on device" % out, err)
        self.assertIn("1 of 3 frames were kept in %s" % out, err)
        self.assertEqual(self.everything_in(out), ["f_0001.fits", "filler"])

    # ---- Signals ----------------------------------------------------------------------------

    def readout_in_progress(self):
        """A 256 x 256 frame at 40 kHz in slow motion: some 16 s of readout in one query."""
        self.write_config(0x220, adc_option=0, columns=256, rows=256)
        p = self.start("-e", "0", factor="0.1")
        started = self.wait_for_call("pl_exp_start_seq", p)
        time.sleep(max(0, started["end"] + 2 - time.monotonic()))
        return p

    def test_ctrl_c_during_the_readout_aborts_it_at_once_from_another_thread(self):
        for signals in [1, 3]:  # a second and third Ctrl-C change nothing
            with self.subTest(signals=signals):
                if os.path.exists(self.log):
                    os.remove(self.log)
                p = self.readout_in_progress()
                sent = time.monotonic()
                for _ in range(signals):
                    p.send_signal(signal.SIGINT)
                    time.sleep(0.02)
                _, err = p.communicate(timeout=30)
                ended = time.monotonic()
                self.assertEqual(p.returncode, 130, err)
                self.assertLess(ended - sent, 5)  # generous: the machine may be busy
                calls = self.calls()
                start = next(c for c in calls if c["name"] == "pl_exp_start_seq")
                aborts = [c for c in calls if c["name"] == "pl_exp_abort"]
                self.assertEqual(len(aborts), 1, calls)
                abort = aborts[0]
                self.assertEqual((abort["mode"], abort["ok"]), (1, 1))  # reload: shutter closed
                self.assertNotEqual(abort["thread"], start["thread"])
                # The readout that was under way ends within a second of the signal.
                readout = next(c for c in calls if c["name"] == "pl_exp_check_status")
                self.assertEqual((readout["ok"], readout["code"]), (0, 3029))
                self.assertEqual(readout["thread"], start["thread"])
                self.assertLess(readout["begin"], sent - 1)
                self.assertLess(readout["end"], sent + 1)
                self.assertLess(abort["end"], sent + 1)
                # The camera is let go only after the abort.
                close = next(c for c in calls if c["name"] == "pl_cam_close")
                self.assertGreaterEqual(close["begin"], abort["end"])
                self.assertIn("interrupted (Ctrl-C): the frame in progress was aborted and not "
                              "kept, the shutter is closed; no frame was kept", err)
                self.assertEqual(self.everything_in(), [])  # no partial or temporary file

    def test_sigterm_and_sighup_stop_an_exposure_and_a_signal_before_it(self):
        for sig, name, delay in [(signal.SIGTERM, "SIGTERM", 0.3), (signal.SIGHUP, "SIGHUP", 0.3),
                                 (signal.SIGINT, "Ctrl-C", None)]:
            with self.subTest(signal=name, delay=delay):
                if os.path.exists(self.log):
                    os.remove(self.log)
                p = self.start("-e", "30", "-n", "3")
                if delay is None:  # as soon as the tool takes signals: before the camera opens
                    self.wait_until_signals_are_taken(p)
                else:
                    start = self.wait_for_call("pl_exp_start_seq", p)
                    time.sleep(max(0, start["end"] + delay - time.monotonic()))
                p.send_signal(sig)
                _, err = p.communicate(timeout=30)
                self.assertEqual(p.returncode, 128 + sig, err)
                self.assertIn("interrupted (%s)" % name, err)
                calls = [c["name"] for c in self.calls()]
                if "pl_exp_start_seq" in calls:  # every frame started is aborted before close
                    self.assertEqual(calls.count("pl_exp_abort"), 1, calls)
                    self.assertLess(calls.index("pl_exp_abort"), calls.index("pl_cam_close"))
                    self.assertIn("the shutter is closed", err)
                self.assertEqual(self.files(), [])

    def test_a_second_capture_is_told_who_holds_the_camera(self):
        first = self.start("-e", "30 s")
        try:
            self.wait_for_call("pl_kevra_init", first)
            r = self.capture("-e", "0")
            self.assertEqual(r.returncode, 1, r.stderr)
            self.assertIn("error 119 (c0_cam_reserved)", r.stderr)
            self.assertIn("in use by process %d (brantis-capture)" % first.pid, r.stderr)
            self.assertIn("Only one program at a time can drive the camera", r.stderr)
        finally:
            first.send_signal(signal.SIGINT)
            first.communicate(timeout=30)
        self.assertEqual(first.returncode, 130)
        r = self.capture("-e", "0")  # once the first has ended, the camera is free
        self.assertEqual(r.returncode, 0, r.stderr)

    def test_the_focusing_loop_replaces_one_file_until_interrupted(self):
        p = self.start("--loop", "-e", "0.05", "--preview", factor="0")
        deadline = time.monotonic() + 60
        while (len([c for c in self.calls() if c["name"] == "pl_exp_check_status"]) < 3
               and time.monotonic() < deadline):
            time.sleep(0.05)
        p.send_signal(signal.SIGINT)
        out, err = p.communicate(timeout=30)
        self.assertEqual(p.returncode, 0, err)
        self.assertEqual(self.everything_in(), ["focus.fits", "focus.png"])
        self.assertEqual(out.split(), [os.path.join(self.out, "focus.fits"),
                                       os.path.join(self.out, "focus.png")])
        h = self.header("focus.fits")
        self.assertGreaterEqual(h["FRAME"], 3)
        self.assertNotIn("NFRAMES", h)
        self.assertIn("Focusing ended after", err)

    # ---- Messages -----------------------------------------------------------------------

    def test_refused_names_and_regions_exit_with_the_usage_status(self):
        cases = [(["--name", "{object}_{date}"], "unknown field {date}"),
                 (["--name", "../up_{seq}"], "holds a '/'"),
                 (["--name", ".{seq}"], "begins with '.'"),
                 (["--object", "M\u00f6rk"], "outside ASCII"),
                 (["--object", "x" * 69], "at most 68"),
                 (["--header", "NAXIS=3"], "describes the file's data"),
                 (["--region", "0:100,0:10"], "--region 0:100,0:10 lies outside the CCD: the "
                                              "Test CCD has 64 columns (0 to 63) and 48 rows "
                                              "(0 to 47)"),
                 (["--region", "3:3,0:47", "--bin", "2"], "larger than the region")]
        for args, message in cases:
            with self.subTest(args=args):
                r = self.capture("-e", "0", *args)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn(message, r.stderr)
        self.assertEqual(self.files(), [])
        # Object names that look like paths or hidden files name visible files in the folder.
        for obj in ["../../escape", ".hidden"]:
            r = self.capture("-e", "0", "--object", obj, "--name", "{object}_{seq}")
            self.assertEqual(r.returncode, 0, r.stderr)
            path = r.stdout.strip()
            self.assertEqual(os.path.dirname(path), self.out)
            self.assertFalse(os.path.basename(path).startswith("."), path)
            self.assertEqual(self.header(os.path.basename(path))["OBJECT"], obj)

    def test_camera_failures_say_what_to_do(self):
        # The card answers at 0x240, as configured, but its controller stops answering.
        with open(self.env["BRANTIS_SIM_STATE"], "w") as f:
            f.write("mode fixed\naddress 0x240\n")
        self.write_config(0x240)
        r = self.capture("-e", "0", env=dict(self.env, BRANTIS_SIM_FAULT="dsp-stall-after=3"))
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertIn("error 125 (c0_cam_timeout)", r.stderr)
        self.assertIn("The camera did not answer the Pellix card at 0x240", r.stderr)
        self.write_config(0x330)  # a card address, but no card answers there
        r = self.capture("-e", "0")
        self.assertEqual(r.returncode, 1)
        self.assertIn("error 13 (ddi_board_not_found): Interface card not found.", r.stderr)
        self.write_config(0x300)  # no address the card can be fixed at
        r = self.capture("-e", "0")
        self.assertEqual(r.returncode, 1)
        self.assertIn("0x300 is not one the Pellix card can be fixed at", r.stderr)
        self.assertEqual(self.files(), [])

    def test_a_fifo_overflow_explains_itself(self):
        """A tool held up during the readout loses pixels, as with the real card."""
        self.write_config(0x220, adc_option=0, columns=256, rows=256)
        # In slow motion, so that a busy machine still stops the tool during the readout
        # (1.7 s of the unit's time, 6.8 s here).
        p = self.start("-e", "0", factor="0.25")
        self.wait_for_call("pl_exp_start_seq", p)
        p.send_signal(signal.SIGSTOP)
        time.sleep(8)  # longer than the whole readout
        p.send_signal(signal.SIGCONT)
        _, err = p.communicate(timeout=60)
        self.assertEqual(p.returncode, 1, err)
        self.assertIn("error 165 (c0_exp_fifo_overflow)", err)
        self.assertIn("The computer did not read the camera fast enough", err)
        self.assertIn("no frame was kept", err)
        self.assertEqual(self.everything_in(), [])

    def test_no_configuration_names_the_command_that_stores_one(self):
        if CONFIG_DEFAULTS is None:
            self.skipTest("brantis-config-defaults is not built")
        os.remove(os.path.join(self.home.name, "corvane", "registry.reg"))
        env = dict(self.env, PATH="/usr/bin:/bin")
        r = self.capture("-e", "0", env=env)
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertIn("no camera configuration is stored", r.stderr)
        self.assertIn("\n    %s\n" % os.path.realpath(CONFIG_DEFAULTS), r.stderr)
        # On the PATH, its name is enough; and what it stores is a configuration that works.
        env["PATH"] = os.path.dirname(CONFIG_DEFAULTS) + ":" + env["PATH"]
        r = self.capture("-e", "0", env=env)
        self.assertIn("\n    brantis-config-defaults\n", r.stderr)
        subprocess.run(["brantis-config-defaults"], env=env, check=True, capture_output=True)
        r = self.capture("-e", "0", "--region", "0:63,0:47", env=env)
        self.assertEqual(r.returncode, 0, r.stderr)

    # ---- Progress ---------------------------------------------------------------------------

    def test_without_a_terminal_each_frame_has_one_line_in_order(self):
        r = subprocess.run(self.command(["-n", "2", "-e", "1"]), env=self.env,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.assertEqual(r.returncode, 0, r.stdout)
        lines = r.stdout.splitlines()
        self.assertEqual(len(lines), 5, lines)
        self.assertRegex(lines[0], r"^frame 1 of 2: exposing 1 s, reading out about \d+ s$")
        self.assertRegex(lines[1], r"^%s/object_light_1s_1x1_\d{8}T\d{6}_0001\.fits$" % self.out)
        self.assertRegex(lines[2], r"^frame 2 of 2: ")
        self.assertRegex(lines[3], r"_0002\.fits$")
        self.assertEqual(lines[4], "2 frames written to %s" % self.out)

    def test_on_a_terminal_the_progress_line_is_redrawn_a_few_times_a_second(self):
        self.write_config(0x220, adc_option=0, columns=256, rows=256)  # 1.7 s of readout
        pid, fd = pty.fork()
        if pid == 0:
            env = dict(self.env, BRANTIS_SIM_TIME_FACTOR="1")
            os.execve(TOOL, self.command(["-e", "2"]), env)
        output = b""
        began = time.monotonic()
        while True:
            ready, _, _ = select.select([fd], [], [], 60)
            if not ready:
                break
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                break
            if not chunk:
                break
            output += chunk
        elapsed = time.monotonic() - began
        _, status = os.waitpid(pid, 0)
        self.assertEqual(os.waitstatus_to_exitcode(status), 0, output)
        text = output.decode()
        redraws = text.count("\r") - text.count("\r\n")
        self.assertLessEqual(redraws, 5 * elapsed + 2, text)
        self.assertRegex(text, r"frame 1 of 1: exposing \d+%, [12] s left")
        self.assertRegex(text, r"frame 1 of 1: reading out \d+%, \d s left")
        # The file's name stands on a line of its own, the progress line erased before it.
        self.assertRegex(text, r"\r\x1b\[K%s/object_light_2s_\S+\.fits\r\n" % self.out)

    # ---- The header ---------------------------------------------------------------------------

    def keyword_table(self):
        r = self.capture("--list-keywords")
        self.assertEqual(r.returncode, 0, r.stderr)
        return [line.split()[0] for line in r.stdout.splitlines()]

    def test_astropy_reads_every_keyword_and_the_docs_list_them(self):
        r = self.capture("-e", "1.5", "--object", "Barnard's Loop", "--ra", "5:35:17.3",
                         "--dec", "-5 23 28", "--telescope", "C8 EdgeHD", "--observer", "A. Ob",
                         "--filter", "Ha", "--focal-length", "2032", "--aperture", "203.2",
                         "--pixel-size", "6.8", "--bin", "2x1",
                         "--header", "AIRMASS=1.234", "--header", "GUIDED=T",
                         "--header", "NSUBEXP=12", "--header", "SITE=Backyard 'East'",
                         "--header", "COMMENT=taken for the tests", "--name", "all")
        self.assertEqual(r.returncode, 0, r.stderr)
        path = os.path.join(self.out, "all.fits")
        check = subprocess.run(["fitsverify", "-q", "-e", path], capture_output=True, text=True)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
        h = self.header("all.fits")
        expected = {"EXPTIME": 1.5, "IMAGETYP": "Light Frame", "OBJECT": "Barnard's Loop",
                    "OBJCTRA": "05 35 17.30", "OBJCTDEC": "-05 23 28.0", "TELESCOP": "C8 EdgeHD",
                    "OBSERVER": "A. Ob", "FILTER": "Ha", "FOCALLEN": 2032.0, "APTDIA": 203.2,
                    "XPIXSZ": 13.6, "YPIXSZ": 6.8, "XBINNING": 2, "YBINNING": 1,
                    "TIMESYS": "UTC", "READMODE": "timed", "FRAME": 1, "NFRAMES": 1,
                    "AIRMASS": 1.234, "GUIDED": True, "NSUBEXP": 12, "SITE": "Backyard 'East'"}
        for key, value in expected.items():
            self.assertEqual(h[key], value, key)
            self.assertIs(type(h[key]), type(value), key)
        self.assertIn("taken for the tests", str(h["COMMENT"]))
        start, end = utc(h["DATE-OBS"]), utc(h["DATE-END"])
        self.assertEqual(end - start, datetime.timedelta(seconds=1.5))
        mjd_start = (start - datetime.datetime(1858, 11, 17)).total_seconds() / 86400
        self.assertLess(abs(h["MJD-OBS"] - mjd_start) * 86400, 0.001)
        # Every keyword of the table is in the file, and only those besides the image's own
        # and the observer's; docs/capture.md lists the same table.
        table = self.keyword_table()
        written = [k for k in h.keys() if k not in IMAGE_KEYWORDS]
        self.assertEqual(written, table + ["AIRMASS", "GUIDED", "NSUBEXP", "SITE"])
        with open(os.path.join(DOCS, "capture.md")) as f:
            documented = re.findall(r"^\| `([A-Z0-9_-]+)` \|", f.read(), re.MULTILINE)
        self.assertEqual(documented, table)

    def test_the_pixel_size_is_remembered_for_the_ccd(self):
        settings = os.path.join(self.home.name, "brantis", "capture.conf")
        r = self.capture("-e", "0", "--pixel-size", "9x6.8", "--bin", "2", "--name", "a")
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(settings) as f:
            self.assertIn("pixel-size[Test CCD] = 9x6.8", f.read())
        r = self.capture("-e", "0", "--name", "b")  # remembered
        for name in ["a.fits", "b.fits"]:
            h = self.header(name)
            self.assertEqual((h["XPIXSZ"], h["YPIXSZ"]), (18.0, 13.6) if name == "a.fits"
                             else (9.0, 6.8))
        r = self.capture("-e", "0", "--pixel-size", "none", "--name", "c")
        self.assertNotIn("XPIXSZ", self.header("c.fits"))
        with open(settings) as f:
            self.assertNotIn("Test CCD", f.read())

    def test_help_lists_the_simulators_settings(self):
        r = subprocess.run([TOOL, "--help"], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0)
        variables = set()
        for page in ["simulator.md", "hardening.md"]:
            with open(os.path.join(DOCS, page)) as f:
                variables |= set(re.findall(r"^\| `(BRANTIS_SIM_[A-Z_]+)` \|", f.read(),
                                            re.MULTILINE))
        self.assertGreater(len(variables), 10)
        for variable in sorted(variables):
            self.assertIn(variable, r.stdout)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--driver", required=True)
    parser.add_argument("--recording-driver", required=True)
    parser.add_argument("--docs", required=True)
    parser.add_argument("--config-defaults")
    args, rest = parser.parse_known_args()
    TOOL, DRIVER, RECORDING, DOCS = args.tool, args.driver, args.recording_driver, args.docs
    CONFIG_DEFAULTS = args.config_defaults
    unittest.main(argv=[sys.argv[0], "-v", *rest])
