"""The Brantis CCD camera from Python: frames as numpy arrays through the driver library's
Kevra camera-access interface, FITS files through astropy."""

__version__ = "2.6.0"

from .camera import Camera, exposure_milliseconds  # noqa: E402
from .errors import AcquisitionAborted, BrantisError, ErrorTable, LibraryError  # noqa: E402
from .fits import fits_header, write_fits  # noqa: E402
from .frame import Frame, FrameInfo, Region  # noqa: E402
from .interface import Access, ParamType  # noqa: E402
from .library import Library  # noqa: E402
from .parameters import Parameter  # noqa: E402

__all__ = [
    "AcquisitionAborted", "Access", "BrantisError", "Camera", "ErrorTable", "Frame", "FrameInfo",
    "Library", "LibraryError", "ParamType", "Parameter", "Region", "exposure_milliseconds",
    "fits_header", "write_fits",
]
