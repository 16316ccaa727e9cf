#!/bin/bash
# realmcall from outside against realmd on a free port: an account made and
# logged into, and a stalled server ending in a time-out.
# Usage: outside_test.sh REALMD REALMCALL
set -u
realmd=$1
realmcall=$2
work=$(mktemp -d)
trap 'kill $server 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

start() {
    "$realmd" "$@" 2>"$work/err" &
    server=$!
    for _ in $(seq 100); do
        grep -q '^listening ' "$work/err" && break
        sleep 0.05
    done
    port=$(awk '/^listening /{print $2}' "$work/err")
    [ -n "$port" ] || fail "realmd did not listen: $(cat "$work/err")"
}

start
"$realmcall" "127.0.0.1:$port" create-account demo demo Demo >"$work/out" || fail "create-account: $(cat "$work/out")"
"$realmcall" "127.0.0.1:$port" login demo demo >"$work/out"
rc=$?
[ $rc -eq 0 ] || fail "login exit $rc: $(cat "$work/out")"
[ "$(sed -n 1p "$work/out")" = connected ] || fail "no connected line: $(cat "$work/out")"
grep -qx 'reply 22 result=0' "$work/out" || fail "no login reply: $(cat "$work/out")"
[ "$(tail -n 1 "$work/out")" = done ] || fail "no done line: $(cat "$work/out")"
"$realmcall" "127.0.0.1:$port" login demo wrong >"$work/out"
rc=$?
[ $rc -eq 3 ] || fail "a refused login exits $rc, not 3: $(cat "$work/out")"
kill -TERM $server
wait $server
rc=$?
[ $rc -eq 0 ] || fail "realmd exits $rc on SIGTERM"

start --fault stall
"$realmcall" "127.0.0.1:$port" --timeout 2 login demo demo >"$work/out"
rc=$?
[ $rc -eq 1 ] || fail "a stalled server exits $rc, not 1: $(cat "$work/out")"
grep -q '^error timeout ' "$work/out" || fail "no time-out line: $(cat "$work/out")"
echo ok
