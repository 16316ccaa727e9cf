#!/bin/sh
# Three simrun peers on loopback: a host and two that join it on the port
# the host says it listens on; each prints its frame and state lines. Writes OUT-host, OUT-first and OUT-second
# (.out, .err, .rc); the first joiner records OUT-first.rpl.
# usage: peers.sh SIMRUN DATA MAP COMMANDS FRAMES OUT [host options...]
# NET_LOSS is each peer's datagram fault rate (0.05 when unset), FIRST_OPTS
# and SECOND_OPTS more options for the first and second joiner, and KILL_AT a frame after which the host
# is killed (SIGKILL, by its process id) once it has printed that frame's line.
# PEERS=2 plays without the second joiner, PEERS=4 with a third (THIRD_OPTS,
# OUT-third), and SLOW=1 at the game's own pace.
simrun=$1 data=$2 map=$3 commands=$4 frames=$5 out=$6
shift 6
loss=${NET_LOSS:-0.05}
# Peers run a fast lockstep unless SLOW=1: frames and time-outs both come
# four times as fast, so the cases play out as at game speed.
FAST=--fast-lockstep
[ "${SLOW:-0}" = 1 ] && FAST=
peer() {
    name=$1
    shift
    timeout -s KILL 300 "$simrun" --data "$data" --frames "$frames" --commands "$commands" --net-loss "$loss" \
        --state-hash $FAST "$@" >"$out-$name.out" 2>"$out-$name.err" &
    echo $! >"$out-$name.pid"
    wait $!
    echo $? >"$out-$name.rc"
}
# Kills the host's simrun (the child of its timeout) after frame KILL_AT.
killer() {
    until grep -q "^frame $KILL_AT " "$out-host.out" 2>/dev/null; do
        [ -f "$out-host.rc" ] && return
        sleep 0.02
    done
    watch=$(cat "$out-host.pid")
    child=$(pgrep -P "$watch")
    [ -n "$child" ] && kill -KILL $child
    echo "killed $child after frame $KILL_AT" >"$out-host.killed"
}
rm -f "$out"-*
peers=${PEERS:-3}
peer host --host "$peers" --map "$map" --speed 250 --net-seed 1 "$@" &
tries=0
until grep -q '^listening ' "$out-host.err" 2>/dev/null; do
    tries=$((tries + 1))
    if [ $tries -gt 300 ] || [ -f "$out-host.rc" ]; then
        echo "the host did not say where it listens" >&2
        wait
        exit 1
    fi
    sleep 0.1
done
port=$(sed -n 's/^listening //p' "$out-host.err")
[ -n "$KILL_AT" ] && killer &
# shellcheck disable=SC2086
peer first --join "127.0.0.1:$port" --net-seed 2 --record "$out-first.rpl" $FIRST_OPTS &
# shellcheck disable=SC2086
[ "$peers" -ge 3 ] && peer second --join "127.0.0.1:$port" --net-seed 3 $SECOND_OPTS &
# shellcheck disable=SC2086
[ "$peers" -ge 4 ] && peer third --join "127.0.0.1:$port" --net-seed 4 $THIRD_OPTS &
wait
