#!/usr/bin/python3
"""A movie's lock: one holder at a time across processes, the second
waiting until the first ends however it ends; never taken through a link."""

import os
import subprocess
import sys
import threading
import unittest

from batch_package import scratch
from cadenzo_batch.locks import take_lock

# Seconds a wait for another process may take before it counts as a hang.
HANG_SECONDS = 60
# Another process that takes the lock at argv[1], says so, and holds it
# until its standard input closes, or until it is killed.
HOLDER = ("import sys\nsys.path.insert(0, sys.argv[2])\n"
          "from cadenzo_batch.locks import take_lock\n"
          "lock, why = take_lock(sys.argv[1], lambda: print('waiting', flush=True))\n"
          "print('locked' if lock is not None else why, flush=True)\nsys.stdin.read()\n")


class Lock(unittest.TestCase):
    def setUp(self):
        self.path = os.path.join(scratch(self), "a.mov.batch.lock")

    def holder(self):
        from batch_package import SOURCE_FOLDER
        p = subprocess.Popen([sys.executable, "-c", HOLDER, self.path, SOURCE_FOLDER],
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.addCleanup(lambda: (p.kill(), p.wait(), p.stdin.close(), p.stdout.close()))
        return p

    def take_in_thread(self):
        """Takes the lock in a thread here: (waiting event, taken event,
        result list)."""
        waiting, taken, result = threading.Event(), threading.Event(), []

        def take():
            result.append(take_lock(self.path, waiting.set))
            taken.set()
        threading.Thread(target=take, daemon=True).start()
        return waiting, taken, result

    def test_the_second_holder_waits_until_the_first_ends(self):
        for how in ("ends", "is killed"):
            with self.subTest(how):
                first = self.holder()
                self.assertEqual(first.stdout.readline(), "locked\n")
                waiting, taken, result = self.take_in_thread()
                self.assertTrue(waiting.wait(HANG_SECONDS))
                self.assertFalse(taken.is_set())
                if how == "ends":
                    first.stdin.close()
                else:
                    first.kill()
                first.wait()
                self.assertTrue(taken.wait(HANG_SECONDS))
                lock, why = result[0]
                self.assertIsNone(why)
                # Held here now: a third process waits for it.
                third = self.holder()
                self.assertEqual(third.stdout.readline(), "waiting\n")
                os.close(lock)
                self.assertEqual(third.stdout.readline(), "locked\n")
                third.stdin.close()
                third.wait()

    def test_a_free_lock_is_taken_without_waiting(self):
        waited = []
        lock, why = take_lock(self.path, lambda: waited.append(True))
        self.addCleanup(os.close, lock)
        self.assertEqual((why, waited), (None, []))
        self.assertTrue(os.path.isfile(self.path))

    def test_a_lock_that_is_a_link_is_not_taken_nor_made_through_it(self):
        target = os.path.join(os.path.dirname(self.path), "elsewhere")
        os.symlink(target, self.path)
        lock, why = take_lock(self.path, lambda: None)
        self.assertIsNone(lock)
        self.assertEqual(why, f"the lock {self.path} is a symbolic link")
        self.assertFalse(os.path.lexists(target))

    def test_a_lock_that_cannot_be_made_says_why(self):
        path = os.path.join(self.path, "no folder", "a.mov.batch.lock")
        lock, why = take_lock(path, lambda: None)
        self.assertIsNone(lock)
        self.assertEqual(why, f"cannot open the lock {path}: No such file or directory")


if __name__ == "__main__":
    unittest.main()
