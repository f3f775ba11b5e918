#!/usr/bin/python3
"""A movie's record: written and read back, damaged records taken as none,
when a record makes the movie done, and which output the batch owns."""

import json
import os
import unittest

from batch_package import scratch, write
from cadenzo_batch.records import (CONVERTED, FAILED, MAX_RECORD_BYTES, STOPPED,
                                   kept_output_fields, output_identity, output_is_ours,
                                   read_record, record_is_final, write_record)


class RecordFiles(unittest.TestCase):
    def test_a_record_round_trips_with_names_that_are_not_utf8(self):
        folder = scratch(self)
        movie = os.fsdecode(b"caf\xe9 \xff.mov")
        path = os.path.join(folder, movie + ".batch.json")
        record = {"movie": movie, "status": CONVERTED, "frames_out": 40, "message": "line\nbreak"}
        write_record(path, record)
        self.assertEqual(read_record(path), record)
        self.assertEqual([f for f in os.listdir(folder) if f.startswith(".tmp_")], [])

    def test_a_record_that_cannot_be_written_is_told_by_its_name(self):
        folder = scratch(self)
        path = os.path.join(folder, "a.mov.batch.json")
        os.mkdir(path)
        with self.assertRaises(OSError) as failed:
            write_record(path, {"status": CONVERTED})
        self.assertEqual(failed.exception.filename, path)
        self.assertEqual(os.listdir(folder), ["a.mov.batch.json"])

    def test_a_damaged_record_is_none(self):
        folder = scratch(self)
        big = json.dumps({"message": "x" * MAX_RECORD_BYTES})
        texts = {"cut": '{"status": "conv', "a list": "[1]", "a string": '"converted"',
                 "empty": "", "not UTF-8 nor JSON": b"\xff\xfe{", "too large": big}
        for what, text in texts.items():
            with self.subTest(what):
                self.assertIsNone(read_record(write(os.path.join(folder, what), text)))
        # Never through a link (one to a device without end would never
        # finish), nor a pipe; a folder where the record goes is no record
        # either, and ends neither the worker nor the summary.
        os.symlink("/dev/zero", os.path.join(folder, "link"))
        os.mkfifo(os.path.join(folder, "pipe"))
        os.mkdir(os.path.join(folder, "folder"))
        for what in ("link", "pipe", "folder", "missing"):
            with self.subTest(what):
                self.assertIsNone(read_record(os.path.join(folder, what)))


class Ownership(unittest.TestCase):
    def setUp(self):
        folder = scratch(self)
        self.source = write(os.path.join(folder, "a.mov"), b"source")
        self.output = write(os.path.join(folder, "out", "a.mov"), b"output")

    def test_when_a_record_makes_the_movie_done(self):
        st = os.stat(self.source)
        same = {"source_size": st.st_size, "source_mtime_ns": st.st_mtime_ns}
        missing = self.output + ".gone"
        cases = [  # (what, record, output, retry failed, done)
            ("converted", dict(same, status=CONVERTED), self.output, False, True),
            ("converted, output gone", dict(same, status=CONVERTED), missing, False, False),
            ("failed", dict(same, status=FAILED), self.output, False, True),
            ("failed, retried", dict(same, status=FAILED), self.output, True, False),
            ("stopped", dict(same, status=STOPPED), self.output, False, False),
            ("another size", dict(same, status=CONVERTED, source_size=st.st_size + 1),
             self.output, False, False),
            ("another time", dict(same, status=CONVERTED,
                                  source_mtime_ns=st.st_mtime_ns + 1), self.output, False,
             False),
            ("no record", None, self.output, False, False),
            ("fields of the wrong type", {"status": 5, "source_size": "x",
                                          "source_mtime_ns": []}, self.output, False, False),
        ]
        for what, record, output, retry, done in cases:
            with self.subTest(what):
                self.assertEqual(record_is_final(record, st, output, retry), done)

    def test_the_output_is_ours_only_as_the_record_names_it(self):
        record = dict(output_identity(self.output), status=FAILED)
        self.assertTrue(output_is_ours(record, self.output))
        # Written again in place: another size and time.
        with open(self.output, "ab") as f:
            f.write(b" and more")
        self.assertFalse(output_is_ours(record, self.output))
        # Replaced by another file of the same size and time: another inode.
        theirs = write(self.output + ".theirs", b"output")
        st = os.stat(self.output)
        record = dict(output_identity(self.output), status=CONVERTED)
        os.utime(theirs, ns=(st.st_atime_ns, st.st_mtime_ns))
        with open(theirs, "ab") as f:
            f.truncate(st.st_size)
        os.utime(theirs, ns=(st.st_atime_ns, st.st_mtime_ns))
        os.replace(theirs, self.output)
        self.assertFalse(output_is_ours(record, self.output))
        # A link where the output was is not followed.
        os.unlink(self.output)
        os.symlink(self.source, self.output)
        self.assertFalse(output_is_ours(dict(output_identity(self.source)), self.output))
        self.assertFalse(output_is_ours(None, self.output))

    def test_an_older_batchs_record_owns_the_output_when_it_says_converted(self):
        self.assertTrue(output_is_ours({"status": CONVERTED}, self.output))
        self.assertFalse(output_is_ours({"status": FAILED}, self.output))

    def test_a_failed_run_keeps_the_output_an_earlier_one_wrote(self):
        identity = output_identity(self.output)
        self.assertEqual(kept_output_fields(dict(identity, status=FAILED), self.output),
                         identity)
        self.assertEqual(kept_output_fields({"status": CONVERTED}, self.output), identity)
        # An older batch's record whose output is gone since keeps nothing.
        os.unlink(self.output)
        self.assertEqual(kept_output_fields({"status": CONVERTED}, self.output), {})
        self.assertEqual(kept_output_fields(dict(identity, status=FAILED), self.output), {})


if __name__ == "__main__":
    unittest.main()
