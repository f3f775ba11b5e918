#!/bin/bash
#SBATCH --job-name=cadenzo-batch
#SBATCH --array=0-2%2
#SBATCH --cpus-per-task=2
#SBATCH --output=@JOBDIR@/logs/task-%a.out
#SBATCH --partition=debug
# One array task per movie: converts movie number SLURM_ARRAY_TASK_ID of
# the batch, with its record and log beside the output.
exec @BATCH@ --task @JOBDIR@ "$SLURM_ARRAY_TASK_ID"
