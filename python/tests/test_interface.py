"""The package's view of the interface held against the public header: parameter ids,
enumerations, the region record, the prototypes of the exports it calls, and its version."""
import ctypes
import pathlib
import re

import pytest

import brantis
from brantis import interface

HEADER = pathlib.Path(__file__).resolve().parents[2] / "include" / "kevra" / "kevra.h"


@pytest.fixture(scope="module")
def header():
    if not HEADER.exists():
        pytest.skip(f"{HEADER} is not here (the package outside its source tree)")
    # Comments out, so that only declarations are matched.
    return re.sub(r"/\*.*?\*/", " ", HEADER.read_text(), flags=re.S)


def header_enum(header, name):
    body = re.search(r"enum %s \{(.*?)\};" % name, header, re.S).group(1)
    return {key: int(value) for key, value in re.findall(r"(\w+) = (-?\d+)", body)}


def test_parameter_ids_are_the_headers(header):
    ids = {name: int(value, 16) for name, value in
           re.findall(r"#define (\w+Param) 0x([0-9A-Fa-f]+)u", header)}
    assert list(ids.items()) == list(interface.PARAMETER_IDS.items())
    size = re.search(r"#define KEVRA_CCD_NAME_SIZE (\d+)", header).group(1)
    assert interface.KEVRA_CCD_NAME_SIZE == int(size)


@pytest.mark.parametrize("enum, ours", [
    ("KevraParamType", {f"KevraType{k.title()}": v
                        for k, v in interface.ParamType.__members__.items()}),
    ("KevraAttribute", {f"Attr{k.title()}": v for k, v in interface.Attribute.__members__.items()}),
    ("KevraAccess", {"AccessNone": 0, "AccessReadOnly": interface.Access.READ_ONLY,
                     "AccessReadWrite": interface.Access.READ_WRITE}),
    ("KevraExposureMode", {"ExposureTimed": interface.ExposureMode.TIMED,
                           "ExposureGated": interface.ExposureMode.GATED}),
    ("KevraStatus", {"StatusInProgress": interface.STATUS_IN_PROGRESS,
                     "StatusComplete": interface.STATUS_COMPLETE}),
])
def test_enumerations_are_the_headers(header, enum, ours):
    assert header_enum(header, enum) == {key: int(value) for key, value in ours.items()}


def test_error_codes_the_package_names_are_the_headers(header):
    codes = header_enum(header, "KevraErrorCode")
    assert codes["c3_frame_not_returned"] == interface.C3_FRAME_NOT_RETURNED


def test_the_region_record_is_the_headers(header):
    body = re.search(r"typedef struct ExposureRegion \{(.*?)\}", header, re.S).group(1)
    fields = re.findall(r"uint16_t (\w+);", body)
    assert fields == [name for name, _ in interface.ExposureRegion._fields_]
    assert all(kind is ctypes.c_uint16 for _, kind in interface.ExposureRegion._fields_)
    assert ctypes.sizeof(interface.ExposureRegion) == 12


C_TYPES = {
    "kv_bool": interface.kv_bool, "int16_t": ctypes.c_int16, "uint16_t": ctypes.c_uint16,
    "int32_t": ctypes.c_int32, "uint32_t": ctypes.c_uint32, "void *": ctypes.c_void_p,
    "char *": ctypes.c_char_p, "const char *": ctypes.c_char_p,
    "const ExposureRegion *": ctypes.POINTER(interface.ExposureRegion),
}


def ctypes_of(declaration):
    """The ctypes type of a C parameter declaration ("uint16_t *version")."""
    kind = re.sub(r"\s*\b\w+$", "", declaration.strip())  # without the parameter's name
    kind = re.sub(r"\s*\*", " *", kind).strip()
    if kind in C_TYPES:
        return C_TYPES[kind]
    return ctypes.POINTER(C_TYPES[kind[:-2]])


def test_prototypes_are_the_headers(header):
    declared = {}
    for result, name, arguments in re.findall(
            r"KEVRA_API (\w+) KEVRA_CALL (\w+)\(([^)]*)\);", header):
        arguments = " ".join(arguments.split())
        parts = [] if arguments == "void" else arguments.split(",")
        declared[name] = (C_TYPES[result], [ctypes_of(part) for part in parts])
    assert len(declared) == 39
    for name, (result, arguments) in interface.PROTOTYPES.items():
        assert declared[name] == (result, arguments), name


def test_the_package_has_the_projects_version():
    # SWCREATE names it, as the capture tool's names the project's.
    cmake = HEADER.parents[2] / "CMakeLists.txt"
    if not cmake.exists():
        pytest.skip(f"{cmake} is not here (the package outside its source tree)")
    version = re.search(r"project\(Brantis VERSION ([\d.]+)", cmake.read_text()).group(1)
    assert brantis.__version__ == version
