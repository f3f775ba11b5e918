"""One movie of a batch, converted by a worker (`cadenzo-batch --task`):
the lock, the skip when its record says it is done, the Cadenzo run under
the stopping-signal protocol, and the record and log beside the output."""

import datetime
import io
import os
import shlex
import signal
import socket
import subprocess
import tempfile
import time

from .files import write_atomically
from .layout import LOCK_ENDING, LOG_ENDING, RECORD_ENDING, output_of
from .locks import take_lock
from .names import as_text, beside, shown
from .program import (CADENZO_FAILED, MAX_THREADS, PROG, SIGNAL_STATUS_BASE, STOPPING_SIGNALS,
                      say)
from .records import (CONVERTED, FAILED, RECORD_VERSION, STOPPED, kept_output_fields,
                      output_identity, output_is_ours, read_record, record_is_final,
                      write_record)
from .summary import STATUS_WIDTH, summary_line

# The result codes Cadenzo names its analysis file with (output.<code>.vtctxt).
RESULT_CODES = (0, 1, 2, 3, 4, 5, -1, 25, 100, 101)
ANALYSIS_ENDING = ".vtctxt"
# The analysis file's lines of measured frames start with this.
FRAME_LINE_START = "f:"
# How long the helper programs may take, in seconds: Cadenzo's --version,
# and ffprobe reading the written movie's header.
VERSION_TIMEOUT_SECONDS = 60
FFPROBE_TIMEOUT_SECONDS = 120
# The digits of the wall and CPU seconds kept in a record.
SECONDS_DIGITS = 3


# The helper programs a worker runs (the version, ffprobe) run in sessions
# of their own: a stopping signal sent to the worker's process group reaches
# the worker and its conversion, and the worker finishes its record with them.


def cadenzo_version(cadenzo):
    try:
        r = subprocess.run([cadenzo, "--version"], capture_output=True, text=True,
                           timeout=VERSION_TIMEOUT_SECONDS, start_new_session=True)
        return r.stdout.splitlines()[0] if r.stdout else ""
    except (OSError, subprocess.SubprocessError):
        return ""


def analysis_files(output):
    """The analysis files beside `output` by result code: the (device,
    inode) of each that is there now."""
    found = {}
    for code in RESULT_CODES:
        try:
            st = os.stat(f"{output}.{code}{ANALYSIS_ENDING}")
        except OSError:
            continue
        found[code] = (st.st_dev, st.st_ino)
    return found


def new_analysis_file(output, before):
    """The analysis file a conversion just wrote beside `output` and its
    result code, or (None, None). Cadenzo renames a new file into place, so
    the run's file is the one that is new or has a new inode since `before`
    (analysis_files before the run); a file of another code left by an
    earlier conversion is not taken for it."""
    new = [code for code, ident in analysis_files(output).items() if before.get(code) != ident]
    if not new:
        return None, None
    if len(new) > 1:
        # Not one run's doing (something else wrote beside the output); the
        # latest is the likeliest.
        new.sort(key=lambda c: os.stat(f"{output}.{c}{ANALYSIS_ENDING}").st_mtime_ns)
    code = new[-1]
    return f"{output}.{code}{ANALYSIS_ENDING}", code


def frames_in(analysis):
    """The frames the conversion measured: the analysis file's frame lines."""
    try:
        with open(analysis, encoding="utf-8", errors="replace") as f:
            return sum(1 for line in f if line.startswith(FRAME_LINE_START))
    except OSError:
        return None


def frames_out(output):
    """The frames of the written movie's video track, as ffprobe reads them
    from its header; None without ffprobe."""
    try:
        r = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                            "stream=nb_frames", "-of", "default=nw=1:nk=1", output],
                           capture_output=True, text=True, timeout=FFPROBE_TIMEOUT_SECONDS,
                           start_new_session=True)
        return int(r.stdout.split()[0]) if r.returncode == 0 and r.stdout.split() else None
    except (OSError, subprocess.SubprocessError, ValueError):
        return None


