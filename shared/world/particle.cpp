// The particle tables and the mega-script lookups.
//
// Ids and indexes that come from the tables or from callers are checked
// before they are used: an emitter index outside 0..7 and a slot outside
// 0..36 are reported and answered with none.
#include "shared/world/particle.h"

#include <cstring>

#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/data/tablecell.h"
#include "shared/data/tablehead.h"
#include "shared/world/pdef.h"
#include "shared/world/pemitter.h"

// Loads three tables and follows their ids: a model's animation slot gives a mega-script, whose
// emitters give sub-scripts, whose names start the emitters. Each callback writes cells into a
// staging row in the shared table state and leaves the other events of a row to
// tablehead_HandleEvent. Because there is one staging row per table, a table can be read by one
// caller at a time. The tables must be read before the lookups are of use; until then, or where a
// file is missing, they answer none.
static_assert(sizeof(ParticleSubScript) == 68, "particlelookup.tab row");
// The id, the 64-byte name, caster, target and eight emitter ids: 4 + 64 + 4 + 4 + 32 = 108.
static_assert(sizeof(ParticleMegaScript) == 108, "particlemega.tab row");
// The model id and 37 slots of four bytes each: 4 + 148 = 152.
static_assert(sizeof(ParticleModelBinding) == 152, "particlebindings.tab row");

namespace {

// These ids tie a title in the header list to a case in the callback. The emitter ids run from 4
// to 11, and taking COL_EMITTER off gives the array index.
enum : int32_t {
    COL_MEGA_ID,
    COL_MEGA_NAME,
    COL_CASTER,
    COL_TARGET,
    COL_EMITTER,  // .. COL_EMITTER + 7
};

// The null title ends the list; the 0 beside it cannot, since 0 is also the id of the first
// column.
const FileHeader kMegaHeader[] = {
    {COL_MEGA_ID, "Mega Particle Script ID"},
    {COL_MEGA_NAME, "Mega Particle Script Name"},
    {COL_CASTER, "Caster"},
    {COL_TARGET, "Target"},
    {COL_EMITTER + 0, "Emitter 1 Script ID"},
    {COL_EMITTER + 1, "Emitter 2 Script ID"},
    {COL_EMITTER + 2, "Emitter 3 Script ID"},
    {COL_EMITTER + 3, "Emitter 4 Script ID"},
    {COL_EMITTER + 4, "Emitter 5 Script ID"},
    {COL_EMITTER + 5, "Emitter 6 Script ID"},
    {COL_EMITTER + 6, "Emitter 7 Script ID"},
    {COL_EMITTER + 7, "Emitter 8 Script ID"},
    {0, nullptr},
};

const FileHeader kLookupHeader[] = {
    {0, "Particle Script ID"},
    {1, "Particle Script Name"},
    {0, nullptr},
};

// Column id = slot + 1; "Model ID" is 0. The file lists Special 5 and 6 last.
const FileHeader kBindingsHeader[] = {
    {0, "Model ID"},
    {1, "Idle Particle Script ID"},
    {2, "Idle 2 Particle Script ID"},
    {3, "Idle 3 Particle Script ID"},
    {4, "Idle 4 Particle Script ID"},
    {5, "Idle 5 Particle Script ID"},
    {6, "Aggressive Idle Particle Script ID"},
    {7, "Sneak Idle Particle Script ID"},
    {8, "Walk Particle Script ID"},
    {9, "Sneak Walk Particle Script ID"},
    {10, "Dying Particle Script ID"},
    {11, "Dead Particle Script ID"},
    {12, "Dying 2 Particle Script ID"},
    {13, "Dead 2 Particle Script ID"},
    {14, "Victory Particle Script ID"},
    {15, "Special 1 Particle Script ID"},
    {16, "Special 2 Particle Script ID"},
    {17, "Special 3 Particle Script ID"},
    {18, "Special 4 Particle Script ID"},
    {21, "1HS Attack Particle Script ID"},
    {22, "2HS Attack Particle Script ID"},
    {23, "1HB Attack Particle Script ID"},
    {24, "2HB Attack Particle Script ID"},
    {25, "1HP Attack Particle Script ID"},
    {26, "HTH Attack Particle Script ID"},
    {27, "Ranged Attack Particle Script ID"},
    {28, "Construction Particle Script ID"},
    {29, "Repair Particle Script ID"},
    {30, "Deconstruction Particle Script ID"},
    {31, "Damage Particle Script ID"},
    {32, "Unit Building Particle Script ID"},
    {33, "Unit Finished Particle Script ID"},
    {34, "Start Unit Building Particle Script ID"},
    {35, "End Unit Building Particle Script ID"},
    {36, "Feign Death Loop Particle Script ID"},
    {37, "Feign Death Getting up Particle Script ID"},
    {19, "Special 5 Particle Script ID"},
    {20, "Special 6 Particle Script ID"},
    {0, nullptr},
};

// Each row struct here is the staging copy its callback fills cell by cell; finished rows are
// reached through the FLTable of the same kind.
struct ParticleTables {
    FLTable mega, lookup, bindings;
    ParticleMegaScript megaRow;
    ParticleSubScript lookupRow;
    ParticleModelBinding bindingRow;
};
ParticleTables tables;

void ReadTable(const char* path, FLTable* table, int rowSize, const char* name, const FileHeader* header,
               FileTableCallback callback) {
    // Freed before the file is looked for, so that a table whose file has gone ends up empty
    // rather than keeping its old rows.
    file_FreeTable(table);
    // A missing table leaves its lookups answering none: objects play no effects.
    if (!file_Exists(path)) return;
    file_ReadTDFileForIndexFL(path, table, rowSize, name, header, callback, 0, nullptr);
}

// The index is an array of row pointers addressed by id, not by row position. An entry can be
// null, so callers test the result even for an id within range.
const ParticleSubScript* Lookup(int id) {
    if (id < 0 || id >= tables.lookup.indexLength || !tables.lookup.index) return nullptr;
    return (const ParticleSubScript*)tables.lookup.index[id];
}

}  // namespace

