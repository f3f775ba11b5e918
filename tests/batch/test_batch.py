#!/usr/bin/python3
"""Tests of cadenzo-batch on movies made by the ffmpeg program.

    test_batch.py CASE CADENZO_BATCH SCRATCH_DIR

CADENZO_BATCH is the build tree's copy, which runs the Cadenzo beside it.

CASE is one of:
  local        five movies (one broken, one without cadence) with -j 2: the
               batch stopped by SIGTERM and started again, run a third time,
               one source changed; the per-movie lock; hostile names,
               folders, list files and records.
  slurm-script the job scripts --slurm --dry-run writes, against the golden
               ones in tests/batch/golden; more movies than one array
               takes; what cannot go into a job script, refused.
  slurm        a one-node Slurm cluster (munge, slurmctld, slurmd) started
               here with a small MaxArraySize: a three-movie batch run as a
               job array to its summary, awkward folder and movie names,
               several arrays, a task that cannot launch. Exits 77 (skipped)
               when the daemons cannot start.
"""

import csv
import getpass
import glob
import io
import json
import os
import resource
import shutil
import signal
import socket
import subprocess
import sys
import time
import unittest

SKIPPED = 77
HERE = os.path.dirname(os.path.abspath(__file__))
CASE, BATCH, SCRATCH = sys.argv[1:4] if len(sys.argv) >= 4 else [None] * 3
# Seconds any one wait of these tests may take before it counts as a hang.
WAIT_LIMIT = 120


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", *args], check=True)


def telecined(path, seconds=2):
    """Film frames at 24000/1001 through 3:2 pulldown, bottom field first,
    Photo-JPEG at a small size."""
    ffmpeg("-f", "lavfi", "-i",
           f"testsrc2=size=160x120:rate=24000/1001:duration={seconds}",
           "-vf", "telecine=first_field=bottom,setfield=bff", "-c:v", "mjpeg", "-q:v", "4", path)


def video(path):
    """29.97 frames per second with a new picture in every frame: no cadence."""
    ffmpeg("-f", "lavfi", "-i", "testsrc2=size=160x120:rate=30000/1001:duration=2",
           "-c:v", "mjpeg", "-q:v", "4", path)


def broken(path):
    with open(path, "wb") as f:
        f.write(b"this is no movie\n" * 1000)


def probe_frames(path, known={}):
    """The frames ffprobe decodes from the movie's video, and its rate."""
    st = os.stat(path)
    key = (path, st.st_ino, st.st_mtime_ns)
    if key not in known:
        known[key] = decoded_frames(path)
    return known[key]


def decoded_frames(path):
    r = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames",
                        "-show_entries", "stream=nb_read_frames,r_frame_rate", "-of",
                        "default=nw=1", path], capture_output=True, text=True, check=True)
    fields = dict(line.split("=", 1) for line in r.stdout.split())
    return int(fields["nb_read_frames"]), fields["r_frame_rate"]


def fresh(name):
    path = os.path.join(SCRATCH, name)
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def record(out, rel):
    with open(os.path.join(out, rel + ".batch.json"), encoding="utf-8") as f:
        return json.load(f)


def summary(out):
    with open(os.path.join(out, "cadenzo-batch-summary.csv"), encoding="utf-8") as f:
        return {row["movie"]: row for row in csv.DictReader(f)}


def leftovers(folder):
    """Temporary files of Cadenzo or of the batch left in `folder`."""
    found = []
    for dirpath, _, files in os.walk(folder):
        found += [os.path.join(dirpath, f) for f in files
                  if f.startswith("temp_") or f.startswith(".tmp_")]
    return found


def processes_naming(text):
    """Processes whose command line holds `text` (ours: the scratch path)."""
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit() or int(pid) == os.getpid():
            continue
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                if text.encode() in f.read():
                    found.append(int(pid))
        except OSError:
            pass
    return found


def describe_processes(pids):
    """The command lines of `pids`, for a failing check."""
    lines = []
    for pid in pids:
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                lines.append(f"{pid}: " + f.read().replace(b"\0", b" ").decode(errors="replace"))
        except OSError:
            lines.append(f"{pid}: (ended)")
    return "\n".join(lines)


def outputs_state(out, rels):
    """(inode, mtime, record bytes) of each output: what a second
    conversion would change."""
    state = {}
    for rel in rels:
        path = os.path.join(out, rel)
        st = os.stat(path)
        with open(path + ".batch.json", "rb") as f:
            state[rel] = (st.st_ino, st.st_mtime_ns, f.read())
    return state


def run_batch(*args, program=None, **options):
    options.setdefault("timeout", 600)
    return subprocess.run([program or BATCH, *args], capture_output=True, text=True,
                          **options)


# The batch's runs with hostile input: its terminal lines in a UTF-8 locale
# (where Python writes no byte that is not UTF-8 unless told), read with any
# byte kept; its memory limited, so that a batch reading a file without end
# fails instead of filling the machine.
UTF8_LOCALE = dict(os.environ, LC_ALL="C.UTF-8")
MEMORY_LIMIT_BYTES = 1 << 30


def limited_memory():
    resource.setrlimit(resource.RLIMIT_AS, (MEMORY_LIMIT_BYTES, MEMORY_LIMIT_BYTES))


def run_hostile(*args, **options):
    options.setdefault("env", UTF8_LOCALE)
    return run_batch(*args, errors="surrogateescape", preexec_fn=limited_memory, **options)


def read_text(path):
    """A file's text, bytes that are not UTF-8 kept as in a name."""
    with open(path, "rb") as f:
        return f.read().decode("utf-8", "surrogateescape")


def any_record(path):
    return json.loads(read_text(path))


def summary_cells(out):
    """The summary's rows by movie, as written (names as bytes)."""
    text = read_text(os.path.join(out, "cadenzo-batch-summary.csv"))
    return {row["movie"]: row for row in csv.DictReader(io.StringIO(text))}


def no_traceback(test, r):
    test.assertNotIn("Traceback", r.stdout + r.stderr)


TELECINED = ["a.mov", "b.mov", "sub/c.mov"]
NO_CADENCE = "sub/video.mov"
BROKEN = "sub/broken.mov"
ALL = ["a.mov", "b.mov", BROKEN, "sub/c.mov", NO_CADENCE]


