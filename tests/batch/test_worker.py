#!/usr/bin/python3
"""One movie's worker, with a tiny stand-in for Cadenzo: a conversion
recorded and then skipped, the ways a conversion fails, an output the batch
did not write, and the stopping signals before, while and after the
conversion starts."""

import contextlib
import io
import json
import os
import signal
import subprocess
import sys
import time
import unittest
from unittest import mock

from batch_package import SCRIPT, scratch, write
from cadenzo_batch import worker
from cadenzo_batch.job import write_job
from cadenzo_batch.records import OUTPUT_FIELDS, output_identity, read_record

# The stand-in: FAKE_CADENZO says what it does; each conversion it starts
# is noted, one source a line, in FAKE_CADENZO_RUNS.
STAND_IN = """#!/usr/bin/python3
import os, signal, sys, time
if sys.argv[1:] == ["--version"]:
    print("Cadenzo 0.0 (stand-in)")
    sys.exit(0)
source, output = sys.argv[-2:]
with open(os.environ["FAKE_CADENZO_RUNS"], "a") as f:
    f.write(source + "\\n")
mode = os.environ["FAKE_CADENZO"]
if mode == "convert":
    with open(output, "wb") as f:
        f.write(b"a movie")
    with open(output + ".0.vtctxt", "w") as f:
        f.write("VERSION3\\n" + "f: frame\\n" * 3)
elif mode == "fail":
    print("reading the movie", file=sys.stderr)
    print("could not open movie " + source + ": not a movie", file=sys.stderr)
    sys.exit(255)
elif mode == "silent":
    sys.exit(3)
elif mode == "stopped after writing":
    # The movie renamed into place, then the stopping signal before the
    # process ends.
    with open(output, "wb") as f:
        f.write(b"a movie")
    sys.exit(128 + signal.SIGTERM)
elif mode == "until stopped":
    def stopped(signum, _frame):
        with open(os.environ["FAKE_CADENZO_STOPPED"], "w") as f:
            f.write(str(signum))
        sys.exit(128 + signum)
    signal.signal(signal.SIGTERM, stopped)
    open(os.environ["FAKE_CADENZO_STARTED"], "w").close()
    while True:
        time.sleep(1)
"""
# Seconds a wait for another process may take before it counts as a hang.
HANG_SECONDS = 60


def wait_for(condition, what):
    deadline = time.monotonic() + HANG_SECONDS
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError(f"{what}: not after {HANG_SECONDS} s")
        time.sleep(0.02)


