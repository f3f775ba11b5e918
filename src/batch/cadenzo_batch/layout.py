"""Where the batch's files go in the output folder."""

import os

# The batch's own files in the output folder: the job folders, and the
# summary of the last batch that finished.
STATE_DIR = ".cadenzo-batch"
SUMMARY_NAME = "cadenzo-batch-summary.csv"
# Beside each output: the record, the log and the lock.
RECORD_ENDING = ".batch.json"
LOG_ENDING = ".batch.log"
LOCK_ENDING = ".batch.lock"


def output_of(outdir, rel):
    """The output of the movie at `rel` (relative to the batch's root)."""
    return os.path.join(outdir, rel)