# A parallel that starts its first job and, stopped, ends without stopping
# it: the job it loses when a signal comes while it starts one.
LOSING_PARALLEL = """#!/usr/bin/python3
import os, signal, subprocess, sys, time
args = sys.argv[1:]
command = next(a for a in args if "{}" in a)
first = args[args.index(":::") + 1]
subprocess.Popen(["/bin/sh", "-c", command.replace("{}", first)], preexec_fn=os.setpgrp)
signal.signal(signal.SIGTERM, lambda *_: os._exit(128 + signal.SIGTERM))
while True:
    time.sleep(1)
"""

# A Cadenzo that converts until it is stopped.
ENDLESS_CADENZO = """#!/usr/bin/python3
import sys, time
if sys.argv[1:] == ["--version"]:
    print("Cadenzo (stand-in)")
    sys.exit(0)
time.sleep(600)
"""


class LocalBatch(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.src = fresh("local_src")
        os.makedirs(os.path.join(cls.src, "sub"))
        for rel in TELECINED:
            telecined(os.path.join(cls.src, rel))
        video(os.path.join(cls.src, NO_CADENCE))
        broken(os.path.join(cls.src, BROKEN))
        with open(os.path.join(cls.src, "notes.txt"), "w") as f:
            f.write("not a movie by its name: left alone\n")

    def check_finished(self, out, r):
        """Four outputs with their records, the broken movie's failure, the
        exit status and the summary."""
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        rows = summary(out)
        self.assertEqual(sorted(rows), sorted(ALL))
        for rel in TELECINED + [NO_CADENCE]:
            rec = record(out, rel)
            frames, rate = probe_frames(os.path.join(out, rel))
            source_frames, _ = probe_frames(os.path.join(self.src, rel))
            telecine = rel != NO_CADENCE
            with self.subTest(movie=rel):
                self.assertEqual(rec["status"], "converted")
                self.assertEqual(rec["exit_status"], 0)
                self.assertEqual(rec["result_code"], 0 if telecine else -1)
                self.assertEqual(rate, "24000/1001" if telecine else "30000/1001")
                self.assertEqual(rec["frames_in"], source_frames)
                self.assertEqual(rec["frames_out"], frames)
                if telecine:
                    # Four film frames for every five, less the trimmed ends.
                    self.assertLessEqual(frames, source_frames * 4 // 5)
                    self.assertGreater(frames, source_frames * 4 // 5 - 5)
                st = os.stat(os.path.join(self.src, rel))
                self.assertEqual(rec["source_size"], st.st_size)
                self.assertEqual(rec["source_mtime_ns"], st.st_mtime_ns)
                self.assertTrue(rec["version"].startswith("Cadenzo "))
                self.assertGreater(rec["wall_seconds"], 0)
                self.assertGreater(rec["cpu_seconds"], 0)
                row = rows[rel]
                self.assertEqual(row["status"], "converted")
                self.assertEqual(row["result_code"], str(rec["result_code"]))
                self.assertEqual(row["frames_out"], str(frames))
                log = open(os.path.join(out, rel + ".batch.log"), encoding="utf-8").read()
                self.assertIn(os.path.join(self.src, rel), log)
        rec = record(out, BROKEN)
        self.assertEqual(rec["status"], "failed")
        self.assertEqual(rec["exit_status"], 255)
        self.assertEqual(rec["message"], "could not open movie " + os.path.join(self.src, BROKEN) +
                         ": not a movie FFmpeg can read")
        self.assertEqual(rows[BROKEN]["status"], "failed")
        self.assertEqual(rows[BROKEN]["message"], rec["message"])
        self.assertFalse(os.path.exists(os.path.join(out, BROKEN)))
        self.assertFalse(os.path.exists(os.path.join(out, "notes.txt")))
        # The terminal: a line per movie, then the totals.
        tail = r.stdout.splitlines()[-6:]
        self.assertEqual([line.split()[:2] for line in tail[:5]],
                         [[rows[m]["status"], m + ":"] for m in ALL])
        self.assertTrue(tail[5].startswith("5 movies: 4 converted, 1 failed"), tail[5])
        self.assertEqual(leftovers(out), [])

    def test_stopped_batch_resumes_and_a_rerun_converts_nothing(self):
        out = fresh("local_out")
        batch = subprocess.Popen([BATCH, "-j", "2", self.src, out], stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, text=True)
        # Stop it once the first movie is converted.
        deadline = time.monotonic() + WAIT_LIMIT
        while not any(os.path.exists(os.path.join(out, rel + ".batch.json")) for rel in ALL):
            self.assertLess(time.monotonic(), deadline, "no movie converted")
            self.assertIsNone(batch.poll(), batch.stdout.read() if batch.poll() else "")
            time.sleep(0.05)
        batch.send_signal(signal.SIGTERM)
        stopped_output = batch.communicate(timeout=WAIT_LIMIT)[0]
        self.assertEqual(batch.returncode, 128 + signal.SIGTERM, stopped_output)
        self.assertEqual(leftovers(out), [])
        running = processes_naming(out)
        self.assertEqual(running, [], describe_processes(running))
        done = [rel for rel in ALL if os.path.exists(os.path.join(out, rel + ".batch.json"))
                and record(out, rel)["status"] == "converted"]
        self.assertTrue(done)
        self.assertLess(len(done), len(ALL) - 1, "stopped too late to show a resume")
        for rel in ALL:
            if rel not in done and os.path.exists(os.path.join(out, rel + ".batch.json")):
                # The broken movie may have failed before the signal came.
                ended = ("stopped", "failed") if rel == BROKEN else ("stopped",)
                self.assertIn(record(out, rel)["status"], ended, rel)
        before = outputs_state(out, done)

        # Started again: converts what was left, and only that.
        r = run_batch("-j", "2", self.src, out)
        self.check_finished(out, r)
        self.assertEqual(outputs_state(out, done), before)
        for rel in done:
            self.assertIn(f"done before {rel} (converted)", r.stdout)
        for rel in set(ALL) - set(done):
            self.assertNotIn(f"done before {rel}", r.stdout)

        # A second run converts nothing, the failure included; it goes
        # through GNU parallel's remote execution, to this machine (":").
        everything = [rel for rel in ALL if rel != BROKEN]
        before = outputs_state(out, everything)
        failed = open(os.path.join(out, BROKEN + ".batch.json"), "rb").read()
        logins = os.path.join(SCRATCH, "sshlogins")
        with open(logins, "w") as f:
            f.write(":\n")
        r = run_batch("-j", "2", "--sshloginfile", logins, self.src, out)
        self.check_finished(out, r)
        self.assertEqual(outputs_state(out, everything), before)
        self.assertEqual(open(os.path.join(out, BROKEN + ".batch.json"), "rb").read(), failed)
        self.assertEqual(r.stdout.count("done before"), len(ALL), r.stdout)

        # A source that changed is converted again; an output that is gone too.
        src = os.path.join(self.src, NO_CADENCE)
        os.utime(src, ns=(os.stat(src).st_atime_ns, os.stat(src).st_mtime_ns + 10**9))
        os.unlink(os.path.join(out, "a.mov"))
        r = run_batch(self.src, out)
        self.check_finished(out, r)
        again = {NO_CADENCE, "a.mov"}
        self.assertEqual(outputs_state(out, set(everything) - again),
                         {k: v for k, v in before.items() if k not in again})
        self.assertNotEqual(outputs_state(out, [NO_CADENCE]), {NO_CADENCE: before[NO_CADENCE]})
        self.assertEqual(r.stdout.count("done before"), len(ALL) - len(again), r.stdout)

    def test_a_job_parallel_loses_when_stopped_is_stopped_by_the_batch(self):
        # parallel can lose a job it is just starting when it is stopped
        # (forked, not yet in its process group). A stand-in parallel that
        # always loses its job, and a stand-in Cadenzo that converts until
        # stopped, show that the batch still ends every worker it started.
        out = fresh("lost_out")
        bindir = fresh("lost_bin")
        with open(os.path.join(bindir, "parallel"), "w") as f:
            f.write(LOSING_PARALLEL)
        stand_in = os.path.join(bindir, "Cadenzo")
        with open(stand_in, "w") as f:
            f.write(ENDLESS_CADENZO)
        for name in ("parallel", "Cadenzo"):
            os.chmod(os.path.join(bindir, name), 0o755)
        env = dict(os.environ, PATH=bindir + os.pathsep + os.environ["PATH"])
        # Its terminal output goes to a file: a worker left running would
        # hold a pipe open, and the check would hang instead of failing.
        log = open(os.path.join(bindir, "batch.out"), "w+")
        batch = subprocess.Popen([BATCH, "--cadenzo", stand_in, self.src, out], env=env,
                                 stdout=log, stderr=subprocess.STDOUT)
        try:
            deadline = time.monotonic() + WAIT_LIMIT
            # The stand-in converting: its command line is its path, then -q
            # (the batch's own names it after --cadenzo).
            while not processes_naming(stand_in + "\0-q"):
                self.assertLess(time.monotonic(), deadline, "the conversion never started")
                self.assertIsNone(batch.poll())
                time.sleep(0.05)
            batch.send_signal(signal.SIGTERM)
            batch.wait(timeout=WAIT_LIMIT)
            log.seek(0)
            self.assertEqual(batch.returncode, 128 + signal.SIGTERM, log.read())
            running = processes_naming(out)
            self.assertEqual(running, [], describe_processes(running))
            recorded = [rel for rel in ALL if os.path.exists(os.path.join(out, rel + ".batch.json"))]
            log.seek(0)
            self.assertEqual(len(recorded), 1, log.read() + str(sorted(os.listdir(out))))
            self.assertEqual(record(out, recorded[0])["status"], "stopped")
            self.assertEqual(leftovers(out), [])
        finally:
            log.close()
            for pid in processes_naming(out):
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass

    def test_a_locked_movie_waits_for_its_holder_and_a_dead_holder_frees_it(self):
        out = fresh("lock_out")
        listing = os.path.join(self.src, "one.list")
        with open(listing, "w") as f:
            f.write(f"# a list file: one movie a line\n\n{NO_CADENCE}\n")
        os.makedirs(os.path.join(out, "sub"))
        # Another batch's worker holds the movie's lock.
        holder = subprocess.Popen(
            [sys.executable, "-c", "import fcntl, sys, time\n"
             "f = open(sys.argv[1], 'a')\nfcntl.flock(f, fcntl.LOCK_EX)\n"
             "print('locked', flush=True)\ntime.sleep(600)\n",
             os.path.join(out, NO_CADENCE + ".batch.lock")], stdout=subprocess.PIPE, text=True)
        try:
            self.assertEqual(holder.stdout.readline(), "locked\n")
            batch = subprocess.Popen([BATCH, listing, out], stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, text=True)
            time.sleep(3)
            self.assertIsNone(batch.poll())
            self.assertFalse(os.path.exists(os.path.join(out, NO_CADENCE + ".batch.json")))
            self.assertEqual([f for f in os.listdir(os.path.join(out, "sub"))
                              if f.startswith("temp_")], [])
        finally:
            holder.send_signal(signal.SIGKILL)
            holder.wait()
        output = batch.communicate(timeout=WAIT_LIMIT)[0]
        self.assertEqual(batch.returncode, 0, output)
        self.assertIn(f"waiting     {NO_CADENCE}", output)
        self.assertEqual(record(out, NO_CADENCE)["status"], "converted")
        self.assertEqual(list(summary(out)), [NO_CADENCE])


    def shelf(self, name, movies):
        """A fresh folder of copies of the fixture's movies: {relative name
        (str or bytes): "film" | "video" | "broken"}."""
        folder = fresh(name)
        kinds = {"film": "a.mov", "video": NO_CADENCE, "broken": BROKEN}
        for rel, kind in movies.items():
            path = os.path.join(os.fsencode(folder), os.fsencode(rel))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            shutil.copyfile(os.path.join(self.src, kinds[kind]), path)
        return folder

    def test_parallels_replacement_strings_in_folder_names_run_nothing(self):
        # GNU parallel reads {}, {#}, {.} and {= perl =} in its command: the
        # batch's program, output and job folder must not reach it there.
        shelf = self.shelf("inject_src", {"a.mov": "film"})
        hostile = '{=system("touch INJECTED")=} {} {#} {.}'
        bindir = fresh("inject_bin " + hostile)
        program = os.path.join(bindir, "cadenzo-batch")
        shutil.copy(BATCH, program)
        os.symlink(os.path.join(os.path.dirname(BATCH), "Cadenzo"),
                   os.path.join(bindir, "Cadenzo"))
        logins = os.path.join(SCRATCH, "inject_sshlogins")
        with open(logins, "w") as f:
            f.write(":\n")
        for how, options in (("here", ["-j", "2"]), ("over ssh", ["--sshloginfile", logins])):
            with self.subTest(how=how):
                work = fresh("inject_cwd " + how)
                out = os.path.join(fresh("inject_out " + how), "film " + hostile)
                jobdir = os.path.join(work, "job " + hostile)
                r = subprocess.run([program, *options, "--job-dir", jobdir, shelf, out],
                                   capture_output=True, text=True, timeout=600, cwd=work)
                injected = [os.path.join(d, f) for d, _, files in os.walk(SCRATCH)
                            for f in files if f == "INJECTED"]
                self.assertEqual(injected, [], r.stdout + r.stderr)
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                self.assertEqual(record(out, "a.mov")["status"], "converted")
                self.assertEqual(summary(out)["a.mov"]["status"], "converted")

    def test_an_output_the_batch_did_not_write_is_left_and_output_folders_are_not_sources(self):
        # The output folder inside the shelf, holding a movie of the same
        # name as a source's output.
        shelf = self.shelf("theirs_shelf", {"a.mov": "film", "b.mov": "film",
                                            "film/a.mov": "video"})
        out = os.path.join(shelf, "film")
        theirs = os.path.join(out, "a.mov")
        with open(theirs, "rb") as f:
            their_bytes = f.read()
        for options in ([], ["--retry-failed"]):
            with self.subTest(options=options):
                r = run_batch(*options, shelf, out)
                self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
                with open(theirs, "rb") as f:
                    self.assertEqual(f.read(), their_bytes)
                rec = record(out, "a.mov")
                self.assertEqual(rec["status"], "failed")
                self.assertEqual(rec["message"], f"{theirs} is there and was not written by "
                                 "cadenzo-batch: left as it is")
                self.assertIn(f"failed      a.mov: {rec['message']}", r.stdout)
                self.assertEqual(record(out, "b.mov")["status"], "converted")
        # A second output folder in the shelf: the first one's outputs are
        # no sources.
        r = run_batch(shelf, os.path.join(shelf, "film2"))
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn("skipped     film/: it holds the output of an earlier batch", r.stdout)
        self.assertEqual(sorted(summary(os.path.join(shelf, "film2"))), ["a.mov", "b.mov"])

    def check_named(self, shelf, out, names, r):
        """Each movie of `names` ({name: kind}) with its record, log and
        summary row; the names in the summary as the file system's bytes."""
        no_traceback(self, r)
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        cells = summary_cells(out)
        self.assertEqual(len(cells), len(names), list(cells))
        for rel, kind in names.items():
            with self.subTest(movie=rel):
                rec = any_record(os.path.join(out, rel + ".batch.json"))
                self.assertEqual(rec["movie"], rel)
                self.assertEqual(rec["status"], "converted" if kind == "film" else "failed")
                log = read_text(os.path.join(out, rel + ".batch.log"))
                self.assertIn(os.path.join(shelf, rel), log)
                # A name a spreadsheet would take for a formula after a quote.
                cell = ("'" if rel[0] in "=+-@" else "") + rel
                self.assertIn(cell, cells)
                self.assertEqual(cells[cell]["status"], rec["status"])
                self.assertEqual(cells[cell]["source"], os.path.join(shelf, rel))

    def test_names_that_are_not_utf_8_are_converted_recorded_and_done_once(self):
        names = {os.fsdecode(b"caf\xe9.mov"): "film",     # Latin-1
                 os.fsdecode(b"bad\xff.mov"): "broken"}   # Cadenzo's message holds the byte
        shelf = self.shelf("bytes_src", names)
        out = fresh("bytes_out")
        r = run_hostile("-j", "2", shelf, out)
        self.check_named(shelf, out, names, r)
        self.assertIn("converted   $'caf\\xe9.mov': result 0", r.stdout)
        self.assertIn("failed      $'bad\\xff.mov': ", r.stdout)
        # Done for good: a second run converts neither again.
        r = run_hostile("-j", "2", shelf, out)
        no_traceback(self, r)
        self.assertEqual(r.stdout.count("done before"), len(names), r.stdout)

    def test_names_a_terminal_or_a_spreadsheet_would_act_on_are_escaped(self):
        names = {"\x1b[31mred\x07.mov": "film",   # a terminal's escape sequence, a bell
                 "line\nbreak.mov": "broken",
                 "=1+2.mov": "broken",             # read as formulas by spreadsheets
                 "+x.mov": "broken", "-x.mov": "broken", "@sum.mov": "broken"}
        shelf = self.shelf("shown_src", names)
        out = fresh("shown_out")
        r = run_hostile("-j", "2", shelf, out)
        self.check_named(shelf, out, names, r)
        # The terminal gets no control character, and the names that hold
        # one quoted; a plain name as it is.
        self.assertEqual([c for c in r.stdout if ord(c) < 32 and c != "\n"], [])
        self.assertIn("converted   $'\\x1b[31mred\\x07.mov': result 0", r.stdout)
        self.assertIn("failed      $'line\\nbreak.mov': ", r.stdout)
        self.assertIn(f"failed      =1+2.mov: could not open movie {shelf}/=1+2.mov", r.stdout)

    def test_the_result_code_is_the_runs_not_an_older_analysis_files(self):
        shelf = self.shelf("code_src", {"a.mov": "film"})
        out = fresh("code_out")
        # Analysis files of every other code, left by earlier conversions.
        for code in (1, 2, 3, 4, 5, -1, 25, 100, 101):
            with open(os.path.join(out, f"a.mov.{code}.vtctxt"), "w") as f:
                f.write("VERSION3\nan earlier conversion's\n")
        r = run_batch(shelf, out)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        rec = record(out, "a.mov")
        self.assertEqual(rec["result_code"], 0)
        self.assertEqual(rec["frames_in"], probe_frames(os.path.join(shelf, "a.mov"))[0])

    def test_usage_errors_are_one_line_with_status_2_and_make_no_folder(self):
        scratch = fresh("usage")
        shelf = self.shelf("usage_src", {"a.mov": "broken", "film.mov": "film"})
        a_file = os.path.join(scratch, "a file")
        with open(a_file, "w") as f:
            f.write("not a folder\n")
        long_line = os.path.join(scratch, "long.list")
        with open(long_line, "w") as f:
            f.write("x" * 5000 + ".mov\n")
        empty = fresh("usage_empty")
        out = os.path.join(scratch, "out")
        pipe = os.path.join(scratch, "list pipe")
        os.mkfifo(pipe)   # no writer: opening it to read would wait for ever
        not_executable = os.path.join(scratch, "Cadenzo not executable")
        with open(not_executable, "w") as f:
            f.write("#!/bin/sh\nexit 0\n")
        os.chmod(not_executable, 0o644)
        # This program with a folder named Cadenzo beside it, and no Cadenzo
        # on the PATH.
        beside = fresh("usage_beside")
        program_beside = os.path.join(beside, "cadenzo-batch")
        shutil.copy(BATCH, program_beside)
        os.mkdir(os.path.join(beside, "Cadenzo"))
        no_cadenzo_path = dict(UTF8_LOCALE, PATH="/usr/bin:/bin")
        # A mistake in the command line is told with a hint to --help.
        command_line = {"help": True}
        cases = [
            ("-j 0", ["-j", "0", shelf, out], out, command_line),
            ("-j abc", ["-j", "abc", shelf, out], out, command_line),
            ("--threads out of range", ["--threads", "999", shelf, out], out, command_line),
            ("--limit 0", ["--limit", "0", shelf, out], out, command_line),
            ("--dry-run without --slurm", ["--dry-run", shelf, out], out, command_line),
            ("an unknown option", ["--no-such-option", shelf, out], out, command_line),
            ("an option without its value", [shelf, out, "--cadenzo"], out, command_line),
            ("no output folder", [shelf], None, command_line),
            ("an extra argument with a line break", [shelf, out, "extra\nline"], out,
             command_line),
            ("a Cadenzo that is not there", ["--cadenzo", "/nonexistent/Cadenzo", shelf, out],
             out),
            ("a folder as Cadenzo", ["--cadenzo", scratch, shelf, out], out),
            ("a Cadenzo that may not be executed", ["--cadenzo", not_executable, shelf, out],
             out),
            ("a folder named Cadenzo beside the program", [shelf, out], out,
             {"program": program_beside, "env": no_cadenzo_path}),
            ("a pipe as the list", [pipe, out], out),
            ("a line break in the output folder", [shelf, out + "\nx"], out + "\nx"),
            ("a line break in the job folder", ["--job-dir", out + "job\n", shelf, out], out),
            ("a file as the job folder", ["--job-dir", a_file, shelf, out], out),
            ("a job folder under a file", ["--job-dir", a_file + "/job", shelf, out], out),
            ("an output folder under a file", [shelf, a_file + "/out"], None),
            ("an output folder nobody may make", [shelf, "/proc/cadenzo-batch-out"], None),
            ("a list without end", ["/dev/zero", out], out),
            ("a movie as the list", [os.path.join(shelf, "film.mov"), out], out),
            ("a list with a line longer than a path", [long_line, out], out),
            ("the folder of movies as the output folder", [shelf, shelf], None),
            ("a source that is not there", [os.path.join(scratch, "none"), out], out),
            ("a folder without movies", [empty, out], out),
        ]
        for what, args, made, *how in cases:
            how = dict(how[0]) if how else {}
            with self.subTest(what):
                if made:
                    # An earlier row's failure leaves no folder behind here.
                    shutil.rmtree(made, ignore_errors=True)
                help_hint = how.pop("help", False)
                # A batch that waits on the pipe counts as a hang.
                r = run_hostile(*args, timeout=WAIT_LIMIT, **how)
                self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
                self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
                self.assertTrue(r.stderr.startswith("cadenzo-batch: "), r.stderr)
                if help_hint:
                    self.assertIn("cadenzo-batch --help", r.stderr)
                if made:
                    self.assertFalse(os.path.exists(made), "the output folder was made")

    def test_corrupt_records_are_taken_as_none(self):
        corrupt = {"list.mov": "[1]", "text.mov": '"converted"', "cut.mov": '{"status": "conv',
                   "types.mov": '{"status": 5, "source_size": "x", "source_mtime_ns": []}',
                   "endless.mov": None}
        shelf = self.shelf("corrupt_src", {name: "broken" for name in corrupt})
        out = fresh("corrupt_out")
        for name, text in corrupt.items():
            path = os.path.join(out, name + ".batch.json")
            if text is None:
                os.symlink("/dev/zero", path)   # a record without end
            else:
                with open(path, "w") as f:
                    f.write(text)
        r = run_hostile(shelf, out)
        no_traceback(self, r)
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        for name in corrupt:
            with self.subTest(movie=name):
                rec = record(out, name)
                self.assertEqual(rec["status"], "failed")
                self.assertEqual(rec["message"], "could not open movie " +
                                 os.path.join(shelf, name) + ": not a movie FFmpeg can read")
        self.assertTrue(r.stdout.splitlines()[-1].startswith("5 movies: 5 failed"), r.stdout)

    def test_a_long_name_and_a_linked_lock_fail_alone(self):
        long_name = "x" * 246 + ".mov"   # 250 bytes: "<name>.batch.lock" would be 261
        shelf = self.shelf("names_src", {long_name: "film", "b.mov": "film", "c.mov": "film"})
        out = fresh("names_out")
        target = os.path.join(fresh("names_elsewhere"), "made through the link")
        os.symlink(target, os.path.join(out, "b.mov.batch.lock"))
        r = run_hostile(shelf, out)
        with self.subTest("the linked lock"):
            self.assertFalse(os.path.lexists(target))
            self.assertEqual(record(out, "b.mov")["status"], "failed")
            self.assertIn("is a symbolic link", record(out, "b.mov")["message"])
            self.assertFalse(os.path.exists(os.path.join(out, "b.mov")))
        with self.subTest("the long name"):
            no_traceback(self, r)
            # Its record under a shortened name; Cadenzo refuses an output
            # whose analysis file's name would be too long.
            records = [any_record(p) for p in glob.glob(os.path.join(out, "x*.batch.json"))]
            self.assertEqual([rec["movie"] for rec in records], [long_name])
            self.assertEqual(records[0]["status"], "failed")
            self.assertIn("too long", records[0]["message"])
            self.assertEqual(summary(out)[long_name]["status"], "failed")
            self.assertEqual([f for f in os.listdir(out) if len(os.fsencode(f)) > 255], [])
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        self.assertEqual(record(out, "c.mov")["status"], "converted")

    def test_list_files_with_a_byte_order_mark_or_in_latin_1(self):
        shelf = self.shelf("lists_src", {"a.mov": "film", b"caf\xe9.mov": "film"})
        lists = (("UTF-8 with a byte order mark", b"\xef\xbb\xbfa.mov\n", "a.mov"),
                 ("Latin-1", b"# caf\xe9\ncaf\xe9.mov\n", os.fsdecode(b"caf\xe9.mov")))
        for what, text, rel in lists:
            with self.subTest(what):
                listing = os.path.join(shelf, "movies.list")
                with open(listing, "wb") as f:
                    f.write(text)
                out = fresh("lists_out")
                r = run_hostile(listing, out)
                no_traceback(self, r)
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                rec = any_record(os.path.join(out, rel + ".batch.json"))
                self.assertEqual((rec["movie"], rec["status"]), (rel, "converted"))

    def test_the_batchs_files_follow_the_umask(self):
        shelf = self.shelf("umask_src", {"a.mov": "broken"})
        out, jobdir = fresh("umask_out"), os.path.join(SCRATCH, "umask_out", "job")
        umask = 0o027

        def with_umask():
            os.umask(umask)
        r = run_batch("--job-dir", jobdir, shelf, out, preexec_fn=with_umask)
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        for path in ("a.mov.batch.json", "a.mov.batch.log", "a.mov.batch.lock",
                     "cadenzo-batch-summary.csv", "job/batch.json"):
            with self.subTest(file=path):
                mode = os.stat(os.path.join(out, path)).st_mode & 0o777
                self.assertEqual(oct(mode), oct(0o666 & ~umask))


# No Slurm for the dry runs: no scontrol on the PATH to ask (the batch
# takes Slurm's default MaxArraySize), nor a cluster it could ask.
NO_CLUSTER = dict(os.environ, PATH="/nonexistent", SLURM_CONF="/nonexistent/slurm.conf")


def slurm_scripts(jobdir):
    def read(name):
        text = open(os.path.join(jobdir, name), encoding="utf-8").read()
        return text.replace(jobdir, "@JOBDIR@").replace(os.path.abspath(BATCH), "@BATCH@")
    return read("array.sh"), read("summary.sh")


class SlurmScript(unittest.TestCase):
    def test_dry_run_writes_the_golden_scripts_and_submits_nothing(self):
        src = fresh("dry_src")
        for name in ("x.mov", "y.mov", "z.mov"):
            broken(os.path.join(src, name))
        out = os.path.join(fresh("dry_out"), "out")
        jobdir = os.path.join(SCRATCH, "dry_out", "job")
        r = run_batch("--slurm", "--dry-run", "--limit", "2", "--sbatch-option=--partition=debug",
                      "--job-dir", jobdir, src, out, env=NO_CLUSTER)
        self.assertEqual(r.returncode, 0, r.stderr)
        array, summary_script = slurm_scripts(jobdir)
        golden = os.path.join(HERE, "golden")
        self.assertEqual(array, open(os.path.join(golden, "array.sh")).read())
        self.assertEqual(summary_script, open(os.path.join(golden, "summary.sh")).read())
        self.assertIn(f"sbatch --dependency=afterany:$id {jobdir}/summary.sh", r.stdout)
        # The batch's list, in the order the array's indices take.
        with open(os.path.join(jobdir, "batch.json")) as f:
            movies = [m["movie"] for m in json.load(f)["movies"]]
        self.assertEqual(movies, ["x.mov", "y.mov", "z.mov"])
        self.assertEqual(sorted(os.listdir(out)), [])
        self.assertFalse(os.path.exists(os.path.join(jobdir, "submitted")))

    def test_a_line_break_or_a_backslash_where_it_would_land_in_a_script_is_refused(self):
        src = fresh("refused_src")
        broken(os.path.join(src, "x.mov"))
        root = fresh("refused_out")
        out = os.path.join(root, "out")
        # (what, options, output folder): refused with status 2 before any
        # script is written, and an option told in one line.
        cases = [
            ("an #SBATCH option", ["--sbatch-option=--partition=debug\necho injected"], out),
            ("an #SBATCH option", ["--sbatch-option=--partition=debug\recho injected"], out),
            ("the job folder", ["--job-dir", os.path.join(root, "job\n#SBATCH --hold")], out),
            ("the job folder", ["--job-dir", os.path.join(root, "job\\%a")], out),
            ("the output folder", [], os.path.join(root, "out\n#SBATCH --hold")),
        ]
        for what, options, outdir in cases:
            with self.subTest(what=what, options=options, outdir=outdir):
                r = run_batch("--slurm", "--dry-run", *options, src, outdir, env=NO_CLUSTER)
                self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
                self.assertTrue(r.stderr.splitlines()[-1].startswith("cadenzo-batch: "), r.stderr)
                if what == "an #SBATCH option":
                    self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
                scripts = [os.path.join(d, f) for d, _, files in os.walk(root) for f in files
                           if f.endswith(".sh")]
                self.assertEqual(scripts, [])

    def test_more_movies_than_slurm_takes_in_one_array_make_several(self):
        # Slurm's default MaxArraySize, 1001, takes indices 0 to 1000.
        src = fresh("many_src")
        for i in range(1003):
            open(os.path.join(src, f"m{i:04}.mov"), "wb").close()
        root = fresh("many_out")
        jobdir = os.path.join(root, "job")
        r = run_batch("--slurm", "--dry-run", "--job-dir", jobdir, src, os.path.join(root, "out"),
                      env=NO_CLUSTER)
        self.assertEqual(r.returncode, 0, r.stderr)
        first = open(os.path.join(jobdir, "array.sh")).read()
        second = open(os.path.join(jobdir, "array-1001.sh")).read()
        self.assertIn("#SBATCH --array=0-1000%8\n", first)
        self.assertIn(f"#SBATCH --output={jobdir}/logs/task-%a.out\n", first)
        self.assertIn('--task {} "$SLURM_ARRAY_TASK_ID"\n'.format(jobdir), first)
        self.assertIn("#SBATCH --array=0-1%8\n", second)
        self.assertIn(f"#SBATCH --output={jobdir}/logs/task-1001+%a.out\n", second)
        self.assertIn('--task {} "$((1001 + SLURM_ARRAY_TASK_ID))"\n'.format(jobdir), second)
        # The second array after the first, the summary after both.
        self.assertEqual(r.stdout.splitlines()[1:], [
            f"  id=$(sbatch --parsable {jobdir}/array.sh)",
            f"  id2=$(sbatch --parsable --dependency=afterany:$id {jobdir}/array-1001.sh)",
            f"  sbatch --dependency=afterany:$id:$id2 {jobdir}/summary.sh"])
        # Task 1 of the second array is movie 1002: what bash makes of the line.
        task = subprocess.run(["bash", "-c", 'SLURM_ARRAY_TASK_ID=1; echo ' +
                               second.splitlines()[-1].split("--task ")[1]],
                              capture_output=True, text=True, check=True)
        self.assertEqual(task.stdout, f"{jobdir} 1002\n")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class OneNodeCluster:
    """munged, slurmctld and slurmd in a scratch folder, on free ports,
    stopped at the end whatever happens."""

    def __init__(self, root, settings=""):
        self.root = root
        self.settings = settings
        self.procs = []
        self.conf = os.path.join(root, "slurm.conf")
        self.env = dict(os.environ, SLURM_CONF=self.conf)

    def start(self):
        """True when the node came up idle; else why not, as a string."""
        for tool in ("munged", "mungekey", "slurmctld", "slurmd", "sbatch", "sinfo"):
            # The set-up installs them: missing is a failure, not a skip.
            if not shutil.which(tool) and not os.path.exists("/usr/sbin/" + tool):
                raise AssertionError(f"{tool} is not installed (scripts/setup.sh installs it)")
        r = self.root
        keydir, sockdir = os.path.join(r, "munge-key"), os.path.join(r, "munge")
        os.makedirs(keydir, mode=0o700)
        os.makedirs(sockdir, mode=0o755)
        os.chmod(sockdir, 0o755)
        subprocess.run(["/usr/sbin/mungekey", "-c", "-k", f"{keydir}/munge.key"], check=True)
        sock = f"{sockdir}/munge.socket"
        self.spawn("munged", ["/usr/sbin/munged", "-F", "--force", f"--socket={sock}",
                              f"--key-file={keydir}/munge.key", f"--pid-file={r}/munged.pid",
                              f"--seed-file={keydir}/seed", f"--log-file={r}/munged.log"])
        user = getpass.getuser()
        for d in ("state", "spool"):
            os.makedirs(os.path.join(r, d))
        with open(self.conf, "w") as f:
            f.write(f"""ClusterName=cadenzotest
SlurmctldHost=localhost(127.0.0.1)
SlurmctldPort={free_port()}
SlurmdPort={free_port()}
SlurmUser={user}
SlurmdUser={user}
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket={sock}
StateSaveLocation={r}/state
SlurmdSpoolDir={r}/spool
SlurmctldPidFile={r}/slurmctld.pid
SlurmdPidFile={r}/slurmd.pid
SlurmctldLogFile={r}/slurmctld.log
SlurmdLogFile={r}/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
ReturnToService=2
NodeName=localhost NodeAddr=127.0.0.1 CPUs=2 State=UNKNOWN
PartitionName=debug Nodes=localhost Default=YES MaxTime=INFINITE State=UP
{self.settings}""")
        if not self.wait(lambda: os.path.exists(sock), 20):
            return "munged did not start: " + self.log("munged")
        self.spawn("slurmctld", ["/usr/sbin/slurmctld", "-D", "-i", "-f", self.conf])
        self.spawn("slurmd", ["/usr/sbin/slurmd", "-D", "-f", self.conf, "-N", "localhost"])

        def idle():
            s = subprocess.run(["sinfo", "-h", "-o", "%t"], env=self.env, capture_output=True,
                               text=True)
            return s.stdout.strip() == "idle"
        if not self.wait(idle, 30):
            return ("the node did not come up: " + self.log("slurmctld") + " / " +
                    self.log("slurmd"))
        return True

    def spawn(self, name, command):
        log = open(os.path.join(self.root, name + ".out"), "w")
        self.procs.append(subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT,
                                           stdin=subprocess.DEVNULL, env=self.env))

    def log(self, name):
        try:
            lines = open(os.path.join(self.root, name + ".out")).read().splitlines()
        except OSError:
            return "(no log)"
        errors = [x for x in lines if "error" in x.lower() or "fatal" in x.lower()]
        return "; ".join((errors or lines)[-3:])

    @staticmethod
    def wait(condition, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if condition():
                return True
            time.sleep(0.2)
        return False

    def stop(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=20)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()


# Array indices the test cluster takes (0 to 3): a batch of more movies
# needs several arrays.
TEST_MAX_ARRAY_SIZE = 4


class SlurmBatch(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = fresh("slurm")
        cls.cluster = OneNodeCluster(os.path.join(cls.root, "cluster"),
                                     f"MaxArraySize={TEST_MAX_ARRAY_SIZE}\n")
        os.makedirs(cls.cluster.root)
        try:
            started = cls.cluster.start()
        except BaseException:
            cls.cluster.stop()
            raise
        if started is not True:
            cls.cluster.stop()
            print(f"SKIPPED: a one-node Slurm cluster cannot start here: {started}")
            sys.exit(SKIPPED)

    @classmethod
    def tearDownClass(cls):
        cls.cluster.stop()
        running = processes_naming(cls.root)
        if running:
            raise AssertionError("left running: " + describe_processes(running))

    def submit(self, *args):
        return subprocess.run([BATCH, "--slurm", *args], capture_output=True, text=True,
                              errors="surrogateescape", env=self.cluster.env, timeout=120)

    def wait_for_the_queue(self):
        def queue_empty():
            q = subprocess.run(["squeue", "-h"], env=self.cluster.env, capture_output=True,
                               text=True)
            return q.returncode == 0 and q.stdout.strip() == ""
        self.assertTrue(self.cluster.wait(queue_empty, WAIT_LIMIT), "the jobs did not end")

    def broken_movies(self, name, count):
        src = os.path.join(self.root, name)
        os.makedirs(src)
        names = [f"m{i}.mov" for i in range(count)]
        for movie in names:
            broken(os.path.join(src, movie))
        return src, names

    def check_failed(self, out, jobdir, names):
        """Every movie ran in its task and failed; the summary covers all."""
        rows = summary(out)
        self.assertEqual(sorted(rows), names)
        for movie in names:
            self.assertEqual(record(out, movie)["status"], "failed", movie)
            self.assertEqual(rows[movie]["status"], "failed")
        summary_out = open(os.path.join(jobdir, "summary.out")).read()
        self.assertIn(f"{len(names)} movies: {len(names)} failed", summary_out)

    def test_a_job_array_converts_each_movie_and_writes_the_summary(self):
        root = self.root
        src = os.path.join(root, "src")
        os.makedirs(src)
        telecined(os.path.join(src, "film.mov"), seconds=2)
        video(os.path.join(src, "video.mov"))
        broken(os.path.join(src, "broken.mov"))
        out, jobdir = os.path.join(root, "out"), os.path.join(root, "job")
        r = self.submit("--job-dir", jobdir, src, out)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn("submitted job array", r.stdout)
        self.wait_for_the_queue()
        summary_out = open(os.path.join(jobdir, "summary.out")).read()
        rows = summary(out)
        self.assertEqual(sorted(rows), ["broken.mov", "film.mov", "video.mov"])
        self.assertIn("3 movies: 2 converted, 1 failed", summary_out)
        for rel, code in (("film.mov", 0), ("video.mov", -1)):
            rec = record(out, rel)
            frames, _ = probe_frames(os.path.join(out, rel))
            self.assertEqual((rec["status"], rec["result_code"], rec["frames_out"]),
                             ("converted", code, frames))
            self.assertEqual(rows[rel]["status"], "converted")
            # Each task's Cadenzo ran on the task's CPUs.
            self.assertEqual(rec["threads"], 2)
        rec = record(out, "broken.mov")
        self.assertEqual(rec["status"], "failed")
        self.assertIn("could not open movie", rec["message"])
        for i in range(3):
            self.assertTrue(os.path.exists(os.path.join(jobdir, "logs", f"task-{i}.out")))
        self.assertEqual(leftovers(out), [])

    def test_an_output_folder_named_with_slurm_patterns_quotes_and_spaces(self):
        # The job folder, under the output folder, names the tasks' output
        # files in #SBATCH lines, where Slurm replaces %j and %a, splits at
        # spaces and reads quotes and #.
        src, names = self.broken_movies("awkward_src", 2)
        out = os.path.join(self.root, "out 100%j %a #1 'it's' \"so\" $HOME")
        r = self.submit(src, out)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.wait_for_the_queue()
        [jobdir] = [os.path.join(out, ".cadenzo-batch", d)
                    for d in os.listdir(os.path.join(out, ".cadenzo-batch"))]
        self.check_failed(out, jobdir, names)
        self.assertEqual(sorted(os.listdir(os.path.join(jobdir, "logs"))),
                         ["task-0.out", "task-1.out"])

    def test_more_movies_than_the_cluster_takes_in_one_array(self):
        src, names = self.broken_movies("many_src", TEST_MAX_ARRAY_SIZE + 2)
        out, jobdir = os.path.join(self.root, "many_out"), os.path.join(self.root, "many_job")
        # One task at a time, on one of the node's two CPUs: the node could
        # run a task of each array at once, were they not one after the other.
        limits = ["--limit", "1", "--threads", "1"]
        r = self.submit("--dry-run", *limits, "--job-dir", jobdir, src, out)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(sorted(f for f in os.listdir(jobdir) if f.endswith(".sh")),
                         ["array-4.sh", "array.sh", "summary.sh"])
        self.assertIn("afterany:$id:$id2 ", r.stdout)
        r = self.submit(*limits, "--job-dir", jobdir, src, out)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn("submitted 2 job arrays", r.stdout)
        self.wait_for_the_queue()
        self.check_failed(out, jobdir, names)
        self.assertEqual(sorted(os.listdir(os.path.join(jobdir, "logs"))),
                         ["task-0.out", "task-1.out", "task-2.out", "task-3.out",
                          "task-4+0.out", "task-4+1.out"])
        # Each task converted its own movie.
        for i, movie in enumerate(names):
            log = "task-{}.out".format(i if i < TEST_MAX_ARRAY_SIZE else
                                       f"{TEST_MAX_ARRAY_SIZE}+{i - TEST_MAX_ARRAY_SIZE}")
            text = open(os.path.join(jobdir, "logs", log)).read()
            self.assertIn(f"failed      {movie}:", text)
        # The second array started after the first had ended, so that no more
        # than --limit tasks ran at once; the summary after both.
        first, second, last = open(os.path.join(jobdir, "submitted")).read().split()
        self.assertLessEqual(max(self.task_times(first, "EndTime")),
                             min(self.task_times(second, "StartTime")))
        self.assertLessEqual(max(self.task_times(second, "EndTime")),
                             min(self.task_times(last, "StartTime")))

    def task_times(self, job_id, field):
        """`field` (a time) of each task of job `job_id`, as the controller
        still keeps it."""
        r = subprocess.run(["scontrol", "-o", "show", "job", job_id], env=self.cluster.env,
                           capture_output=True, text=True, check=True)
        times = [dict(f.split("=", 1) for f in line.split() if "=" in f)[field]
                 for line in r.stdout.splitlines()]
        self.assertTrue(times, r.stdout)
        return times

    def test_a_first_task_that_cannot_start_is_told(self):
        # Its output file cannot be opened: Slurm fails every task at launch.
        src, _ = self.broken_movies("unlaunched_src", 1)
        out = os.path.join(self.root, "unlaunched_out")
        r = self.submit("--sbatch-option=--output=/nonexistent/task-%a.out", src, out)
        self.wait_for_the_queue()
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        self.assertEqual(r.stdout, "")
        self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
        self.assertIn("failed at launch", r.stderr)
        self.assertFalse(os.path.exists(os.path.join(out, "m0.mov.batch.json")))

    def test_a_movie_and_an_output_folder_named_in_bytes_that_are_not_utf8(self):
        src = os.path.join(self.root, "bytes_src")
        os.makedirs(src)
        movie = os.fsdecode(b"caf\xe9.mov")
        telecined(os.path.join(src, movie), seconds=1)
        out = os.path.join(self.root, os.fsdecode(b"out\xff"))
        r = self.submit(src, out)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.wait_for_the_queue()
        [jobdir] = [os.path.join(out, ".cadenzo-batch", d)
                    for d in os.listdir(os.path.join(out, ".cadenzo-batch"))]
        self.assertEqual(record(out, movie)["status"], "converted")
        self.assertTrue(os.path.exists(os.path.join(out, movie)))
        with open(os.path.join(jobdir, "summary.out"), "rb") as f:
            self.assertIn(b"1 movies: 1 converted", f.read())
        self.assertTrue(os.path.exists(os.path.join(out, "cadenzo-batch-summary.csv")))


if __name__ == "__main__":
    if CASE is None:
        sys.exit(__doc__)
    BATCH = os.path.abspath(BATCH)
    os.makedirs(SCRATCH, exist_ok=True)
    case = {"local": LocalBatch, "slurm-script": SlurmScript, "slurm": SlurmBatch}[CASE]
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(case)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)