class Worker(unittest.TestCase):
    def setUp(self):
        self.folder = scratch(self)
        self.cadenzo = write(os.path.join(self.folder, "bin", "Cadenzo"), STAND_IN)
        os.chmod(self.cadenzo, 0o755)
        self.source = write(os.path.join(self.folder, "src", "a.mov"), b"a source")
        self.outdir = os.path.join(self.folder, "out")
        self.output = os.path.join(self.outdir, "a.mov")
        self.runs = os.path.join(self.folder, "runs")
        self.job = {"outdir": self.outdir, "cadenzo": self.cadenzo, "jobs": 1, "threads": 1,
                    "retry_failed": False,
                    "movies": [{"source": self.source, "movie": "a.mov"}]}
        self.stand_in("convert")

    def stand_in(self, mode):
        env = {"FAKE_CADENZO": mode, "FAKE_CADENZO_RUNS": self.runs,
               "FAKE_CADENZO_STARTED": os.path.join(self.folder, "started"),
               "FAKE_CADENZO_STOPPED": os.path.join(self.folder, "stopped")}
        patcher = mock.patch.dict(os.environ, env)
        patcher.start()
        self.addCleanup(patcher.stop)

    def conversions(self):
        try:
            with open(self.runs) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def convert(self):
        """Converts the movie here (no signal handlers): the exit status,
        the lines it printed, its record."""
        os.makedirs(self.outdir, exist_ok=True)
        lines = io.StringIO()
        with contextlib.redirect_stdout(lines):
            status = worker.convert(self.job, "a.mov", self.source, self.output,
                                    worker.StopSignals())
        return status, lines.getvalue(), read_record(self.output + ".batch.json")

    def test_a_converted_movie_is_recorded_and_then_skipped_until_its_source_changes(self):
        status, lines, record = self.convert()
        self.assertEqual(status, 0, lines)
        self.assertEqual((record["status"], record["result_code"], record["frames_in"]),
                         ("converted", 0, 3))
        self.assertEqual(record["version"], "Cadenzo 0.0 (stand-in)")
        self.assertEqual({k: record[k] for k in output_identity(self.output)},
                         output_identity(self.output))
        with open(self.output + ".batch.log") as f:
            self.assertTrue(f.read().startswith(f"$ {self.cadenzo} -q --threads=1 -- "))
        self.assertTrue(lines.startswith("converted   a.mov: result 0, frames 3 -> "), lines)
        # Done: not converted again, the record as it was.
        with open(self.output + ".batch.json", "rb") as f:
            recorded = f.read()
        status, lines, _ = self.convert()
        self.assertEqual((status, lines), (0, "done before a.mov (converted)\n"))
        self.assertEqual(len(self.conversions()), 1)
        with open(self.output + ".batch.json", "rb") as f:
            self.assertEqual(f.read(), recorded)
        # A source changed since is converted again, over the batch's output.
        with open(self.source, "ab") as f:
            f.write(b" changed")
        status, lines, record = self.convert()
        self.assertEqual((status, record["status"]), (0, "converted"), lines)
        self.assertEqual(len(self.conversions()), 2)

    def test_a_conversion_that_fails_is_recorded_with_why(self):
        not_executable = write(os.path.join(self.folder, "bin", "not executable"), "#!/bin/sh\n")
        missing = os.path.join(self.folder, "src", "missing.mov")
        cases = [  # (what, stand-in's mode, program, source, exit status, message)
            ("its last line of errors", "fail", self.cadenzo, self.source, 255,
             f"could not open movie {self.source}: not a movie"),
            ("no line of errors", "silent", self.cadenzo, self.source, 3,
             "Cadenzo ended with status 3"),
            ("a program that cannot run", "fail", not_executable, self.source, 255,
             f"cannot run {not_executable}: Permission denied"),
            ("a source that is not there", "convert", self.cadenzo, missing, 255,
             f"cannot read {missing}: No such file or directory"),
        ]
        for what, mode, program, source, exit_status, message in cases:
            with self.subTest(what):
                with contextlib.suppress(FileNotFoundError):
                    os.unlink(self.output + ".batch.json")
                self.stand_in(mode)
                self.job["cadenzo"], self.source = program, source
                status, lines, record = self.convert()
                self.assertEqual(status, exit_status)
                self.assertEqual((record["status"], record["exit_status"], record["message"]),
                                 ("failed", exit_status, message))
                self.assertEqual(lines, f"failed      a.mov: {message}\n")
                self.assertFalse(os.path.lexists(self.output))
                self.assertFalse(any(k in record for k in OUTPUT_FIELDS))

    def test_an_output_the_batch_did_not_write_is_left_as_it_is(self):
        theirs = write(self.output, b"someone's movie")
        status, lines, record = self.convert()
        self.assertEqual(status, 255)
        self.assertEqual(record["message"], f"{theirs} is there and was not written by "
                         "cadenzo-batch: left as it is")
        with open(theirs, "rb") as f:
            self.assertEqual(f.read(), b"someone's movie")
        self.assertEqual(self.conversions(), [])

    def test_a_run_stopped_after_its_movie_was_written_leaves_it_to_the_next_run(self):
        # Stopped just after Cadenzo put the movie in place: the record says
        # stopped, and the movie is the batch's, so the next run converts
        # again and replaces it instead of refusing it as someone's file.
        self.stand_in("stopped after writing")
        status, _, record = self.convert()
        self.assertEqual((status, record["status"]), (128 + signal.SIGTERM, "stopped"))
        self.assertEqual({k: record[k] for k in OUTPUT_FIELDS}, output_identity(self.output))
        self.stand_in("convert")
        status, lines, record = self.convert()
        self.assertEqual((status, record["status"]), (0, "converted"), lines)
        self.assertEqual(self.conversions(), [self.source, self.source])

    def test_a_failure_after_an_older_batchs_conversion_whose_output_is_gone(self):
        # A record without the output's fields (an older batch's) says
        # converted; the output was removed and the source changed since.
        write(self.output + ".batch.json", json.dumps({"status": "converted", "source_size": 1,
                                                       "source_mtime_ns": 1}))
        self.stand_in("fail")
        status, _, record = self.convert()
        self.assertEqual((status, record["status"]), (255, "failed"))
        self.assertFalse(any(k in record for k in OUTPUT_FIELDS))


class Task(unittest.TestCase):
    def test_a_movie_the_batch_does_not_have_is_one_line(self):
        jobdir = scratch(self)
        write_job(jobdir, {"outdir": jobdir}, [("/shelf/a.mov", "a.mov")])
        # Digits of other scripts are digits to Python, but no index.
        for index in ("1", "-1", "x", "\u00b2", "\u0661", ""):
            with self.subTest(index=index):
                r = subprocess.run([sys.executable, SCRIPT, "--task", jobdir, index],
                                   capture_output=True, text=True)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertEqual(r.stderr.splitlines(),
                                 [f"cadenzo-batch: the batch in {jobdir} has no movie {index}"])

    def test_a_job_folder_without_a_whole_batch_is_one_line(self):
        jobs = {"no batch.json": None, "cut": '{"outdir": "/out", "movies": [',
                "no list": '{"outdir": "/out", "movies": {}}',
                "no output folder": '{"movies": []}',
                "a movie without its source": '{"outdir": "/out", "movies": [{"movie": "a"}]}',
                "a name of the wrong type": '{"outdir": "/out", "movies": [{"movie": 1, '
                                            '"source": "/a"}]}'}
        for what, text in jobs.items():
            with self.subTest(what):
                jobdir = scratch(self)
                if text is not None:
                    write(os.path.join(jobdir, "batch.json"), text)
                for option in (["--task", jobdir, "0"], ["--summary", jobdir]):
                    r = subprocess.run([sys.executable, SCRIPT, *option], capture_output=True,
                                       text=True)
                    self.assertEqual(r.returncode, 2, r.stderr)
                    self.assertEqual(r.stderr.splitlines(),
                                     [f"cadenzo-batch: {jobdir} holds no batch (batch.json)"])


