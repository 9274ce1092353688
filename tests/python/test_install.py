"""cmake --install puts the package where Debian's Python finds it, and the
installed package works on its own (no build tree on the path)."""

import os
import subprocess
import sys

import pytest

BUILD = os.environ.get("HANZEN_BUILD_DIR")
INSTALL_DIR = os.environ.get("HANZEN_PYTHON_INSTALL_DIR")


@pytest.mark.skipif(not BUILD or not INSTALL_DIR, reason="run by CTest, which names the build")
def test_installed_package_imports_from_the_prefix(tmp_path):
    subprocess.run(["cmake", "--install", BUILD, "--prefix", tmp_path, "--component", "python"],
                   check=True, capture_output=True)
    site = tmp_path / INSTALL_DIR
    assert sorted(os.listdir(site / "hanzen"))[:2] == ["__init__.py", "__init__.pyi"]
    script = (
        "import hanzen, hanzen.dask, hanzen.settings; "
        "print(hanzen.__file__); "
        "print(hanzen.Converter(kana='full').convert(b'\\xb6\\xde'))"
    )
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["PYTHONPATH"] = str(site)
    out = subprocess.run([sys.executable, "-c", script], env=env, check=True, capture_output=True, text=True).stdout
    assert out.splitlines() == [str(site / "hanzen" / "__init__.py"), "b'\\x83K'"]
    # With the default prefix the folder is on this Python's own path.
    if not os.path.isabs(INSTALL_DIR):
        path = subprocess.run([sys.executable, "-c", "import sys; print('\\n'.join(sys.path))"], env=env,
                              check=True, capture_output=True, text=True).stdout.split()
        assert os.path.join("/usr/local", INSTALL_DIR) in path
