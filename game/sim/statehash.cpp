// The full-state hash (see statehash.h for what is in and what is out).
//
// The objects are the registry's visit (dcbsvisit.h), which the saved game's
// chunk reads and writes too, and the teams the teams' (teammgr_Visit), whose
// record the saved game's team chunk carries. The mix is one multiply a field, so that a run that
// prints the hash every frame stays close to one that does not.
#include "game/sim/statehash.h"

#include <cinttypes>
#include <cstring>

#include "game/sim/dcbs.h"
#include "game/sim/dcbsvisit.h"
#include "game/sim/teammgr.h"
#include "shared/core/rand.h"
#include "shared/data/equipment.h"
#include "shared/data/objdef.h"
#include "shared/data/spells.h"
#include "shared/data/upgrade.h"

namespace {

constexpr uint64_t kSeed = 0xC2B2AE3D27D4EB4Full;

struct StateHashState {
    StateHashImports imports;
};
StateHashState sh;

void F(StateVisitor* v, const char* name, int64_t value) { statevisit_HashField(v, name, -1, value); }

void VisitObjects(StateVisitor* v) {
    DCBSData* d = dcbs_GetData();
    if (!d) return;
    // Slot order, partition by partition; most slots past the ones ever used
    // are never read (the walk waits on memory, not on the hash).
    for (int p = 0; p < DCBS_PARTITIONS; p++) {
        DCB* start = d->partitions[p];
        const int end = dcbs_GetUsedEnd(p);
        for (int i = 0; i < end; i++) {
            if (i + 16 < end) __builtin_prefetch(&start[i + 16].kind);
            DCB* r = &start[i];
            // The mission camera is this machine's view.
            if (r->kind == 0 || r->id == DCBS_ID_CAMERA || (r->flags & DCBF_USER_CAMERA)) continue;
            statevisit_HashLine(v, "object", r->id);
            dcbsvisit_Object(v, r);
        }
    }
}

void VisitTeams(StateVisitor* v) {
    for (int t = 0; t < TEAM_COUNT; t++) {
        if (!teammgr_GetTeam(t)) continue;
        statevisit_HashLine(v, "team", t);
        teammgr_Visit(v, t);
    }
}

void Visit(StateVisitor* v) {
    statevisit_HashLine(v, "world", 0);
    F(v, "frame", dcbs_GetGameFrame());
    F(v, "nextID", dcbs_GetData() ? dcbs_GetData()->nextID : 0);
    F(v, "rand1", rand_GetState(1));
    VisitObjects(v);
    VisitTeams(v);
    if (sh.imports.visitAbove) sh.imports.visitAbove(v);
    if (v->out && v->lineOpen) fputc('\n', v->out);
    v->lineOpen = 0;
}

}  // namespace

void statehash_SetImports(const StateHashImports* imports) {
    if (imports)
        sh.imports = *imports;
    else
        sh.imports = StateHashImports{};
}

uint64_t statehash_Compute(void) {
    StateVisit v = statevisit_Hasher(kSeed, nullptr);
    Visit(&v);
    return v.hash;
}

uint64_t statehash_Dump(FILE* out) {
    StateVisit v = statevisit_Hasher(kSeed, out);
    Visit(&v);
    return v.hash;
}
