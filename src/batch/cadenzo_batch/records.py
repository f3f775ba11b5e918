"""A movie's record (JSON beside its output): what a conversion gave, for
which source, and which output file the batch wrote."""

import os

from .files import read_json_object, write_json

RECORD_VERSION = 1
# The largest record read, in bytes (a record is about 1 KiB).
MAX_RECORD_BYTES = 1024 * 1024
# Statuses a record can hold. "converted" and "failed" are final for the
# source they name; "stopped" (a signal ended the conversion) is not.
# "pending" is the summary's word for a movie without a record.
CONVERTED, FAILED, STOPPED, PENDING = "converted", "failed", "stopped", "pending"
# The fields of a record that name the output the batch wrote: its inode,
# size and modification time (the same on every node of a shared file
# system, unlike the device number).
OUTPUT_FIELDS = ("output_inode", "output_size", "output_mtime_ns")


def read_record(path):
    """The record at `path`, or None when there is none that can be read (a
    link, a pipe, too large, not JSON, not an object)."""
    return read_json_object(path, MAX_RECORD_BYTES)


def write_record(path, record):
    write_json(path, record)


def record_is_final(record, st, output, retry_failed):
    """True when `record` says the movie is done for the source as it is now
    (`st`, its stat)."""
    if not record or record.get("source_size") != st.st_size:
        return False
    if record.get("source_mtime_ns") != st.st_mtime_ns:
        return False
    status = record.get("status")
    if status == CONVERTED:
        return os.path.exists(output)
    return status == FAILED and not retry_failed


def output_identity(output):
    """The OUTPUT_FIELDS of the file at `output` (not followed if it is a
    link), or None when there is none."""
    try:
        st = os.lstat(output)
    except OSError:
        return None
    return {"output_inode": st.st_ino, "output_size": st.st_size,
            "output_mtime_ns": st.st_mtime_ns}


def output_is_ours(record, output):
    """True when the file at `output` is the one a batch wrote: the record's
    output fields name it; a record without them (an older batch's) when it
    says converted."""
    if not record:
        return False
    if any(field in record for field in OUTPUT_FIELDS):
        return {f: record.get(f) for f in OUTPUT_FIELDS} == output_identity(output)
    return record.get("status") == CONVERTED


def kept_output_fields(previous, output):
    """The OUTPUT_FIELDS a record of a conversion that wrote nothing keeps
    from `previous`: the output an earlier conversion wrote, still there,
    stays ours. Empty when there is no such output."""
    if not output_is_ours(previous, output):
        return {}
    if any(f in previous for f in OUTPUT_FIELDS):
        return {f: previous.get(f) for f in OUTPUT_FIELDS}
    # An older batch's record says converted; its output may be gone since.
    return output_identity(output) or {}
