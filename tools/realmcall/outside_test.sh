#!/bin/bash
# realmcall from outside against realmd on a free port: an account made and
# logged into, a refused login, a channel message and the channel list, each
# with the field lines of what came back, a reply cut short, and a stalled
# server ending in a time-out.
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

# The whole output of a command, compared line by line: what realmcall prints
# under each reply and notification are the field lines of its body.
expect() {
    local name=$1
    shift
    printf '%s\n' "$@" >"$work/want"
    diff "$work/want" "$work/out" >"$work/diff" || fail "$name output differs:
$(cat "$work/diff")"
}

start
"$realmcall" "127.0.0.1:$port" create-account demo demo Demo >"$work/out" || fail "create-account: $(cat "$work/out")"
# The account reply's text is sealed under the session key: shown as sent.
grep -qx 'reply 6 result=0' "$work/out" || fail "no account reply: $(cat "$work/out")"
[ "$(sed -n 3p "$work/out" | cut -c1-12)" = 'field text "' ] || fail "no account text line: $(cat "$work/out")"
"$realmcall" "127.0.0.1:$port" login demo demo >"$work/out"
rc=$?
[ $rc -eq 0 ] || fail "login exit $rc: $(cat "$work/out")"
[ "$(sed -n 1p "$work/out")" = connected ] || fail "no connected line: $(cat "$work/out")"
[ "$(sed -n 2p "$work/out")" = 'reply 22 result=0' ] || fail "no login reply: $(cat "$work/out")"
grep -q '^field session "\\x' "$work/out" || fail "no sealed session line: $(cat "$work/out")"
grep -q '^field handle "\\x' "$work/out" || fail "no sealed handle line: $(cat "$work/out")"
[ "$(wc -l <"$work/out")" -eq 5 ] || fail "login prints other lines: $(cat "$work/out")"
[ "$(tail -n 1 "$work/out")" = done ] || fail "no done line: $(cat "$work/out")"
"$realmcall" "127.0.0.1:$port" login demo wrong >"$work/out"
rc=$?
[ $rc -eq 3 ] || fail "a refused login exits $rc, not 3: $(cat "$work/out")"
expect "refused login" connected 'reply 22 result=4' done
"$realmcall" "127.0.0.1:$port" say demo demo lobby 'hi "all"' >"$work/out"
rc=$?
[ $rc -eq 0 ] || fail "say exit $rc: $(cat "$work/out")"
sed -i '3,4d' "$work/out"  # the login reply's two sealed texts, checked above
expect say connected 'reply 22 result=0' 'reply 12 result=0' 'field channel "lobby"' 'field topic "topic of lobby"' \
    'list members 1' 'item "Demo"' 'list list2 0' 'reply 34 result=0' 'notify 61' 'field channel "lobby"' \
    'field sender "Demo"' 'field message "hi \x22all\x22"' done
"$realmcall" "127.0.0.1:$port" channels >"$work/out"
rc=$?
[ $rc -eq 0 ] || fail "channels exit $rc: $(cat "$work/out")"
# "lobby" went with its last member (the say run's session); offered channels stay.
expect channels connected 'reply 14 result=0' 'list names 2' 'item "Oru+General"' 'item "Oru+Help"' \
    'list texts 2' 'item "topic of Oru+General"' 'item "topic of Oru+Help"' \
    'list numbers1 2' 'item 0' 'item 0' 'list numbers2 2' 'item 0' 'item 0' done
# No game is hosted: the match lists none.
"$realmcall" "127.0.0.1:$port" match demo demo >"$work/out"
rc=$?
[ $rc -eq 0 ] || fail "match exit $rc: $(cat "$work/out")"
grep -qx 'reply 24 result=0' "$work/out" || fail "no match reply: $(cat "$work/out")"
grep -qx 'list addresses 0' "$work/out" || fail "the match lists games: $(cat "$work/out")"
kill -TERM $server
wait $server
rc=$?
[ $rc -eq 0 ] || fail "realmd exits $rc on SIGTERM"

# A reply cut by one byte: its field lines end where the library stopped.
start --fault truncate
"$realmcall" "127.0.0.1:$port" create-account demo demo Demo >"$work/out"
rc=$?
[ $rc -eq 1 ] || fail "a cut reply exits $rc, not 1: $(cat "$work/out")"
expect "cut reply" connected 'reply 6 result=45' 'malformed result=45 offset=10' 'error malformed reply 6'
kill -TERM $server
wait $server

# A frame longer than the limit: refused by this side, and said so.
start --fault huge-length
"$realmcall" "127.0.0.1:$port" --timeout 5 create-account demo demo Demo >"$work/out"
rc=$?
[ $rc -eq 1 ] || fail "an oversize frame exits $rc, not 1: $(cat "$work/out")"
grep -qx 'error refused a frame of 4294967295 bytes, over the 65540-byte limit' "$work/out" ||
    fail "the refused frame was not named: $(cat "$work/out")"
kill -TERM $server
wait $server

# A length under the least: named as such, not as one over the limit.
start --fault short-length
"$realmcall" "127.0.0.1:$port" --timeout 5 create-account demo demo Demo >"$work/out"
rc=$?
[ $rc -eq 1 ] || fail "a short frame exits $rc, not 1: $(cat "$work/out")"
grep -qx 'error refused a frame of 3 bytes, under the 4-byte least (the length itself)' "$work/out" ||
    fail "the short frame was not named: $(cat "$work/out")"
kill -TERM $server
wait $server

# A hello naming a server nobody can move to: the client retries all run
# long, and says so once, with the count at the end.
start --fault bad-hello
"$realmcall" "127.0.0.1:$port" --timeout 2 channels >"$work/out" 2>"$work/stderr"
rc=$?
[ $rc -eq 1 ] || fail "an unusable hello exits $rc, not 1: $(cat "$work/out")"
grep -q '^error timeout no session with ' "$work/out" || fail "no time-out line: $(cat "$work/out")"
[ "$(grep -c 'refused a hello naming an unusable server' "$work/stderr")" -eq 1 ] ||
    fail "the unusable hello is not said once: $(sort "$work/stderr" | uniq -c)"
count=$(sed -n 's/^realm: refused \([0-9]*\) hellos naming an unusable server in all$/\1/p' "$work/stderr")
[ -n "$count" ] && [ "$count" -gt 1 ] || fail "no count of the unusable hellos: $(cat "$work/stderr")"
[ "$(tail -n 1 "$work/stderr")" = "realm: refused $count hellos naming an unusable server in all" ] ||
    fail "the count is not the last line: $(cat "$work/stderr")"
kill -TERM $server
wait $server

start --fault stall
"$realmcall" "127.0.0.1:$port" --timeout 2 login demo demo >"$work/out"
rc=$?
[ $rc -eq 1 ] || fail "a stalled server exits $rc, not 1: $(cat "$work/out")"
grep -q '^error timeout ' "$work/out" || fail "no time-out line: $(cat "$work/out")"
echo ok
