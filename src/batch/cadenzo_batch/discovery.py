"""The movies of a batch: every movie under a folder (outputs of earlier
batches left out), or the names of a list file."""

import os
import stat

from .layout import RECORD_ENDING, STATE_DIR, SUMMARY_NAME
from .names import as_text, shown
from .program import UsageError, say

# Names taken as movies when a folder is searched (compared in lower case).
MOVIE_ENDINGS = (".mov", ".qt")
# A list file: the longest line (a path, PATH_MAX with its NUL) and the
# largest list, in bytes; anything else is no list of movies.
MAX_LIST_LINE_BYTES = 4096
MAX_LIST_BYTES = 64 * 1024 * 1024
UTF8_BOM = b"\xef\xbb\xbf"


def holds_batch_output(folder):
    """True when `folder` is (or holds outputs of) an earlier batch: it holds
    the batch's state folder, a summary or a record."""
    try:
        names = os.listdir(folder)
    except OSError:
        return False
    return any(n in (STATE_DIR, SUMMARY_NAME) or n.endswith(RECORD_ENDING) for n in names)


def find_movies(source, root, outdir):
    """(absolute source, relative path) of every movie of a folder or a list
    file, in a stable order."""
    if os.path.isdir(source):
        return movies_in_folder(source, outdir)
    return movies_in_list(source, root)


def movies_in_folder(source, outdir):
    """Every movie under the folder `source` by name, hidden files and
    folders, the output folder and earlier batches' outputs left out."""
    movies = []
    root = os.path.abspath(source)
    skip = os.path.realpath(outdir)
    if holds_batch_output(root):
        say(f"skipped     {shown(root)}: it holds the output of an earlier batch")
        return movies
    for folder, dirs, files in os.walk(root):
        kept = []
        for d in sorted(dirs):
            path = os.path.join(folder, d)
            if d.startswith(".") or os.path.realpath(path) == skip:
                continue
            if holds_batch_output(path):
                say(f"skipped     {shown(os.path.relpath(path, root))}{os.sep}: it holds "
                    "the output of an earlier batch")
                continue
            kept.append(d)
        dirs[:] = kept
        for name in sorted(files):
            if name.lower().endswith(MOVIE_ENDINGS) and not name.startswith("."):
                path = os.path.join(folder, name)
                movies.append((path, os.path.relpath(path, root)))
    return movies


def movies_in_list(source, root):
    """The movies a list file names, relative to `root` (default: the list
    file's folder); a usage error for one outside it, or named twice."""
    movies = []
    listdir = os.path.dirname(os.path.abspath(source))
    root = os.path.abspath(root) if root else listdir
    for entry in read_list(source):
        path = os.path.normpath(os.path.join(listdir, entry))
        rel = os.path.relpath(path, root)
        if rel.startswith(".." + os.sep) or rel == "..":
            raise UsageError(f"{shown(path)} is not under {shown(root)}; give the folder the "
                             "output paths start from with --root")
        movies.append((path, rel))
    seen = set()
    for _, rel in movies:
        if rel in seen:
            raise UsageError(f"{shown(rel)} comes twice in the list")
        seen.add(rel)
    return movies


def read_list(source):
    """The names of a list file: one a line, blank lines and # lines left
    out. It is read a line at a time, and refused when it is no list of
    names (a line longer than a path, a NUL byte, too large). Its bytes are
    names: UTF-8 after an optional byte order mark, any other bytes kept as
    they are (a Latin-1 list names Latin-1 files)."""
    entries = []
    total = 0
    try:
        # Only a regular file is a list: a pipe without a writer would block
        # the batch for ever, and a device never ends. Its type is looked at
        # before it is opened, and again on what was opened (without
        # blocking), in case it was replaced in between.
        if not stat.S_ISREG(os.stat(source).st_mode):
            raise UsageError(f"the list {shown(source)} is not a regular file")
        fd = os.open(source, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC)
        with open(fd, "rb") as f:
            if not stat.S_ISREG(os.fstat(fd).st_mode):
                raise UsageError(f"the list {shown(source)} is not a regular file")
            for number, line in enumerate(iter(lambda: f.readline(MAX_LIST_LINE_BYTES + 1), b""),
                                          start=1):
                total += len(line)
                if total > MAX_LIST_BYTES:
                    raise UsageError(f"{shown(source)} is no list of movies: larger than "
                                     f"{MAX_LIST_BYTES // (1024 * 1024)} MiB")
                if len(line.rstrip(b"\r\n")) > MAX_LIST_LINE_BYTES - 1:
                    raise UsageError(f"{shown(source)} is no list of movies: line {number} is "
                                     f"longer than a path ({MAX_LIST_LINE_BYTES - 1} bytes)")
                if b"\0" in line:
                    raise UsageError(f"{shown(source)} is no list of movies: line {number} "
                                     "holds a NUL byte")
                if number == 1 and line.startswith(UTF8_BOM):
                    line = line[len(UTF8_BOM):]
                entry = as_text(line).strip()
                if entry and not entry.startswith("#"):
                    entries.append(entry)
    except OSError as e:
        raise UsageError(f"cannot read the list {shown(source)}: {e.strerror}")
    return entries
