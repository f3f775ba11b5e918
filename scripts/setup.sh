#!/usr/bin/env bash
# Installs what building, testing and running Cadenzo need on Debian 12,
# only when something is missing.
set -euo pipefail

# man-db and groff-base render the manual page (and its test); bsdutils'
# script gives the progress test a terminal. cadenzo-batch runs on python3
# and GNU parallel; its Slurm test starts a one-node cluster from munge,
# slurmctld and slurmd, and submits with slurm-client.
packages=(cmake ninja-build g++ pkg-config libgtest-dev libbenchmark-dev
          libavformat-dev libavcodec-dev libavutil-dev libswscale-dev ffmpeg time
          clang libclang-rt-14-dev clang-format man-db groff-base bsdutils
          python3 parallel munge slurmctld slurmd slurm-client)
# zlib1g-dev packs the cadence page's data; chromium opens the page in its
# test and benchmark.
packages+=(zlib1g-dev chromium)
# The conversion test plays its outputs to the end in GStreamer: the
# command line, the QuickTime demuxer (good) and FFmpeg's decoders (libav).
packages+=(gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good
           gstreamer1.0-libav)
# The soft-telecine test codes H.264 with repeat-field flags with the x264
# program (its --pulldown is not reachable through ffmpeg).
packages+=(x264)
# The masters' table plays MXF outputs in GStreamer: its MXF demuxer is
# among the bad plugins.
packages+=(gstreamer1.0-plugins-bad)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