int particle_ReadMegaScriptCB(int row, int column, const char* text) {
    // Static, so the addresses of the staging row and the table are set up once and serve each
    // later cell.
    static const TableHead head = {
        "particle_ReadMegaScriptCB", &tables.megaRow, sizeof tables.megaRow, &tables.mega, nullptr, 0};
    if (!text) text = "";
    // A non-zero answer means the event has been dealt with and there is no cell left to store.
    if (tablehead_HandleEvent(head, row, column, text)) return 1;
    ParticleMegaScript& m = tables.megaRow;
    // A column that fits no case is ignored. Column 9 is an emitter column and fills emitters[5].
    if (column == COL_MEGA_ID)
        m.id = tablecell_Int(text);
    else if (column == COL_MEGA_NAME)
        tablecell_Text(m.name, sizeof m.name, text);
    else if (column == COL_CASTER)
        m.caster = tablecell_Int(text);
    else if (column == COL_TARGET)
        m.target = tablecell_Int(text);
    else if (column >= COL_EMITTER && column < COL_EMITTER + PARTICLE_EMITTERS)
        m.emitters[column - COL_EMITTER] = tablecell_Int(text);
    return 1;
}

int particle_ReadSubScriptLookupCB(int row, int column, const char* text) {
    static const TableHead head = {
        "particle_ReadSubScriptLookupCB", &tables.lookupRow, sizeof tables.lookupRow, &tables.lookup, nullptr, 0};
    if (!text) text = "";
    if (tablehead_HandleEvent(head, row, column, text)) return 1;
    if (column == 0)
        tables.lookupRow.id = tablecell_Int(text);
    else if (column == 1)
        tablecell_Text(tables.lookupRow.name, sizeof tables.lookupRow.name, text);
    return 1;
}

int particle_ReadStateBindingsCB(int row, int column, const char* text) {
    static const TableHead head = {
        "particle_ReadStateBindingsCB", &tables.bindingRow, sizeof tables.bindingRow, &tables.bindings, nullptr, 0};
    if (!text) text = "";
    if (tablehead_HandleEvent(head, row, column, text)) return 1;
    // Cells are placed by column id, not by their order in the file: Special 5 has id 19 and fills
    // slots[18], although its title stands near the end of the header list.
    if (column == 0)
        tables.bindingRow.modelID = tablecell_Int(text);
    else if (column >= 1 && column <= PARTICLE_SLOTS)
        tables.bindingRow.slots[column - 1] = tablecell_Int(text);
    return 1;
}

int particle_ReadTableFiles(void) {
    ReadTable("particlemega.tab", &tables.mega, sizeof(ParticleMegaScript), "ParticleMegaScripts", kMegaHeader,
              particle_ReadMegaScriptCB);
    ReadTable("particlelookup.tab", &tables.lookup, sizeof(ParticleSubScript), "ParticleSubScripts", kLookupHeader,
              particle_ReadSubScriptLookupCB);
    ReadTable("particlebindings.tab", &tables.bindings, sizeof(ParticleModelBinding), "ParticleModelBindings",
              kBindingsHeader, particle_ReadStateBindingsCB);
    // Runs after the lookup table is in, because it walks that table's rows. The row with id 1
    // stands for no script, so its name is not loaded. A script that fails to load does not stop
    // the others or change the result.
    for (int i = 0; i < particle_GetSubScriptCount(); i++) {
        const ParticleSubScript* s = particle_GetSubScriptAt(i);
        if (s && s->id != PARTICLE_NONE) pdef_LoadScript(s->name);
    }
    return 1;
}

