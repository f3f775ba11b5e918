#!/usr/bin/env bash
# Fails when a source file is not formatted as .clang-format says.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { apt-get install -y -qq clang-format >/dev/null; }
files=$(git ls-files '*.cpp' '*.h' '*.cc')
[ -z "$files" ] && exit 0
clang-format --dry-run --Werror $files
echo "format check passed"
