"""FITS files written by the package: read back by astropy, and with the capture tool's header."""
import datetime
import os
import re
import shutil
import subprocess

import numpy as np
import pytest
from astropy.io import fits
from astropy.time import Time
from ramp_scene import ramp_frame

import brantis

REGION, BINNING = (5, 100, 3, 40), (2, 3)


def test_a_frame_reads_back_with_its_header(camera, tmp_path):
    frame = camera.acquire(1.25, region=REGION, binning=BINNING)
    path = brantis.write_fits(
        tmp_path / "m42.fits", frame, object="M 42", telescope="Corvane 250", observer="A. Cole",
        filter="Ha", focal_length=1200, aperture=250, ra="05 35 17.3", dec=-5.391, pixel_size=6.8,
        header={"SITE": "Hill", "AIRMASS": (1.2, "at the start")})
    with fits.open(path) as hdul:
        assert len(hdul) == 1
        h, data = hdul[0].header, hdul[0].data
        assert (h["BITPIX"], h["BZERO"], h["BSCALE"]) == (16, 32768, 1)
        assert data.dtype == np.uint16
        np.testing.assert_array_equal(data, ramp_frame(REGION, BINNING, 14))
        expected = {
            "EXPTIME": 1.25, "XBINNING": 2, "YBINNING": 3, "XORGSUBF": 5, "YORGSUBF": 3,
            "IMAGETYP": "Light Frame", "OBJECT": "M 42", "INSTRUME": "Brantis",
            "CCDNAME": "KAF 1400", "ADCBITS": 14, "PIXTIME": 5.0, "READMODE": "timed",
            "FRAME": 1, "NFRAMES": 1, "ROWORDER": "BOTTOM-UP", "TIMESYS": "UTC",
            "TELESCOP": "Corvane 250", "OBSERVER": "A. Cole", "FILTER": "Ha", "FOCALLEN": 1200.0,
            "APTDIA": 250.0, "OBJCTRA": "05 35 17.30", "OBJCTDEC": "-05 23 27.6",
            "XPIXSZ": 13.6, "YPIXSZ": pytest.approx(20.4), "SITE": "Hill", "AIRMASS": 1.2,
        }
        for key, value in expected.items():
            assert h[key] == value, key
        assert h.comments["AIRMASS"] == "at the start"
        start = datetime.datetime.fromisoformat(h["DATE-OBS"])
        end = datetime.datetime.fromisoformat(h["DATE-END"])
        assert end - start == datetime.timedelta(seconds=1.25)
        assert h["MJD-OBS"] == pytest.approx(Time(h["DATE-OBS"], scale="utc").mjd, abs=1e-8)
        assert start == frame.info.start.replace(tzinfo=None)
        datetime.datetime.strptime(h["DATE"], "%Y-%m-%dT%H:%M:%S")
        assert h["SWCREATE"].startswith("brantis-python")
    if shutil.which("fitsverify"):
        check = subprocess.run(["fitsverify", "-q", "-e", str(path)], capture_output=True,
                               text=True)
        assert check.returncode == 0, check.stdout + check.stderr


@pytest.mark.parametrize("shutter, exposure, frame_type, imagetyp", [
    (None, 0.01, None, "Light Frame"),
    (None, 0.01, "FLAT", "Flat Frame"),
    ("closed", 0.01, None, "Dark Frame"),
    ("closed", 0, None, "Bias Frame"),
    ("closed", 0.01, "light", ValueError),  # the shutter did not open
    (None, 0.01, "dark", ValueError),
    (None, 0.01, "science", ValueError),
])
def test_the_image_type_follows_the_shutter(camera, tmp_path, shutter, exposure, frame_type,
                                            imagetyp):
    frame = camera.acquire(exposure, region=REGION, shutter=shutter)
    if imagetyp is ValueError:
        with pytest.raises(ValueError):
            brantis.write_fits(tmp_path / "f.fits", frame, frame_type=frame_type)
        assert os.listdir(tmp_path) == []
    else:
        path = frame.write_fits(tmp_path / "f.fits", frame_type=frame_type)
        assert fits.getheader(path)["IMAGETYP"] == imagetyp


def test_files_are_never_replaced_unless_asked(camera, tmp_path):
    first, second = (camera.acquire(0, region=r) for r in [(0, 9, 0, 9), (0, 19, 0, 19)])
    path = brantis.write_fits(tmp_path / "frame.fits", first)
    with pytest.raises(FileExistsError, match="frame.fits"):
        brantis.write_fits(tmp_path / "frame.fits", second)
    assert fits.getdata(path).shape == (10, 10)
    brantis.write_fits(tmp_path / "frame.fits", second, overwrite=True)
    assert fits.getdata(path).shape == (20, 20)
    assert os.listdir(tmp_path) == ["frame.fits"]  # no temporary file left behind


