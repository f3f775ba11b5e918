#!/usr/bin/python3
"""Names on the terminal (quoted when they hold what a terminal acts on),
and the names of the files beside an output, kept within a file name's
length in bytes."""

import os
import subprocess
import unittest

from batch_package import scratch
from cadenzo_batch.names import NAME_MAX, beside, one_line, shown


class Shown(unittest.TestCase):
    def test_names_are_quoted_only_when_a_terminal_would_act_on_them(self):
        cases = [  # (name, as shown)
            ("plain name.mov", "plain name.mov"),
            ("café 映画.mov", "café 映画.mov"),
            ("it's.mov", "it's.mov"),
            ("\x1b[31mred\x07.mov", "$'\\x1b[31mred\\x07.mov'"),
            ("line\nbreak\t'q'\\.mov", "$'line\\nbreak\\t\\'q\\'\\\\.mov'"),
            ("\u202egnp.mov", "$'\\u202egnp.mov'"),        # a direction override
            ("a\u2028b.mov", "$'a\\u2028b.mov'"),          # a line separator
            ("\x9bc1.mov", "$'\\u009bc1.mov'"),             # a C1 control (its UTF-8)
            (os.fsdecode(b"caf\xe9.mov"), "$'caf\\xe9.mov'"),   # not UTF-8
        ]
        for name, expected in cases:
            with self.subTest(name=name):
                self.assertEqual(shown(name), expected)
                if not expected.startswith("$'"):
                    continue
                # A quoted name pasted into bash is the name again, byte for byte.
                typed = subprocess.run(["bash", "-c", "printf %s " + shown(name)],
                                       capture_output=True, check=True).stdout
                self.assertEqual(typed, os.fsencode(name))

    def test_a_message_is_one_line(self):
        self.assertEqual(one_line("argument\nwith 'quotes'\r\x1b"),
                         "argument\\x0awith 'quotes'\\x0d\\x1b")


class Beside(unittest.TestCase):
    def test_the_files_beside_an_output_fit_a_file_name(self):
        folder = scratch(self)
        ending = ".batch.json"
        short = os.path.join(folder, "a.mov")
        self.assertEqual(beside(short, ending), short + ending)
        # Names at the limit and past it, in bytes: one byte and three-byte
        # characters, and a byte that is not UTF-8.
        names = ["x" * (NAME_MAX - len(ending)), "x" * (NAME_MAX - len(ending) + 1),
                 "映" * 84 + ".mov", os.fsdecode(b"\xe9" * 250)]
        made = set()
        for name in names:
            with self.subTest(length=len(os.fsencode(name))):
                path = beside(os.path.join(folder, name), ending)
                self.assertEqual(os.path.dirname(path), folder)
                self.assertTrue(path.endswith(ending))
                self.assertLessEqual(len(os.fsencode(os.path.basename(path))), NAME_MAX)
                # The file can be made, and is no other name's.
                open(path, "w").close()
                self.assertNotIn(path, made)
                made.add(path)
        # Two long names alike up to the cut get names of their own.
        a, b = ("y" * 300 + end for end in ("a.mov", "b.mov"))
        self.assertNotEqual(beside(os.path.join(folder, a), ending),
                            beside(os.path.join(folder, b), ending))


if __name__ == "__main__":
    unittest.main()
