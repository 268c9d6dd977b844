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


# The capture tool's keywords in the order it writes them, with its comments; a keyword without
# a value is not written. A test holds this list against `brantis-capture --list-keywords`.
KEYWORDS = (
    ("DATE-OBS", "UTC start of the exposure"),
    ("DATE-END", "UTC end of the exposure"),
    ("MJD-OBS", "[d] modified Julian date of DATE-OBS"),
    ("TIMESYS", "time scale of the dates"),
    ("DATE", "UTC time the file was written"),
    ("EXPTIME", "[s] exposure time"),
    ("IMAGETYP", "type of frame, as the shutter was used"),
    ("OBJECT", "object observed"),
    ("OBJCTRA", "[h] right ascension of the object"),
    ("OBJCTDEC", "[deg] declination of the object"),
    ("TELESCOP", "telescope"),
    ("OBSERVER", "observer"),
    ("FILTER", "filter"),
    ("FOCALLEN", "[mm] focal length"),
    ("APTDIA", "[mm] aperture diameter"),
    ("INSTRUME", "camera"),
    ("CCDNAME", "CCD in the camera head"),
    ("XPIXSZ", "[um] pixel width, binned"),
    ("YPIXSZ", "[um] pixel height, binned"),
    ("XBINNING", "serial binning factor"),
    ("YBINNING", "parallel binning factor"),
    ("XORGSUBF", "first column of the region, unbinned"),
    ("YORGSUBF", "first row of the region, unbinned"),
    ("ADCBITS", "converter resolution in bits"),
    ("PIXTIME", "[us] converter pixel time"),
    ("READMODE", "exposure mode: timed or gated"),
    ("FRAME", "frame number in the sequence"),
    ("NFRAMES", "frames in the sequence"),
    ("ROWORDER", "first row is the first read out"),
    ("SWCREATE", "software that wrote this file"),
)
# The capture tool's OBJECT when none is named.
DEFAULT_OBJECT = "object"
# Keywords of the file's structure, which astropy writes from the data (and would drop).
_STRUCTURAL = {"SIMPLE", "BITPIX", "EXTEND", "BZERO", "BSCALE", "BLANK", "END", "XTENSION",
               "PCOUNT", "GCOUNT", "GROUPS", "CHECKSUM", "DATASUM", "CONTINUE"}


def _optional(convert, value):
    return None if value is None else convert(value)


def fits_header(frame, *, object=None, telescope=None, observer=None, filter=None,
                focal_length=None, aperture=None, ra=None, dec=None, pixel_size=None,
                frame_type=None, header=None):
    """The FITS header of a frame: the capture tool's keywords from the frame's acquisition and
    the observing keywords given (see write_fits)."""
    info = getattr(frame, "info", None)
    if info is None:
        raise TypeError("a frame from Camera.acquire or Camera.sequence is needed: its info "
                        "gives the header")
    x_size, y_size = _pixel_sizes(pixel_size) if pixel_size is not None else (None, None)
    values = {
        "DATE-OBS": _utc(info.start, True),
        "DATE-END": _utc(info.end, True),
        "MJD-OBS": Time(info.start).mjd,
        "TIMESYS": "UTC",
        "DATE": _utc(datetime.datetime.now(datetime.timezone.utc), False),
        "EXPTIME": info.exposure,
        "IMAGETYP": _image_type(info, frame_type),
        "OBJECT": DEFAULT_OBJECT if object is None else object,
        "OBJCTRA": _optional(lambda v: _angle(v, hours=True), ra),
        "OBJCTDEC": _optional(lambda v: _angle(v, hours=False), dec),
        "TELESCOP": telescope,
        "OBSERVER": observer,
        "FILTER": filter,
        "FOCALLEN": _optional(float, focal_length),
        "APTDIA": _optional(float, aperture),
        "INSTRUME": "Brantis",
        "CCDNAME": info.ccd_name,
        "XPIXSZ": _optional(lambda v: v * info.binning[0], x_size),
        "YPIXSZ": _optional(lambda v: v * info.binning[1], y_size),
        "XBINNING": info.binning[0],
        "YBINNING": info.binning[1],
        "XORGSUBF": info.region.first_column,
        "YORGSUBF": info.region.first_row,
        "ADCBITS": info.adc_bits,
        "PIXTIME": info.pixel_time_ns / 1000.0,
        "READMODE": info.mode,
        "FRAME": info.number,
        "NFRAMES": info.count,
        "ROWORDER": "BOTTOM-UP",
        "SWCREATE": SOFTWARE,
    }
    cards = fits.Header()
    for key, comment in KEYWORDS:
        if values[key] is not None:
            cards[key] = (values[key], comment)
    for key, value in dict(header or {}).items():
        if key.upper() in values:
            raise ValueError(f"{key.upper()} is written from the frame or the options; it cannot "
                             f"be given again")
        if key.upper() in _STRUCTURAL or key.upper().startswith("NAXIS"):
            raise ValueError(f"{key.upper()} describes the file's data; it cannot be set")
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

