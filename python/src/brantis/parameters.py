"""The camera's numbered parameters: reading and setting them in the width their id gives, and
the description of one parameter (access, range, enumeration entries)."""
import ctypes
import dataclasses
import operator
import re

from .interface import KEVRA_CCD_NAME_SIZE, PARAMETER_IDS, Access, Attribute, ParamType

# ctypes type and the range a value must lie in, by value type.
_NUMBERS = {
    ParamType.INT16: (ctypes.c_int16, -(2**15), 2**15 - 1),
    ParamType.UNS16: (ctypes.c_uint16, 0, 2**16 - 1),
    ParamType.UNS32: (ctypes.c_uint32, 0, 2**32 - 1),
    ParamType.ENUM: (ctypes.c_int32, -(2**31), 2**31 - 1),
}


def property_name(header_name):
    """The Python name of a parameter: "ClearModeParam" -> "clear_mode"."""
    words = re.findall(r"[A-Z][a-z0-9]*", header_name[: -len("Param")])
    return "_".join(word.lower() for word in words)


# Python name -> id, in the header's order.
PARAMETERS = {property_name(name): param_id for name, param_id in PARAMETER_IDS.items()}
HEADER_NAMES = {param_id: name for name, param_id in PARAMETER_IDS.items()}


@dataclasses.dataclass(frozen=True)
class Parameter:
    """One parameter as the driver describes it, read when the description was asked for."""

    name: str  # the Camera property: "clear_mode"
    header_name: str  # the name in kevra.h: "ClearModeParam"
    id: int
    type: ParamType
    access: Access
    available: bool
    value: object  # int, bool or str; None when the parameter is not available
    minimum: object
    maximum: object
    count: int  # entries of an enumeration, characters + 1 of a text
    entries: dict = None  # enumerated parameters: value -> description ("" when none)


def _value_buffer(param_type):
    if param_type in _NUMBERS:
        return _NUMBERS[param_type][0]()
    if param_type == ParamType.BOOLEAN:
        return ctypes.c_uint8()
    # Text: more room than the driver may write, and always a NUL after it.
    return ctypes.create_string_buffer(KEVRA_CCD_NAME_SIZE + 1)


def _python_value(param_type, buffer):
    if param_type == ParamType.BOOLEAN:
        return bool(buffer.value)
    if param_type == ParamType.TEXT:
        return buffer.value.decode("utf-8", errors="replace")
    return buffer.value


def read(library, handle, param_id, attribute=Attribute.CURRENT):
    """One attribute of a parameter; the value attributes in the parameter's own type."""
    if attribute in (Attribute.CURRENT, Attribute.MIN, Attribute.MAX):
        param_type = ParamType.of(param_id)
        buffer = _value_buffer(param_type)
    else:
        param_type = None
        buffer = ctypes.c_uint32() if attribute == Attribute.COUNT else ctypes.c_int16()
    library.check(library.pl_get_param(handle, param_id, attribute, ctypes.byref(buffer)),
                  "pl_get_param")
    return _python_value(param_type, buffer) if param_type else buffer.value


def write(library, handle, name, param_id, value, check=True):
    """Sets a parameter; a value its type cannot hold is refused here (ValueError, TypeError),
    one the camera does not accept by the driver (BrantisError 2003) unless `check` is false."""
    param_type = ParamType.of(param_id)
    if param_type == ParamType.BOOLEAN:
        buffer = ctypes.c_uint8(1 if value else 0)
    elif param_type == ParamType.TEXT:
        buffer = ctypes.create_string_buffer(str(value).encode("utf-8"))
    else:
        c_type, low, high = _NUMBERS[param_type]
        number = operator.index(value)  # an int (or int-like); 2.5 is a TypeError
        if not low <= number <= high:
            raise ValueError(f"{name} takes {low} to {high}, not {number}")
        buffer = c_type(number)
    accepted = library.pl_set_param(handle, param_id, ctypes.byref(buffer))
    if check:
        library.check(accepted, "pl_set_param")


def _entries(library, handle, param_id, count):
    entries = {}
    for index in range(count):
        length = ctypes.c_uint32()
        library.check(library.pl_enum_str_length(handle, param_id, index, ctypes.byref(length)),
                      "pl_enum_str_length")
        text = ctypes.create_string_buffer(length.value + 1)
        value = ctypes.c_int32()
        library.check(library.pl_get_enum_param(handle, param_id, index, ctypes.byref(value), text,
                                                len(text)), "pl_get_enum_param")
        entries[value.value] = text.value.decode("utf-8", errors="replace")
    return entries


def describe(library, handle, name, param_id):
    """Everything the driver says about one parameter."""
    param_type = ParamType.of(param_id)
    available = read(library, handle, param_id, Attribute.AVAILABLE) != 0
    count = read(library, handle, param_id, Attribute.COUNT)
    values = [read(library, handle, param_id, attribute) if available else None
              for attribute in (Attribute.CURRENT, Attribute.MIN, Attribute.MAX)]
    entries = None
    if param_type == ParamType.ENUM and available:
        entries = _entries(library, handle, param_id, count)
    return Parameter(name, HEADER_NAMES[param_id], param_id, param_type,
                     Access(read(library, handle, param_id, Attribute.ACCESS)), available, *values,
                     count, entries)
