// The export benchmark's map: 16,000 oak trees and 500 warriors set straight
// into the open map's object slots, in rows of 250 two units apart. The
// export test checks that this map still exports to the bytes it did.
#pragma once
#include "editor/terr.h"
#include "shared/data/objdef.h"

namespace testsupport {

constexpr int kExportMapSide = 256;
constexpr int kExportMapDecorations = 16000;
constexpr int kExportMapUnits = 500;
constexpr int kExportMapTree = 1600, kExportMapWarrior = 10;

// False when the demo definitions are not read or no map is open.
inline bool FillExportMap(void) {
    const ObjDef* tree = objdef_GetObjDefByID(kExportMapTree);
    const ObjDef* unit = objdef_GetObjDefByID(kExportMapWarrior);
    if (!tree || !unit || !terr_GetObject(0)) return false;
    for (int i = 0; i < kExportMapDecorations + kExportMapUnits; i++) {
        TerrObject* o = terr_GetObject(i);
        const bool decoration = i < kExportMapDecorations;
        o->id = decoration ? kExportMapTree : kExportMapWarrior;
        o->definition = decoration ? tree : unit;
        o->unitid = i + 1;
        o->position[0] = 4.0f + (float)(i % 250) * 2.0f;
        o->position[1] = 4.0f + (float)(i / 250) * 2.0f;
        o->rotation[2] = (float)(i % 360);
        o->scale = 1.0f;
        o->level = 1;
        o->team = decoration ? 0 : 1;
        for (int k = 0; k < TERR_OBJECT_ITEMS; k++) o->items[k] = o->charges[k] = 1;
    }
    return true;
}

}  // namespace testsupport
