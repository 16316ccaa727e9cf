// The particle tables: particlelookup.tab numbers the effect scripts,
// particlemega.tab groups up to 8 of them into a mega-script (one per emitter
// of a visual), particlebindings.tab names a mega-script for each animation
// slot of a model. Read once at start-up, after the graphics layers, when
// every script the lookup table names is loaded.
#pragma once
#include <cstdint>

constexpr int PARTICLE_NAME_SIZE = 64;
constexpr int PARTICLE_EMITTERS = 8;
constexpr int PARTICLE_SLOTS = 37;
constexpr int32_t PARTICLE_NONE = 1;  // the id that means no script

struct ParticleSubScript {
    int32_t id;
    char name[PARTICLE_NAME_SIZE];
};

struct ParticleMegaScript {
    int32_t id;
    char name[PARTICLE_NAME_SIZE];
    int32_t caster;
    int32_t target;
    int32_t emitters[PARTICLE_EMITTERS];
};

struct ParticleModelBinding {
    int32_t modelID;
    int32_t slots[PARTICLE_SLOTS];
};

// Start-up (particlestart.cpp): the definitions' renderer side, then the
// tables and their scripts. 1.
int particle_ReadTables(void);
void particle_FreeTables(void);

// The tables alone: reads the three files that exist (a missing one leaves
// its table empty) and loads the script of every lookup row but id 1.
int particle_ReadTableFiles(void);
void particle_FreeTableRows(void);
// One table's text (written to in place; the byte at data[length] must be
// writable) read into its rows in the place of what it held: the buffer
// form of the file readers above, which load no scripts. The table reader's
// result: negative when the call is refused.
enum : int { PARTICLE_TABLE_MEGA = 0, PARTICLE_TABLE_LOOKUP = 1, PARTICLE_TABLE_BINDINGS = 2 };
int particle_ReadTableBuffer(int which, const char* source, char* data, int length);
// Loads the script of every lookup row again; the row count.
int particle_LoadAllScripts(void);

// Script name of a mega-script's emitter (0..7), or null.
const char* particle_GetSubScriptFilename(int megaScript, int emitter);
// Mega-script of a model's animation slot (0..36); 1 for none.
int particle_GetModelMegaScript(int modelID, int slot);
const ParticleSubScript* particle_GetSubScript(int id);
const ParticleMegaScript* particle_GetMegaScript(int id);
int particle_GetSubScriptCount(void);
const ParticleSubScript* particle_GetSubScriptAt(int index);
int particle_GetRowCount(void);

// The row callbacks, for the table reader.
int particle_ReadMegaScriptCB(int row, int column, const char* text);
int particle_ReadSubScriptLookupCB(int row, int column, const char* text);
int particle_ReadStateBindingsCB(int row, int column, const char* text);

struct ParticleEmitter;
// Starts the emitters of a mega-script: emitter i runs the script of its
// sub-script i at the position (aimed at target when given), for the seconds
// (65536 loops), its handle put in out[i] (null where nothing started). The
// number started; 0 for mega-script 1 or an unknown one.
int particle_StartMegaScript(int megaScript, const float position[3], const float* target, uint32_t angle,
                             float seconds, float scale, ParticleEmitter* out[PARTICLE_EMITTERS]);
