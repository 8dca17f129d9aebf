#!/usr/bin/env python3
"""The installer-code tool (tools/bundle_marker.py) on small fixture files and
on the real executable.

Usage: bundle_marker_test.py TOOL [EXECUTABLE]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

TOOL = sys.argv[1]
EXECUTABLE = sys.argv[2] if len(sys.argv) > 2 else None
M = b"__MIREL_BUNDLE_TYPE_VAR_"


def run(*args):
    return subprocess.run([sys.executable, TOOL, *args], capture_output=True, text=True, timeout=60)


class BundleMarkerTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.dir)

    def fixture(self, data, mode=0o755):
        path = os.path.join(self.dir, "program")
        with open(path, "wb") as f:
            f.write(data)
        os.chmod(path, mode)
        return path

    def test_writes_the_code_in_place(self):
        # (contents, code) -> the same bytes with the three code bytes replaced
        cases = [
            (b"\x7fELF\0\0" + M + b"NSS\0tail", "DEB"),
            (M + b"NSS\0", "MSI"),                    # at the very start
            (b"head" + M + b"DEB", "NSS"),            # at the very end, no NUL
            (b"\0" * 4096 + M + b"XYZ\0" + b"\xff" * 10, "APP"),  # an unknown code is overwritten too
        ]
        for data, code in cases:
            with self.subTest(data=data[:16], code=code):
                path = self.fixture(data, 0o750)
                got = run("set", path, code)
                self.assertEqual(got.returncode, 0, got.stderr)
                at = data.find(M) + len(M)
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), data[:at] + code.encode() + data[at + 3:])
                self.assertEqual(os.stat(path).st_mode & 0o777, 0o750)
                self.assertEqual(run("get", path).stdout, code + "\n")
                self.assertEqual(sorted(os.listdir(self.dir)), ["program"])

    def test_refuses_and_changes_nothing(self):
        # (contents, code, what the message says)
        cases = [
            (b"no marker here", "DEB", "no bundle marker"),
            (M + b"NSS\0" + M + b"NSS\0", "DEB", "more than once"),
            (b"x" + M + b"NSS" + b"y" + M[:-1] + b"_NSS", "DEB", "more than once"),
            (b"x" + M + b"NS", "DEB", "three-letter code"),      # cut short
            (b"x" + M + b"ns\0\0", "DEB", "three-letter code"),
            (b"x" + M + b"NSS\0", "deb", "unknown installer code"),
            (b"x" + M + b"NSS\0", "DEBX", "unknown installer code"),
            (b"x" + M + b"NSS\0", "", "unknown installer code"),
        ]
        for data, code, message in cases:
            with self.subTest(data=data[:40], code=code):
                path = self.fixture(data)
                got = run("set", path, code)
                self.assertEqual(got.returncode, 1)
                self.assertIn(message, got.stderr)
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), data)
                self.assertEqual(sorted(os.listdir(self.dir)), ["program"])
                if "unknown" not in message:
                    self.assertEqual(run("get", path).returncode, 1)

    def test_missing_file_and_bad_usage(self):
        got = run("get", os.path.join(self.dir, "absent"))
        self.assertEqual(got.returncode, 1)
        self.assertIn("absent", got.stderr)
        self.assertEqual(run("put", "x").returncode, 2)

    @unittest.skipUnless(EXECUTABLE, "no executable given")
    def test_the_real_executable(self):
        # A bare build carries NSS; a marked copy, stripped like a package's,
        # carries the new code and nothing else changed.
        self.assertEqual(run("get", EXECUTABLE).stdout, "NSS\n")
        path = os.path.join(self.dir, "program")
        subprocess.run(["strip", "-o", path, EXECUTABLE], check=True, timeout=120)
        with open(path, "rb") as f:
            before = f.read()
        got = run("set", path, "DEB")
        self.assertEqual(got.returncode, 0, got.stderr)
        with open(path, "rb") as f:
            after = f.read()
        self.assertEqual(run("get", path).stdout, "DEB\n")
        self.assertEqual(len(before), len(after))
        self.assertEqual([i for i in range(len(before)) if before[i] != after[i]],
                         [before.find(M) + len(M) + k for k in range(3)])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
