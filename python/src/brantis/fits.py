"""Frames as FITS files through astropy, with the capture tool's header."""
import datetime
import os
import secrets

import numpy as np
from astropy import units
from astropy.coordinates import Angle
from astropy.io import fits
from astropy.time import Time

from . import __version__

SOFTWARE = f"brantis-python {__version__}"

# IMAGETYP by frame type; which types a frame can be follows from the shutter it had.
_IMAGE_TYPES = {"light": "Light Frame", "flat": "Flat Frame", "dark": "Dark Frame",
                "bias": "Bias Frame"}
_SHUTTER_OPEN_TYPES = ("light", "flat")


def _utc(moment, milliseconds):
    text = moment.astimezone(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%S")
    return f"{text}.{moment.microsecond // 1000:03d}" if milliseconds else text


def _image_type(info, frame_type):
    if frame_type is None:
        if info.shutter_open:
            frame_type = "light"
        else:
            frame_type = "bias" if info.exposure_ms == 0 else "dark"
    frame_type = frame_type.lower()
    if frame_type not in _IMAGE_TYPES:
        raise ValueError(f"frame type light, flat, dark or bias, not {frame_type!r}")
    if (frame_type in _SHUTTER_OPEN_TYPES) != info.shutter_open:
        shutter = "open" if info.shutter_open else "closed"
        raise ValueError(f"a {frame_type} frame, but the shutter was {shutter} during the "
                         f"exposure")
    return _IMAGE_TYPES[frame_type]


def _angle(value, hours):
    """A coordinate as the header gives it: sexagesimal text. Numbers are degrees; texts are
    hours (right ascension) or degrees (declination), "05 35 17.3", "5h35m17.3s", "-05:23:28"."""
    unit = units.hourangle if hours and isinstance(value, str) else units.deg
    angle = Angle(value, unit=unit)
    if hours:
        return angle.wrap_at(360 * units.deg).to_string(unit=units.hour, sep=" ", precision=2,
                                                       pad=True)
    if not -90 <= angle.degree <= 90:
        raise ValueError(f"declination {value!r} is outside -90 … +90 degrees")
    return angle.to_string(unit=units.deg, sep=" ", precision=1, alwayssign=True, pad=True)


def _pixel_sizes(pixel_size):
    if isinstance(pixel_size, (tuple, list)):
        x, y = pixel_size
    else:
        x = y = pixel_size
    return float(x), float(y)


def fits_header(frame, *, object=None, telescope=None, observer=None, filter=None,
                focal_length=None, aperture=None, ra=None, dec=None, pixel_size=None,
                frame_type=None, header=None):
    """The FITS header of a frame: the capture tool's keywords from the frame's acquisition and
    the observing keywords given (see write_fits)."""
    info = getattr(frame, "info", None)
    if info is None:
        raise TypeError("a frame from Camera.acquire or Camera.sequence is needed: its info "
                        "gives the header")
    cards = fits.Header()
    cards["DATE-OBS"] = (_utc(info.start, True), "UTC start of the exposure")
    cards["DATE-END"] = (_utc(info.end, True), "UTC end of the exposure")
    cards["MJD-OBS"] = (Time(info.start).mjd, "[d] modified Julian date of DATE-OBS")
    cards["TIMESYS"] = ("UTC", "time scale of the dates")
    cards["DATE"] = (_utc(datetime.datetime.now(datetime.timezone.utc), False),
                     "UTC date the file was written")
    cards["EXPTIME"] = (info.exposure, "[s] exposure time")
    cards["XBINNING"] = (info.binning[0], "serial binning factor")
    cards["YBINNING"] = (info.binning[1], "parallel binning factor")
    cards["XORGSUBF"] = (info.region.first_column, "first column of the region, unbinned")
    cards["YORGSUBF"] = (info.region.first_row, "first row of the region, unbinned")
    cards["IMAGETYP"] = (_image_type(info, frame_type), "type of frame")
    if object is not None:
        cards["OBJECT"] = (object, "")
    if telescope is not None:
        cards["TELESCOP"] = (telescope, "telescope")
    if observer is not None:
        cards["OBSERVER"] = (observer, "observer")
    if filter is not None:
        cards["FILTER"] = (filter, "filter")
    if focal_length is not None:
        cards["FOCALLEN"] = (float(focal_length), "[mm] focal length")
    if aperture is not None:
        cards["APTDIA"] = (float(aperture), "[mm] aperture diameter")
    if ra is not None:
        cards["OBJCTRA"] = (_angle(ra, hours=True), "[hms] right ascension of the object")
    if dec is not None:
        cards["OBJCTDEC"] = (_angle(dec, hours=False), "[dms] declination of the object")
    if pixel_size is not None:
        x, y = _pixel_sizes(pixel_size)
        cards["XPIXSZ"] = (x * info.binning[0], "[um] pixel width, binning included")
        cards["YPIXSZ"] = (y * info.binning[1], "[um] pixel height, binning included")
    cards["INSTRUME"] = ("Brantis", "camera")
    cards["CCDNAME"] = (info.ccd_name, "CCD in the camera head")
    cards["ADCBITS"] = (info.adc_bits, "converter resolution in bits")
    cards["PIXTIME"] = (info.pixel_time_ns / 1000.0, "[us] converter pixel time")
    cards["READMODE"] = (info.mode, "exposure mode")
    cards["FRAME"] = (info.number, "frame number in the sequence")
    if info.count is not None:
        cards["NFRAMES"] = (info.count, "frames in the sequence")
    cards["ROWORDER"] = ("BOTTOM-UP", "first row is the first read out")
    cards["SWCREATE"] = (SOFTWARE, "software that wrote this file")
    for key, value in dict(header or {}).items():
        if key.upper() in cards:
            raise ValueError(f"{key.upper()} is written from the frame or the options; it cannot "
                             f"be given again")
        cards[key] = value
    return cards


def _publish(temporary, path, overwrite):
    """Gives the complete file its name; without `overwrite` an existing file stays."""
    if overwrite:
        os.replace(temporary, path)
        return
    try:
        os.link(temporary, path)  # fails, atomically, when the name is taken
    except FileExistsError:
        raise FileExistsError(f"{path} exists; it is not replaced (overwrite=True replaces "
                              f"it)") from None
    except OSError:
        # A file system without hard links: look, then rename.
        if os.path.exists(path):
            raise FileExistsError(f"{path} exists; it is not replaced") from None
        os.rename(temporary, path)
        return
    os.unlink(temporary)


def _temporary_file(folder):
    # Made with the permissions of any new file (the umask applies), unlike mkstemp's 0600.
    while True:
        temporary = os.path.join(folder, f".brantis-{os.getpid()}-{secrets.token_hex(4)}.fits.part")
        try:
            return os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL | _BINARY, 0o666), \
                temporary
        except FileExistsError:
            continue


