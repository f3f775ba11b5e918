"""The batch's summary: a line per movie on the terminal, the totals, and
the CSV in the output folder (names as the file system's bytes)."""

import csv
import io
import os

from .files import write_atomically
from .layout import RECORD_ENDING, SUMMARY_NAME, output_of
from .names import beside, shown
from .program import EXIT_ALL_CONVERTED, EXIT_NOT_ALL_CONVERTED, say
from .records import CONVERTED, FAILED, PENDING, STOPPED, read_record

SUMMARY_COLUMNS = ["movie", "status", "result_code", "frames_in", "frames_out", "exit_status",
                   "wall_seconds", "cpu_seconds", "message", "source", "output", "host"]
# The summary's columns of text (names and messages); the others hold numbers.
SUMMARY_TEXT_COLUMNS = ("movie", "message", "source", "output", "host")
# A text cell starting with one of these is taken as a formula by spreadsheet
# programs; the summary writes it after a single quote, which they show as text.
FORMULA_STARTS = ("=", "+", "-", "@", "\t", "\r")
# The summary's lines end with CSV_LINE_END; see csv_line.
CSV_LINE_END = "\n"
CSV_WRITER_LINE_END = "\r\n"
# The width of the status before the movie's name on its line.
STATUS_WIDTH = 11


def summary_row(outdir, source, rel):
    """The summary's row of a movie, from its record; "pending" without one."""
    output = output_of(outdir, rel)
    record = read_record(beside(output, RECORD_ENDING)) or {}
    row = {c: record.get(c) for c in SUMMARY_COLUMNS}
    status = record.get("status")
    row.update(movie=rel, source=source, output=output,
               status=status if status in (CONVERTED, FAILED, STOPPED) else PENDING)
    return row


def summary_line(row):
    """A movie's line on the terminal, its name and message shown safely."""
    status, movie = row.get("status"), shown(row.get("movie"))
    if status == CONVERTED:
        return (f"{CONVERTED:<{STATUS_WIDTH}} {movie}: result {row.get('result_code')}, frames "
                f"{row.get('frames_in')} -> {row.get('frames_out')}, "
                f"{row.get('wall_seconds')} s")
    if status in (FAILED, STOPPED):
        return f"{status:<{STATUS_WIDTH}} {movie}: {shown(row.get('message'))}"
    return f"{status:<{STATUS_WIDTH}} {movie}"


def csv_cell(column, value):
    """A summary cell: a text that a spreadsheet would take for a formula
    gets a single quote in front, in a column of text or wherever a damaged
    record put one."""
    if value is None:
        return ""
    text = column in SUMMARY_TEXT_COLUMNS or isinstance(value, str)
    if text and str(value).startswith(FORMULA_STARTS):
        return "'" + str(value)
    return value


def csv_line(values):
    """One line of the summary. The csv writer quotes a cell that holds a
    character of its line end, so it writes with "\r\n" (a name may hold
    either character, and a reader takes either as the end of a line); the
    line then ends with "\n" alone."""
    text = io.StringIO()
    csv.writer(text, lineterminator=CSV_WRITER_LINE_END).writerow(values)
    return text.getvalue()[:-len(CSV_WRITER_LINE_END)] + CSV_LINE_END


def summary_csv(rows):
    """The summary's text: the header, then a line per row."""
    return csv_line(SUMMARY_COLUMNS) + "".join(
        csv_line([csv_cell(c, row.get(c)) for c in SUMMARY_COLUMNS]) for row in rows)


def write_summary(job):
    """Writes the batch's CSV (names as the file system's bytes) and prints
    a line per movie; the exit status the batch ends with."""
    rows = [summary_row(job["outdir"], m["source"], m["movie"]) for m in job["movies"]]
    path = os.path.join(job["outdir"], SUMMARY_NAME)
    write_atomically(path, summary_csv(rows))
    counts = {}
    for row in rows:
        say(summary_line(row))
        counts[row["status"]] = counts.get(row["status"], 0) + 1
    parts = ", ".join(f"{counts[s]} {s}" for s in (CONVERTED, FAILED, STOPPED, PENDING)
                      if s in counts)
    say(f"{len(rows)} movies: {parts}; summary in {shown(path)}")
    ok = counts.get(CONVERTED, 0) == len(rows)
    return EXIT_ALL_CONVERTED if ok else EXIT_NOT_ALL_CONVERTED