def job_threads(job):
    """Threads for each Cadenzo: the batch's --threads, else the task's CPUs
    under Slurm, else this machine's cores shared among the jobs at once."""
    if job.get("threads"):
        return job["threads"]
    slurm_cpus = os.environ.get("SLURM_CPUS_PER_TASK", "")
    if slurm_cpus.isdigit() and int(slurm_cpus) > 0:
        return min(int(slurm_cpus), MAX_THREADS)
    cores = len(os.sched_getaffinity(0))
    return max(1, min(cores // max(1, job.get("jobs", 1)), MAX_THREADS))


def now():
    """The time of day for a record, with its zone, to the second."""
    return datetime.datetime.now().astimezone().isoformat(timespec="seconds")


# ---------------------------------------------------------------------------
# The stopping signals


def pass_on(pid, signum):
    """Sends `signum` to the conversion `pid`. Not Popen.send_signal: it
    reaps a child that has just ended, and the worker's own wait for it would
    then find no child. Until the worker waits for it, the pid stays its
    conversion's."""
    try:
        os.kill(pid, signum)
    except ProcessLookupError:
        pass


class Stop(Exception):
    """A stopping signal came before the conversion started: the worker
    ends with 128 + its number, writing nothing more."""

    def __init__(self, signum):
        super().__init__(signum)
        self.signum = signum


class StopSignals:
    """The worker's stopping signals. Before Cadenzo starts one ends the
    worker at once (Stop); while it runs the signal is passed on (Cadenzo
    removes its temporary files and ends); once it has ended, its record is
    written first. While Cadenzo is being started a signal is only noted,
    and passed on once the child is known: ending the worker then could
    leave the new conversion running behind it."""

    def __init__(self):
        self.child = None
        self.finished = False
        self.starting = False
        # Every stopping signal that came, in order.
        self.stopped = []

    def install(self):
        for s in STOPPING_SIGNALS:
            signal.signal(s, self.on_signal)

    def on_signal(self, signum, _frame):
        self.stopped.append(signum)
        if self.starting:
            return
        if self.child is None:
            raise Stop(signum)
        if not self.finished:
            pass_on(self.child.pid, signum)

    def start(self, command, **options):
        """Starts the conversion (subprocess.Popen's `options`); OSError
        when it cannot start, or Stop when it cannot and a signal came."""
        self.starting = True
        try:
            self.child = subprocess.Popen(command, **options)
        except OSError:
            self.starting = False
            if self.stopped:
                raise Stop(self.stopped[0])
            raise
        self.starting = False
        if self.stopped:
            pass_on(self.child.pid, self.stopped[0])
        return self.child

    def wait(self):
        """Waits for the conversion: its exit code (-N: ended by signal N)
        and the CPU seconds it used."""
        while True:
            try:
                _, wstatus, usage = os.wait4(self.child.pid, 0)
                break
            except InterruptedError:
                continue
        self.finished = True
        self.child.returncode = os.waitstatus_to_exitcode(wstatus)
        return self.child.returncode, usage.ru_utime + usage.ru_stime


# ---------------------------------------------------------------------------
# The steps of one movie


def new_record(job, rel, source, st, output):
    """The fields of a movie's record known before its conversion."""
    return {
        "record_version": RECORD_VERSION,
        "movie": rel,
        "source": source,
        "source_size": st.st_size if st else None,
        "source_mtime_ns": st.st_mtime_ns if st else None,
        "output": output,
        "host": socket.gethostname(),
        "started": now(),
        "version": cadenzo_version(job["cadenzo"]),
        "threads": job_threads(job),
    }


def refuse(job, rel, source, st, output, message):
    """Leaves a movie unconverted: a failed record saying why, and its line;
    the worker's exit status."""
    record = new_record(job, rel, source, st, output)
    record.update(exit_status=None, wall_seconds=0, cpu_seconds=0, status=FAILED,
                  result_code=None, frames_in=None, frames_out=None, message=message)
    record["finished"] = record["started"]
    write_record(beside(output, RECORD_ENDING), record)
    say(summary_line(record))
    return CADENZO_FAILED


def run_cadenzo(signals, command, log):
    """Runs the conversion `command` under `signals`: its exit status (128 +
    N when signal N ended it), the last line of its standard error (or why
    it could not start) and the CPU seconds it used. Its output and standard
    error go into `log`."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        try:
            signals.start(command, stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        except OSError as e:
            return CADENZO_FAILED, f"cannot run {command[0]}: {e.strerror}", 0.0
        code, cpu = signals.wait()
        status = SIGNAL_STATUS_BASE - code if code < 0 else code
        out.seek(0)
        err.seek(0)
        log.write(as_text(out.read()))
        errtext = as_text(err.read())
        log.write(errtext)
        lines = [x for x in errtext.splitlines() if x.strip()]
        return status, lines[-1] if lines else "", cpu


def conclude(record, status, message, stopped, output, analyses):
    """The record's outcome after a run that ended with `status`: converted
    (the result code from the run's analysis file, `analyses` those there
    before it), else stopped (by a signal) or failed, with `message` or
    words of their own."""
    analysis, code = new_analysis_file(output, analyses) if status == 0 else (None, None)
    if status == 0 and os.path.exists(output):
        record["status"] = CONVERTED
        record["result_code"] = code
        record["frames_in"] = frames_in(analysis) if analysis else None
        record["frames_out"] = frames_out(output)
        record["message"] = ""
        record.update(output_identity(output) or {})
        return
    if stopped or SIGNAL_STATUS_BASE < status < CADENZO_FAILED:
        record["status"] = STOPPED
        message = message or f"stopped by signal {status - SIGNAL_STATUS_BASE}"
    else:
        record["status"] = FAILED
        message = message or f"Cadenzo ended with status {status}"
    record["result_code"] = record["frames_in"] = record["frames_out"] = None
    record["message"] = message


def done_before(job, rel, previous, st, output):
    """The worker's exit status when the record `previous` says the movie is
    done for its source as it is now (`st`), told in a line; else None."""
    if st is None or not record_is_final(previous, st, output, job.get("retry_failed")):
        return None
    say(f"done before {shown(rel)} ({previous['status']})")
    return 0 if previous["status"] == CONVERTED else CADENZO_FAILED


def convert(job, rel, source, output, signals):
    """Converts one movie under its lock, unless its record says it is done;
    the worker's exit status."""
    missing = None
    try:
        st = os.stat(source)
    except OSError as e:
        st = None
        missing = e.strerror
    lock, why = take_lock(beside(output, LOCK_ENDING),
                          lambda: say(f"waiting     {shown(rel)} (another batch is converting it)"))
    if lock is None:
        return refuse(job, rel, source, st, output, why)
    try:
        return convert_locked(job, rel, source, st, missing, output, signals)
    finally:
        # Held until the record is written; the process's end would release
        # it too, however the worker ends.
        os.close(lock)


def convert_locked(job, rel, source, st, missing, output, signals):
    """The rest of `convert`, under the movie's lock: `st` the source's
    stat, or None and `missing` why there is none."""
    record_path = beside(output, RECORD_ENDING)
    previous = read_record(record_path)
    done = done_before(job, rel, previous, st, output)
    if done is not None:
        return done
    # An output there already is replaced only when a batch wrote it:
    # anything else is someone's file.
    ours = output_is_ours(previous, output)
    if os.path.lexists(output) and not ours:
        return refuse(job, rel, source, st, output,
                      f"{output} is there and was not written by {PROG}: left as it is")

    cadenzo = job["cadenzo"]
    record = new_record(job, rel, source, st, output)
    log = io.StringIO()
    wall_start = time.monotonic()
    cpu = 0.0
    analyses = analysis_files(output)
    identity_before = output_identity(output)
    if st is None:
        status, message = CADENZO_FAILED, f"cannot read {source}: {missing}"
        log.write(message + "\n")
    else:
        command = [cadenzo, "-q", f"--threads={record['threads']}", "--", source, output]
        log.write("$ " + shlex.join(command) + "\n")
        status, message, cpu = run_cadenzo(signals, command, log)
    record["exit_status"] = status
    record["wall_seconds"] = round(time.monotonic() - wall_start, SECONDS_DIGITS)
    record["cpu_seconds"] = round(cpu, SECONDS_DIGITS)
    record["finished"] = now()
    conclude(record, status, message, signals.stopped, output, analyses)
    if record["status"] != CONVERTED:
        written = output_identity(output)
        if written is not None and written != identity_before:
            # Cadenzo renames its finished movie into place as its last
            # step: a movie that appeared in a run stopped just after that
            # is this run's, and the next run may replace it.
            record.update(written)
        elif ours:
            record.update(kept_output_fields(previous, output))
    write_atomically(beside(output, LOG_ENDING), log.getvalue())
    write_record(record_path, record)
    say(summary_line(record))
    return SIGNAL_STATUS_BASE + signals.stopped[0] if signals.stopped else status


def convert_one(job, index):
    """Converts movie `index` of the batch; its exit status: 0 converted or
    done before, 255 failed, 128 + N stopped by signal N."""
    entry = job["movies"][index]
    source, rel = entry["source"], entry["movie"]
    output = output_of(job["outdir"], rel)
    try:
        os.makedirs(os.path.dirname(output), exist_ok=True)
    except OSError as e:
        say(f"{FAILED:<{STATUS_WIDTH}} {shown(rel)}: cannot make the folder "
            f"{shown(os.path.dirname(output))}: {e.strerror}")
        return CADENZO_FAILED
    signals = StopSignals()
    signals.install()
    try:
        return convert(job, rel, source, output, signals)
    except Stop as s:
        return SIGNAL_STATUS_BASE + s.signum
