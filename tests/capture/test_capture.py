#!/usr/bin/env python3
"""End-to-end tests of brantis-capture on the simulated camera (ramp scene)."""
import argparse
import datetime
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import numpy as np
from astropy.io import fits

TOOL = DRIVER = None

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


def ramp(first_col, last_col, sbin, first_row, last_row, pbin, bits=14):
    """The ramp scene's binned pixels: (row + 2 column) mod 4096 summed, clipped."""
    rows = np.arange(first_row, first_row + ((last_row - first_row + 1) // pbin) * pbin)
    cols = np.arange(first_col, first_col + ((last_col - first_col + 1) // sbin) * sbin)
    unbinned = (rows[:, None] + 2 * cols[None, :]) % 4096
    binned = unbinned.reshape(len(rows) // pbin, pbin, len(cols) // sbin, sbin).sum(axis=(1, 3))
    return np.minimum(binned, 2**bits - 1)


class CaptureTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.TemporaryDirectory()
        self.out = os.path.join(self.home.name, "frames")
        # The unit runs free of the wall clock: a busy machine cannot make a run fail.
        self.env = dict(os.environ, XDG_CONFIG_HOME=self.home.name, BRANTIS_SIM_SCENE="ramp",
                        BRANTIS_SIM_TIME_FACTOR="0",
                        BRANTIS_SIM_STATE=os.path.join(self.home.name, "card.state"))
        self.write_config(0x220)

    def tearDown(self):
        self.home.cleanup()

    def write_config(self, address, adc_option=3, columns=64, rows=48):
        os.makedirs(os.path.join(self.home.name, "corvane"), exist_ok=True)
        with open(os.path.join(self.home.name, "corvane", "registry.reg"), "w") as f:
            f.write(CONFIG.format(address=address, adc_option=adc_option, columns=columns,
                                  rows=rows))

    def capture(self, *args, timeout=120):
        cmd = [TOOL, "--driver", DRIVER, "-o", self.out, "--quiet", *args]
        return subprocess.run(cmd, env=self.env, capture_output=True, text=True, timeout=timeout)

    def files(self, suffix=".fits"):
        if not os.path.isdir(self.out):
            return []
        return sorted(f for f in os.listdir(self.out) if f.endswith(suffix))

    def test_frames_are_valid_fits_with_the_ramp_and_header(self):
        r = self.capture("-n", "2", "-e", "20 ms", "--object", "M 42/x", "--preview")
        self.assertEqual(r.returncode, 0, r.stderr)
        names = self.files()
        self.assertEqual(len(names), 2)
        self.assertEqual(len(self.files(".png")), 2)
        self.assertEqual([n for n in os.listdir(self.out) if n.startswith(".")], [])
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
                datetime.datetime.strptime(h["DATE-OBS"], "%Y-%m-%dT%H:%M:%S.%f")
                datetime.datetime.strptime(h["DATE"], "%Y-%m-%dT%H:%M:%S")
                self.assertAlmostEqual(h["EXPTIME"], 0.02)
                for key, value in [("XBINNING", 1), ("YBINNING", 1), ("XORGSUBF", 0),
                                   ("YORGSUBF", 0), ("IMAGETYP", "Light Frame"),
                                   ("INSTRUME", "Brantis"), ("CCDNAME", "Test CCD"),
                                   ("ADCBITS", 14), ("PIXTIME", 5.0), ("ROWORDER", "BOTTOM-UP"),
                                   ("OBJECT", "M 42/x")]:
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
                r = self.capture("--region", region, "--bin", binning, "-e", "0 ms",
                                 "--name", "r{seq}_" + region.replace(":", "-").replace(",", "_"))
                self.assertEqual(r.returncode, 0, r.stderr)
                name = [n for n in self.files() if region.replace(":", "-").replace(",", "_") in n][0]
                with fits.open(os.path.join(self.out, name)) as hdul:
                    self.assertEqual(hdul[0].header["XORGSUBF"], c0)
                    self.assertEqual(hdul[0].header["YORGSUBF"], r0)
                    self.assertEqual(hdul[0].header["XBINNING"], sb)
                    np.testing.assert_array_equal(hdul[0].data, ramp(c0, c1, sb, r0, r1, pb))

    def test_dark_bias_and_gated_frames(self):
        for args, imagetyp in [(["--type", "dark", "-e", "10 ms"], "Dark Frame"),
                               (["--type", "bias"], "Bias Frame"),
                               (["--mode", "gated", "-e", "5 ms"], "Light Frame")]:
            with self.subTest(args=args):
                r = self.capture(*args, "--name", "{type}_{seq}")
                self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(len(self.files()), 3)
        with fits.open(os.path.join(self.out, "bias_0001.fits")) as hdul:
            self.assertEqual(hdul[0].header["IMAGETYP"], "Bias Frame")
            self.assertEqual(hdul[0].header["EXPTIME"], 0.0)

    def test_existing_files_are_never_overwritten(self):
        for _ in range(2):
            r = self.capture("-e", "0 ms", "--name", "same")
            self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.files(), ["same-2.fits", "same.fits"])

    def test_list_params(self):
        r = self.capture("--list-params")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("SerialSizeParam", r.stdout)
        self.assertRegex(r.stdout, r"CcdNameParam\s+0x0D020081\s+read-only\s+value \"Test CCD\"")
        self.assertRegex(r.stdout, r"ClearModeParam .* count 6  entries 0 1 2 3 4 5")
        self.assertEqual(len(r.stdout.strip().splitlines()), 24)

    def test_failures_exit_non_zero_with_the_message(self):
        r = self.capture("-e", "fast")
        self.assertEqual(r.returncode, 2)
        self.assertIn("--exposure", r.stderr)
        r = self.capture("--region", "0:100,0:10")
        self.assertEqual(r.returncode, 1)
        self.assertIn("error 3013 (c3_rgn_outside_ccd_dimens): "
                      "Region definition extends beyond CCD dimensions.", r.stderr)
        self.write_config(0x330)  # a card address, but no card answers there
        r = self.capture("-e", "0 ms")
        self.assertEqual(r.returncode, 1)
        self.assertIn("error 13 (ddi_board_not_found): Interface card not found.", r.stderr)
        self.write_config(0x300)  # no address the card can be fixed at
        r = self.capture("-e", "0 ms")
        self.assertEqual(r.returncode, 1)
        self.assertIn("error 2023 (c2_addr_out_of_range)", r.stderr)
        self.assertIn("0x300 is not one the Pellix card can be fixed at", r.stderr)
        self.assertEqual(self.files(), [])

    def test_a_frame_that_comes_short_or_never_writes_no_file(self):
        for words, code in [("100", "error 169 (c0_exp_missing_data)"),
                            ("3071", "error 169 (c0_exp_missing_data)"),
                            ("0", "error 163 (c0_no_img_data)")]:
            with self.subTest(words=words):
                self.env["BRANTIS_SIM_FAULT"] = "short-frame=" + words
                r = self.capture("-n", "2", "-e", "1 ms", "--preview")
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertIn(code, r.stderr)
                self.assertEqual(os.listdir(self.out) if os.path.isdir(self.out) else [], [])

    def test_a_second_capture_is_told_who_holds_the_camera(self):
        cmd = [TOOL, "--driver", DRIVER, "-o", self.out, "-e", "30 s"]
        first = subprocess.Popen(cmd, env=dict(self.env, BRANTIS_SIM_TIME_FACTOR="1"),
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            time.sleep(1.5)
            r = self.capture("-e", "0 ms")
            self.assertEqual(r.returncode, 1, r.stderr)
            self.assertIn("error 119 (c0_cam_reserved)", r.stderr)
            self.assertIn("in use by process %d (brantis-capture)" % first.pid, r.stderr)
        finally:
            first.send_signal(signal.SIGINT)
            first.communicate(timeout=30)
        self.assertEqual(first.returncode, 130)
        # Once the first has ended, the camera is free.
        r = self.capture("-e", "0 ms")
        self.assertEqual(r.returncode, 0, r.stderr)

    def test_interrupt_aborts_and_leaves_no_file(self):
        cmd = [TOOL, "--driver", DRIVER, "-o", self.out, "-e", "30 s", "-n", "3"]
        # In real time, so that the exposure is still running when the signal comes.
        env = dict(self.env, BRANTIS_SIM_TIME_FACTOR="1")
        p = subprocess.Popen(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             text=True)
        time.sleep(1.5)
        p.send_signal(signal.SIGINT)
        _, err = p.communicate(timeout=30)
        self.assertEqual(p.returncode, 130, err)
        self.assertIn("interrupted", err)
        self.assertEqual(os.listdir(self.out) if os.path.isdir(self.out) else [], [])

    def test_interrupt_during_the_readout_ends_it_at_once(self):
        # 40 kHz in slow motion (a tenth of real time): the 256 x 256 frame takes some 16 s to
        # read out, all of it inside one status query.
        self.write_config(0x220, adc_option=0, columns=256, rows=256)
        cmd = [TOOL, "--driver", DRIVER, "-o", self.out, "-e", "0 ms"]
        env = dict(self.env, BRANTIS_SIM_TIME_FACTOR="0.1")
        p = subprocess.Popen(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             text=True)
        time.sleep(3)
        p.send_signal(signal.SIGINT)
        start = time.monotonic()
        _, err = p.communicate(timeout=30)
        self.assertEqual(p.returncode, 130, err)
        self.assertLess(time.monotonic() - start, 5)
        self.assertEqual(os.listdir(self.out) if os.path.isdir(self.out) else [], [])


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--driver", required=True)
    args, rest = parser.parse_known_args()
    TOOL, DRIVER = args.tool, args.driver
    unittest.main(argv=[sys.argv[0], "-v", *rest])
