"""The package's errors, and the driver's error table read from beside the library."""
import os

from .interface import C3_FRAME_NOT_RETURNED

# Written at build time beside the driver libraries from the driver's own table.
ERROR_TABLE_FILE = "KevraBrantisErrors.tsv"


class BrantisError(Exception):
    """A call of the driver library failed: the library's error code with the name and message
    of its error table."""

    def __init__(self, code, name, text, call=None):
        self.code = code
        self.name = name
        self.text = text
        self.call = call
        prefix = f"{call} failed: " if call else ""
        super().__init__(f"{prefix}error {code} ({name}): {text}")


class AcquisitionAborted(BrantisError):
    """The acquisition was aborted (by abort(), Ctrl-C or the camera's closing) before its
    frame was returned: error 3029, c3_frame_not_returned."""


class LibraryError(OSError):
    """The driver library could not be loaded or is not a Kevra driver library."""

    def __init__(self, message, path):
        super().__init__(message)
        self.path = path


class ErrorTable:
    """The names and messages of the library's error codes: the rows of the table file beside
    the library, or "unknown" for every code when there is none."""

    def __init__(self, rows, default, source):
        self._rows = rows
        self._default = default
        self.source = source  # the file read, or None

    @classmethod
    def beside(cls, library_path):
        folder = os.path.dirname(os.path.abspath(library_path))
        path = os.path.join(folder, ERROR_TABLE_FILE)
        try:
            with open(path, encoding="utf-8") as table:
                return cls._parse(table, path)
        except FileNotFoundError:
            text = f"(no error table: {ERROR_TABLE_FILE} is not beside {library_path})"
            return cls({}, ("unknown", text), None)

    @classmethod
    def _parse(cls, lines, path):
        rows = {}
        default = None
        for number, line in enumerate(lines, start=1):
            line = line.rstrip("\r\n")
            if not line or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != 3:
                raise ValueError(f"{path}, line {number}: not code, name and message")
            key, name, text = fields
            if key == "default":
                default = (name, text)
            else:
                rows[int(key)] = (name, text)
        if default is None:
            raise ValueError(f"{path}: no default row")
        return cls(rows, default, path)

    def name(self, code):
        return self._rows.get(code, self._default)[0]

    def text(self, code):
        return self._rows.get(code, self._default)[1]

    def error(self, code, call=None):
        """The exception for a failure with `code`."""
        kind = AcquisitionAborted if code == C3_FRAME_NOT_RETURNED else BrantisError
        return kind(code, self.name(code), self.text(code), call)
