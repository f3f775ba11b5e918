"""The batch's own files: written whole or not at all, with the umask's
mode; JSON objects read back without trusting what is there."""

import json
import os
import stat
import tempfile

from .names import as_bytes, as_text, shown
from .program import UsageError


def current_umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


# The batch's files follow the umask, as Cadenzo's movies do (mkstemp would
# make them 0600, mkdtemp 0700).
UMASK = current_umask()
FILE_MODE = 0o666 & ~UMASK
FOLDER_MODE = 0o777 & ~UMASK


def write_atomically(path, text):
    """Writes `text` to `path` through a temporary name in the same folder,
    so that a reader finds the old file or the whole new one. The file's
    mode follows the umask."""
    folder = os.path.dirname(path) or "."
    fd, tmp = tempfile.mkstemp(prefix=".tmp_", dir=folder)
    try:
        with os.fdopen(fd, "wb") as f:
            os.fchmod(f.fileno(), FILE_MODE)
            f.write(as_bytes(text))
        try:
            os.replace(tmp, path)
        except OSError as e:
            # Told by the name that was to be written, not the temporary
            # one, which is gone by then.
            raise OSError(e.errno, e.strerror, path) from e
    except BaseException:
        try:
            os.unlink(tmp)
        except FileNotFoundError:
            pass
        raise


def write_json(path, value):
    """`value` as indented JSON at `path`, written atomically."""
    write_atomically(path, json.dumps(value, indent=1) + "\n")


def read_json_object(path, limit):
    """The JSON object at `path`, or None when there is none that can be
    read: not a plain file (a link, a pipe), larger than `limit` bytes
    (None: any size), not JSON, not an object."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_CLOEXEC)
    except OSError:
        return None
    # Its type is looked at before a file object is made of it: Python
    # refuses to make one of a folder.
    try:
        regular = stat.S_ISREG(os.fstat(fd).st_mode)
    except OSError:
        regular = False
    if not regular:
        os.close(fd)
        return None
    with os.fdopen(fd, "rb") as f:
        try:
            data = f.read() if limit is None else f.read(limit + 1)
        except OSError:
            return None
    if limit is not None and len(data) > limit:
        return None
    try:
        value = json.loads(as_text(data))
    except ValueError:
        return None
    return value if isinstance(value, dict) else None


def make_folder(path, what):
    """Makes the folder `path` (and its parents) unless it is there; a usage
    error when it cannot be a folder."""
    if os.path.exists(path) and not os.path.isdir(path):
        raise UsageError(f"{what} {shown(path)} is not a folder")
    try:
        os.makedirs(path, exist_ok=True)
    except OSError as e:
        raise UsageError(f"cannot make {what} {shown(path)}: {e.strerror}")
