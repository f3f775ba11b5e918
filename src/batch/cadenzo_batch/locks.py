"""A movie's lock: a file beside its output that one worker at a time holds
(flock), so that two batches over one folder never convert a movie at
once."""

import fcntl
import os


def open_lock(path):
    """Opens (or makes) the lock file at `path`, never through a symbolic
    link: the descriptor, else the reason it cannot be taken."""
    try:
        return os.open(path, os.O_WRONLY | os.O_CREAT | os.O_APPEND | os.O_NOFOLLOW |
                       os.O_CLOEXEC, 0o666), None
    except OSError as e:
        if os.path.islink(path):
            return None, f"the lock {path} is a symbolic link"
        return None, f"cannot open the lock {path}: {e.strerror}"


def take_lock(path, waiting):
    """Takes the lock at `path`, calling `waiting()` first when another
    process holds it and then waiting for it: the descriptor, else None and
    why it cannot be taken. The lock is held as long as the descriptor is
    open in this process; the kernel releases it when the process ends,
    however it ends."""
    lock, why = open_lock(path)
    if lock is None:
        return None, why
    try:
        fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        waiting()
        fcntl.flock(lock, fcntl.LOCK_EX)
    return lock, None
