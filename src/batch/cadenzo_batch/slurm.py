"""A batch on a Slurm cluster: the job arrays (split at the cluster's
MaxArraySize) and the summary job, their scripts, their submission and the
check that the first task could launch."""

import os
import shlex
import shutil
import subprocess
import sys
import time

from .files import write_atomically
from .layout import STATE_DIR, SUMMARY_NAME
from .program import (EXIT_ALL_CONVERTED, EXIT_NOT_ALL_CONVERTED, EXIT_USAGE, PROG, UsageError,
                      say, self_path)

# The CPUs of each array task unless --threads says.
DEFAULT_TASK_CPUS = 2
# Slurm array tasks of one batch running at once unless --limit says.
DEFAULT_SLURM_LIMIT = 8
# The job folder's files: the tasks' output files' folder, the summary
# job's script and output, and the ids of the jobs submitted.
LOGS_NAME = "logs"
SUMMARY_SCRIPT = "summary.sh"
SUMMARY_OUTPUT = "summary.out"
SUBMITTED_NAME = "submitted"
# Slurm's MaxArraySize when the cluster's own cannot be read: array indices
# run from 0 to MaxArraySize - 1, so one array holds at most that many tasks.
DEFAULT_MAX_ARRAY_SIZE = 1001
# How long `scontrol` may take to answer, in seconds.
SCONTROL_TIMEOUT_SECONDS = 10
# After submitting, the batch waits this long, in seconds, for the first
# array task to start (to leave PENDING), so that a batch whose tasks cannot
# even be launched is told at once instead of leaving only failed tasks in
# the queue. A cluster too busy to start it by then is not waited for.
FIRST_TASK_WAIT_SECONDS = 30
# How often it asks the controller meanwhile, in seconds.
FIRST_TASK_POLL_SECONDS = 1
# The job states and reasons Slurm gives a task it could not launch (its
# output file could not be opened, its node failed as it started).
LAUNCH_FAILED_STATES = ("BOOT_FAIL", "NODE_FAIL")
LAUNCH_FAILED_REASONS = ("JobLaunchFailure", "launch_failed_requeued_held")

SLURM_ARRAY = """#!/bin/bash
#SBATCH --job-name={name}
#SBATCH --array=0-{last}%{limit}
#SBATCH --cpus-per-task={cpus}
#SBATCH --output={output}
{extra}# One array task per movie: converts movie number {which} of
# the batch, with its record and log beside the output.
exec {self} --task {jobdir} {index}
"""

SLURM_SUMMARY = """#!/bin/bash
#SBATCH --job-name={name}-summary
#SBATCH --cpus-per-task=1
#SBATCH --output={output}
{extra}# After every task of the array: the summary of the batch.
exec {self} --summary {jobdir}
"""


def line_break_in(text):
    return "\n" in text or "\r" in text


def sbatch_value(text):
    """`text` as one value of an #SBATCH line. sbatch splits such a line at
    white space, ends it at an unquoted # and takes quotes and backslashes
    as its own; inside double quotes only \\ and \" need a backslash. The
    line itself cannot hold a line break."""
    if line_break_in(text):
        raise UsageError(f"an #SBATCH line cannot hold a line break: {text!r}")
    if not any(c.isspace() or c in "\"'\\#" for c in text):
        return text
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def slurm_file_pattern(path):
    """`path` as the literal start of a Slurm file name pattern, where %
    introduces a replacement (%j, %A, %a) and %% is a % of its own."""
    return path.replace("%", "%%")


def slurm_args_problem(args):
    """What in the command line a Slurm batch cannot take, or None."""
    for opt in args.sbatch_option:
        if line_break_in(opt):
            return f"--sbatch-option takes no line break: {opt!r}"
    # The job folder names the tasks' output files in #SBATCH lines: a line
    # break cannot be written there, and a backslash anywhere in a file name
    # turns Slurm's replacements off (every task would write one file).
    jobdir = os.path.abspath(args.job_dir or os.path.join(args.outdir, STATE_DIR))
    if line_break_in(jobdir) or "\\" in jobdir:
        return (f"Slurm cannot take a line break or a backslash in the job folder {jobdir!r}: "
                "give another with --job-dir")
    return None


