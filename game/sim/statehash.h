// The full-state hash: one 64-bit hash of everything every peer keeps alike,
// so that two machines (or two builds, or a run and its replay) that go apart
// in any synchronised field are told apart on the frame they do, and a dump
// of the same fields, as text, that shows which field went apart.
//
// In, in this order: the world line (the game frame, the next object id, the
// synchronised random stream 1); every live object of the registry in slot
// order, each with the fields the registry's visit names (dcbsvisit.h:
// place, facing, hit points, mana, buffs and their timers, experience, level
// and rank, the order and its queue, the movement and path words, spell
// slots, cooldowns, casts and the aura, items, production and rally,
// projectile flight); every team's record (plat, counts, statistics, unit caps,
// upgrades) and the attitude table; then whatever the layers above add
// through the import table (the mission's clock and countdown, the scripts'
// runtime).
//
// Out: what is only seen or heard (an object's visual, its fade words,
// whose decisions (callbacks, removals) are in, the opacity drawn, shade,
// draw and visual-update functions, sound sample, emitters, camera state,
// glows and shakes), what each machine keeps for itself (the fog's seen
// bits, the in-view flag, the local team, selection and the numbered groups
// an object belongs to (its group bits), the local object pool,
// random stream 0), pointers (objects are named by id, definitions by
// theirs), and the command queue, whose contents at a frame's end depend on
// when each peer's datagrams arrived. Object records are never hashed as
// raw bytes: each field is named, so a field that moves elsewhere cannot
// drag its neighbours' bytes along.
//
// This hash is not the game-state checksum and never goes on the wire.
#pragma once
#include <cstdint>
#include <cstdio>

#include "game/sim/statevisit.h"

// The walk over the synchronised fields is the modules' visit
// (statevisit.h): hashed always, written as text too when out is set
// ("<kind> <id> <field>=<value> ..." one line each).
using StateVisitor = StateVisit;

// What the layers above add (each function visits its own fields): the
// mission's clock (gamestart_StateHashEntries), set once by the "imports" step
// of the start-up list a program runs (the game's list or one above it, the
// game program's main_FillImports, the simulation runner's), and emptied by
// that step's shutdown; empty without it.
struct StateHashImports {
    void (*visitAbove)(StateVisitor* visitor);
};
void statehash_SetImports(const StateHashImports* imports);  // null: the empty table

// The hash of the whole synchronised state as it stands.
uint64_t statehash_Compute(void);
// Writes the fields hashed by statehash_Compute as text; returns the hash.
uint64_t statehash_Dump(FILE* out);
