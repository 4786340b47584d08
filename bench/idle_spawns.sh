#!/usr/bin/env bash
# Processes spawned and CPU time per minute of each daemon left idle in the
# sandboxed router (root needed), beside the figures measured on main 7b0c1ec
# before the daemons answered their questions in-process.
#
#   bench/idle_spawns.sh [--seconds N] [--build DIR] [--compare DIR]
#
# --build: the build tree whose bin/ holds the daemons (default build);
# --compare: a second build tree (an older commit), measured the same way
# and shown beside it. Each daemon runs in a sandbox of its own (the three at
# once) under `strace -f --seccomp-bpf -e trace=execve`, which stops only at
# program starts. After 5 s of start-up the window opens: spawned = the
# processes that started a program within it (the daemon's children and
# theirs, e.g. a shell and the command it runs), CPU = the daemon's own user
# + system time and that of the children it reaped, from /proc/<pid>/stat.
# Fixtures: the sandbox's defaults (glowctl: no LED board, both radios'
# WPS probed every second), meshwatch as a meshed satellite (MESH configured
# as in its sandbox test, and bench/idle/meshwatch: mesh on with role 2, the
# agent connected).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
seconds=60 build=$repo/build compare=
while [ $# -gt 0 ]; do
    case "$1" in
        --seconds) seconds=$2; shift 2 ;;
        --build) build=$(readlink -f "$2"); shift 2 ;;
        --compare) compare=$(readlink -f "$2"); shift 2 ;;
        *) echo "usage: $0 [--seconds N] [--build DIR] [--compare DIR]" >&2; exit 2 ;;
    esac
done
. "$repo/tests/sandbox/lib.sh"
sb_available || { echo "idle_spawns: the sandbox needs root and namespaces" >&2; exit 77; }
command -v strace >/dev/null || { echo "idle_spawns: strace is not installed" >&2; exit 1; }
daemons=(uplinkd glowctl meshwatch)
declare -A issue=([uplinkd]=0 [glowctl]=122 [meshwatch]=59)
work=$(mktemp -d /tmp/idle_spawns.XXXXXX)
states=()
cleanup() {
    for s in "${states[@]}"; do SB_STATE=$s sb_down >/dev/null 2>&1 || true; done
    rm -rf "$work"
}
trap cleanup EXIT
hz=$(getconf CLK_TCK)

# cpu_ticks PID: "own children": utime + stime, cutime + cstime.
cpu_ticks() { awk '{ sub(/.*\) /, ""); print $12 + $13, $14 + $15 }' "/proc/$1/stat"; }

# measure BUILD TAG: one sandbox per daemon, all at once; prints
# "daemon spawned/min cpu-ms/min" lines into $work/TAG.
measure() {
    local bin=$1/bin tag=$2 d state tracer pid
    declare -A dpid
    for d in "${daemons[@]}"; do
        [ -x "$bin/$d" ] || { echo "idle_spawns: $bin/$d not built" >&2; exit 1; }
        state=$work/$tag-$d
        states+=("$state")
        local fix=()
        [ "$d" != meshwatch ] || fix=(--fixture "$repo/tests/meshwatch/fixtures/mesh_configured")
        [ ! -d "$here/idle/$d" ] || fix+=(--fixture "$here/idle/$d")
        RT_BINARY_DIR=$1 sb_up "$state" "${fix[@]}" >/dev/null
        trap cleanup EXIT  # every sandbox, not only the one sb_up would take down
        tracer=$(sb_spawn "$state/daemon.out" strace -f --seccomp-bpf -qq -ttt -e trace=execve \
            -e signal=none -o /var/run/.sandbox/execve.log "$bin/$d")
        # The daemon is the tracer's child.
        for _ in $(seq 1 100); do
            pid=$(cat /proc/"$tracer"/task/*/children 2>/dev/null | awk '{ print $1; exit }')
            [ -n "$pid" ] && break
            sleep 0.05
        done
        dpid[$d]=$pid
    done
    sleep 5
    for d in "${daemons[@]}"; do
        [ -n "${dpid[$d]}" ] && [ -e "/proc/${dpid[$d]}/stat" ] && continue
        echo "idle_spawns: $d did not start or ended; its output:" >&2
        cat "$work/$tag-$d/daemon.out" >&2
        exit 1
    done
    local t0 t1
    declare -A c0
    t0=$(date +%s.%N)
    for d in "${daemons[@]}"; do c0[$d]=$(cpu_ticks "${dpid[$d]}"); done
    sleep "$seconds"
    t1=$(date +%s.%N)
    for d in "${daemons[@]}"; do
        local c1 n
        c1=$(cpu_ticks "${dpid[$d]}")
        state=$work/$tag-$d
        # Processes (pids other than the daemon's) that started a program in the window.
        n=$(awk -v t0="$t0" -v t1="$t1" -v me="${dpid[$d]}" \
            '$2 >= t0 && $2 < t1 && $1 != me && $3 ~ /^execve\(/ { seen[$1] = 1 } END { print length(seen) }' \
            "$state/execve.log")
        awk -v d="$d" -v n="$n" -v c0="${c0[$d]}" -v c1="$c1" -v hz="$hz" -v t0="$t0" -v t1="$t1" \
            'BEGIN { m = (t1 - t0) / 60; split(c0, a, " "); split(c1, b, " ")
                     printf "%s %.0f %.0f %.0f\n", d, n / m, (b[1] - a[1]) * 1000 / hz / m, (b[2] - a[2]) * 1000 / hz / m }' \
            >>"$work/$tag"
        SB_STATE=$state sb_down >/dev/null 2>&1 || true
    done
}

measure "$build" now
[ -z "$compare" ] || measure "$compare" before

# Per minute: processes spawned; CPU ms of the daemon itself and of the
# children it reaped (the sandbox's stand-ins are Python, so theirs is far
# above what the router's own commands cost).
row() { awk -v d="$1" '$1 == d { printf " %8s %8s %9s", $2, $3, $4 }' "$2"; }
printf '%-10s %9s' "" "issue"
[ -z "$compare" ] || printf ' %-27s' "  --compare $(basename "$(dirname "$compare")")/$(basename "$compare")"
printf ' %-27s\n' "  --build"
printf '%-10s %9s' daemon spawns
for t in ${compare:+before} now; do printf ' %8s %8s %9s' spawns cpu-own cpu-child; done
printf '\n'
for d in "${daemons[@]}"; do
    printf '%-10s %9s' "$d" "${issue[$d]}"
    [ -z "$compare" ] || row "$d" "$work/before"
    row "$d" "$work/now"
    printf '\n'
done
