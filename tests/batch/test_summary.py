#!/usr/bin/python3
"""The batch's summary: the CSV read back cell for cell whatever the names
hold, cells a spreadsheet would take for formulas, movies without a record,
and the totals and exit status."""

import contextlib
import csv
import io
import os
import unittest

from batch_package import scratch
from cadenzo_batch.records import write_record
from cadenzo_batch.summary import write_summary

ODD_NAMES = ["plain.mov", "a, comma.mov", 'a "quote".mov', "line\nbreak.mov", "cr\r.mov",
             "=1+2.mov", "+x.mov", "-x.mov", "@sum.mov", "\tTab.mov",
             os.fsdecode(b"caf\xe9.mov"), "映画.mov"]


class Summary(unittest.TestCase):
    def setUp(self):
        self.outdir = scratch(self)

    def summarise(self, records):
        """Writes a record per movie ({name: record or None}) and the
        summary: its exit status, the lines printed, the rows read back by
        the csv module (bytes that are not UTF-8 kept)."""
        movies = []
        for name, record in records.items():
            if record is not None:
                write_record(os.path.join(self.outdir, name + ".batch.json"), record)
            movies.append({"source": "/shelf/" + name, "movie": name})
        lines = io.StringIO()
        with contextlib.redirect_stdout(lines):
            status = write_summary({"outdir": self.outdir, "movies": movies})
        with open(os.path.join(self.outdir, "cadenzo-batch-summary.csv"), "rb") as f:
            text = f.read().decode("utf-8", "surrogateescape")
        return status, lines.getvalue(), list(csv.DictReader(io.StringIO(text, newline="")))

    def test_odd_names_and_messages_come_back_cell_for_cell(self):
        records = {name: {"status": "failed", "message": "could not open movie " + name,
                          "host": "=node1", "exit_status": 255} for name in ODD_NAMES}
        status, lines, rows = self.summarise(records)
        self.assertEqual(status, 1)
        self.assertEqual(len(rows), len(ODD_NAMES))
        for name, row in zip(ODD_NAMES, rows):
            with self.subTest(name=name):
                # A cell a spreadsheet would take for a formula after a quote.
                formula = name[0] in "=+-@\t\r"
                self.assertEqual(row["movie"], ("'" if formula else "") + name)
                self.assertEqual(row["source"], "/shelf/" + name)
                self.assertEqual(row["output"], os.path.join(self.outdir, name))
                self.assertEqual(row["message"], "could not open movie " + name)
                self.assertEqual(row["host"], "'=node1")
                self.assertEqual((row["status"], row["exit_status"], row["result_code"]),
                                 ("failed", "255", ""))
        # On the terminal a line per movie, then the totals.
        self.assertEqual(len(lines.splitlines()), len(ODD_NAMES) + 1, lines)
        self.assertTrue(lines.splitlines()[-1].startswith(f"{len(ODD_NAMES)} movies: "
                                                          f"{len(ODD_NAMES)} failed; summary in "))

    def test_a_damaged_record_puts_no_formula_in_a_column_of_numbers(self):
        damaged = {"status": "failed", "result_code": "=HYPERLINK(\"http://x\")",
                   "frames_in": "@sum", "exit_status": -1, "wall_seconds": ["=1"]}
        _, _, rows = self.summarise({"a.mov": damaged})
        self.assertEqual((rows[0]["result_code"], rows[0]["frames_in"], rows[0]["exit_status"],
                          rows[0]["wall_seconds"]),
                         ("'=HYPERLINK(\"http://x\")", "'@sum", "-1", "['=1']"))

    def test_every_status_counted_and_the_batch_done_only_when_all_converted(self):
        converted = {"status": "converted", "result_code": 0, "frames_in": 50, "frames_out": 40,
                     "wall_seconds": 1.5}
        cases = [  # (records, exit status, totals)
            ({"a.mov": converted, "b.mov": converted}, 0, "2 movies: 2 converted;"),
            ({"a.mov": converted, "b.mov": {"status": "stopped", "message": "stopped by "
                                            "signal 15"}, "c.mov": None,
              "d.mov": {"status": "someone's"}, "e.mov": {"status": "failed"}}, 1,
             "5 movies: 1 converted, 1 failed, 1 stopped, 2 pending;"),
        ]
        for records, exit_status, totals in cases:
            with self.subTest(totals):
                status, lines, rows = self.summarise(records)
                self.assertEqual(status, exit_status)
                self.assertTrue(lines.splitlines()[-1].startswith(totals), lines)
        self.assertEqual(lines.splitlines()[:4], [
            "converted   a.mov: result 0, frames 50 -> 40, 1.5 s",
            "stopped     b.mov: stopped by signal 15", "pending     c.mov", "pending     d.mov"])
        self.assertEqual([row["status"] for row in rows],
                         ["converted", "stopped", "pending", "pending", "failed"])


if __name__ == "__main__":
    unittest.main()
