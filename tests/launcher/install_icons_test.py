#!/usr/bin/env python3
"""The install folder carries the application icon in every size that Linux menus, docks and
launchers ask the hicolor theme for, each drawn at its own size, and the desktop entry names it.

    install_icons_test.py CMAKE BUILD_DIR SCRATCH_DIR

Lays the folder out with the build's own `cmake --install` into a fresh folder under
SCRATCH_DIR and reads the files.
"""

import pathlib
import shutil
import struct
import subprocess
import sys
import tempfile

SIZES = (16, 24, 32, 48, 64, 128, 256)


def png_size(path):
    data = path.read_bytes()
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise AssertionError(f"{path} is no PNG image")
    return struct.unpack(">II", data[16:24])


def main():
    cmake, build, scratch = sys.argv[1:4]
    pathlib.Path(scratch).mkdir(parents=True, exist_ok=True)
    prefix = pathlib.Path(tempfile.mkdtemp(prefix="install-icons-", dir=scratch))
    try:
        subprocess.run([cmake, "--install", build, "--prefix", str(prefix)], check=True,
                       stdout=subprocess.DEVNULL)
        hicolor = prefix / "share" / "icons" / "hicolor"
        found = sorted(p.name for p in hicolor.iterdir())
        expected = sorted(f"{s}x{s}" for s in SIZES)
        assert found == expected, f"hicolor sizes {found}, expected {expected}"
        contents = set()
        for size in SIZES:
            icon = hicolor / f"{size}x{size}" / "apps" / "quorvantelios.png"
            assert icon.is_file(), f"missing {icon}"
            assert png_size(icon) == (size, size), f"{icon} is {png_size(icon)}"
            contents.add(icon.read_bytes())
        assert len(contents) == len(SIZES), "some sizes are the same file"
        entry = (prefix / "share" / "applications" / "quorvantelios.desktop").read_text()
        assert "\nIcon=quorvantelios\n" in entry, "the desktop entry names another icon"
        print(f"hicolor sizes: {', '.join(found)}")
    finally:
        shutil.rmtree(prefix, ignore_errors=True)


if __name__ == "__main__":
    main()
