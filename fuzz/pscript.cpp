// Particle effect scripts from outside: the .prt reader over bytes in
// memory, then the samplers over what it read. Loading twice under one name
// covers the reload in place (with and without the "effect" line).
#include <cstddef>
#include <cstdint>

#include "shared/core/file.h"
#include "shared/world/pdef.h"
#include "tests/support/quiet_errors.h"

namespace {

void Start(void) {
    static bool started = false;
    if (started) return;
    testsupport::QuietErrors("fuzz_pscript");
    file_Init(nullptr);
    started = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Start();
    if (size > 1 << 20) return 0;
    pdef_InitDefinitions();
    pdef_LoadScriptBuffer("fuzz", (const char*)data, (int)size);
    pdef_LoadScriptBuffer("fuzz", (const char*)data, (int)size);
    const ParticleDef* def = pdef_FindDefinition("fuzz");
    float sum = 0.0f;
    if (def) {
        for (float t = 0.0f; t <= 1.0f; t += 0.25f) {
            sum += pdef_SampleEffectSize(def, t) + pdef_SampleXRad(def, t);
            for (int i = 0; i < def->subEffectCount; i++) {
                sum += pdef_SampleSize(def, t, i) + pdef_SampleWeight(def, t, i) + pdef_SampleSpin(def, t, i) +
                       pdef_SampleSubEffectNumber(def, t, i);
                sum += (float)(pdef_SampleColorOverLife(def, t, i, 1.0f) & 1u);
            }
        }
    }
    (void)sum;
    pdef_ShutdownDefinitions();
    return 0;
}
