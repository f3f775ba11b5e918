#!/usr/bin/python3
"""The Slurm side without a cluster: the batch split into arrays at the
cluster's MaxArraySize (every movie in exactly one task), the index each
task's script gives bash, values in #SBATCH lines, and MaxArraySize as
scontrol tells it."""

import argparse
import os
import subprocess
import unittest
from unittest import mock

from batch_package import scratch, write
from cadenzo_batch import slurm
from cadenzo_batch.program import UsageError


class Arrays(unittest.TestCase):
    def test_every_movie_lands_in_one_task_of_an_array_no_larger_than_allowed(self):
        for n, size in ((1, 1), (3, 4), (4, 4), (5, 4), (8, 4), (1003, 1001), (7, 1)):
            with self.subTest(movies=n, size=size):
                arrays = slurm.slurm_arrays(n, size)
                self.assertTrue(all(1 <= count <= size for _, count in arrays))
                covered = [first + k for first, count in arrays for k in range(count)]
                self.assertEqual(covered, list(range(n)))
                self.assertEqual(len(arrays), -(-n // size))

    def test_each_tasks_script_converts_its_own_movie(self):
        jobdir = scratch(self)
        args = argparse.Namespace(sbatch_option=["--partition=debug"], limit=3, threads=0)
        arrays, summary = slurm.write_scripts(jobdir, 5, 2, args)
        self.assertEqual([os.path.basename(p) for p, _ in arrays],
                         ["array.sh", "array-2.sh", "array-4.sh"])
        self.assertEqual(os.path.basename(summary), "summary.sh")
        movies = []
        for path, count in arrays:
            with open(path) as f:
                script = f.read()
            self.assertIn(f"#SBATCH --array=0-{count - 1}%3\n", script)
            self.assertIn("#SBATCH --cpus-per-task=2\n#SBATCH --output=", script)
            self.assertIn("#SBATCH --partition=debug\n", script)
            # What bash makes of the task's command for each of its indices.
            command = script.splitlines()[-1].replace("exec ", "printf '%s\\n' ", 1)
            for task in range(count):
                r = subprocess.run(["bash", "-c", command], capture_output=True, text=True,
                                   check=True, env=dict(os.environ,
                                                        SLURM_ARRAY_TASK_ID=str(task)))
                self.assertEqual(r.stdout.splitlines()[1:3], ["--task", jobdir])
                movies.append(int(r.stdout.splitlines()[3]))
        self.assertEqual(movies, list(range(5)))


class SbatchLines(unittest.TestCase):
    def test_values_in_sbatch_lines(self):
        cases = [  # (text, as an #SBATCH value)
            ("/jobs/plain", "/jobs/plain"),
            ("/jobs/with space", '"/jobs/with space"'),
            ("/jobs/#1", '"/jobs/#1"'),
            ("/jobs/'it's'", "\"/jobs/'it's'\""),
            ('/jobs/"so"', '"/jobs/\\"so\\""'),
            ("/jobs/back\\slash", '"/jobs/back\\\\slash"'),
        ]
        for text, value in cases:
            with self.subTest(text):
                self.assertEqual(slurm.sbatch_value(text), value)
        for text in ("/jobs/line\nbreak", "/jobs/cr\r"):
            with self.subTest(text), self.assertRaises(UsageError):
                slurm.sbatch_value(text)
        self.assertEqual(slurm.slurm_file_pattern("/out 100%j/%a"), "/out 100%%j/%%a")


class MaxArraySize(unittest.TestCase):
    def scontrol(self, script):
        """A stand-in scontrol on the PATH, running `script` (sh)."""
        folder = scratch(self)
        write(os.path.join(folder, "scontrol"), "#!/bin/sh\n" + script)
        os.chmod(os.path.join(folder, "scontrol"), 0o755)
        patcher = mock.patch.dict(os.environ, {"PATH": folder + os.pathsep + os.environ["PATH"]})
        patcher.start()
        self.addCleanup(patcher.stop)

    def test_the_clusters_own_else_slurms_default(self):
        cases = [  # (what scontrol does, the size taken)
            ("echo 'MaxArraySize            = 4'\necho 'MaxJobCount = 10000'", 4),
            ("echo 'MaxArraySize = 0'", 0),
            ("echo 'MaxArraySize = many'", slurm.DEFAULT_MAX_ARRAY_SIZE),
            ("echo 'no controller' >&2\nexit 1", slurm.DEFAULT_MAX_ARRAY_SIZE),
        ]
        for script, size in cases:
            with self.subTest(script):
                self.scontrol(script)
                self.assertEqual(slurm.max_array_size(), size)
        with mock.patch.dict(os.environ, {"PATH": "/nonexistent"}):
            self.assertEqual(slurm.max_array_size(), slurm.DEFAULT_MAX_ARRAY_SIZE)


if __name__ == "__main__":
    unittest.main()
