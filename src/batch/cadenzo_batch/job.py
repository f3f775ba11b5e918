"""A batch's job folder and its batch.json: the settings and the list of
movies every worker and the summary read."""

import datetime
import os
import socket
import tempfile

from .files import FOLDER_MODE, make_folder, read_json_object, write_json
from .layout import STATE_DIR
from .names import shown
from .program import UsageError

JOB_NAME = "batch.json"


def make_job_dir(outdir, wanted):
    """The folder that holds a batch's settings and list (and its Slurm
    scripts): `wanted`, or a new one under the output's state folder."""
    if wanted:
        make_folder(wanted, "the job folder")
        return os.path.abspath(wanted)
    state = os.path.join(outdir, STATE_DIR)
    make_folder(state, "the batch's state folder")
    stamp = datetime.datetime.now().strftime("%Y%m%d-%H%M%S")
    try:
        jobdir = tempfile.mkdtemp(prefix=f"{stamp}-{socket.gethostname()}-{os.getpid()}-",
                                  dir=state)
        os.chmod(jobdir, FOLDER_MODE)
    except OSError as e:
        raise UsageError(f"cannot make a job folder in {shown(state)}: {e.strerror}")
    return jobdir


def write_job(jobdir, settings, movies):
    """The batch's settings and its movies ((source, relative path) each)
    into the job folder."""
    settings = dict(settings)
    settings["movies"] = [{"source": s, "movie": r} for s, r in movies]
    write_json(os.path.join(jobdir, JOB_NAME), settings)


def read_job(jobdir):
    """The batch in `jobdir`; a usage error when there is none."""
    # The batch's own file, as long as its list.
    job = read_json_object(os.path.join(jobdir, JOB_NAME), None)
    movies = job.get("movies") if job else None
    if (not isinstance(movies, list) or not isinstance(job.get("outdir"), str)
            or not all(isinstance(m, dict) and isinstance(m.get("source"), str)
                       and isinstance(m.get("movie"), str) for m in movies)):
        raise UsageError(f"{shown(jobdir)} holds no batch ({JOB_NAME})")
    return job
