"""The package's tests run on the simulator variant of the driver: the ramp scene, a private
configuration (brantis-config-defaults' KAF 1400 at 200 kHz and 14 bits) and card state."""
import os
import subprocess

import pytest

import brantis


def pytest_addoption(parser):
    group = parser.getgroup("brantis")
    group.addoption("--library", help="the simulator variant of the driver library")
    group.addoption("--config-defaults", help="brantis-config-defaults, which stores the "
                    "configuration the tests run with")
    group.addoption("--capture-tool", help="brantis-capture, for the header comparison")
    group.addoption("--time-factor", default="0", help="BRANTIS_SIM_TIME_FACTOR (default 0: "
                    "free of the wall clock; the slow_motion tests need 0.1)")


def pytest_collection_modifyitems(config, items):
    if float(config.getoption("--time-factor")) == 0:
        skip = pytest.mark.skip(reason="needs the simulator in slow motion: --time-factor 0.1")
        for item in items:
            if "slow_motion" in item.keywords:
                item.add_marker(skip)


def _required(config, option):
    value = config.getoption(option)
    if not value:
        raise pytest.UsageError(f"{option} PATH is needed (ctest passes it)")
    return value


@pytest.fixture(scope="session")
def library_path(pytestconfig):
    return _required(pytestconfig, "--library")


@pytest.fixture(scope="session", autouse=True)
def simulated_camera_home(pytestconfig, tmp_path_factory):
    """The simulator's settings and a stored configuration, before the library first touches
    the (simulated) card; kept for the whole session, as the simulator reads them once."""
    home = tmp_path_factory.mktemp("home")
    os.environ.update(XDG_CONFIG_HOME=str(home), BRANTIS_SIM_STATE=str(home / "card.state"),
                      BRANTIS_SIM_SCENE="ramp",
                      BRANTIS_SIM_TIME_FACTOR=pytestconfig.getoption("--time-factor"))
    subprocess.run([_required(pytestconfig, "--config-defaults")], check=True,
                   capture_output=True)
    return home


@pytest.fixture
def camera(library_path):
    """The camera, open; every test starts from the configuration's settings."""
    with brantis.Camera(library_path) as camera:
        yield camera
