#!/usr/bin/python3
"""The movies of a batch: which files of a folder are movies, output
folders of batches never taken as sources, names in any bytes, and list
files."""

import contextlib
import io
import os
import unittest

from batch_package import scratch, write
from cadenzo_batch.discovery import MAX_LIST_LINE_BYTES, find_movies
from cadenzo_batch.program import UsageError

LATIN1 = os.fsdecode(b"caf\xe9.mov")


def quietly(function, *args):
    """`function`'s result and the lines it printed."""
    lines = io.StringIO()
    with contextlib.redirect_stdout(lines):
        return function(*args), lines.getvalue()


class Folder(unittest.TestCase):
    def setUp(self):
        self.shelf = scratch(self)

    def files(self, *names):
        for name in names:
            write(os.path.join(os.fsencode(self.shelf), os.fsencode(name)), b"x")

    def relative(self, outdir=None):
        movies, lines = quietly(find_movies, self.shelf, None,
                                outdir or os.path.join(self.shelf, "out"))
        for source, rel in movies:
            self.assertEqual(source, os.path.join(self.shelf, rel))
        return [rel for _, rel in movies], lines

    def test_movies_by_their_ending_in_a_stable_order(self):
        self.files("b.mov", "a.MOV", "sub/c.qt", "sub/d.QT", "notes.txt", "mov", "e.mov.txt",
                   ".hidden.mov", ".hidden/f.mov", "sub/deeper/g.mov", LATIN1,
                   "line\nbreak.mov")
        self.assertEqual(self.relative()[0],
                         ["a.MOV", "b.mov", LATIN1, "line\nbreak.mov", "sub/c.qt", "sub/d.QT",
                          "sub/deeper/g.mov"])

    def test_output_folders_are_not_sources(self):
        self.files("a.mov", "out/a.mov", "old/a.mov", "old/a.mov.batch.json", "older/b.mov",
                   "older/cadenzo-batch-summary.csv", "oldest/c.mov",
                   "oldest/.cadenzo-batch/job/batch.json")
        # The output folder given, even before it holds anything of a batch;
        # and every folder holding an earlier batch's files, told.
        movies, lines = self.relative(os.path.join(self.shelf, "out"))
        self.assertEqual(movies, ["a.mov"])
        self.assertEqual(lines.splitlines(), [
            f"skipped     {name}/: it holds the output of an earlier batch"
            for name in ("old", "older", "oldest")])
        # Named through a link, the output folder is still the output folder.
        link = os.path.join(scratch(self), "link")
        os.symlink(os.path.join(self.shelf, "out"), link)
        self.assertEqual(self.relative(link)[0], ["a.mov"])

    def test_a_folder_that_is_an_earlier_batchs_output_has_no_movies(self):
        self.files("a.mov", "a.mov.batch.json")
        movies, lines = self.relative()
        self.assertEqual(movies, [])
        self.assertEqual(lines, f"skipped     {self.shelf}: it holds the output of an earlier "
                         "batch\n")


class ListFile(unittest.TestCase):
    def setUp(self):
        self.folder = scratch(self)

    def listed(self, data, root=None, name="movies.list"):
        path = write(os.path.join(self.folder, name), data)
        movies, _ = quietly(find_movies, path, root, os.path.join(self.folder, "out"))
        return movies

    def test_lines_become_movies_under_the_root(self):
        text = (b"\xef\xbb\xbf# a comment\n\n  a.mov  \r\nsub/../b.mov\n" +
                os.fsencode(self.folder) + b"/c.mov\ncaf\xe9.mov\n")
        self.assertEqual(self.listed(text), [
            (os.path.join(self.folder, "a.mov"), "a.mov"),
            (os.path.join(self.folder, "b.mov"), "b.mov"),
            (os.path.join(self.folder, "c.mov"), "c.mov"),
            (os.path.join(self.folder, LATIN1), LATIN1)])
        # With --root the output paths start from another folder.
        self.assertEqual(self.listed(b"sub/a.mov\n", root=os.path.dirname(self.folder)),
                         [(os.path.join(self.folder, "sub/a.mov"),
                           os.path.join(os.path.basename(self.folder), "sub/a.mov"))])

    def test_what_is_no_list_of_movies_is_refused(self):
        cases = [  # (what, the list's bytes, what the refusal says)
            ("a movie outside the root", b"../a.mov\n", "is not under"),
            ("the root itself", b"..\n", "is not under"),
            ("a movie twice", b"a.mov\nsub/../a.mov\n", "a.mov comes twice in the list"),
            ("a NUL byte", b"a.mov\nb\0.mov\n", "line 2 holds a NUL byte"),
            ("a line longer than a path", b"a" * MAX_LIST_LINE_BYTES + b"\n",
             "line 1 is longer than a path"),
        ]
        for what, data, reason in cases:
            with self.subTest(what):
                with self.assertRaises(UsageError) as refused:
                    self.listed(data)
                self.assertIn(reason, str(refused.exception))
        with self.assertRaises(UsageError):
            find_movies(os.path.join(self.folder, "no list"), None, self.folder)
        os.mkfifo(os.path.join(self.folder, "pipe"))
        with self.assertRaises(UsageError) as refused:
            find_movies(os.path.join(self.folder, "pipe"), None, self.folder)
        self.assertIn("is not a regular file", str(refused.exception))

    def test_a_line_as_long_as_a_path_can_be_is_taken(self):
        name = "a" * (MAX_LIST_LINE_BYTES - 1 - len(self.folder) - 1)
        path = os.path.join(self.folder, name)
        self.assertEqual(len(os.fsencode(path)), MAX_LIST_LINE_BYTES - 1)
        self.assertEqual(self.listed(os.fsencode(path) + b"\n"), [(path, name)])


if __name__ == "__main__":
    unittest.main()