@pytest.mark.parametrize("frame, keywords, error", [
    (np.zeros((4, 4), np.uint16), {}, TypeError),  # no acquisition behind it
    ("float", {}, TypeError),
    ("frame", dict(header={"EXPTIME": 3}), ValueError),  # the frame's own keyword
    ("frame", dict(header={"naxis1": 3}), ValueError),  # the data's
    ("frame", dict(dec=95), ValueError),
])
def test_what_cannot_be_written_is_refused(camera, tmp_path, frame, keywords, error):
    acquired = camera.acquire(0, region=REGION)
    frame = {"frame": acquired, "float": acquired.astype(np.float32)}.get(frame, frame) \
        if isinstance(frame, str) else frame
    with pytest.raises(error):
        brantis.write_fits(tmp_path / "f.fits", frame, **keywords)
    assert os.listdir(tmp_path) == []


# Times of the run and the writing program differ between the two files; all else must agree.
DIFFERENT_BY_NATURE = {"DATE-OBS", "DATE-END", "MJD-OBS", "DATE", "SWCREATE"}
# The observing keywords, as the capture tool's options and as the package's.
OBSERVING = (
    ["--ra", "05 35 17.3", "--dec", "-05 23 27.6", "--telescope", "Corvane 250", "--observer",
     "A. Cole", "--filter", "Ha", "--focal-length", "1200", "--aperture", "250"],
    dict(ra="05 35 17.3", dec="-05 23 27.6", telescope="Corvane 250", observer="A. Cole",
         filter="Ha", focal_length=1200, aperture=250),
)


@pytest.fixture
def capture_tool(pytestconfig):
    tool = pytestconfig.getoption("--capture-tool")
    if not tool:
        pytest.skip("no capture tool given (--capture-tool)")
    return tool


def listed_keywords(tool):
    """The capture tool's keyword table, (keyword, kind, presence, comment) in its order; None
    from a tool that cannot list it."""
    listed = subprocess.run([tool, "--list-keywords"], capture_output=True, text=True,
                            timeout=60)
    if listed.returncode != 0:
        return None
    row = re.compile(r"(\S+) +(text|integer|real|logical) +(always|when known) +(.*?)"
                     r"(?: \(--[\w-]+\))?")
    return [row.fullmatch(line).groups() for line in listed.stdout.splitlines()]


@pytest.mark.parametrize("capture_options, exposure, package_options", [
    (["-e", "20 ms"], 0.02, {}),
    (["--type", "dark", "-e", "20 ms"], 0.02, dict(shutter="closed")),
    (["--type", "bias"], 0, dict(shutter="closed")),
    (["-e", "20 ms", *OBSERVING[0]], 0.02, OBSERVING[1]),
], ids=["light", "dark", "bias", "observing"])
def test_the_header_is_the_capture_tools(capture_tool, library_path, tmp_path, capture_options,
                                         exposure, package_options):
    run = subprocess.run(
        [capture_tool, "--driver", library_path, "-o", str(tmp_path), "-q", "--name", "capture",
         "--region", "5:100,3:40", "--bin", "2x3", "--object", "M 42", *capture_options],
        capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stderr
    with brantis.Camera(library_path) as camera:
        frame = camera.acquire(exposure, region=REGION, binning=BINNING,
                               **{k: v for k, v in package_options.items() if k == "shutter"})
    observing = {k: v for k, v in package_options.items() if k != "shutter"}
    ours = brantis.write_fits(tmp_path / "package.fits", frame, object="M 42", **observing)

    with fits.open(tmp_path / "capture.fits") as theirs_file, fits.open(ours) as ours_file:
        theirs, mine = theirs_file[0].header, ours_file[0].header
        keys = {key for key in theirs if key not in ("COMMENT", "HISTORY", "")}
        assert keys <= set(mine), "the package lacks keywords of the capture tool"
        assert set(mine) == keys, "the capture tool lacks keywords of the package"
        for key in sorted(keys - DIFFERENT_BY_NATURE):
            assert mine[key] == theirs[key], key
        assert theirs["SWCREATE"].startswith("brantis-capture")
        np.testing.assert_array_equal(ours_file[0].data, theirs_file[0].data)


def test_the_keywords_are_the_capture_tools_list(capture_tool, camera, tmp_path):
    listed = listed_keywords(capture_tool)
    assert listed is not None, "the capture tool cannot list its keywords (--list-keywords)"
    assert [(key, comment) for key, _, _, comment in listed] == list(brantis.fits.KEYWORDS)
    # Every keyword known, in the tool's order and of its kind; those it always writes also in a
    # frame of no known count with no observing keyword given.
    full = fits.getheader(brantis.write_fits(
        tmp_path / "full.fits", camera.acquire(0.01, region=REGION, binning=BINNING),
        pixel_size=6.8, **OBSERVING[1]))
    endless = camera.sequence(0.01, region=REGION)
    bare = fits.getheader(brantis.write_fits(tmp_path / "bare.fits", next(endless)))
    endless.close()
    keys = [key for key, _, _, _ in listed]
    assert [key for key in full if key in keys] == keys
    kinds = {"text": str, "integer": int, "real": float, "logical": bool}
    for key, kind, presence, _ in listed:
        assert type(full[key]) is kinds[kind], key
        assert (key in bare) == (presence == "always"), key
