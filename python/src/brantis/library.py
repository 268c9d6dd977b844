"""Loading a driver library (the hardware or the simulator variant, or any path) and calling
its exports through ctypes."""
import ctypes
import os
import sys
import threading

from .errors import ErrorTable, LibraryError
from .interface import PROTOTYPES

# The two builds of the driver: the hardware variant drives a real Pellix card, the simulator
# variant the simulated electronics unit. Their exports are identical.
VARIANTS = {
    "hardware": ("libKevraBrantis.so", "KevraBrantis.dll"),
    "simulator": ("libKevraBrantisSim.so", "KevraBrantisSim.dll"),
}
VARIANT_ALIASES = {"hw": "hardware", "sim": "simulator"}

# A folder that holds the variants; without it the system's library search finds them.
LIBRARY_DIR_VARIABLE = "BRANTIS_LIBRARY_DIR"


def variant_file_name(variant):
    linux, windows = VARIANTS[variant]
    return windows if sys.platform == "win32" else linux


def resolve(library):
    """The path (or bare file name, for the system's search) that `library` names: a variant
    ("simulator", "hardware", "sim", "hw") or a path. Returns (path, how it was found)."""
    name = os.fspath(library)
    variant = VARIANT_ALIASES.get(name, name)
    if variant not in VARIANTS:
        return name, None
    file_name = variant_file_name(variant)
    folder = os.environ.get(LIBRARY_DIR_VARIABLE)
    if folder:
        return os.path.join(folder, file_name), f"{LIBRARY_DIR_VARIABLE}={folder}"
    return file_name, "the system's library search path"


def _loaded_path(handle, some_export, fallback):
    """The file the system loaded, for a library found by the system's search."""
    try:
        if sys.platform == "win32":
            buffer = ctypes.create_unicode_buffer(32768)
            length = ctypes.windll.kernel32.GetModuleFileNameW(
                ctypes.c_void_p(handle), buffer, len(buffer))
            return buffer.value if length else fallback

        class DlInfo(ctypes.Structure):
            _fields_ = [("dli_fname", ctypes.c_char_p), ("dli_fbase", ctypes.c_void_p),
                        ("dli_sname", ctypes.c_char_p), ("dli_saddr", ctypes.c_void_p)]

        dladdr = ctypes.CDLL(None).dladdr
        dladdr.argtypes = [ctypes.c_void_p, ctypes.POINTER(DlInfo)]
        info = DlInfo()
        if dladdr(ctypes.cast(some_export, ctypes.c_void_p), ctypes.byref(info)):
            return os.fsdecode(info.dli_fname)
    except (AttributeError, OSError):
        pass
    return fallback


class Library:
    """One loaded driver library: its exports with their prototypes and its error table.

    The exports keep the error code of a failure per thread; `check` reads it on the thread
    that made the call, straight after it."""

    _loaded = {}
    _loading = threading.Lock()

    @classmethod
    def load(cls, library="simulator"):
        """The library that `library` names, loaded once per process."""
        path, found_by = resolve(library)
        with cls._loading:
            if path not in cls._loaded:
                loaded = cls(path, found_by)
                # One object per file, however it was named: it knows whether the camera is open.
                loaded = cls._loaded.setdefault(loaded.path, loaded)
                cls._loaded[path] = loaded
            return cls._loaded[path]

    def __init__(self, path, found_by=None):
        # stdcall on 32-bit Windows, the platform's own convention elsewhere.
        stdcall = sys.platform == "win32" and ctypes.sizeof(ctypes.c_void_p) == 4
        loader = ctypes.WinDLL if stdcall else ctypes.CDLL
        where = f" (looked for through {found_by})" if found_by else ""
        try:
            self._dll = loader(path)
        except OSError as error:
            raise LibraryError(
                f"cannot load the Brantis driver library {path}{where}: {error}", path) from None
        for name, (result, arguments) in PROTOTYPES.items():
            try:
                export = getattr(self._dll, name)
            except AttributeError:
                raise LibraryError(f"{path} is not a Kevra driver library: it has no export "
                                   f"{name}", path) from None
            export.restype = result
            export.argtypes = arguments
            setattr(self, name, export)
        # A bare file name was found by the system: the table lies beside the file it loaded.
        self.path = os.path.abspath(path) if os.path.dirname(path) else _loaded_path(
            self._dll._handle, self.pl_error_code, path)
        self.errors = ErrorTable.beside(self.path)
        # One open camera per library in a process: the driver's state is the process's.
        self.owner = None

    def check(self, ok, call):
        """Raises the BrantisError of a failed export (`ok` false) with its code."""
        if not ok:
            raise self.errors.error(self.pl_error_code(), call)

    def __repr__(self):
        return f"<brantis.Library {self.path}>"
