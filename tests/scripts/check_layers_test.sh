#!/usr/bin/env bash
# The layer check: a small tree that keeps the rules passes; each wrong
# include, added to it alone, fails the check with a line naming the file.
# Usage: check_layers_test.sh CHECK_LAYERS
set -u
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

lay_out_good_tree() { # dir
    local t=$1
    mkdir -p "$t"/shared/core "$t"/shared/sound "$t"/game/sim "$t"/game/ui "$t"/game/play "$t"/game/net "$t"/realm
    printf '#pragma once\n' >"$t"/shared/core/str.h
    printf '#include "shared/core/str.h"\n' >"$t"/shared/core/file.cpp
    printf '#pragma once\n' >"$t"/shared/sound/services.h
    printf '#pragma once\nstruct DCB;\n' >"$t"/game/ui/services.h
    printf '#pragma once\n#include "game/ui/services.h"\n' >"$t"/game/ui/c3.h
    printf '#pragma once\n#include "game/ui/services.h"\n#include "shared/sound/services.h"\n' >"$t"/game/sim/seam.h
    printf '#pragma once\n' >"$t"/game/sim/dcb.h
    printf '#include "game/sim/dcb.h"\n#include "game/sim/seam.h"\n#include "shared/core/str.h"\n' >"$t"/game/sim/dcb.cpp
    printf '#pragma once\n' >"$t"/game/play/player.h
    printf '#include "game/play/player.h"\n#include "game/sim/dcb.h"\n#include "game/ui/services.h"\n' >"$t"/game/play/player.cpp
    printf '#pragma once\n' >"$t"/game/net/p2p.h
    printf '#include "game/net/p2p.h"\n#include "game/play/player.h"\n' >"$t"/game/net/p2p.cpp
    printf '#include "shared/core/str.h"\n' >"$t"/realm/client.cpp
}

failures=0
lay_out_good_tree "$work/good"
if ! out=$("$check" "$work/good"); then
    echo "the good tree fails: $out"
    failures=$((failures + 1))
fi

# file | line added to it | what the fault line must say
cases=(
    'game/play/player.cpp|#include "game/ui/c3.h"|only game/ui/services.h is allowed'
    'game/sim/dcb.cpp|#include "game/ui/c3.h"|the simulation includes "game/ui/c3.h"'
    'game/sim/dcb.cpp|#include "game/ui/services.h"|only game/sim/seam.h reaches game/ui'
    'game/sim/dcb.cpp|#include "shared/sound/sound.h"|only game/sim/seam.h reaches shared/sound'
    'shared/core/file.cpp|#include "game/sim/dcb.h"|shared/core (layer 2) includes "game/sim/dcb.h"'
    'game/net/p2p.cpp|#include "../play/player.h"|by a relative path'
    'game/sim/dcb.cpp|#include "dcb.h"|not written from the source root'
    'realm/client.cpp|#include "game/sim/dcb.h"|it uses layers 1-2 only'
    'game/ui/services.h|#include "game/ui/c3.h"|game/ui/services.h includes "game/ui/c3.h"'
    'game/play/player.h|#include "game/net/p2p.h"|include cycle across folders: game/net/p2p game/play/player'
)
for c in "${cases[@]}"; do
    IFS='|' read -r file line expected <<<"$c"
    tree="$work/case"
    rm -rf "$tree"
    lay_out_good_tree "$tree"
    printf '%s\n' "$line" >>"$tree/$file"
    out=$("$check" "$tree")
    status=$?
    if [ $status -ne 1 ] || [[ "$out" != *"$expected"* ]]; then
        echo "$file with '$line': status $status, expected a fault saying '$expected'; got:"
        echo "$out"
        failures=$((failures + 1))
    fi
done
[ $failures -eq 0 ] && echo "check-layers: ${#cases[@]} wrong includes refused, the good tree passes"
exit $((failures > 0))
