#!/usr/bin/env python3
"""Reads a Windows executable's resources back (with icoutils' wrestool) and
compares them with what the program must carry:

  - icon group 32512 with six PNG images, 32, 16, 24, 48, 64 and 256 pixels in
    that order, stored as icons 1 to 6, each byte for byte one of our PNG files
    (resources/icons/NxN.png: 8-bit RGBA, no palette);
  - version block 1: fixed values 1.0.0.0 / 1.0.0.0, mask 0x3F, no flags, OS
    0x40004, type 1, subtype 0, date 0; one string table "000004b0" with
    exactly CompanyName, FileDescription, FileVersion, ProductName and
    ProductVersion; Translation 0x0000 / 0x04B0;
  - manifest 1: our resources/windows/pelo.manifest, whose only content is the
    Common-Controls 6 dependency;
  - every resource in language 1033 and no other resource.

    check-resources.py PROGRAM.exe [--source-dir DIR]

Prints one line per check and exits with 1 when any fails.
"""
import argparse
import os
import re
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET

ICON_ORDER = [32, 16, 24, 48, 64, 256]
GROUP_ID = 32512
STRINGS = [
    ("CompanyName", "vantorel"),
    ("FileDescription", "Vantorel Pelo"),
    ("FileVersion", "0.1.0"),
    ("ProductName", "Vantorel Pelo"),
    ("ProductVersion", "0.1.0"),
]
DEPENDENCY = {
    "type": "win32",
    "name": "Microsoft.Windows.Common-Controls",
    "version": "6.0.0.0",
    "processorArchitecture": "*",
    "publicKeyToken": "6595b64144ccf1df",
    "language": "*",
}
RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


class Checker:
    def __init__(self):
        self.failures = 0

    def check(self, ok, what, detail=""):
        print(("PASS " if ok else "FAIL ") + what + ("" if ok or not detail else ": " + detail))
        if not ok:
            self.failures += 1
        return ok


def wrestool(*args):
    result = subprocess.run(["wrestool", *args], capture_output=True, check=False)
    if result.returncode != 0:
        raise SystemExit("wrestool %s failed: %s" % (" ".join(args), result.stderr.decode(errors="replace")))
    return result.stdout


def listing(exe):
    """(type, name, language) of every resource, in file order; types are
    numbers (3 icon, 14 icon group, 16 version, 24 manifest)."""
    out = []
    for line in wrestool("-l", exe).decode().splitlines():
        fields = dict(re.findall(r"--(type|name|language)=(\S+)", line))
        if fields:
            out.append((fields.get("type"), fields.get("name"), fields.get("language")))
    return out


def raw(exe, rtype, name):
    return wrestool("-x", "--raw", "--type=%d" % rtype, "--name=%s" % name, exe)


def utf16z(data, offset):
    end = offset
    while data[end:end + 2] != b"\0\0":
        end += 2
    return data[offset:end].decode("utf-16-le"), end + 2


def align4(n):
    return (n + 3) & ~3


def parse_block(data, offset):
    """One node of a version resource: (key, value bytes, value type, children)."""
    length, value_length, value_type = struct.unpack_from("<HHH", data, offset)
    key, pos = utf16z(data, offset + 6)
    pos = align4(pos)
    size = value_length * 2 if value_type == 1 else value_length
    value = data[pos:pos + size]
    pos = align4(pos + size)
    children = []
    end = offset + length
    while pos < end:
        child, child_end = parse_block(data, pos)
        children.append(child)
        pos = align4(child_end)
    return (key, value, value_type, children), end


def check_icons(c, exe, source_dir, resources):
    group = raw(exe, RT_GROUP_ICON, GROUP_ID)
    reserved, kind, count = struct.unpack_from("<HHH", group, 0)
    c.check(reserved == 0 and kind == 1, "icon group %d is an icon directory" % GROUP_ID)
    c.check(count == len(ICON_ORDER), "icon group has %d entries" % len(ICON_ORDER), "it has %d" % count)
    for index in range(count):
        width, height, colors, _, planes, bits, size, rid = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * index)
        width, height = width or 256, height or 256
        if index >= len(ICON_ORDER):
            c.check(False, "icon entry %d" % (index + 1), "unexpected entry %dx%d" % (width, height))
            continue
        want = ICON_ORDER[index]
        label = "icon entry %d (%d px)" % (index + 1, want)
        c.check((width, height) == (want, want), label + " size", "%dx%d" % (width, height))
        c.check((planes, bits, colors) == (1, 32, 0), label + " has 1 plane, 32 bits, no palette",
                "planes %d, bits %d, colours %d" % (planes, bits, colors))
        c.check(rid == index + 1, label + " is icon %d" % (index + 1), "it is icon %d" % rid)
        image = raw(exe, RT_ICON, rid)
        png_path = os.path.join(source_dir, "resources", "icons", "%dx%d.png" % (want, want))
        with open(png_path, "rb") as f:
            png = f.read()
        c.check(size == len(image), label + " size in the group matches the image", "%d vs %d" % (size, len(image)))
        c.check(image == png, label + " is %s byte for byte (%d bytes)" % (os.path.relpath(png_path, source_dir), len(png)),
                "%d bytes in the program, %d in the file" % (len(image), len(png)))
        is_rgba = image[:8] == b"\x89PNG\r\n\x1a\n" and image[12:16] == b"IHDR" and image[24] == 8 and image[25] == 6
        c.check(is_rgba, label + " is an 8-bit RGBA PNG")
    icons = sorted(int(n) for t, n, _ in resources if t == str(RT_ICON))
    c.check(icons == list(range(1, len(ICON_ORDER) + 1)), "icons 1 to %d and no others" % len(ICON_ORDER), str(icons))


