"""cadenzo-batch: converts a shelf of movies with Cadenzo, one movie at a time
per job, here (GNU parallel), over ssh (GNU parallel's remote execution) or
on a Slurm cluster (a job array).

Every movie of a batch is one unit of work. Its worker takes a lock beside
the output, skips the movie when its record says it is done for the same
source, runs Cadenzo, and writes the record (JSON) and the log beside the
output. The batch's files all go under temporary names and are renamed, so
that any number of batches and nodes may write into one output folder.

The modules, from the bottom up: program (the name, exit statuses, the
usage error), names (text and bytes of names), files (atomic writes, JSON
files, folders), layout (the batch's files in the output folder), records,
locks, discovery (the movies of a folder or a list), job (the batch's
settings and list), summary, worker (one movie), parallel, slurm, and cli
(the command line and main).
"""
