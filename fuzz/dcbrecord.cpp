// Object records of maps and saved games (DEC0, DCBE, DCBG) as the map
// reader hands them over: the first byte picks the record and version, the
// rest is the chunk body. One pick is the front end's Kest scan, the one the
// map reader's editor scan runs. The demo data tables are loaded once from
// the source tree so that records reach object creation.
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "game/sim/aifunc.h"
#include "game/sim/dcbrecord.h"
#include "game/sim/dcbs.h"
#include "game/sim/teammgr.h"
#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/rand.h"
#include "shared/data/attrib.h"
#include "shared/data/buildtree.h"
#include "shared/data/combattables.h"
#include "shared/data/equipment.h"
#include "shared/data/exp.h"
#include "shared/data/objdef.h"
#include "shared/data/spells.h"
#include "shared/data/upgrade.h"
#include "tests/support/demo_tables.h"
#include "tests/support/quiet_errors.h"

static void Start() {
    testsupport::QuietErrors("fuzz");
    // The tables are read from the source tree's data folder; the folder
    // the fuzzer was started in is restored, since crash files go there.
    char start[4096];
    if (!getcwd(start, sizeof start)) return;
    std::string data = std::string(ORU_SOURCE_DIR) + "/data";
    if (chdir(data.c_str()) != 0) return;
    file_Init(nullptr);
    testsupport::LoadDemoTables();
    if (chdir(start) != 0) return;
    // Without the tables no record would reach creation: say so loudly.
    if (!objdef_GetObjDefByID(10) || !equipment_GetEquipmentByID(60)) __builtin_trap();
    dcbs_Init();
    teammgr_Init();
    aifunc_Init();
    dcbrecord_Init();
    dcbs_SetInMission(1);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        Start();
        started = true;
    }
    if (size < 1) return 0;
    dcbs_RemoveAllDCBs();
    dcbs_ResetIDs();
    rand_Seed(1, 1);
    dcbrecord_SetWorldSize(64, 64);
    uint8_t pick = data[0];
    const uint8_t* body = data + 1;
    uint32_t n = (uint32_t)(size - 1);
    // Several records in a row, so that ids, pets and owners can meet, and
    // the Kest scan carries its state from record to record as the map
    // reader's editor scan does.
    uint32_t attributes[16];
    uint8_t factions[16];
    for (int t = 0; t < 16; t++) attributes[t] = t % 4 != 3, factions[t] = (uint8_t)(t % 4);
    DCBEScanState scan = {};
    for (uint32_t off = 0; off < n;) {
        uint32_t left = n - off;
        switch (pick % 4) {
        case 0: dcbrecord_ReadDEC0(body + off, left, 0); break;
        case 1: dcbrecord_ReadDCBE(body + off, left, (pick >> 2) & 1); break;
        case 2: {
            static const uint32_t versions[] = {0, 1, 3, 4, 5, 6, 7, 2};
            dcbrecord_ReadDCBG(body + off, left, versions[(pick >> 2) & 7]);
            break;
        }
        default:
            dcbrecord_ScanDCBE(body + off, left, (pick >> 2) & 1, attributes, factions, &scan);
            if (scan.kestFound && !dcbrecord_GetRandomKestDef(scan.faction, 0)) __builtin_trap();
            break;
        }
        uint32_t step = pick % 4 == 0 ? DCBRECORD_DEC0_SIZE : pick % 4 == 2 ? 980 : DCBRECORD_DCBE_V0_SIZE;
        off += step;
    }
    // Save what was made and read it back. Only the partitions before the
    // decorations hold records of this kind (the 16,384 decoration slots
    // would be most of the walk).
    DCB* slots = dcbs_GetData()->slots;
    int end = (int)(dcbs_GetPartitionStart(OBJDEF_TYPE_DECORATION) - slots);
    for (int i = 0; i < end; i++) {
        DCB* r = &slots[i];
        if (dcbrecord_GetSaveKind(r) != 2) continue;
        DCBGRecord rec;
        dcbrecord_CaptureDCBG(r, &rec);
        uint8_t bytes[DCBRECORD_DCBG_SIZE];
        dcbrecord_EncodeDCBG(&rec, bytes);
        DCBGRecord back;
        dcbrecord_DecodeDCBG(bytes, sizeof bytes, 7, &back);
    }
    return 0;
}