def max_array_size():
    """The cluster's MaxArraySize as `scontrol show config` tells it, else
    DEFAULT_MAX_ARRAY_SIZE."""
    try:
        r = subprocess.run(["scontrol", "show", "config"], capture_output=True, text=True,
                           errors="replace", timeout=SCONTROL_TIMEOUT_SECONDS)
    except (OSError, subprocess.SubprocessError):
        return DEFAULT_MAX_ARRAY_SIZE
    if r.returncode == 0:
        for line in r.stdout.splitlines():
            key, _, value = line.partition("=")
            if key.strip() == "MaxArraySize" and value.strip().isdigit():
                return int(value.strip())
    return DEFAULT_MAX_ARRAY_SIZE


def slurm_arrays(n, size):
    """(first movie, movies) of each array: `n` movies in arrays of at most
    `size` tasks."""
    return [(first, min(size, n - first)) for first in range(0, n, size)]


def array_script_name(first):
    return "array.sh" if first == 0 else f"array-{first}.sh"


def task_log_pattern(first):
    """Each task's output file in logs/: task-<movie>.out for the first
    array, whose task indices are the movies'; task-<first>+<index>.out for
    the others."""
    return "task-%a.out" if first == 0 else f"task-{first}+%a.out"


def sbatch(args):
    """Submits with sbatch: (job id, None), or (None, why not)."""
    r = subprocess.run(["sbatch", "--parsable", *args], capture_output=True, text=True,
                       errors="replace")
    if r.returncode != 0:
        return None, " ".join(r.stderr.split())
    return r.stdout.strip().split(";")[0], None


def job_fields(job_id):
    """The fields `scontrol show job` gives for `job_id`, or None."""
    try:
        # Its output names the job's files, in whatever bytes they are.
        r = subprocess.run(["scontrol", "-o", "show", "job", job_id], capture_output=True,
                           text=True, errors="replace", timeout=SCONTROL_TIMEOUT_SECONDS)
    except (OSError, subprocess.SubprocessError):
        return None
    if r.returncode != 0:
        return None
    return dict(f.split("=", 1) for f in r.stdout.split() if "=" in f)


def first_task_launch(array_id):
    """Waits up to FIRST_TASK_WAIT_SECONDS for task 0 of `array_id` to
    start. None when it started, or was not seen to fail (still pending, or
    the controller cannot say); else why its launch failed."""
    deadline = time.monotonic() + FIRST_TASK_WAIT_SECONDS
    while True:
        fields = job_fields(f"{array_id}_0")
        if fields is None:
            return None
        state, reason = fields.get("JobState", ""), fields.get("Reason", "")
        if state in LAUNCH_FAILED_STATES or reason in LAUNCH_FAILED_REASONS:
            return f"{state} {reason}, exit {fields.get('ExitCode', '?')}"
        if state != "PENDING" or time.monotonic() >= deadline:
            return None
        time.sleep(FIRST_TASK_POLL_SECONDS)


def write_scripts(jobdir, n, size, args):
    """Writes the job array scripts for `n` movies in arrays of at most
    `size` tasks, and the summary job's script, into `jobdir`: [(array
    script, its tasks)] and the summary script."""
    # Each option is one #SBATCH line, and stays one.
    if any(line_break_in(opt) for opt in args.sbatch_option):
        raise UsageError("--sbatch-option takes no line break")
    extra = "".join(f"#SBATCH {opt}\n" for opt in args.sbatch_option)
    logs = os.path.join(jobdir, LOGS_NAME)
    common = dict(name=PROG, limit=args.limit, cpus=args.threads or DEFAULT_TASK_CPUS,
                  jobdir=shlex.quote(jobdir), self=shlex.quote(self_path()), extra=extra)
    os.makedirs(logs, exist_ok=True)
    arrays = []
    for first, count in slurm_arrays(n, size):
        path = os.path.join(jobdir, array_script_name(first))
        output = slurm_file_pattern(logs) + "/" + task_log_pattern(first)
        if first == 0:
            which, index = "SLURM_ARRAY_TASK_ID", '"$SLURM_ARRAY_TASK_ID"'
        else:
            which = f"{first} + SLURM_ARRAY_TASK_ID"
            index = f'"$(({first} + SLURM_ARRAY_TASK_ID))"'
        write_atomically(path, SLURM_ARRAY.format(**common, last=count - 1, which=which,
                                                  index=index, output=sbatch_value(output)))
        arrays.append((path, count))
    summary = os.path.join(jobdir, SUMMARY_SCRIPT)
    output = slurm_file_pattern(jobdir) + "/" + SUMMARY_OUTPUT
    write_atomically(summary, SLURM_SUMMARY.format(**common, output=sbatch_value(output)))
    return arrays, summary


