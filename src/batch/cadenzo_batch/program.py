"""What every part of the batch shares: the program's name and path, its
exit statuses, the usage error and its lines on the terminal."""

import os
import signal
import sys

PROG = "cadenzo-batch"
# Exit statuses of the batch.
EXIT_ALL_CONVERTED = 0
EXIT_NOT_ALL_CONVERTED = 1
EXIT_USAGE = 2
# Cadenzo's status for a failed run (-1 as a byte); a worker's too.
CADENZO_FAILED = 255
# The signals that stop a batch, its workers and their conversions; a
# process ended by signal N ends with the status 128 + N.
STOPPING_SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)
SIGNAL_STATUS_BASE = 128
# Cadenzo's --threads takes 1 to 64.
MAX_THREADS = 64


class UsageError(Exception):
    """A mistake in what the batch was given: one line on standard error and
    EXIT_USAGE."""


def say(text, stream=None):
    """One line on `stream` (standard output unless given), at once."""
    print(text, file=stream or sys.stdout, flush=True)


def self_path():
    """This program as it was started: the path the workers that parallel
    and Slurm start run again."""
    return os.path.abspath(sys.argv[0])
