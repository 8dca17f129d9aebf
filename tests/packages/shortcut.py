#!/usr/bin/env python3
"""Reads a Windows shortcut (.lnk): shortcut.py FILE prints

    target|icon|index

the LinkInfo's local path (the program the shortcut starts), the
IconLocation string and the icon index; a part the file lacks is empty.
"""
import struct
import sys


def read(path):
    data = open(path, "rb").read()
    flags, = struct.unpack_from("<I", data, 0x14)
    icon_index, = struct.unpack_from("<i", data, 0x38)
    at = 0x4C
    if flags & 0x01:  # an item id list
        at += 2 + struct.unpack_from("<H", data, at)[0]
    target = ""
    if flags & 0x02:  # LinkInfo
        size, _, _, _, local_base = struct.unpack_from("<IIIII", data, at)
        if local_base:
            target = data[at + local_base:data.index(b"\0", at + local_base)].decode("latin-1")
        at += size
    strings = {}
    for bit, name in ((0x04, "name"), (0x08, "relative"), (0x10, "workdir"), (0x20, "args"), (0x40, "icon")):
        if flags & bit:
            count, = struct.unpack_from("<H", data, at)
            strings[name] = data[at + 2:at + 2 + 2 * count].decode("utf-16-le").rstrip("\0")
            at += 2 + 2 * count
    return target, strings.get("icon", ""), icon_index


if __name__ == "__main__":
    print("%s|%s|%d" % read(sys.argv[1]))