class StoppingSignals(unittest.TestCase):
    """The worker run as the batch runs it (cadenzo-batch --task)."""

    def setUp(self):
        Worker.setUp(self)
        self.jobdir = os.path.join(self.folder, "job")
        os.makedirs(self.jobdir)
        write_job(self.jobdir, {k: v for k, v in self.job.items() if k != "movies"},
                  [(self.source, "a.mov")])

    stand_in = Worker.stand_in

    def start_worker(self):
        worker_process = subprocess.Popen([sys.executable, SCRIPT, "--task", self.jobdir, "0"],
                                          stdout=subprocess.PIPE, text=True)
        self.addCleanup(worker_process.stdout.close)
        return worker_process

    def test_a_signal_during_the_conversion_is_passed_on_and_the_movie_recorded_stopped(self):
        self.stand_in("until stopped")
        worker_process = self.start_worker()
        wait_for(lambda: os.path.exists(os.environ["FAKE_CADENZO_STARTED"]),
                 "the conversion did not start")
        worker_process.send_signal(signal.SIGTERM)
        self.assertEqual(worker_process.wait(timeout=HANG_SECONDS), 128 + signal.SIGTERM)
        with open(os.environ["FAKE_CADENZO_STOPPED"]) as f:
            self.assertEqual(f.read(), str(int(signal.SIGTERM)))
        record = read_record(self.output + ".batch.json")
        self.assertEqual((record["status"], record["exit_status"], record["message"]),
                         ("stopped", 128 + signal.SIGTERM, "stopped by signal 15"))
        self.assertEqual(worker_process.stdout.read(), "stopped     a.mov: stopped by signal 15\n")

    def test_a_signal_while_waiting_for_the_lock_ends_the_worker_at_once(self):
        os.makedirs(self.outdir)
        holder = subprocess.Popen(
            [sys.executable, "-c", "import fcntl, sys\nf = open(sys.argv[1], 'a')\n"
             "fcntl.flock(f, fcntl.LOCK_EX)\nprint('locked', flush=True)\nsys.stdin.read()\n",
             self.output + ".batch.lock"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            text=True)
        try:
            self.assertEqual(holder.stdout.readline(), "locked\n")
            worker_process = self.start_worker()
            self.assertEqual(worker_process.stdout.readline(),
                             "waiting     a.mov (another batch is converting it)\n")
            worker_process.send_signal(signal.SIGTERM)
            self.assertEqual(worker_process.wait(timeout=HANG_SECONDS), 128 + signal.SIGTERM)
        finally:
            holder.stdin.close()
            holder.wait()
            holder.stdout.close()
        self.assertFalse(os.path.exists(self.output + ".batch.json"))
        self.assertFalse(os.path.exists(self.runs))

    def test_a_signal_while_the_conversion_is_being_started_reaches_it(self):
        # The signal comes inside Popen, before the worker knows the child:
        # it must not end the worker (the child would run on unseen), but be
        # passed on once the child is known.
        signals = worker.StopSignals()
        saved = {s: signal.getsignal(s) for s in worker.STOPPING_SIGNALS}
        self.addCleanup(lambda: [signal.signal(s, h) for s, h in saved.items()])
        signals.install()
        real_popen = subprocess.Popen

        def popen_signalled_midway(*args, **options):
            os.kill(os.getpid(), signal.SIGTERM)
            return real_popen(*args, **options)
        with mock.patch.object(worker.subprocess, "Popen", popen_signalled_midway):
            child = signals.start([sys.executable, "-c", "import time; time.sleep(600)"])
        self.addCleanup(lambda: child.poll() is None and child.kill())
        code, _ = signals.wait()
        self.assertEqual(code, -signal.SIGTERM)
        self.assertEqual(signals.stopped, [signal.SIGTERM])

    def test_a_signal_before_the_conversion_starts_stops_the_worker(self):
        signals = worker.StopSignals()
        saved = {s: signal.getsignal(s) for s in worker.STOPPING_SIGNALS}
        self.addCleanup(lambda: [signal.signal(s, h) for s, h in saved.items()])
        signals.install()
        with self.assertRaises(worker.Stop) as stop:
            os.kill(os.getpid(), signal.SIGHUP)
            # The handler runs here at the latest.
            signal.pthread_sigmask(signal.SIG_BLOCK, [])
        self.assertEqual(stop.exception.signum, signal.SIGHUP)


if __name__ == "__main__":
    unittest.main()