_BINARY = getattr(os, "O_BINARY", 0)  # Windows


def write_fits(path, frame, *, overwrite=False, **keywords):
    """Writes a frame as a FITS file like the capture tool's: one primary image, BITPIX 16 with
    BZERO 32768, rows in readout order (ROWORDER BOTTOM-UP) and its observing header.

    keywords: object, telescope, observer, filter (texts); focal_length, aperture
    (millimetres); ra, dec (sexagesimal texts, hours and degrees, or numbers in degrees);
    pixel_size (micrometres, one or (x, y), unbinned: XPIXSZ/YPIXSZ include the binning);
    frame_type ("light", "flat", "dark", "bias"; by default from the shutter and exposure);
    header (more keywords: {"KEY": value or (value, comment)}).

    The file is written under a temporary name beside `path` and renamed when complete, so a
    folder never holds half a frame; an existing file is kept unless overwrite is true.
    Returns the path written."""
    pixels = np.asarray(frame)
    if pixels.dtype != np.uint16 or pixels.ndim != 2:
        raise TypeError(f"a frame of unsigned 16-bit pixels, (rows, columns), not "
                        f"{pixels.dtype} {pixels.shape}")
    cards = fits_header(frame, **keywords)
    hdu = fits.PrimaryHDU(pixels)
    hdu.header.extend(cards)
    path = os.fspath(path)
    folder = os.path.dirname(os.path.abspath(path))
    descriptor, temporary = _temporary_file(folder)
    try:
        with os.fdopen(descriptor, "wb") as file:
            hdu.writeto(file)
        _publish(temporary, path, overwrite)
    except BaseException:
        if os.path.exists(temporary):
            os.unlink(temporary)
        raise
    return path

