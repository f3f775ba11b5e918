"""What the unit tests of the batch converter's modules share: the source
tree's package on the path (Python's caches kept out of the source tree),
its thin script, and scratch folders."""

import os
import shutil
import sys
import tempfile

sys.dont_write_bytecode = True
SOURCE_FOLDER = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                              os.pardir, os.pardir, "src", "batch"))
sys.path.insert(0, SOURCE_FOLDER)
# The source tree's script, which runs the package beside it.
SCRIPT = os.path.join(SOURCE_FOLDER, "cadenzo-batch")


def scratch(test):
    """A new folder removed when `test` (a unittest.TestCase) ends."""
    folder = tempfile.mkdtemp(prefix="cadenzo-batch-test-")
    test.addCleanup(shutil.rmtree, folder, ignore_errors=True)
    return folder


def write(path, data=b""):
    """Makes the file `path` (and its folders) holding `data` (bytes or
    text); `path` may be bytes."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())
    return path
