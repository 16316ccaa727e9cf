#!/bin/sh
# Three simrun peers on loopback: a host and two that join it on the port
# the host says it listens on; each prints its frame and state lines. Writes OUT-host, OUT-first and OUT-second
# (.out, .err, .rc); the first joiner records OUT-first.rpl.
# usage: peers.sh SIMRUN DATA MAP COMMANDS FRAMES OUT [host options...]
simrun=$1 data=$2 map=$3 commands=$4 frames=$5 out=$6
shift 6
peer() {
    name=$1
    shift
    timeout 300 "$simrun" --data "$data" --frames "$frames" --commands "$commands" --net-loss 0.05 --state-hash "$@" \
        >"$out-$name.out" 2>"$out-$name.err"
    echo $? >"$out-$name.rc"
}
rm -f "$out"-*
peer host --host 3 --map "$map" --speed 250 --net-seed 1 "$@" &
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
peer first --join "127.0.0.1:$port" --net-seed 2 --record "$out-first.rpl" &
peer second --join "127.0.0.1:$port" --net-seed 3 &
wait
