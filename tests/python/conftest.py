"""Fixtures of the zentrel module's tests: the programs of the same build (kdr-gen
makes the recordings, kdr-align is what the module must agree with)."""
import os
import subprocess

import pytest


def program(variable):
    path = os.environ.get(variable)
    if not path or not os.path.exists(path):
        pytest.fail(f"{variable} must name the program of this build (ctest sets it)")
    return path


@pytest.fixture(scope="session")
def kdr_gen():
    return program("KDR_GEN")


@pytest.fixture(scope="session")
def kdr_align():
    return program("KDR_ALIGN")


@pytest.fixture
def make_recording(kdr_gen, tmp_path):
    """Writes a recording with kdr-gen's options and returns its path."""

    def make(name="rec.kdr", *options):
        path = tmp_path / name
        subprocess.run([kdr_gen, "-o", str(path), *options], check=True, capture_output=True)
        return path

    return make
