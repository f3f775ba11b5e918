#!/bin/bash
#SBATCH --job-name=cadenzo-batch-summary
#SBATCH --cpus-per-task=1
#SBATCH --output=@JOBDIR@/summary.out
#SBATCH --partition=debug
# After every task of the array: the summary of the batch.
exec @BATCH@ --summary @JOBDIR@