def show_submission(arrays, summary, n, size):
    """The lines that tell how to submit the scripts written (--dry-run)."""
    names = ["$id"] + [f"$id{k + 1}" for k in range(1, len(arrays))]
    if len(arrays) == 1:
        say(f"wrote {arrays[0][0]} ({n} array tasks) and {summary}; to submit them:")
    else:
        say(f"wrote {len(arrays)} job arrays of at most {size} tasks ({n} movies), "
            f"{', '.join(p for p, _ in arrays)}, and {summary}; to submit them:")
    for k, (path, _) in enumerate(arrays):
        after = f"--dependency=afterany:{names[k - 1]} " if k else ""
        say(f"  {names[k][1:]}=$(sbatch --parsable {after}{shlex.quote(path)})")
    say(f"  sbatch --dependency=afterany:{':'.join(names)} {shlex.quote(summary)}")


def submit_all(scripts):
    """Submits the array scripts, each after the one before, then the
    summary script (the last) after them all: the job ids, or None when
    sbatch refused one (told on standard error)."""
    ids = []
    for k, path in enumerate(scripts):
        # Each array after the first waits for the one before it, so that
        # no more than --limit tasks of the batch run at once; the summary
        # waits for them all.
        after = ids if k == len(scripts) - 1 else ids[-1:]
        dependency = [f"--dependency=afterany:{':'.join(after)}"] if after else []
        job_id, refusal = sbatch([*dependency, path])
        if job_id is None:
            say(f"{PROG}: sbatch refused {path}: {refusal}{cancel_submitted(ids)}", sys.stderr)
            return None
        ids.append(job_id)
    return ids


def slurm_submit(jobdir, job, args):
    """Writes the batch's Slurm scripts and submits them (with --dry-run
    only tells how); the batch's exit status."""
    n = len(job["movies"])
    size = max_array_size()
    if size < 1:
        raise UsageError("this Slurm cluster runs no job arrays (its MaxArraySize is 0)")
    arrays, summary = write_scripts(jobdir, n, size, args)
    if args.dry_run:
        show_submission(arrays, summary, n, size)
        return EXIT_ALL_CONVERTED
    for tool in ("sbatch",):
        if shutil.which(tool) is None:
            raise UsageError(f"{tool} is not installed (Debian package slurm-client)")
    ids = submit_all([path for path, _ in arrays] + [summary])
    if ids is None:
        return EXIT_USAGE
    ids, summary_id = ids[:-1], ids[-1]
    write_atomically(os.path.join(jobdir, SUBMITTED_NAME),
                     "".join(f"{i}\n" for i in ids + [summary_id]))
    what = (f"job array {ids[0]}" if len(ids) == 1 else
            f"{len(ids)} job arrays {', '.join(ids)} (one after the other)")
    failed = first_task_launch(ids[0])
    if failed:
        say(f"{PROG}: submitted {what} and summary job {summary_id}, but the first task "
            f"{ids[0]}_0 failed at launch ({failed}); the log of slurmd on its node tells why",
            sys.stderr)
        return EXIT_NOT_ALL_CONVERTED
    say(f"submitted {what} ({n} movies) and summary job {summary_id}; "
        f"the summary will be {os.path.join(job['outdir'], SUMMARY_NAME)}")
    return EXIT_ALL_CONVERTED


def cancel_submitted(ids):
    """Cancels the arrays submitted before sbatch refused a job of the
    batch, which would run without their summary; the words to add to the
    refusal."""
    if not ids:
        return ""
    try:
        r = subprocess.run(["scancel", *ids], capture_output=True,
                           timeout=SCONTROL_TIMEOUT_SECONDS)
        done = r.returncode == 0
    except (OSError, subprocess.SubprocessError):
        done = False
    return (f" (cancelled the job arrays submitted before it, {', '.join(ids)})" if done else
            f" (the job arrays submitted before it, {', '.join(ids)}, could not be cancelled)")


