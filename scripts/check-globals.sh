#!/usr/bin/env bash
# Lists every mutable object of static storage duration in the tool's own
# code and fails on any that scripts/globals.allow does not name.
#
#   scripts/check-globals.sh [--report] [--allow FILE] [PATH...]
#
# PATH: object files, or folders searched for *.o (default build/src: the
# program's and its static libraries' objects; the toolbox and the tests
# are built elsewhere). An object is mutable when its symbol sits in a
# writable data section: .data, .bss, .data.rel, .data.rel.local, .tdata,
# .tbss, their -fdata-sections forms (.bss.NAME, ...) and common symbols;
# not .rodata nor .data.rel.ro (written once by the loader). File-local
# objects count as well (statics, anonymous namespaces, function statics).
# The compiler's own DW.ref.* (the exception handling's references to the
# personality routine and to caught types) are no objects of the code and
# are left out. A guard variable (_ZGV...) is left out when the object it guards is
# allowed, and listed with it otherwise.
#
# Each line of the allowlist is "PATTERN # REASON": PATTERN a shell glob
# matched against "NAME (OBJECT)", the demangled name and the object file's
# own name (so that a file-local name is allowed in its file only:
# "(anonymous namespace)::files (runfiles.cpp.o)"; a [ in a name is written
# \[), REASON why the object may live as long as the process; a line
# without a reason is an error. Lines starting with # and empty lines
# are skipped.
#
# --report prints what it finds, each object marked allowed or not, and
# ends with status 0 whatever it found; without it the status is 1 when an
# object is not allowed (each listed with its object file), 2 on a usage or
# allowlist error.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
report=0
allow="$root/scripts/globals.allow"
paths=()
while [ $# -gt 0 ]; do
    case "$1" in
    --report) report=1 ;;
    --allow)
        [ $# -ge 2 ] || { echo "check-globals: --allow needs a file" >&2; exit 2; }
        allow="$2"
        shift
        ;;
    -h | --help)
        sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
        exit 0
        ;;
    -*) echo "check-globals: unknown option '$1'" >&2; exit 2 ;;
    *) paths+=("$1") ;;
    esac
    shift
done
[ ${#paths[@]} -gt 0 ] || paths=("$root/build/src")

# The allowlist: patterns and reasons.
[ -r "$allow" ] || { echo "check-globals: cannot read the allowlist $allow" >&2; exit 2; }
patterns=()
n=0
while IFS= read -r line || [ -n "$line" ]; do
    n=$((n + 1))
    case "$line" in '' | '#'*) continue ;; esac
    pattern="${line%%#*}"
    reason="${line#*#}"
    pattern="$(printf '%s' "$pattern" | sed 's/[[:space:]]*$//')"
    reason="$(printf '%s' "$reason" | sed 's/^[[:space:]]*//')"
    if [ "$pattern" = "$line" ] || [ -z "$pattern" ] || [ -z "$reason" ]; then
        echo "check-globals: $allow:$n: each line is 'PATTERN # REASON', not '$line'" >&2
        exit 2
    fi
    patterns+=("$pattern")
done <"$allow"

objects=()
for p in "${paths[@]}"; do
    if [ -d "$p" ]; then
        while IFS= read -r -d '' o; do objects+=("$o"); done < <(find "$p" -name '*.o' -print0 | sort -z)
    elif [ -f "$p" ]; then
        objects+=("$p")
    else
        echo "check-globals: no object file or folder $p" >&2
        exit 2
    fi
done
[ ${#objects[@]} -gt 0 ] || { echo "check-globals: no object files in ${paths[*]}" >&2; exit 2; }

allowed() {
    local pat
    for pat in "${patterns[@]}"; do
        # shellcheck disable=SC2053 # the pattern is a glob on purpose
        [[ $1 == $pat ]] && return 0
    done
    return 1
}

# "object-file<TAB>mangled-name" of every data object in a writable
# section. objdump -t: "VALUE FLAGS SECTION<TAB>SIZE NAME", FLAGS seven
# characters, the last the symbol's type: O an object; a thread-local
# object has none (its type is TLS), and d marks a section's own symbol.
# SECTION is *COM* for a common symbol.
found="$(for o in "${objects[@]}"; do
    objdump -t "$o" | awk -v file="$o" '
        {
            tab = index($0, "\t")
            if (tab == 0 || $0 !~ /^[0-9a-f]+ /) next
            head = substr($0, 1, tab - 1)
            value = index(head, " ")
            flags = substr(head, value + 1, 7)
            section = substr(head, value + 9)
            n = split(substr($0, tab + 1), rest, " ")
            name = rest[n]
            type = substr(flags, 7, 1)
            thread = section ~ /^\.t(data|bss)(\.|$)/
            if (type != "O" && !(thread && type == " " && substr(flags, 6, 1) != "d")) next
            # The compiler'"'"'s references to the exception personality and
            # the type information of caught exceptions: no object of ours.
            if (name ~ /^DW\.ref\./) next
            if (section ~ /^\.data\.rel\.ro/ || section ~ /^\.rodata/) next
            if (section ~ /^\.(data|bss|tdata|tbss)(\.|$)/ || section == "*COM*")
                print file "\t" name
        }'
done)"

status=0
bad=0
total=0
if [ -n "$found" ]; then
    while IFS=$'\t' read -r file mangled demangled; do
        total=$((total + 1))
        subject="$demangled"
        # A guard variable stands or falls with the object it guards.
        case "$mangled" in _ZGV*) subject="$(printf '_Z%s' "${mangled#_ZGV}" | c++filt)" ;; esac
        rel="${file#"$root"/}"
        if allowed "$subject (${file##*/})"; then
            [ $report -eq 1 ] && printf 'allowed      %s  (%s)\n' "$demangled" "$rel"
        else
            bad=$((bad + 1))
            printf '%s %s  (%s)\n' "$([ $report -eq 1 ] && echo 'NOT ALLOWED ' || echo 'unexpected global:')" \
                "$demangled" "$rel"
        fi
    done < <(paste <(printf '%s\n' "$found") <(printf '%s\n' "$found" | cut -f2 | c++filt))
fi

if [ $bad -gt 0 ]; then
    echo "check-globals: $bad of $total mutable globals are not in $allow" \
        "(make them part of a value the run passes on, or add 'PATTERN # REASON' there)"
    [ $report -eq 1 ] || status=1
else
    echo "check-globals: $total mutable globals, every one allowed by $allow"
fi
exit $status
