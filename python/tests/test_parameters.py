"""The camera's parameters as typed properties and as the dictionary of their descriptions."""
import pytest

import brantis
from brantis.interface import PARAMETER_IDS

RW, RO = brantis.Access.READ_WRITE, brantis.Access.READ_ONLY


def test_the_dictionary_describes_every_parameter(camera):
    described = camera.parameters
    assert [p.header_name for p in described.values()] == list(PARAMETER_IDS)
    assert all(p.available for p in described.values())
    # name: (type, access, value, minimum, maximum, count, entries)
    expected = {
        "ccd_name": (brantis.ParamType.TEXT, RO, "KAF 1400", "KAF 1400", "KAF 1400", 9, None),
        "serial_size": (brantis.ParamType.UNS16, RO, 1317, 1317, 1317, 0, None),
        "gain_index": (brantis.ParamType.INT16, RW, 1, 1, 4, 0, None),
        "preamp_off_delay": (brantis.ParamType.UNS32, RW, 5000, 0, 0xFFFFFFFF, 0, None),
        "frame_transfer": (brantis.ParamType.BOOLEAN, RO, False, False, False, 0, None),
        "clear_mode": (brantis.ParamType.ENUM, RW, 1, 1, 1, 6, dict.fromkeys(range(6), "")),
        "exposure_mode": (brantis.ParamType.ENUM, RO, 0, 0, 0, 2, {0: "", 1: ""}),
    }
    for name, (kind, access, value, minimum, maximum, count, entries) in expected.items():
        p = described[name]
        assert (p.name, p.type, p.access, p.value, p.minimum, p.maximum, p.count, p.entries) \
            == (name, kind, access, value, minimum, maximum, count, entries), name


def test_properties_read_in_their_type(camera):
    assert camera.ccd_name == "KAF 1400"
    assert (camera.serial_size, camera.parallel_size) == (1317, 1035)
    assert camera.frame_transfer is False
    assert camera.pixel_time == 5000  # nanoseconds at 200 kHz
    assert camera.adc_bits == 14


@pytest.mark.parametrize("name, value", [
    ("clear_mode", 4), ("shutter_mode", 0), ("gain_index", 4), ("timeout", 750),
    ("preamp_off_delay", 100000), ("retry_count", 7)])
def test_writable_properties_keep_what_is_set(camera, name, value):
    setattr(camera, name, value)
    assert getattr(camera, name) == value


@pytest.mark.parametrize("name, value, error, words", [
    ("gain_index", 2, brantis.BrantisError, r"error 2003 \(c2_failed_to_set_value\)"),
    ("clock_mode", 1, brantis.BrantisError, "error 2003"),
    ("serial_size", 512, AttributeError, "serial_size is read-only"),
    ("timeout", 70000, ValueError, "0 to 65535"),
    ("timeout", 1.5, TypeError, ""),
])
def test_refused_settings_change_nothing(camera, name, value, error, words):
    before = getattr(camera, name)
    with pytest.raises(error, match=words):
        setattr(camera, name, value)
    assert getattr(camera, name) == before