def check_version(c, exe):
    data = raw(exe, RT_VERSION, 1)
    (key, fixed, _, children), _ = parse_block(data, 0)
    c.check(key == "VS_VERSION_INFO", "version block key", key)
    fields = struct.unpack_from("<13I", fixed, 0) if len(fixed) >= 52 else None
    if not c.check(fields is not None, "version block has its fixed part"):
        return
    sig, _, fv_ms, fv_ls, pv_ms, pv_ls, mask, flags, os_, ftype, subtype, date_ms, date_ls = fields
    expected = {
        "signature": (sig, 0xFEEF04BD),
        "file version 1.0.0.0": ((fv_ms, fv_ls), (0x00010000, 0)),
        "product version 1.0.0.0": ((pv_ms, pv_ls), (0x00010000, 0)),
        "flags mask 0x3F": (mask, 0x3F),
        "no flags": (flags, 0),
        "operating system 0x40004": (os_, 0x40004),
        "file type application (1)": (ftype, 1),
        "subtype 0": (subtype, 0),
        "file date 0": ((date_ms, date_ls), (0, 0)),
    }
    for what, (got, want) in expected.items():
        c.check(got == want, "version fixed part: " + what, repr(got))
    names = [child[0] for child in children]
    c.check(names == ["StringFileInfo", "VarFileInfo"], "version block holds StringFileInfo then VarFileInfo", repr(names))
    for name, _, _, kids in children:
        if name == "StringFileInfo":
            tables = [k[0] for k in kids]
            c.check(tables == ["000004b0"], 'one string table "000004b0"', repr(tables))
            for table_key, _, _, strings in kids:
                got = [(s[0], s[1].decode("utf-16-le").rstrip("\0")) for s in strings]
                for i, (k, v) in enumerate(STRINGS):
                    c.check(i < len(got) and got[i] == (k, v), 'string %d: %s = "%s"' % (i + 1, k, v),
                            repr(got[i]) if i < len(got) else "missing")
                c.check(len(got) == len(STRINGS), "string table holds exactly %d entries" % len(STRINGS), repr(got))
        elif name == "VarFileInfo":
            got = [(k[0], k[1]) for k in kids]
            c.check(got == [("Translation", b"\x00\x00\xb0\x04")], "Translation = 0x0000, 0x04B0", repr(got))


def check_manifest(c, exe, source_dir):
    data = raw(exe, RT_MANIFEST, 1)
    with open(os.path.join(source_dir, "resources", "windows", "pelo.manifest"), "rb") as f:
        ours = f.read()
    c.check(data == ours, "manifest 1 is resources/windows/pelo.manifest (%d bytes)" % len(ours),
            "%d bytes in the program" % len(data))
    c.check(len(data) == 334, "manifest is 334 bytes", "%d bytes" % len(data))
    ns = "{urn:schemas-microsoft-com:asm.v1}"
    root = ET.fromstring(data.decode("utf-8"))
    c.check(root.tag == ns + "assembly" and root.attrib == {"manifestVersion": "1.0"},
            "manifest is an asm.v1 assembly, version 1.0", "%s %s" % (root.tag, root.attrib))
    elements = [e.tag for e in root.iter()]
    want = [ns + "assembly", ns + "dependency", ns + "dependentAssembly", ns + "assemblyIdentity"]
    c.check(elements == want, "manifest holds one dependency and nothing else", repr(elements))
    identity = root.find("%sdependency/%sdependentAssembly/%sassemblyIdentity" % (ns, ns, ns))
    c.check(identity is not None and identity.attrib == DEPENDENCY, "the dependency is Common-Controls 6.0.0.0",
            repr(None if identity is None else identity.attrib))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("exe")
    parser.add_argument("--source-dir", default=os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
    args = parser.parse_args()
    c = Checker()
    resources = listing(args.exe)
    kinds = sorted({(t, n) for t, n, _ in resources})
    want_kinds = sorted({(str(RT_ICON), str(i)) for i in range(1, 7)}
                        | {(str(RT_GROUP_ICON), str(GROUP_ID)), (str(RT_VERSION), "1"), (str(RT_MANIFEST), "1")})
    c.check(kinds == want_kinds, "resources are icons 1-6, icon group %d, version 1 and manifest 1" % GROUP_ID, repr(kinds))
    c.check(all(lang == "1033" for _, _, lang in resources), "every resource is in language 1033",
            repr([r for r in resources if r[2] != "1033"]))
    check_icons(c, args.exe, args.source_dir, resources)
    check_version(c, args.exe)
    check_manifest(c, args.exe, args.source_dir)
    print("%s: %s" % (args.exe, "resources as required" if c.failures == 0 else "%d checks failed" % c.failures))
    return 1 if c.failures else 0


if __name__ == "__main__":
    sys.exit(main())
