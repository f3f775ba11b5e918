"""A batch run through GNU parallel, on this machine or over ssh, and its
stop: every worker it started ends, and records its movie, before the
batch does."""

import os
import shutil
import signal
import subprocess
import time

from .program import SIGNAL_STATUS_BASE, STOPPING_SIGNALS, UsageError, self_path

# How long a stopped worker has to end its conversion and write its record
# before parallel kills it, in milliseconds.
STOP_GRACE_MS = 10000
# How long parallel waits after the SIGKILL of its stop sequence, in
# milliseconds.
KILL_WAIT_MS = 25
# How often the stopped batch looks for workers still running, in seconds.
SESSION_POLL_SECONDS = 0.05
# How long the stopped batch waits for a worker after killing it, in seconds.
KILLED_WAIT_SECONDS = 5
# The environment that hands the workers this program and the job folder:
# parallel's command holds no user text, which it would read as its own
# replacement strings ({}, {= ... =}), so no name can run code in it.
PROGRAM_VARIABLE = "CADENZO_BATCH_PROGRAM"
JOB_VARIABLE = "CADENZO_BATCH_JOB"
PARALLEL_COMMAND = f'"${PROGRAM_VARIABLE}" --task "${JOB_VARIABLE}" {{}}'


def parallel_command(jobs, count, sshloginfile):
    """parallel's command line for `count` movies, `jobs` at once (on each
    machine of `sshloginfile` when given)."""
    # Stopped, parallel passes SIGTERM on to each running worker, and gives
    # it time to stop its conversion and write its record before SIGKILL.
    command = ["parallel", "--will-cite", "--jobs", str(jobs), "--termseq",
               f"TERM,{STOP_GRACE_MS},KILL,{KILL_WAIT_MS}"]
    if sshloginfile:
        # parallel sets the variables on each machine, quoted by itself.
        command += ["--sshloginfile", os.path.abspath(sshloginfile),
                    "--env", PROGRAM_VARIABLE, "--env", JOB_VARIABLE]
    # The worker's command is always the same text: the program and the job
    # folder reach it in the environment, the movie's index as parallel's
    # argument, so no name is ever read by parallel as a replacement string.
    command += [PARALLEL_COMMAND, ":::"]
    command += [str(i) for i in range(count)]
    return command


def run_parallel(jobdir, job, sshloginfile):
    """Runs every movie of the batch through GNU parallel; stopped by a
    signal, it stops the workers (their conversions remove their temporary
    files) and returns 128 + N."""
    if shutil.which("parallel") is None:
        raise UsageError("GNU parallel is not installed (Debian package parallel)")
    command = parallel_command(job["jobs"], len(job["movies"]), sshloginfile)
    env = dict(os.environ, **{PROGRAM_VARIABLE: self_path(), JOB_VARIABLE: jobdir})
    # Its own session: a Ctrl-C at the terminal reaches this process only,
    # which stops the workers in order.
    proc = subprocess.Popen(command, stdin=subprocess.DEVNULL, start_new_session=True, env=env)
    stopped = []

    def on_signal(signum, _frame):
        if not stopped:
            stopped.append(signum)
            try:
                proc.send_signal(signal.SIGTERM)
            except ProcessLookupError:
                pass

    for s in STOPPING_SIGNALS:
        signal.signal(s, on_signal)
    proc.wait()
    if stopped:
        stop_session(proc.pid)
    return SIGNAL_STATUS_BASE + stopped[0] if stopped else None


def session_members(sid):
    """The living processes of session `sid` (zombies only wait for their
    parent and are left out)."""
    members = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        pid = int(name)
        try:
            if os.getsid(pid) != sid:
                continue
            with open(f"/proc/{pid}/stat", "rb") as f:
                # "pid (command) state ...": the command may hold spaces.
                state = f.read().rsplit(b")", 1)[1].split()[0]
        except (OSError, IndexError):
            continue
        if state != b"Z":
            members.append(pid)
    return members


def stop_session(sid):
    """Stops whatever of parallel's session outlived it. parallel stops the
    jobs it knows of, but a job it was just starting when the signal came
    (forked, not yet in its own process group) escapes it and would go on
    converting after the batch has ended. Each one left gets SIGTERM (a
    worker passes it to its conversion and records the movie as stopped)
    and STOP_GRACE_MS to end, then SIGKILL."""
    signalled = set()
    deadline = time.monotonic() + STOP_GRACE_MS / 1000
    while True:
        members = session_members(sid)
        now = time.monotonic()
        # A process killed but stuck in the kernel is not waited for longer.
        if not members or now >= deadline + KILLED_WAIT_SECONDS:
            return
        late = now >= deadline
        for pid in members:
            if late or pid not in signalled:
                try:
                    os.kill(pid, signal.SIGKILL if late else signal.SIGTERM)
                except ProcessLookupError:
                    pass
                signalled.add(pid)
        time.sleep(SESSION_POLL_SECONDS)
