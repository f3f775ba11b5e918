"""The command line: the options, the checks before anything is made, and
main, which runs a batch, one worker's movie (--task) or a batch's summary
(--summary)."""

import argparse
import os
import shutil
import signal
import stat
import sys

from .discovery import find_movies
from .files import make_folder
from .job import make_job_dir, read_job, write_job
from .names import one_line, shown
from .parallel import run_parallel
from .program import EXIT_USAGE, MAX_THREADS, PROG, SIGNAL_STATUS_BASE, UsageError, say
from .slurm import DEFAULT_SLURM_LIMIT, slurm_args_problem, slurm_submit
from .summary import write_summary
from .worker import convert_one


class Parser(argparse.ArgumentParser):
    """argparse's parser, whose usage errors are one line, as the batch's
    others are, instead of its usage block and the error."""

    def error(self, message):
        say(f"{PROG}: {one_line(message)} ({PROG} --help lists the options)", sys.stderr)
        sys.exit(EXIT_USAGE)


def parse_args(argv):
    p = Parser(
        prog=PROG,
        description="Converts every movie of a folder (searched recursively for .mov and .qt) "
        "or of a list file (one path a line) with Cadenzo into the output folder under the "
        "same relative path. Each movie gets a record (.batch.json) and a log (.batch.log) "
        "beside its output; a movie whose record says it is done for the same source is "
        "skipped, so a stopped batch resumes. Exit status: 0 when every movie is converted, "
        "1 when any is not, 2 on a usage error, 128 + N when stopped by signal N.")
    p.add_argument("source", nargs="?", help="a folder of movies, or a list file")
    p.add_argument("outdir", nargs="?", help="the output folder")
    p.add_argument("-j", "--jobs", type=int, default=1,
                   help="movies converted at once (per machine with --sshloginfile)")
    p.add_argument("--threads", type=int, default=0,
                   help="Cadenzo's --threads for each movie (default: the cores shared among "
                   "the jobs; under Slurm the task's CPUs, 2 unless given)")
    p.add_argument("--root", help="with a list file: the folder the output paths start from "
                   "(default: the list file's folder)")
    p.add_argument("--retry-failed", action="store_true",
                   help="convert again the movies whose record says failed")
    p.add_argument("--cadenzo", help="the Cadenzo program (default: the one beside this "
                   "script, else on the PATH)")
    p.add_argument("--sshloginfile", metavar="FILE",
                   help="run on the machines of FILE through GNU parallel over ssh; the "
                   "sources, the output folder and this program must be at the same paths there")
    p.add_argument("--slurm", action="store_true",
                   help="write and submit a Slurm job array (one task per movie; several when "
                   "the cluster's MaxArraySize is smaller) and a summary job that runs after it")
    p.add_argument("--limit", type=int, default=DEFAULT_SLURM_LIMIT,
                   help="with --slurm: array tasks running at once")
    p.add_argument("--sbatch-option", action="append", default=[], metavar="OPTION",
                   help="with --slurm: an #SBATCH line for every job (--partition=long, ...)")
    p.add_argument("--job-dir", help="the folder for the batch's list and scripts (default: a "
                   "new one under OUTDIR/.cadenzo-batch)")
    p.add_argument("--dry-run", action="store_true",
                   help="with --slurm: write the scripts, submit nothing")
    p.add_argument("--task", nargs=2, metavar=("JOBDIR", "INDEX"), help=argparse.SUPPRESS)
    p.add_argument("--summary", metavar="JOBDIR", help=argparse.SUPPRESS)
    args = p.parse_args(argv)
    if args.task or args.summary:
        return args
    if not args.source or not args.outdir:
        p.error("give a folder or a list file of movies, and an output folder")
    if args.jobs < 1:
        p.error("-j takes a whole number of at least 1")
    if not 0 <= args.threads <= MAX_THREADS:
        p.error(f"--threads takes a whole number from 1 to {MAX_THREADS}")
    if args.limit < 1:
        p.error("--limit takes a whole number of at least 1")
    if args.slurm and args.sshloginfile:
        p.error("--slurm and --sshloginfile do not go together")
    if args.dry_run and not args.slurm:
        p.error("--dry-run goes with --slurm")
    problem = slurm_args_problem(args) if args.slurm else None
    if problem:
        raise UsageError(problem)
    return args


