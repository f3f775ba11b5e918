#!/usr/bin/python3
"""Tests of cadenzo-batch on movies made by the ffmpeg program.

    test_batch.py CASE CADENZO_BATCH SCRATCH_DIR

CADENZO_BATCH is the build tree's copy, which runs the Cadenzo beside it.

CASE is one of:
  local        five movies (one broken, one without cadence) with -j 2: the
               batch stopped by SIGTERM and started again, run a third time,
               one source changed; the per-movie lock.
  slurm-script the job scripts --slurm --dry-run writes, against the golden
               ones in tests/batch/golden.
  slurm        a one-node Slurm cluster (munge, slurmctld, slurmd) started
               here, and a three-movie batch run as a job array to its
               summary. Exits 77 (skipped) when the daemons cannot start.
"""

import csv
import getpass
import json
import os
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


def run_batch(*args):
    return subprocess.run([BATCH, *args], capture_output=True, text=True, timeout=600)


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
                      "--job-dir", jobdir, src, out)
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


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class OneNodeCluster:
    """munged, slurmctld and slurmd in a scratch folder, on free ports,
    stopped at the end whatever happens."""

    def __init__(self, root):
        self.root = root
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
""")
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


class SlurmBatch(unittest.TestCase):
    def test_a_job_array_converts_each_movie_and_writes_the_summary(self):
        root = fresh("slurm")
        cluster = OneNodeCluster(os.path.join(root, "cluster"))
        os.makedirs(cluster.root)
        try:
            started = cluster.start()
            if started is not True:
                print(f"SKIPPED: a one-node Slurm cluster cannot start here: {started}")
                sys.exit(SKIPPED)
            src = os.path.join(root, "src")
            os.makedirs(src)
            telecined(os.path.join(src, "film.mov"), seconds=2)
            video(os.path.join(src, "video.mov"))
            broken(os.path.join(src, "broken.mov"))
            out, jobdir = os.path.join(root, "out"), os.path.join(root, "job")
            r = subprocess.run([BATCH, "--slurm", "--job-dir", jobdir, src, out],
                               capture_output=True, text=True, env=cluster.env, timeout=60)
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
            self.assertIn("submitted job array", r.stdout)

            def queue_empty():
                q = subprocess.run(["squeue", "-h"], env=cluster.env, capture_output=True,
                                   text=True)
                return q.returncode == 0 and q.stdout.strip() == ""
            self.assertTrue(cluster.wait(queue_empty, WAIT_LIMIT), "the jobs did not end")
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
        finally:
            cluster.stop()
        self.assertEqual(processes_naming(root), [])


if __name__ == "__main__":
    if CASE is None:
        sys.exit(__doc__)
    BATCH = os.path.abspath(BATCH)
    os.makedirs(SCRATCH, exist_ok=True)
    case = {"local": LocalBatch, "slurm-script": SlurmScript, "slurm": SlurmBatch}[CASE]
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(case)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)
