#!/usr/bin/env python3
"""Reads or writes the installer code an executable carries.

The program holds one 27-character marker, "__MIREL_BUNDLE_TYPE_VAR_" and a
three-letter code (commands/app_group.cpp); "plugin:app|bundle_type" answers
from it. A packaging step writes the code of its package into the finished
file:

    bundle_marker.py set FILE CODE   writes CODE (DEB, RPM, APP, MSI or NSS)
    bundle_marker.py get FILE        prints the code FILE carries

The marker must occur exactly once in the file; otherwise, or when the code
is not one of the five, the tool says why, exits with status 1 and leaves the
file as it was. The new contents are written to a file beside FILE and then
renamed over it (keeping its mode), so an interrupted run leaves either the
old file or the new one.
"""
import os
import sys
import tempfile

PREFIX = b"__MIREL_BUNDLE_TYPE_VAR_"
CODES = ("DEB", "RPM", "APP", "MSI", "NSS")


class MarkerError(Exception):
    pass


def find_marker(data: bytes) -> int:
    """Offset of the code of the one marker in data."""
    first = data.find(PREFIX)
    if first < 0:
        raise MarkerError("no bundle marker (%s...) in the file" % PREFIX.decode())
    second = data.find(PREFIX, first + 1)
    if second >= 0:
        raise MarkerError("the bundle marker occurs more than once (at offsets %d and %d); "
                          "cannot tell which one the program reads" % (first, second))
    at = first + len(PREFIX)
    code = data[at:at + 3]
    if len(code) != 3 or not all(0x41 <= c <= 0x5A for c in code):
        raise MarkerError("the bundle marker at offset %d is not followed by a three-letter code" % first)
    return at


def read_code(path: str) -> str:
    with open(path, "rb") as f:
        data = f.read()
    at = find_marker(data)
    return data[at:at + 3].decode("ascii")


def write_code(path: str, code: str) -> None:
    if code not in CODES:
        raise MarkerError("unknown installer code %r; expected one of %s" % (code, ", ".join(CODES)))
    with open(path, "rb") as f:
        data = bytearray(f.read())
    at = find_marker(data)
    data[at:at + 3] = code.encode("ascii")
    folder = os.path.dirname(os.path.abspath(path))
    mode = os.stat(path).st_mode & 0o7777
    fd, tmp = tempfile.mkstemp(prefix=".bundle-marker-", dir=folder)
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(data)
        os.chmod(tmp, mode)
        os.replace(tmp, path)
    except BaseException:
        if os.path.exists(tmp):
            os.unlink(tmp)
        raise


def main(argv: list) -> int:
    usage = "usage: bundle_marker.py set FILE CODE | bundle_marker.py get FILE"
    try:
        if len(argv) == 4 and argv[1] == "set":
            write_code(argv[2], argv[3])
        elif len(argv) == 3 and argv[1] == "get":
            print(read_code(argv[2]))
        else:
            print(usage, file=sys.stderr)
            return 2
    except (MarkerError, OSError) as e:
        print("bundle_marker: %s: %s" % (argv[2], e), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