def find_cadenzo(given):
    """The Cadenzo program the batch runs: `given` (a path, or a name on the
    PATH), else the one beside this script, else the one on the PATH. It is
    checked before anything is made, so that a wrong one is a usage error
    instead of a failed record for every movie."""
    if given:
        found = os.path.abspath(given) if os.sep in given else shutil.which(given)
        if not found:
            raise UsageError(f"the Cadenzo program {shown(given)} (--cadenzo) is not on the PATH")
        return checked_program(found, "--cadenzo")
    next_to = os.path.join(os.path.dirname(os.path.realpath(sys.argv[0])), "Cadenzo")
    if os.path.lexists(next_to):
        return checked_program(next_to, "beside this program")
    found = shutil.which("Cadenzo")
    if not found:
        raise UsageError("Cadenzo is neither beside this program nor on the PATH (--cadenzo)")
    return checked_program(found, "on the PATH")


def checked_program(path, where):
    """`path` when it is a program that can be run (a regular file, or a
    link to one, that may be executed); else a usage error."""
    try:
        mode = os.stat(path).st_mode
    except OSError as e:
        raise UsageError(f"the Cadenzo program {shown(path)} ({where}): {e.strerror}")
    if not stat.S_ISREG(mode):
        raise UsageError(f"the Cadenzo program {shown(path)} ({where}) is not a regular file")
    if not os.access(path, os.X_OK):
        raise UsageError(f"the Cadenzo program {shown(path)} ({where}) may not be executed")
    return path


def check_folder_name(path, what):
    """A folder whose name holds a line break would break the lines of the
    batch's job files and scripts: refused before anything is written."""
    if "\n" in path or "\r" in path:
        raise UsageError(f"{what} {shown(path)} holds a line break in its name; give "
                         "another folder")
    if os.path.exists(path) and not os.path.isdir(path):
        raise UsageError(f"{what} {shown(path)} is not a folder")


def main(argv):
    for stream in (sys.stdout, sys.stderr):
        # A name the terminal cannot take never ends the batch.
        stream.reconfigure(errors="backslashreplace")
    args = parse_args(argv)
    if args.task:
        jobdir, index = args.task
        job = read_job(jobdir)
        if not (index.isascii() and index.isdigit()) or int(index) >= len(job["movies"]):
            raise UsageError(f"the batch in {shown(jobdir)} has no movie {shown(index)}")
        return convert_one(job, int(index))
    if args.summary:
        return write_summary(read_job(args.summary))

    # Everything given is checked, and the list read, before any folder is
    # made.
    check_folder_name(args.outdir, "the output")
    if args.job_dir:
        check_folder_name(args.job_dir, "the job folder")
    outdir = os.path.abspath(args.outdir)
    if not os.path.exists(args.source):
        raise UsageError(f"{shown(args.source)} does not exist")
    if args.sshloginfile and not os.path.isfile(args.sshloginfile):
        raise UsageError(f"the ssh login file {shown(args.sshloginfile)} is not a file")
    if os.path.isdir(args.source) and os.path.realpath(args.source) == os.path.realpath(outdir):
        raise UsageError(f"the output folder {shown(args.outdir)} is the folder of movies; "
                         "give another one")
    movies = find_movies(args.source, args.root, outdir)
    if not movies:
        raise UsageError(f"no movie in {shown(args.source)}")
    job = {"outdir": outdir, "cadenzo": find_cadenzo(args.cadenzo), "jobs": args.jobs,
           "threads": args.threads, "retry_failed": args.retry_failed}
    if args.job_dir:
        make_folder(args.job_dir, "the job folder")
    make_folder(outdir, "the output")
    jobdir = make_job_dir(outdir, args.job_dir)
    write_job(jobdir, job, movies)
    job = read_job(jobdir)
    if args.slurm:
        return slurm_submit(jobdir, job, args)
    stopped = run_parallel(jobdir, job, args.sshloginfile)
    status = write_summary(job)
    if not args.job_dir:
        shutil.rmtree(jobdir, ignore_errors=True)
    return stopped if stopped else status


def run(argv):
    """main, with every error it can meet told in one line: the exit
    status."""
    try:
        return main(argv)
    except UsageError as e:
        say(f"{PROG}: {e}", sys.stderr)
        return EXIT_USAGE
    except OSError as e:
        # A folder or file given that cannot be used, found only on the way.
        name = f"{shown(e.filename)}: " if e.filename else ""
        say(f"{PROG}: {name}{e.strerror}", sys.stderr)
        return EXIT_USAGE
    except KeyboardInterrupt:
        # Ctrl-C before any conversion started.
        return SIGNAL_STATUS_BASE + signal.SIGINT
