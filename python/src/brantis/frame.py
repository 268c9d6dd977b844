"""A frame as the camera read it: a numpy array with what is known about its exposure."""
import dataclasses
import datetime
from typing import NamedTuple, Optional

import numpy as np


class Region(NamedTuple):
    """A region of the CCD in unbinned pixels, both ends included; row 0 is the row nearest the
    serial register (read out first), column 0 the first after the pre-scan."""

    first_column: int
    last_column: int
    first_row: int
    last_row: int


@dataclasses.dataclass(frozen=True)
class FrameInfo:
    """The facts of one frame's acquisition, for its FITS header."""

    start: datetime.datetime  # UTC, when the exposure was started (the CCD is cleared first)
    exposure_ms: int  # milliseconds, as the camera timed it
    region: Region
    binning: tuple  # (serial, parallel)
    mode: str  # "timed" or "gated"
    shutter_open: bool  # False: the exposure ran behind the closed shutter
    ccd_name: str
    adc_bits: int
    pixel_time_ns: int
    number: int  # 1 for the first frame of the sequence
    count: Optional[int]  # frames in the sequence; None for a sequence without an end

    @property
    def exposure(self):
        """Exposure time in seconds."""
        return self.exposure_ms / 1000.0

    @property
    def end(self):
        """When the exposure ended: its start plus its exposure time."""
        return self.start + datetime.timedelta(milliseconds=self.exposure_ms)


class Frame(np.ndarray):
    """A frame of unsigned 16-bit pixels shaped (rows, columns) in readout order: row 0 was
    read out first. `info` holds its acquisition's facts (a FrameInfo).

    Arrays derived from a frame keep `info` only while they keep its shape and type (a copy, a
    view, uint16 arithmetic); a cut-out or a conversion is a frame without it."""

    def __new__(cls, pixels, info):
        frame = np.asarray(pixels).view(cls)
        frame.info = info
        return frame

    def __array_finalize__(self, parent):
        keeps = (isinstance(parent, Frame) and parent.shape == self.shape
                 and parent.dtype == self.dtype)
        self.info = parent.info if keeps else None

    def __reduce__(self):
        constructor, arguments, state = super().__reduce__()
        return constructor, arguments, (state, self.info)

    def __setstate__(self, state):
        array_state, self.info = state
        super().__setstate__(array_state)

    def write_fits(self, path, **keywords):
        """Writes this frame as a FITS file: see brantis.write_fits."""
        from .fits import write_fits

        return write_fits(path, self, **keywords)
