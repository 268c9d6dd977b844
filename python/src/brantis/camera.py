"""The camera: opening and closing it, its parameters, and acquiring frames."""
import ctypes
import datetime
import math
import numbers
import threading
import time
import weakref

import numpy as np

from . import parameters
from .frame import Frame, FrameInfo, Region
from .interface import (ABORT_RELOAD_CONTROLLER, C3_FRAME_NOT_RETURNED, STATUS_COMPLETE,
                        Access, Attribute, ExposureMode, ExposureRegion)
from .library import Library

# Seconds between two status queries. Once the controller reads out, the card's FIFO fills in
# milliseconds (8 ms at 500 kHz) and the query must come before it is full.
POLL_INTERVAL = 0.001

# The driver's code when a sequence is started with no CCD configured (size 0).
_C0_CAM_NEVER_OPENED = 118
_NO_CCD_HINT = ("no CCD is configured: run BrantisConfiguration and press OK, or "
                "brantis-config-defaults")


def exposure_milliseconds(exposure):
    """The camera's exposure time, whole milliseconds, from seconds (a number) or a
    datetime.timedelta. Refuses what the camera cannot time."""
    if isinstance(exposure, datetime.timedelta):
        microseconds = exposure // datetime.timedelta(microseconds=1)
        milliseconds, rest = divmod(microseconds, 1000)
        exact = rest == 0
        shown = f"{exposure.total_seconds():g} s"
    elif isinstance(exposure, numbers.Real) and not isinstance(exposure, bool):
        seconds = float(exposure)
        if not math.isfinite(seconds):
            raise ValueError(f"exposure time {exposure!r} is not a time")
        milliseconds = round(seconds * 1000)
        exact = math.isclose(seconds * 1000, milliseconds, rel_tol=1e-12, abs_tol=1e-6)
        shown = f"{seconds:g} s"
    else:
        raise TypeError(f"exposure time in seconds or as a timedelta, not {exposure!r}")
    if milliseconds < 0:
        raise ValueError(f"exposure time {shown} is negative")
    if not exact:
        raise ValueError(f"the camera times exposures in whole milliseconds: {shown} is not a "
                         f"whole number of them")
    if milliseconds > 0xFFFFFFFF:
        raise ValueError(f"exposure time {shown} is beyond the interface's 32-bit milliseconds")
    return milliseconds


def _whole(what, value, low, high):
    """`value` as an int in low … high: refused here, where ctypes would wrap it silently."""
    if isinstance(value, bool) or not isinstance(value, (int, np.integer)):
        raise TypeError(f"{what} must be a whole number, not {value!r}")
    if not low <= value <= high:
        raise ValueError(f"{what} must lie in {low} … {high}, not {value}")
    return int(value)


def _binning(binning):
    if isinstance(binning, (tuple, list)):
        if len(binning) != 2:
            raise ValueError(f"binning is one factor or (serial, parallel), not {binning!r}")
        serial, parallel = binning
    else:
        serial = parallel = binning
    return (_whole("serial binning", serial, 0, 0xFFFF),
            _whole("parallel binning", parallel, 0, 0xFFFF))


_MODES = {"timed": ExposureMode.TIMED, "gated": ExposureMode.GATED}


def _exposure_mode(mode):
    """The interface's exposure mode; numbers the driver does not carry out are its to refuse."""
    if isinstance(mode, str):
        if mode.lower() not in _MODES:
            raise ValueError(f"exposure mode 'timed' or 'gated', not {mode!r}")
        return _MODES[mode.lower()]
    return _whole("exposure mode", mode, -(2**15), 2**15 - 1)


def _shutter(shutter):
    """None, "open", "closed" or a shutter mode of the interface (the driver refuses the ones
    it does not have)."""
    if shutter is None:
        return None
    if isinstance(shutter, str):
        if shutter.lower() not in ("open", "closed"):
            raise ValueError(f"shutter 'open', 'closed' or a shutter mode, not {shutter!r}")
        return shutter.lower()
    return _whole("shutter mode", shutter, -(2**31), 2**31 - 1)


