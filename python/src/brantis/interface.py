"""The Kevra camera-access interface as ctypes sees it: the types, constants and prototypes of
include/kevra/kevra.h that the package uses (a test holds them against the header)."""
import ctypes
import enum

kv_bool = ctypes.c_int32  # all bits set for success, 0 for failure


class ExposureRegion(ctypes.Structure):
    """Region of interest in unbinned CCD pixels, ends inclusive (12 bytes)."""

    _fields_ = [
        ("SerialStart", ctypes.c_uint16),
        ("SerialEnd", ctypes.c_uint16),
        ("SerialBin", ctypes.c_uint16),
        ("ParallelStart", ctypes.c_uint16),
        ("ParallelEnd", ctypes.c_uint16),
        ("ParallelBin", ctypes.c_uint16),
    ]


class ParamType(enum.IntEnum):
    """The value type of a parameter: the top byte of its id."""

    INT16 = 1
    UNS16 = 6
    UNS32 = 7
    ENUM = 9
    BOOLEAN = 11
    TEXT = 13

    @classmethod
    def of(cls, param_id):
        return cls(param_id >> 24)


# The parameters by their names in the header, in the header's order.
PARAMETER_IDS = {
    "AdcBitsParam": 0x010201FF,
    "GainIndexParam": 0x01020200,
    "SpeedTableIndexParam": 0x01020201,
    "DriverVersionParam": 0x06000002,
    "RetryCountParam": 0x06000003,
    "TimeoutParam": 0x06000004,
    "PreScanParam": 0x06020037,
    "PostScanParam": 0x06020038,
    "ParallelSizeParam": 0x06020039,
    "SerialSizeParam": 0x0602003A,
    "ClearCountParam": 0x06020061,
    "PreampOnDelayParam": 0x060201F6,
    "PreflashDelayParam": 0x060201F7,
    "PixelTimeParam": 0x06020204,
    "ShutterCloseDelayParam": 0x06020207,
    "ShutterOpenDelayParam": 0x06020208,
    "PreampOffDelayParam": 0x070201FB,
    "MppCapabilityParam": 0x090200E0,
    "ShutterModeParam": 0x09020209,
    "ClearModeParam": 0x0902020B,
    "ClockModeParam": 0x0902020C,
    "ExposureModeParam": 0x09020217,
    "FrameTransferParam": 0x0B0201FD,
    "CcdNameParam": 0x0D020081,
}

KEVRA_CCD_NAME_SIZE = 17  # room for the CCD name: 16 characters and the NUL


class Attribute(enum.IntEnum):
    CURRENT = 0
    COUNT = 1
    MIN = 3
    MAX = 4
    ACCESS = 7
    AVAILABLE = 8


class Access(enum.IntEnum):
    """What a parameter allows (the access attribute)."""

    NONE = 0
    READ_ONLY = 1
    READ_WRITE = 2


class ExposureMode(enum.IntEnum):
    TIMED = 0
    GATED = 1


STATUS_IN_PROGRESS = 1
STATUS_COMPLETE = 3

# The codes the package treats apart from the others.
C3_FRAME_NOT_RETURNED = 3029  # the status of an aborted, closed or ended sequence

# Abort mode 1 reloads the controller: a running exposure ends at once and the reset closes the
# shutter (mode 2's close-shutter list would wait behind the exposure).
ABORT_RELOAD_CONTROLLER = 1

_c_char_p = ctypes.c_char_p
_p = ctypes.POINTER

# name: (result type, argument types), as declared in the header.
PROTOTYPES = {
    "pl_kevra_init": (kv_bool, []),
    "pl_kevra_uninit": (kv_bool, []),
    "pl_kevra_get_ver": (kv_bool, [_p(ctypes.c_uint16)]),
    "pl_cam_get_name": (kv_bool, [ctypes.c_int16, _c_char_p]),
    "pl_cam_open": (kv_bool, [_c_char_p, _p(ctypes.c_int16), ctypes.c_int16]),
    "pl_cam_close": (kv_bool, [ctypes.c_int16]),
    "pl_error_code": (ctypes.c_int16, []),
    "pl_get_param": (kv_bool, [ctypes.c_int16, ctypes.c_uint32, ctypes.c_int16, ctypes.c_void_p]),
    "pl_set_param": (kv_bool, [ctypes.c_int16, ctypes.c_uint32, ctypes.c_void_p]),
    "pl_get_enum_param": (
        kv_bool,
        [ctypes.c_int16, ctypes.c_uint32, ctypes.c_uint32, _p(ctypes.c_int32), _c_char_p,
         ctypes.c_uint32],
    ),
    "pl_enum_str_length": (
        kv_bool,
        [ctypes.c_int16, ctypes.c_uint32, ctypes.c_uint32, _p(ctypes.c_uint32)],
    ),
    "pl_exp_setup_seq": (
        kv_bool,
        [ctypes.c_int16, ctypes.c_uint16, ctypes.c_uint16, _p(ExposureRegion), ctypes.c_int16,
         ctypes.c_uint32, _p(ctypes.c_uint32)],
    ),
    "pl_exp_start_seq": (kv_bool, [ctypes.c_int16, ctypes.c_void_p]),
    "pl_exp_check_status": (kv_bool, [ctypes.c_int16, _p(ctypes.c_int16), _p(ctypes.c_uint32)]),
    "pl_exp_abort": (kv_bool, [ctypes.c_int16, ctypes.c_int16]),
}