// The old rows go before the new text is parsed, so a refused text does not bring them back. An
// unknown table number changes nothing and gives -1.
int particle_ReadTableBuffer(int which, const char* source, char* data, int length) {
    switch (which) {
    case PARTICLE_TABLE_MEGA:
        file_FreeTable(&tables.mega);
        return file_ReadTDBufferForIndexFL(source, data, length, &tables.mega, sizeof(ParticleMegaScript),
                                           "ParticleMegaScripts", kMegaHeader, particle_ReadMegaScriptCB, 0);
    case PARTICLE_TABLE_LOOKUP:
        file_FreeTable(&tables.lookup);
        return file_ReadTDBufferForIndexFL(source, data, length, &tables.lookup, sizeof(ParticleSubScript),
                                           "ParticleSubScripts", kLookupHeader, particle_ReadSubScriptLookupCB, 0);
    case PARTICLE_TABLE_BINDINGS:
        file_FreeTable(&tables.bindings);
        return file_ReadTDBufferForIndexFL(source, data, length, &tables.bindings, sizeof(ParticleModelBinding),
                                           "ParticleModelBindings", kBindingsHeader, particle_ReadStateBindingsCB, 0);
    default: return -1;
    }
}

// Rows and script names handed out by the lookups point into these tables, so none of them may be
// used after this call.
void particle_FreeTableRows(void) {
    file_FreeTable(&tables.mega);
    file_FreeTable(&tables.lookup);
    file_FreeTable(&tables.bindings);
}

// Unlike the start-up loop this one does not skip id 1. Names that are already listed return early
// from pdef_LoadScript, and the result counts rows, not scripts read.
int particle_LoadAllScripts(void) {
    int count = particle_GetSubScriptCount();
    for (int i = 0; i < count; i++) {
        const ParticleSubScript* s = particle_GetSubScriptAt(i);
        if (s) pdef_LoadScript(s->name);
    }
    return count;
}

// A bad emitter index and an unknown mega-script are reported, since both are mistakes of the
// caller or the data. An emitter set to no script, or one whose sub-script has no row, gives null
// quietly.
const char* particle_GetSubScriptFilename(int megaScript, int emitter) {
    if (emitter < 0 || emitter >= PARTICLE_EMITTERS) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "Get Sub-Script Filename", "Invalid Emitter Index");
        return nullptr;
    }
    const ParticleMegaScript* m = particle_GetMegaScript(megaScript);
    if (!m) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "Get Sub-Script Filename", "Unable to find megascript ID");
        return nullptr;
    }
    int id = m->emitters[emitter];
    if (id == PARTICLE_NONE) return nullptr;
    const ParticleSubScript* s = Lookup(id);
    return s ? s->name : nullptr;
}

int particle_GetModelMegaScript(int modelID, int slot) {
    if (slot < 0 || slot >= PARTICLE_SLOTS) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "Get Model Mega-script", "stateIndex out of range");
        return PARTICLE_NONE;
    }
    // A model without a binding row is an ordinary case and is not reported, unlike a slot out of
    // range.
    if (modelID < 0 || modelID >= tables.bindings.indexLength || !tables.bindings.index) return PARTICLE_NONE;
    const ParticleModelBinding* b = (const ParticleModelBinding*)tables.bindings.index[modelID];
    return b ? b->slots[slot] : PARTICLE_NONE;
}

const ParticleSubScript* particle_GetSubScript(int id) { return Lookup(id); }

const ParticleMegaScript* particle_GetMegaScript(int id) {
    if (id < 0 || id >= tables.mega.indexLength || !tables.mega.index) return nullptr;
    return (const ParticleMegaScript*)tables.mega.index[id];
}

int particle_GetSubScriptCount(void) { return tables.lookup.count; }

// Goes by row position, where particle_GetSubScript goes by id. Rows lie one after another, so row
// 3 starts 204 bytes in.
const ParticleSubScript* particle_GetSubScriptAt(int index) {
    if (index < 0 || index >= tables.lookup.count || !tables.lookup.rows) return nullptr;
    const ParticleSubScript* s = (const ParticleSubScript*)tables.lookup.rows + index;
    // A row with a negative id is hidden, so a loop up to the count must expect null in between.
    return s->id >= 0 ? s : nullptr;
}

int particle_GetRowCount(void) { return tables.lookup.count; }

int particle_StartMegaScript(int megaScript, const float position[3], const float* target, uint32_t angle,
                             float seconds, float scale, ParticleEmitter* out[PARTICLE_EMITTERS]) {
    // Cleared before the first return, so the caller can read all eight entries whatever happens.
    for (int i = 0; i < PARTICLE_EMITTERS; i++) out[i] = nullptr;
    // Leaving here keeps the "none" id away from the lookup, which would report it if it had no
    // row.
    if (megaScript == PARTICLE_NONE) return 0;
    int started = 0;
    for (int i = 0; i < PARTICLE_EMITTERS; i++) {
        const char* script = particle_GetSubScriptFilename(megaScript, i);
        if (!script || !*script) continue;
        out[i] = pemitter_Create(script, position, target, angle, seconds, 0, scale);
        // Entries keep their emitter's place: if only emitters 0 and 2 start, out[0] and out[2]
        // are set and the result is 2. The result is therefore no bound for walking the array.
        started += out[i] != nullptr;
    }
    return started;
}