def _shutter_mode(shutter, current):
    """The shutter mode for one frame: "closed" is mode 0; "open" keeps the camera's opening
    mode, or takes 1 when the camera's is 0; a number is that mode."""
    if shutter == "closed":
        return 0
    if shutter == "open":
        return current if current != 0 else 1
    return shutter


class _Plan:
    """One sequence's set-up, checked before anything starts."""

    def __init__(self, milliseconds, region, binning, mode, shutter):
        self.milliseconds = milliseconds
        self.region = region
        self.binning = binning
        self.mode = mode
        self.shutter = shutter
        self.columns = (region.last_column - region.first_column + 1) // binning[0] \
            if binning[0] else 0
        self.rows = (region.last_row - region.first_row + 1) // binning[1] if binning[1] else 0

    def exposure_region(self):
        r = self.region
        return ExposureRegion(r.first_column, r.last_column, self.binning[0], r.first_row,
                              r.last_row, self.binning[1])


def _close_driver(library, handle):
    # Also run for a camera that was never closed, when it is collected or at exit.
    library.pl_cam_close(handle)
    library.pl_kevra_uninit()
    library.owner = None


class Camera:
    """The Brantis camera behind one driver library.

    `library` is "simulator" (default) or "hardware" (found in $BRANTIS_LIBRARY_DIR or by the
    system's library search), or the path of a driver library. Use it as a context manager
    (`with Camera() as camera:`), or call open() and close(). The parameters are properties
    (camera.clear_mode = 4); `parameters` describes them all."""

    def __init__(self, library="simulator"):
        self.library = library if isinstance(library, Library) else Library.load(library)
        self._handle = None
        self._closer = None
        self._acquiring = threading.Lock()
        self._abort_requested = threading.Event()

    # ---- opening and closing

    def open(self):
        """Initialises the library and opens the camera. Raises BrantisError when the driver
        refuses (no card, another program holds it: 119, …)."""
        if self._handle is not None:
            return self
        lib = self.library
        holder = lib.owner() if lib.owner else None
        if holder is not None:
            raise RuntimeError(f"the camera of {lib.path} is already open in this process "
                               f"({holder!r}); close that one first")
        lib.check(lib.pl_kevra_init(), "pl_kevra_init")
        try:
            name = ctypes.create_string_buffer(64)
            lib.check(lib.pl_cam_get_name(0, name), "pl_cam_get_name")
            handle = ctypes.c_int16(-1)
            lib.check(lib.pl_cam_open(name, ctypes.byref(handle), 0), "pl_cam_open")
        except BaseException:
            lib.pl_kevra_uninit()
            raise
        self.name = name.value.decode("ascii", errors="replace")
        self._handle = handle.value
        lib.owner = weakref.ref(self)
        self._closer = weakref.finalize(self, _close_driver, lib, self._handle)
        return self

    def close(self):
        """Closes the camera and uninitialises the library. An acquisition running in another
        thread ends with AcquisitionAborted."""
        if self._closer is not None:
            self._closer()
        self._handle = None
        self._closer = None

    @property
    def is_open(self):
        return self._handle is not None

    def __enter__(self):
        return self.open()

    def __exit__(self, *exception):
        self.close()

    def __repr__(self):
        state = "open" if self.is_open else "closed"
        return f"<brantis.Camera {state}, {self.library.path}>"

    def _open_handle(self):
        if self._handle is None:
            raise RuntimeError("the camera is not open: use 'with Camera() as camera:' or "
                               "camera.open()")
        return self._handle

    # ---- parameters

    def _get(self, param_id, attribute=Attribute.CURRENT):
        return parameters.read(self.library, self._open_handle(), param_id, attribute)

    def _set(self, name, param_id, value):
        handle = self._open_handle()
        # The driver accepts a write to a read-only parameter and changes nothing: say so.
        if self._get(param_id, Attribute.ACCESS) != Access.READ_WRITE:
            raise AttributeError(f"{name} is read-only")
        parameters.write(self.library, handle, name, param_id, value)

    @property
    def parameters(self):
        """Every parameter as the driver describes it now: name -> Parameter (access, value,
        minimum, maximum, count, enumeration entries)."""
        handle = self._open_handle()
        return {name: parameters.describe(self.library, handle, name, param_id)
                for name, param_id in parameters.PARAMETERS.items()}

    # ---- acquisition

    def _plan(self, exposure, region, binning, mode, shutter):
        milliseconds = exposure_milliseconds(exposure)
        if region is None:
            columns, rows = self.serial_size, self.parallel_size
            region = Region(0, max(columns - 1, 0), 0, max(rows - 1, 0))
        else:
            if len(region) != 4:
                raise ValueError("region is (first column, last column, first row, last row), "
                                 f"not {region!r}")
            region = Region(*(_whole(what, value, 0, 0xFFFF) for what, value in zip(
                ("first column", "last column", "first row", "last row"), region)))
        return _Plan(milliseconds, region, _binning(binning), _exposure_mode(mode),
                     _shutter(shutter))

    def acquire(self, exposure, *, region=None, binning=1, frames=None, mode="timed",
                shutter=None):
        """Takes frames and returns them: one Frame, or a list of `frames` Frames when a count
        is given. Each is a numpy uint16 array shaped (rows, columns) in readout order.

        exposure: seconds (a number) or a datetime.timedelta, whole milliseconds.
        region: (first column, last column, first row, last row), unbinned, ends included;
            the whole CCD by default.
        binning: one factor for both axes, or (serial, parallel).
        mode: "timed" or "gated".
        shutter: None keeps the camera's shutter mode, "closed" exposes behind the closed
            shutter (darks, biases), "open" opens it, a number is a shutter mode; it applies
            to these frames only.

        Raises BrantisError when the driver refuses or fails, AcquisitionAborted after
        abort(); Ctrl-C aborts the frame being taken and raises KeyboardInterrupt."""
        count = 1 if frames is None else _whole("frames", frames, 1, 2**63)
        taken = list(self.sequence(exposure, count=count,
                                   region=region, binning=binning, mode=mode, shutter=shutter))
        return taken[0] if frames is None else taken

    def sequence(self, exposure, *, count=None, region=None, binning=1, mode="timed",
                 shutter=None):
        """A generator of frames (as acquire), one after the other: `count` of them, or as many
        as are asked for when count is None. Each frame is started when the one before it has
        been taken up; leaving the loop leaves nothing running."""
        if count is not None:
            count = _whole("count", count, 1, 2**63)
        plan = self._plan(exposure, region, binning, mode, shutter)
        self._abort_requested.clear()
        return self._frames(plan, count)

    def _frames(self, plan, count):
        number = 0
        while count is None or number < count:
            number += 1
            yield self._take_frame(plan, number, count)

    def abort(self):
        """Aborts the acquisition running in any thread: its status query returns within
        milliseconds, also in the middle of a readout, and it raises AcquisitionAborted. The
        controller is reloaded, which ends the exposure and closes the shutter. Safe to call
        from any thread, and when nothing runs."""
        self._abort_requested.set()
        handle = self._handle
        if handle is not None:
            self.library.check(self.library.pl_exp_abort(handle, ABORT_RELOAD_CONTROLLER),
                               "pl_exp_abort")

    def _take_frame(self, plan, number, count):
        if not self._acquiring.acquire(blocking=False):
            raise RuntimeError("another acquisition of this camera is running")
        try:
            handle = self._open_handle()
            restore = None
            if plan.shutter is not None:
                current = self.shutter_mode
                wanted = _shutter_mode(plan.shutter, current)
                if wanted != current:
                    self.shutter_mode = wanted
                    restore = current
            try:
                frame = self._expose(handle, plan, number, count)
            except BaseException:
                if restore is not None and self._handle is not None:
                    # The frame's failure is the news; a failing restore must not hide it.
                    parameters.write(self.library, handle, "shutter_mode",
                                     parameters.PARAMETERS["shutter_mode"], restore, check=False)
                raise
            if restore is not None:
                self.shutter_mode = restore
            return frame
        finally:
            self._acquiring.release()

    def _expose(self, handle, plan, number, count):
        lib = self.library
        region = plan.exposure_region()
        byte_count = ctypes.c_uint32()
        lib.check(lib.pl_exp_setup_seq(handle, 1, 1, ctypes.byref(region), plan.mode,
                                       plan.milliseconds, ctypes.byref(byte_count)),
                  "pl_exp_setup_seq")
        if byte_count.value != plan.rows * plan.columns * 2:
            raise RuntimeError(f"the driver asks for {byte_count.value} bytes for a frame of "
                               f"{plan.rows} x {plan.columns} pixels")
        shutter_mode = self.shutter_mode
        facts = dict(exposure_ms=plan.milliseconds, region=plan.region, binning=plan.binning,
                     mode="gated" if plan.mode == ExposureMode.GATED else "timed",
                     # Gated exposures always open the shutter; timed ones unless mode 0.
                     shutter_open=plan.mode == ExposureMode.GATED or shutter_mode != 0,
                     ccd_name=self.ccd_name, adc_bits=self.adc_bits,
                     pixel_time_ns=self.pixel_time, number=number, count=count)
        pixels = np.zeros((plan.rows, plan.columns), dtype=np.uint16)
        if self._abort_requested.is_set():
            raise lib.errors.error(C3_FRAME_NOT_RETURNED)
        start = datetime.datetime.now(datetime.timezone.utc)
        start = start.replace(microsecond=start.microsecond // 1000 * 1000)  # as DATE-OBS gives it
        if not lib.pl_exp_start_seq(handle, pixels.ctypes.data):
            error = lib.errors.error(lib.pl_error_code(), "pl_exp_start_seq")
            if error.code == _C0_CAM_NEVER_OPENED:
                error.args = (f"{error}\n({_NO_CCD_HINT})",)
            raise error
        self._wait_for_frame(handle)
        return Frame(pixels, FrameInfo(start=start, **facts))

    def _wait_for_frame(self, handle):
        """Polls the status of the started frame until it lies in its buffer. The status query
        reads a whole frame in one call (seconds at the slow converters), so it runs in a worker
        thread: this one stays free to take Ctrl-C, and abort, which ends the query between two
        FIFO blocks. Whatever ends the wait other than the driver, the sequence is aborted, so
        that nothing runs on and nothing more is written to the buffer."""
        lib = self.library
        failures = []

        def poll():
            status, ignored = ctypes.c_int16(), ctypes.c_uint32()
            try:
                while True:
                    if not lib.pl_exp_check_status(handle, ctypes.byref(status),
                                                   ctypes.byref(ignored)):
                        # The code is kept per thread: read it here, where the call was made.
                        failures.append(lib.errors.error(lib.pl_error_code(),
                                                         "pl_exp_check_status"))
                        return
                    if status.value == STATUS_COMPLETE:
                        return
                    time.sleep(POLL_INTERVAL)
            except BaseException as error:  # handed to the waiting thread
                failures.append(error)

        worker = None
        try:
            # An abort() that came before the start did not reach this frame.
            if self._abort_requested.is_set():
                raise lib.errors.error(C3_FRAME_NOT_RETURNED)
            worker = threading.Thread(target=poll, name="brantis status query", daemon=True)
            worker.start()
            while worker.is_alive():
                worker.join(0.1)
        except BaseException:
            lib.pl_exp_abort(handle, ABORT_RELOAD_CONTROLLER)
            if worker is not None:
                worker.join()
            raise
        if failures:
            raise failures[0]


def _parameter_property(name, param_id):
    header_name = parameters.HEADER_NAMES[param_id]
    kind = parameters.ParamType.of(param_id).name.lower()
    return property(lambda self: self._get(param_id),
                    lambda self, value: self._set(name, param_id, value),
                    doc=f"The camera's {header_name} ({kind}).")


for _name, _param_id in parameters.PARAMETERS.items():
    setattr(Camera, _name, _parameter_property(_name, _param_id))
del _name, _param_id
