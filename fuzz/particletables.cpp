// Fuzz target: the particle tables' rows (particlemega.tab, particlelookup.tab,
// particlebindings.tab) read from arbitrary text, then every lookup the
// effects make over what was read: each mega-script's emitters' script names,
// each model's slots, each sub-script by id and by row. The input is two
// 16-bit lengths, the mega table's and the lookup table's text, then the
// bindings table's text to the end. Every name handed out is terminated
// inside its row.
//
// Seeds: the demo data set's three tables (fuzz/corpus/particletables).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "shared/core/byteorder.h"
#include "shared/world/particle.h"
#include "tests/support/quiet_errors.h"

namespace {

void Read(int which, const uint8_t* data, size_t length) {
    std::vector<char> text(data, data + length);
    text.push_back(0);  // the reader writes its terminator at text[length]
    particle_ReadTableBuffer(which, "fuzz", text.data(), (int)length);
}

void CheckName(const char* name, size_t size) {
    if (name && !memchr(name, 0, size)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        testsupport::QuietErrors("fuzz");
        started = true;
    }
    if (size < 4 || size > (1 << 18)) return 0;
    size_t mega = byteorder_GetU16(data), lookup = byteorder_GetU16(data + 2);
    size_t at = 4;
    if (mega > size - at) mega = size - at;
    Read(PARTICLE_TABLE_MEGA, data + at, mega);
    at += mega;
    if (lookup > size - at) lookup = size - at;
    Read(PARTICLE_TABLE_LOOKUP, data + at, lookup);
    at += lookup;
    Read(PARTICLE_TABLE_BINDINGS, data + at, size - at);

    for (int i = 0; i < particle_GetSubScriptCount(); i++) {
        const ParticleSubScript* s = particle_GetSubScriptAt(i);
        if (!s) continue;
        CheckName(s->name, sizeof s->name);
        const ParticleSubScript* byId = particle_GetSubScript(s->id);
        if (byId) CheckName(byId->name, sizeof byId->name);
    }
    for (int id = -1; id < 300; id++) {
        if (const ParticleMegaScript* m = particle_GetMegaScript(id)) CheckName(m->name, sizeof m->name);
        for (int e = 0; e < PARTICLE_EMITTERS; e++) {
            const char* name = particle_GetSubScriptFilename(id, e);
            if (name) CheckName(name, PARTICLE_NAME_SIZE);
        }
        for (int slot = 0; slot < PARTICLE_SLOTS; slot++) particle_GetModelMegaScript(id, slot);
    }
    particle_GetModelMegaScript(0, -1);
    particle_GetModelMegaScript(0, PARTICLE_SLOTS);
    particle_FreeTableRows();
    return 0;
}
