#!/usr/bin/env bash
# scripts/check-globals.sh on small object files of its own: each kind of
# mutable object of static storage duration (zero-initialised, initialised,
# a pointer, thread-local, file-local, a function's static with its guard
# variable) is found, in the sections plain builds and -fdata-sections
# builds put it in, with its object file named; constants are not; the
# allowlist lets through what it names and nothing else; --report only
# reports.
#
#   test_check_globals.sh C++-COMPILER SCRATCH-FOLDER
set -uo pipefail
cxx="$1"
dir="$2"
script="$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-globals.sh"
rm -rf "$dir" && mkdir -p "$dir" || exit 1
failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

cat >"$dir/fixture.cpp" <<'CPP'
int counter;                       // .bss
int level = 3;                     // .data
const char *greeting = "hello";    // .data, .data.rel.local with -fPIC
thread_local int perthread;        // .tbss
namespace {
int hidden = 7;                    // file-local, .data
}
static int filestatic;             // file-local, .bss
int makenumber(int n);             // elsewhere: the static below is made at run time
int cachednumber() {
    static const int number = makenumber(hidden); // .bss, with a guard variable
    return number;
}
void count(int n) {
    counter += n;
    level -= n;
    perthread += n;
    hidden *= n;
    filestatic ^= n;
    greeting = n ? "hello" : "bye";
}
// Constants: none of these may be listed.
const int limits[] = {1, 2, 3};                       // .rodata
extern const char *const names[] = {"a", "b"};        // .data.rel.ro with -fPIC
constexpr double kScale = 2.5;
double scaled(double x, int i) { return x * kScale * limits[i] + filestatic + hidden; }
const char *name(int i) { return names[i] + (greeting[0] == 'h'); }
CPP

# The program's sources are built as position-independent code or not,
# with or without a section for each object: every form is checked.
forms=("-O2" "-O2 -fPIC" "-O2 -fPIC -fdata-sections" "-O0 -fdata-sections")
for k in "${!forms[@]}"; do
    mkdir -p "$dir/form$k"
    # shellcheck disable=SC2086 # the flags are words
    "$cxx" -std=c++20 ${forms[$k]} -c "$dir/fixture.cpp" -o "$dir/form$k/fixture.cpp.o" ||
        { echo "FAILED: cannot compile the fixture with ${forms[$k]}"; exit 1; }
done

mutable=(counter level greeting perthread "(anonymous namespace)::hidden" filestatic
    "cachednumber()::number" "guard variable for cachednumber()::number")
constants=(limits names kScale)

# Runs the check; sets out and status.
check() {
    out="$("$script" "$@" 2>&1)"
    status=$?
}

cat >"$dir/all.allow" <<'ALLOW'
# Every mutable object of the fixture.
counter (fixture.cpp.o) # a test's count
level (fixture.cpp.o) # a test's level
greeting (fixture.cpp.o) # a test's pointer
perthread (fixture.cpp.o) # one per thread
(anonymous namespace)::hidden (fixture.cpp.o) # file-local
filestatic (fixture.cpp.o) # file-local
cachednumber()::number (fixture.cpp.o) # made once
ALLOW
# All but the counter, and the function's static named for another file.
grep -v '^counter\|^cachednumber' "$dir/all.allow" >"$dir/some.allow"
echo 'cachednumber()::number (other.cpp.o) # made once, in another file' >>"$dir/some.allow"

for k in "${!forms[@]}"; do
    form="${forms[$k]}"
    obj="$dir/form$k/fixture.cpp.o"

    check --report --allow "$dir/some.allow" "$dir/form$k"
    [ $status -eq 0 ] || fail "$form: --report ends with status $status, not 0"
    for m in "${mutable[@]}"; do
        grep -qF " $m  (" <<<"$out" || fail "$form: $m is not listed: $out"
    done
    for c in "${constants[@]}"; do
        grep -q " $c  (" <<<"$out" && fail "$form: the constant $c is listed: $out"
    done

    check --allow "$dir/some.allow" "$obj"
    [ $status -eq 1 ] || fail "$form: status $status, not 1, with objects not allowed"
    for m in counter "cachednumber()::number" "guard variable for cachednumber()::number"; do
        grep -F "unexpected global: $m  (" <<<"$out" | grep -qF "form$k/fixture.cpp.o)" ||
            fail "$form: $m is not named with its object file: $out"
    done
    for m in level greeting perthread "(anonymous namespace)::hidden" filestatic; do
        grep -qF ": $m  (" <<<"$out" && fail "$form: the allowed $m is named: $out"
    done

    check --allow "$dir/all.allow" "$dir/form$k"
    [ $status -eq 0 ] || fail "$form: status $status with every object allowed: $out"
    grep -q "unexpected" <<<"$out" && fail "$form: something is unexpected: $out"
done

# An allowlist line without its reason is refused.
printf 'counter (fixture.cpp.o)\n' >"$dir/noreason.allow"
check --allow "$dir/noreason.allow" "$dir/form0"
[ $status -eq 2 ] || fail "an allowlist line without a reason gives status $status, not 2"
grep -q "noreason.allow:1:" <<<"$out" || fail "the allowlist's line is not named: $out"

# A folder without object files is an error, not a pass.
mkdir -p "$dir/empty"
check --allow "$dir/all.allow" "$dir/empty"
[ $status -eq 2 ] || fail "a folder without object files gives status $status, not 2"

[ $failures -eq 0 ] && echo "check-globals: all cases passed"
[ $failures -eq 0 ]
