"""Loading the driver library, its error table, and opening and closing the camera."""
import gc
import os
import subprocess
import sys

import pytest

import brantis
from brantis.errors import ERROR_TABLE_FILE


def run_python(program, *arguments, **environment):
    """Runs `program` in another Python process with this package; returns what it printed."""
    package = os.path.dirname(os.path.dirname(brantis.__file__))
    env = dict(os.environ, **environment)
    env["PYTHONPATH"] = os.pathsep.join([package, os.environ.get("PYTHONPATH", "")])
    run = subprocess.run([sys.executable, "-c", program, *arguments], env=env, text=True,
                         capture_output=True, timeout=120)
    assert run.returncode == 0, run.stderr
    return run.stdout.strip()


def test_a_missing_library_names_the_path_tried(tmp_path, monkeypatch):
    missing = tmp_path / "libKevraBrantisSim.so"
    with pytest.raises(brantis.LibraryError) as error:
        brantis.Camera(str(missing))
    assert str(missing) in str(error.value) and error.value.path == str(missing)
    assert isinstance(error.value, OSError)

    monkeypatch.setenv("BRANTIS_LIBRARY_DIR", str(tmp_path))
    with pytest.raises(brantis.LibraryError, match=f"{missing} .*BRANTIS_LIBRARY_DIR"):
        brantis.Camera("simulator")


def test_a_variant_is_found_in_the_library_folder(library_path, monkeypatch):
    monkeypatch.setenv("BRANTIS_LIBRARY_DIR", os.path.dirname(library_path))
    assert brantis.Library.load("sim").path == library_path


def test_a_variant_found_by_the_system_has_the_table_beside_the_file_it_chose(library_path):
    folder = os.path.dirname(library_path)
    shown = run_python("import brantis\n"
                       "library = brantis.Library.load('simulator')\n"
                       "print(library.path, library.errors.source)\n",
                       LD_LIBRARY_PATH=folder, BRANTIS_LIBRARY_DIR="")
    assert shown.split() == [library_path, os.path.join(folder, ERROR_TABLE_FILE)]


def test_a_library_without_the_exports_is_refused():
    with pytest.raises(brantis.LibraryError, match="no export pl_kevra_init"):
        brantis.Library("libm.so.6")


def test_the_error_table_comes_from_beside_the_library(library_path, tmp_path):
    table = brantis.Library.load(library_path).errors
    assert table.source.endswith(ERROR_TABLE_FILE)
    assert (table.name(125), table.text(125)) == ("c0_cam_timeout", "No response from the camera.")
    assert table.name(-7) == "c0_unknown_error"  # outside the table: its default row
    # A library copied without its table still reports codes, with unknown names.
    alone = brantis.ErrorTable.beside(str(tmp_path / "libKevraBrantisSim.so"))
    assert alone.source is None and alone.name(125) == "unknown"
    assert ERROR_TABLE_FILE in alone.text(125)


def test_opening_and_closing(library_path):
    camera = brantis.Camera(library_path)
    with pytest.raises(RuntimeError, match="not open"):
        camera.ccd_name
    with camera:
        assert camera.is_open and camera.name == "Brantis"
        assert camera.open() is camera  # already open: nothing happens
        with pytest.raises(RuntimeError, match="already open in this process"):
            brantis.Camera(library_path).open()
    assert not camera.is_open
    with brantis.Camera(library_path) as again:
        assert again.ccd_name == "KAF 1400"


def open_in_another_process(library_path):
    """Opens the camera in a second process: the error code and name it gets, or None."""
    return run_python("import brantis, sys\n"
                      "try:\n"
                      "    brantis.Camera(sys.argv[1]).open()\n"
                      "except brantis.BrantisError as error:\n"
                      "    print(error.code, error.name)\n", library_path) or None


def test_one_process_at_a_time_holds_the_camera(library_path):
    with brantis.Camera(library_path):
        assert open_in_another_process(library_path) == "119 c0_cam_reserved"
    assert open_in_another_process(library_path) is None
    # A camera dropped without closing gives the card back when it is collected.
    brantis.Camera(library_path).open()
    gc.collect()
    assert open_in_another_process(library_path) is None
