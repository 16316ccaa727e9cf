// Particle effect definitions and their .prt scripts.
//
// A script is read by the keyword-line reader; a parse mode says how each line
// is taken (between effects, the effect block, a sub-effect block, or one of
// the key lists). Every script starts between effects: a block some earlier
// file left open must not swallow the next file's lines, so an unclosed block
// is reported and forgotten at the end of its own file.
//
// Everything read from a script is bounded: at most 8 sub-effects (a ninth is
// reported and its block read into a scratch record that is then dropped), at
// most 5 keys a track, names cut to their 31 characters.
//
// Definitions live in one fixed table for the life of the program; emitters
// hold pointers into it, so a reload parses again in place.
#include "shared/world/pdef.h"

#include <strings.h>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/mem.h"
#include "shared/core/rand.h"
#include "shared/core/str.h"

// Parses particle scripts into a fixed table of definitions and samples their key tracks. LoadInto
// finds or adds a definition, makes it current and passes the text to the line reader, which calls
// LoadCB for each line; the parse mode decides where a line goes, and keywords and braces move the
// mode. Once the text is read, the factors that the samplers multiply in are set. The parse state
// is one shared struct, so scripts are read one at a time. The shape function must be set after
// the definitions are initialised and before scripts are read, or sub-effects get no material.
const char* const pdef_BuiltInScripts[PDEF_BUILTIN_SCRIPTS] = {
    "sword effect",  "water_ripple",      "water_wave",  "water_wake",  "water wave 1",
    "water spray 1", "clickparticle",     "fog layer",   "rubblesplat", "level_up",
    "coin_up",       "destruction cloud", "dust puff 3", "dust puff 2", "dust puff 1",
};

namespace {

// The key-list modes are a base plus the position of the keyword in its list, so mode 30 is
// MODE_SUB_TRACK + 2, "size". ReadKeyLine subtracts the base again. The ranges adjoin, so a list
// that grows must push up every base after it.
enum : int {
    MODE_EFFECT = 0,
    MODE_SUBEFFECT = 1,
    MODE_SUB_OVER_LIFE = 2,  // 2..7
    MODE_COLOR = 8,
    MODE_ALPHA = 9,
    MODE_BETWEEN = 10,
    MODE_EFFECT_TRACK = 11,  // 11..27
    MODE_SUB_TRACK = 28,     // 28..36
    MODE_SUB_VAR = 37,       // 37..44
    MODE_LAST = 44,
};

// A word's position is also its index in the definition's tracks, so this order must agree with
// the PDEF_ track constants.
const char* const kEffectTracks[PDEF_EFFECT_TRACKS] = {
    "life",           "number", "size",  "velocity",   "weight",        "spin",
    "motion_rand",    "bounce", "zoom",  "visibility", "tint_strength", "emission_angle",
    "emission_range", "active", "angle", "xrad",       "yrad"};

// Modes 28..36, in that order, and the sub-effect slot each fills.
const char* const kSubTracks[9] = {"life", "number",      "size",   "velocity",  "weight",
                                   "spin", "motion_rand", "bounce", "visibility"};
// The slot is looked up here because these words need not stand in slot order; both arrays must be
// changed together.
const int kSubTrackSlots[9] = {PSUB_LIFE, PSUB_NUMBER,      PSUB_SIZE,   PSUB_VELOCITY,  PSUB_WEIGHT,
                               PSUB_SPIN, PSUB_MOTION_RAND, PSUB_BOUNCE, PSUB_VISIBILITY};
// No slot array goes with these: the position is added to PSUB_LIFE_VAR, so the slots must follow
// one another in this order.
const char* const kSubVars[8] = {"life_var",   "number_var", "size_var",        "velocity_var",
                                 "weight_var", "spin_var",   "motion_rand_var", "bounce_var"};
// Added to PSUB_SIZE_OVER_LIFE in the same way, so this order is bound to the slots too.
const char* const kSubOverLife[6] = {"size_over_life", "velocity_over_life",    "weight_over_life",
                                     "spin_over_life", "motion_rand_over_life", "bounce_over_life"};

// A bit of 0 marks a word that is accepted without a report and sets nothing.
struct FlagName {
    const char* name;
    uint32_t bit;
};

// Two spellings may share a bit, as EmitOut and EmissionOut do. "0" lets a script write an empty
// set of flags.
const FlagName kEffectFlags[] = {
    {"MoveCylinder", PDEF_MOVE_CYLINDER},
    {"EmitAtPoints", PDEF_EMIT_AT_POINTS},
    {"EmissionOut", PDEF_EMISSION_OUT},
    {"EmitOut", PDEF_EMISSION_OUT},
    {"EmissionIn", PDEF_EMISSION_IN},
    {"EmitIn", PDEF_EMISSION_IN},
    {"EmitLine", PDEF_EMIT_LINE},
    {"EmitSpiral", PDEF_EMIT_SPIRAL},
    {"EmitCircle", PDEF_EMIT_CIRCLE},
    {"EmitPoint", PDEF_EMIT_POINT},
    {"Jet", PDEF_JET},
    {"Arc", PDEF_ARC},
    {"EmitArea", PDEF_EMIT_AREA},
    {"EmitEllipse", PDEF_EMIT_ELLIPSE},
    {"Ver100", PDEF_VER100},
    {"EmitZVector", PDEF_EMIT_ZVECTOR},
    {"PushCamera", PDEF_PUSH_CAMERA},
    {"PushToCamera", PDEF_PUSH_CAMERA},
    {"AlignMovement", PDEF_ALIGN_MOVEMENT},
    {"PushAwayCamera", PDEF_PUSH_AWAY_CAMERA},
    {"OverrideWeapon", PDEF_OVERRIDE_WEAPON},
    {"0", 0},
    {"", 0},
};

// The words from AngleAlignAlways to Visible are known but have no effect; taking them out would
// turn each use into an unknown-flag report.
const FlagName kSubFlags[] = {
    {"AttachedToEmitter", PSUB_ATTACHED_TO_EMITTER},
    {"Intense", PSUB_INTENSE},
    {"Single", PSUB_SINGLE},
    {"RandomStartFrame", PSUB_RANDOM_START_FRAME},
    {"RandomAngle", PSUB_RANDOM_ANGLE},
    {"FlipX", PSUB_FLIP_X},
    {"FlipY", PSUB_FLIP_Y},
    {"NoZBuffer", PSUB_NO_ZBUFFER},
    {"CheckGround", PSUB_CHECK_GROUND},
    {"AngleAlign", PSUB_ANGLE_ALIGN},
    {"NoCycleColor", PSUB_NO_CYCLE_COLOR},
    {"TexColor", PSUB_TEX_COLOR},
    {"Inactive", PSUB_INACTIVE},
    {"WorldFlat", PSUB_WORLD_FLAT},
    {"FrameAnimation", PSUB_FRAME_ANIMATION},
    {"RandomFlipX", PSUB_RANDOM_FLIP_X},
    {"RandomFlipY", PSUB_RANDOM_FLIP_Y},
    {"World3D", PSUB_WORLD_3D},
    {"WorldVertical", PSUB_WORLD_VERTICAL},
    {"WorldSplat", PSUB_WORLD_SPLAT},
    {"CycleFrameAnimation", PSUB_CYCLE_FRAME_ANIMATION},
    {"AngleAlignAlways", 0},
    {"LinkAlpha", 0},
    {"PreserveColor", 0},
    {"SingleAdded", 0},
    {"Visible", 0},
    {"0", 0},
    {"", 0},
};

// All loading state and the definitions themselves. The current definition is set by LoadInto and
// stays set afterwards, but it is only meaningful while a script is being parsed.
struct PDefState {
    int initialised;
    ParticleDef defs[PDEF_MAX_DEFINITIONS];
    int count;
    PDefShapeFn shapeMaker;
    int mode;
    char lastName[PDEF_LAST_NAME_SIZE];
    ParticleDef* current;  // the definition being read
    int subIndex;          // the sub-effect being read; PDEF_MAX_SUBEFFECTS for the scratch one
    ParticleSubEffect scratch;
    const char* source;  // the script's name, for the end-of-file report
    int reports;         // reports made about the script being read
};
PDefState pd;

// A script's faults are reported up to this many; one line then says how
// many more there were, so that a bad file cannot flood the logs.
constexpr int PDEF_REPORTS_PER_SCRIPT = 20;

__attribute__((format(printf, 1, 2))) void ScriptReport(const char* format, ...) {
    // The count goes on past the limit so that LoadInto can tell how many were left out: with 27
    // faults, 20 are written and the closing line says 7.
    if (++pd.reports > PDEF_REPORTS_PER_SCRIPT) return;
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    REPORT(ERROR_LEVEL_WARNING, "%s", text);
}

// Cuts a name that is too long, always ends it with a zero and treats null as empty.
void CopyName(char* out, int size, const char* name) { snprintf(out, (size_t)size, "%s", name ? name : ""); }

// Gives the scratch record for any index outside the array, so the line readers can write a
// surplus sub-effect without testing for it.
ParticleSubEffect* CurrentSub(void) {
    if (pd.subIndex >= 0 && pd.subIndex < PDEF_MAX_SUBEFFECTS) return &pd.current->subEffects[pd.subIndex];
    return &pd.scratch;
}

// The name survives because the definition is found by it; everything else, including the
// sub-effect count and the keys, starts over.
void ResetDefinition(ParticleDef* def) {
    char name[PDEF_NAME_SIZE];
    memcpy(name, def->name, sizeof name);
    memset(def, 0, sizeof *def);
    memcpy(def->name, name, sizeof name);
    def->tint[0] = def->tint[1] = def->tint[2] = 0.5f;
    def->moveRadius = 1.0f;
    def->emitAtPoints = 1;
}

// One frame is the default because a count of 0 is no usable divisor. The default flag holds only
// until a flag line is read, since ReadFlags clears the word first.
void ResetSubEffect(ParticleSubEffect* sub) {
    memset(sub, 0, sizeof *sub);
    sub->frameCount = 1;
    sub->flags = PSUB_RANDOM_START_FRAME;
}

// Has to run after parsing: the life factor and version scale depend on a flag the script sets.
// With Ver100 they are 6000 and 0.001, otherwise 7000 and 1.
void SetPostLoadValues(ParticleDef* def) {
    def->speedFactor = 0.5f;
    def->sizeFactor = 0.5f;
    def->lifeFactor = (def->flags & PDEF_VER100) ? 6000.0f : 7000.0f;
    def->versionScale = (def->flags & PDEF_VER100) ? 0.001f : 1.0f;
    def->weightFactor = 0.5f;
    def->radiusFactor = 0.01f;
}

void ReportLine(const char* message, const FileTokenLine* line, int number, const char* token) {
    // The first byte is also printed as a number, so a character that does not show in the log can
    // still be told.
    ScriptReport("%s - %s : line %d BYTE[0]: %d '%s'", pd.current->name, message, number, (int)(unsigned char)token[0],
                 token);
}

// Clears the word, then ORs each token's bit; false after an unknown token.
void ReadFlags(uint32_t* word, const FlagName* table, size_t entries, const FileTokenLine* line, int number,
               const char* message) {
    *word = 0;
    // Token 0 is the keyword itself. An unknown word is reported and the remaining ones still
    // count.
    for (int i = 1; i < line->count; i++) {
        const char* token = line->tokens[i];
        size_t k = 0;
        while (k < entries && strcasecmp(table[k].name, token) != 0) k++;
        if (k == entries)
            ReportLine(message, line, number, token);
        else
            *word |= table[k].bit;
    }
}

// A missing value reads as 0, and so does text that is no number: "tint 255" gives a tint of 1, 0,
// 0.
float Number(const FileTokenLine* line, int index) {
    return index < line->count ? (float)strtod(line->tokens[index], nullptr) : 0.0f;
}

int FindWord(const char* const* words, int count, const char* word) {
    for (int i = 0; i < count; i++)
        if (strcasecmp(words[i], word) == 0) return i;
    return -1;
}

// Colour and alpha lists written with equal first times are spread evenly.
template <class Key>
void SpreadTimes(Key* keys, int count) {
    // Equal first two times are taken as a list without real times. Five keys then get 0, 0.25,
    // 0.5, 0.75 and 1; any other list keeps its own times.
    if (count < 2 || keys[0].time != keys[1].time) return;
    for (int i = 0; i < count; i++) keys[i].time = (float)i / (float)(count - 1);
    keys[count - 1].time = 1.0f;
}

void EndSubEffect(void) {
    ParticleSubEffect* sub = CurrentSub();
    // The count grows only when the block closes, so a block the file leaves open is never
    // counted. The scratch record is not counted either, which is how a surplus sub-effect is
    // dropped.
    if (pd.subIndex < PDEF_MAX_SUBEFFECTS) pd.current->subEffectCount++;
    sub->shapeMaterial = nullptr;
    // Made at the closing brace because shape and flags may come in any order inside the block.
    // The depth argument is the reverse of its flag: NoZBuffer passes 0.
    if (pd.shapeMaker && pd.subIndex < PDEF_MAX_SUBEFFECTS)
        sub->shapeMaterial = pd.shapeMaker(sub->shape, (sub->flags & PSUB_INTENSE) != 0,
                                           (sub->flags & PSUB_NO_ZBUFFER) == 0, (sub->flags & PSUB_TEX_COLOR) != 0);
}

// Chooses and clears the record and reads its name from the keyword line. The mode stays as it is;
// the brace on a following line opens the block.
void StartSubEffect(const FileTokenLine* line, int number) {
    ParticleDef* def = pd.current;
    if (def->subEffectCount >= PDEF_MAX_SUBEFFECTS) {
        ScriptReport("%s - more than %d sub-effects : line %d; the sub-effect is left out", def->name,
                     PDEF_MAX_SUBEFFECTS, number);
        pd.subIndex = PDEF_MAX_SUBEFFECTS;
    } else {
        // The count is the next free place, and it stays the same until EndSubEffect raises it.
        pd.subIndex = def->subEffectCount;
    }
    ParticleSubEffect* sub = CurrentSub();
    ResetSubEffect(sub);
    // The name is the words after the keyword joined by blanks, cut to fit.
    for (int i = 1; i < line->count; i++) {
        size_t used = strlen(sub->name);
        // The blank takes the place of the closing zero, and the snprintf below writes a new one.
        // In a full name there is room for neither, and the word is cut to nothing.
        if (i > 1 && used + 1 < sizeof sub->name) sub->name[used++] = ' ';
        snprintf(sub->name + used, sizeof sub->name - used, "%s", line->tokens[i]);
    }
}

void ReadEffectLine(const FileTokenLine* line, int number) {
    ParticleDef* def = pd.current;
    const char* key = line->tokens[0];
    int track;
    if (strcmp(key, "}") == 0) {
        pd.mode = MODE_BETWEEN;
    } else if (strcmp(key, "{") == 0) {
        // Opens the sub-effect chosen by the last "subeffect" line.
        pd.mode = MODE_SUBEFFECT;
    } else if (strcasecmp(key, "flag") == 0) {
        ReadFlags(&def->flags, kEffectFlags, sizeof kEffectFlags / sizeof kEffectFlags[0], line, number,
                  "Unknown flag in pdef_ReadEffectProperty");
    } else if (strcasecmp(key, "tint") == 0) {
        // Scripts give colours as 0..255; they are held as 0..1.
        for (int i = 0; i < 3; i++) def->tint[i] = Number(line, i + 1) / 255.0f;
    } else if (strcasecmp(key, "move_radius") == 0) {
        def->moveRadius = Number(line, 1);
    } else if (strcasecmp(key, "emitatpoints") == 0) {
        def->emitAtPoints = (int16_t)Number(line, 1);
    } else if (strcasecmp(key, "emitpoints") == 0) {
        def->emitPoints[0] = (int16_t)Number(line, 1);
        def->emitPoints[1] = (int16_t)Number(line, 2);
    } else if (strcasecmp(key, "subeffect") == 0) {
        StartSubEffect(line, number);
    } else if ((track = FindWord(kEffectTracks, PDEF_EFFECT_TRACKS, key)) >= 0) {
        // The keyword only selects the track. Keys are read from the lines that follow, and any
        // further words on this line are ignored.
        pd.mode = MODE_EFFECT_TRACK + track;
    } else {
        ReportLine("Unknown tag in pdef_ReadEffectProperty()", line, number, key);
    }
}

// Takes one line of a sub-effect block. Single values are stored at once, while a track keyword
// changes the mode so that ReadKeyLine takes the lines up to the closing brace.
void ReadSubEffectLine(const FileTokenLine* line, int number) {
    ParticleSubEffect* sub = CurrentSub();
    const char* key = line->tokens[0];
    int track;
    if (strcmp(key, "}") == 0) {
        EndSubEffect();
        pd.mode = MODE_EFFECT;
    } else if (strcasecmp(key, "flag") == 0) {
        ReadFlags(&sub->flags, kSubFlags, sizeof kSubFlags / sizeof kSubFlags[0], line, number,
                  "Unknown flag in pdef_ReadSubEffectProperty");
    } else if (strcasecmp(key, "shape") == 0) {
        CopyName(sub->shape, sizeof sub->shape, line->count > 1 ? line->tokens[1] : "");
    } else if (strcasecmp(key, "angle") == 0) {
        sub->angle = line->count > 1 ? atoi(line->tokens[1]) : 0;
    } else if (strcasecmp(key, "reference") == 0) {
        sub->reference[0] = Number(line, 1);
        sub->reference[1] = Number(line, 2);
    } else if (strcasecmp(key, "frames") == 0) {
        int frames = line->count > 1 ? atoi(line->tokens[1]) : 0;
        // A frame count of 0 or below would divide by zero later; one frame is the same picture.
        if (frames < 1 || frames > 32767) frames = 1;
        sub->frameCount = (int16_t)frames;
        // The share of one frame in the whole sequence: 4 frames give 0.25.
        sub->frameStep = 1.0f / (float)frames;
        int rate = line->count > 2 ? atoi(line->tokens[2]) : 0;
        // Clamped before the cast, since a larger number would not fit in 16 bits.
        sub->frameRate = (int16_t)(rate < 0 ? 0 : rate > 32767 ? 32767 : rate);
    } else if ((track = FindWord(kSubTracks, 9, key)) >= 0) {
        pd.mode = MODE_SUB_TRACK + track;
    } else if ((track = FindWord(kSubVars, 8, key)) >= 0) {
        pd.mode = MODE_SUB_VAR + track;
    } else if ((track = FindWord(kSubOverLife, 6, key)) >= 0) {
        pd.mode = MODE_SUB_OVER_LIFE + track;
    } else if (strcasecmp(key, "color") == 0) {
        pd.mode = MODE_COLOR;
    } else if (strcasecmp(key, "alpha") == 0) {
        pd.mode = MODE_ALPHA;
    } else {
        ReportLine("Unknown tag in pdef_ReadSubEffectProperty()", line, number, key);
    }
}

void AddKey(ParticleKeyTrack* track, const FileTokenLine* line) {
    // A key beyond the limit is dropped without a report, and the ones before it stand.
    if (track->count >= PDEF_MAX_KEYS) return;
    track->keys[track->count].time = Number(line, 0);
    track->keys[track->count].value = Number(line, 1);
    track->count++;
}

void ReadKeyLine(const FileTokenLine* line) {
    const char* key = line->tokens[0];
    if (strcmp(key, "{") == 0) return;
    int closing = strcmp(key, "}") == 0;
    // Effect tracks belong to the definition and return to the effect block; all other lists
    // belong to a sub-effect and return to its block.
    if (pd.mode >= MODE_EFFECT_TRACK && pd.mode < MODE_SUB_TRACK) {
        if (closing)
            pd.mode = MODE_EFFECT;
        else
            AddKey(&pd.current->tracks[pd.mode - MODE_EFFECT_TRACK], line);
        return;
    }
    ParticleSubEffect* sub = CurrentSub();
    if (closing) {
        // Done at the closing brace because the even spacing depends on how many keys there are.
        if (pd.mode == MODE_COLOR) SpreadTimes(sub->color.keys, sub->color.count);
        if (pd.mode == MODE_ALPHA) SpreadTimes(sub->alpha.keys, sub->alpha.count);
        pd.mode = MODE_SUBEFFECT;
        return;
    }
    if (pd.mode == MODE_COLOR) {
        ParticleColorTrack* c = &sub->color;
        if (c->count >= PDEF_MAX_KEYS) return;
        ParticleColorKey* k = &c->keys[c->count++];
        k->time = Number(line, 0);
        k->r = Number(line, 1) / 255.0f;
        k->g = Number(line, 2) / 255.0f;
        k->b = Number(line, 3) / 255.0f;
        // The colour keys carry no alpha of their own; it comes from the separate alpha track.
        k->a = 0.0f;
    } else if (pd.mode == MODE_ALPHA) {
        ParticleKeyTrack* a = &sub->alpha;
        if (a->count >= PDEF_MAX_KEYS) return;
        a->keys[a->count].time = Number(line, 0);
        a->keys[a->count].value = Number(line, 1) / 255.0f;
        a->count++;
    } else if (pd.mode >= MODE_SUB_OVER_LIFE && pd.mode < MODE_COLOR) {
        // Mode 3 is one past the base and so fills the slot after PSUB_SIZE_OVER_LIFE, velocity
        // over life.
        AddKey(&sub->tracks[PSUB_SIZE_OVER_LIFE + pd.mode - MODE_SUB_OVER_LIFE], line);
    } else if (pd.mode >= MODE_SUB_TRACK && pd.mode < MODE_SUB_VAR) {
        AddKey(&sub->tracks[kSubTrackSlots[pd.mode - MODE_SUB_TRACK]], line);
    } else {
        // What remains is 37..44, because LoadCB lets only the key-list modes through to here.
        AddKey(&sub->tracks[PSUB_LIFE_VAR + pd.mode - MODE_SUB_VAR], line);
    }
}

// Called by the text reader once for each line, and with null at the end of the text. It answers 1
// in every case, so a fault in one line does not end the reading.
int LoadCB(const FileTokenLine* line, int number) {
    if (!line) {
        // End of the file: whatever block is still open ends with it.
        if (pd.mode != MODE_BETWEEN)
            ScriptReport("%s - the script ends inside a block (mode %d)", pd.current->name, pd.mode);
        pd.mode = MODE_BETWEEN;
        return 1;
    }
    // A line without tokens must be passed over before token 0 is looked at.
    if (line->count == 0) return 1;
    const char* key = line->tokens[0];
    switch (pd.mode) {
    case MODE_BETWEEN:
        if (strcasecmp(key, "effect") == 0) {
            // The reset sits at the "effect" keyword, so a second reading replaces the old keys
            // instead of adding to them. A second effect in one file resets the same definition,
            // and the last one stands.
            ResetDefinition(pd.current);
        } else if (strcmp(key, "{") == 0) {
            pd.mode = MODE_EFFECT;
        }
        break;
    case MODE_EFFECT: ReadEffectLine(line, number); break;
    case MODE_SUBEFFECT: ReadSubEffectLine(line, number); break;
    default:
        // Lets through 2..9 and 11..44, the key lists; any other value is reported and parsing
        // falls back to between effects.
        if (pd.mode > MODE_BETWEEN || (pd.mode >= MODE_SUB_OVER_LIFE && pd.mode <= MODE_ALPHA)) {
            if (pd.mode <= MODE_LAST) {
                ReadKeyLine(line);
                break;
            }
        }
        ScriptReport("%s - %s : line %d BYTE[0]: %d '%s'", pd.current->name, "Unknown mode in pdef_LoadCB()", number,
                     (int)(unsigned char)key[0], key);
        pd.mode = MODE_BETWEEN;
        break;
    }
    return 1;
}

ParticleDef* FindListed(const char* name) {
    if (!name || !*name) return nullptr;
    char cut[PDEF_NAME_SIZE];
    // Cut in the same way as the stored names, so a name that is too long still finds its entry.
    // Two names that agree in all the characters kept are therefore one definition.
    CopyName(cut, sizeof cut, name);
    for (int i = 0; i < pd.count; i++)
        if (strcasecmp(pd.defs[i].name, cut) == 0) return &pd.defs[i];
    return nullptr;
}

// Parses text into the definition listed under name (or a new one).
int LoadInto(const char* name, char* data, int length) {
    // A listed definition keeps its address, so the pointers that emitters hold stay valid across
    // a reload.
    ParticleDef* def = FindListed(name);
    if (!def) {
        if (pd.count >= PDEF_MAX_DEFINITIONS) {
            REPORT(ERROR_LEVEL_WARNING, "Max particle definition exceeded");
            return 0;
        }
        def = &pd.defs[pd.count];
        ResetDefinition(def);
        CopyName(def->name, sizeof def->name, name);
        // Listed before its text is parsed, so a faulty script still leaves an entry under its
        // name and is not read again by pdef_LoadScript.
        pd.count++;
    }
    pd.current = def;
    pd.subIndex = 0;
    pd.mode = MODE_BETWEEN;
    pd.reports = 0;
    file_ParseTextBuffer(data, length, LoadCB);
    if (pd.reports > PDEF_REPORTS_PER_SCRIPT)
        REPORT(ERROR_LEVEL_WARNING, "%s - %d more reports of this script left out", def->name,
               pd.reports - PDEF_REPORTS_PER_SCRIPT);
    pd.mode = MODE_BETWEEN;
    SetPostLoadValues(def);
    CopyName(pd.lastName, sizeof pd.lastName, name);
    return 1;
}

// Colour channel in 0..255 from 0..1.
uint32_t Channel(float x) {
    float v = rintf(x * 255.0f);
    // Written as "not greater" so that a value that is not a number also gives 0 and never reaches
    // the cast.
    if (!(v > 0.0f)) return 0;
    return v >= 255.0f ? 255u : (uint32_t)v;
}

// The samplers' common check: a null definition or a bad index is reported once here, and the
// sampler then answers 0.
const ParticleSubEffect* SubAt(const ParticleDef* def, int i) {
    if (!def || i < 0 || i >= def->subEffectCount || i >= PDEF_MAX_SUBEFFECTS) {
        REPORT(ERROR_LEVEL_WARNING, "Range problem");
        return nullptr;
    }
    return &def->subEffects[i];
}

// The over-life curve at t on raw times, or its first value where the curve
// has fewer than two keys or t lies outside them.
bool CurveInside(const ParticleKeyTrack* track, float t) {
    // The count is tested first, so an empty track never looks for a last key.
    return track->count > 1 && t >= track->keys[0].time && t <= track->keys[track->count - 1].time;
}

void TintBlend(const ParticleDef* def, float* c) {
    // Only the first key of the strength track is used. With strength 0.25, tint 0.5 and channel 1
    // the result is 0.125 + 0.75 = 0.875.
    float s = def->tracks[PDEF_TINT_STRENGTH].keys[0].value;
    if (s == 0.0f) return;
    for (int k = 0; k < 3; k++) c[k] = def->tint[k] * s + (1.0f - s) * c[k];
}

}  // namespace

// Clears the shape function along with the definitions, so pdef_SetShapeFunc has to be called
// after this.
void pdef_InitDefinitions(void) {
    memset(&pd, 0, sizeof pd);
    pd.mode = MODE_BETWEEN;
    pd.initialised = 1;
}

// The materials held by sub-effects are only forgotten here, not released.
void pdef_ShutdownDefinitions(void) { memset(&pd, 0, sizeof pd); }

// Affects only sub-effects closed from now on; those already read keep the material they have.
void pdef_SetShapeFunc(PDefShapeFn maker) { pd.shapeMaker = maker; }

// Parses even when the name is already listed, which makes it a way to replace a definition in
// place.
int pdef_LoadScriptBuffer(const char* name, const char* data, int length) {
    if (!name || !*name || !data || length < 0) return 0;
    // The parser gets a writable copy with a closing zero, so the caller's text may be constant.
    // It can be freed right afterwards because names are copied into the definition.
    char* copy = (char*)MEM_ALLOC((uint32_t)length + 1, 0, "pdef script");
    if (!copy) return 0;
    memcpy(copy, data, (size_t)length);
    copy[length] = 0;
    int r = LoadInto(name, copy, length);
    MEM_FREE(copy);
    return r;
}

namespace {
int ReadScriptFile(const char* name) {
    char path[FILE_PATH_SIZE];
    snprintf(path, sizeof path, "pscripts\\%s.prt", name);
    // A missing file returns before LoadInto, so no empty definition is listed for it.
    if (!file_Exists(path)) return 0;
    void* data = nullptr;
    int length = file_ReadWholeFile(path, &data, FILE_READ_BINARY, 0);
    if (!data) return 0;
    int r = LoadInto(name, (char*)data, length);
    MEM_FREE(data);
    return r;
}
}  // namespace

int pdef_LoadScript(const char* name) {
    if (!name || !*name) return 0;
    // Read once: the tables name the built-in scripts again, and a name may
    // stand in several rows.
    if (FindListed(name)) return 1;
    return ReadScriptFile(name);
}

int pdef_ReloadBuiltIns(void) {
    int loaded = 0;
    // Goes straight to the file, since pdef_LoadScript would stop at a name that is already
    // listed.
    for (const char* name : pdef_BuiltInScripts) loaded += ReadScriptFile(name) ? 1 : 0;
    return loaded;
}

// An unknown name gets the definition loaded last, so null comes back only when that cannot be
// found either. A caller that needs an exact match must compare the name.
ParticleDef* pdef_FindDefinition(const char* name) {
    ParticleDef* def = FindListed(name);
    return def ? def : FindListed(pd.lastName);
}

int pdef_GetDefinitionCount(void) { return pd.count; }
const char* pdef_GetLastLoadedName(void) { return pd.lastName; }

// Each option has a fixed place after the texture name: "smoke", intense, without depth and with
// texture colour gives "part_smokeI_T".
void pdef_FormatShapeName(char* out, int size, const char* texture, int intense, int zBuffer, int textureColour) {
    snprintf(out, (size_t)size, "part_%s%c%c%c", texture ? texture : "", intense ? 'I' : '_', zBuffer ? 'Z' : '_',
             textureColour ? 'T' : '_');
}

// The two x values must differ, as nothing here guards the division. An x outside them continues
// the line beyond its ends.
float pdef_Lerp(float x0, float y0, float x1, float y1, float x) { return y0 + (y1 - y0) / (x1 - x0) * (x - x0); }

namespace {
float SampleTimes(float t, const ParticleKey* keys, int count, float scale) {
    if (!keys || count <= 0) return 0.0f;
    if (count > PDEF_MAX_KEYS) count = PDEF_MAX_KEYS;
    if (count == 1) return keys[0].value;
    int b = -1, c = -1;
    // Finds b, the last key at or before t, and c, the first at or after it. With times 0, 0.5 and
    // 1, t = 0.25 gives b = 0 and c = 1.
    for (int k = 0; k < count; k++) {
        float u = keys[k].time * scale;
        if (t >= u) b = k;
        if (c < 0 && t <= u) c = k;
    }
    // Before the first key or past the last, the answer is the first key's value, not that of the
    // nearest key.
    if (b < 0 || c < 0) return keys[0].value;
    // Exactly on a key b and c are the same, so the next key serves as the end; on the last key
    // there is none, and its own value is returned.
    int e = b == c ? b + 1 : c;
    if (e >= count) return keys[b].value;
    float ub = keys[b].time * scale, ue = keys[e].time * scale;
    // Keys that share a time make a step: the later one wins, and the division by zero is avoided.
    if (ue == ub) return keys[b].value;
    return keys[b].value + (keys[e].value - keys[b].value) / (ue - ub) * (t - ub);
}
}  // namespace

float pdef_SampleKeyTrack(float t, const ParticleKey* keys, int count) {
    if (!keys || count <= 0) return 0.0f;
    if (count > PDEF_MAX_KEYS) count = PDEF_MAX_KEYS;
    // Scales the times so that the last key falls at 1: with keys at 0, 50 and 100, t = 0.5 meets
    // the middle one.
    float last = keys[count - 1].time;
    // A track whose last key sits at time 0 has no length to normalise by.
    return SampleTimes(t, keys, count, last != 0.0f ? 1.0f / last : 1.0f);
}

float pdef_SampleKeyTrackRaw(float t, const ParticleKey* keys, int count) { return SampleTimes(t, keys, count, 1.0f); }

float pdef_SampleEffectSize(const ParticleDef* def, float t) {
    return pdef_SampleKeyTrack(t, def->tracks[PDEF_SIZE].keys, def->tracks[PDEF_SIZE].count);
}

float pdef_SampleXRad(const ParticleDef* def, float t) {
    return pdef_SampleKeyTrack(t, def->tracks[PDEF_XRAD].keys, def->tracks[PDEF_XRAD].count);
}

float pdef_SampleSubEffectNumber(const ParticleDef* def, float t, int i) {
    const ParticleSubEffect* s = SubAt(def, i);
    if (!s) return 0.0f;
    return pdef_SampleKeyTrackRaw(t, s->tracks[PSUB_NUMBER].keys, s->tracks[PSUB_NUMBER].count);
}

float pdef_SampleSize(const ParticleDef* def, float t, int i) {
    const ParticleSubEffect* s = SubAt(def, i);
    if (!s) return 0.0f;
    const ParticleKeyTrack* curve = &s->tracks[PSUB_SIZE_OVER_LIFE];
    // Outside the curve its first value is returned alone, without the size and factor. Inside, a
    // size of 20, a factor of 0.5 and a curve value of 0.8 give 8.
    if (!CurveInside(curve, t)) return curve->keys[0].value;
    return s->tracks[PSUB_SIZE].keys[0].value * def->sizeFactor * pdef_SampleKeyTrackRaw(t, curve->keys, curve->count);
}

float pdef_SampleWeight(const ParticleDef* def, float t, int i) {
    const ParticleSubEffect* s = SubAt(def, i);
    if (!s) return 0.0f;
    const ParticleKeyTrack* curve = &s->tracks[PSUB_WEIGHT_OVER_LIFE];
    float factors = def->tracks[PDEF_WEIGHT].keys[0].value * s->tracks[PSUB_WEIGHT].keys[0].value * def->weightFactor;
    // A curve of a single key is a constant that is still scaled by the factors, unlike in the
    // size and spin samplers.
    if (curve->count == 1) return factors * curve->keys[0].value;
    if (!CurveInside(curve, t)) return curve->keys[0].value;
    return factors * pdef_SampleKeyTrackRaw(t, curve->keys, curve->count);
}

float pdef_SampleSpin(const ParticleDef* def, float t, int i) {
    const ParticleSubEffect* s = SubAt(def, i);
    if (!s) return 0.0f;
    // Clamped first, so a t slightly past the end of life still falls on a curve that runs from 0
    // to 1.
    t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
    const ParticleKeyTrack* curve = &s->tracks[PSUB_SPIN_OVER_LIFE];
    if (!CurveInside(curve, t)) return curve->keys[0].value;
    return def->tracks[PDEF_SPIN].keys[0].value * s->tracks[PSUB_SPIN].keys[0].value * def->sizeFactor *
           pdef_SampleKeyTrackRaw(t, curve->keys, curve->count);
}

void pdef_SampleColorTrack(const ParticleColorTrack* track, float t, float* r, float* g, float* b) {
    *r = *g = *b = 0.0f;
    int n = track->count > PDEF_MAX_KEYS ? PDEF_MAX_KEYS : track->count;
    if (n <= 0) return;
    const ParticleColorKey* k = track->keys;
    if (n == 1) {
        *r = k[0].r, *g = k[0].g, *b = k[0].b;
        return;
    }
    // Here t is stretched to the keys' own times instead of the keys being scaled: with keys at 0,
    // 50 and 100, t = 0.75 gives x = 75, halfway along the second segment.
    float x = t * k[n - 1].time;
    for (int i = 0; i + 1 < n; i++) {
        if (x >= k[i].time && x <= k[i + 1].time) {
            float span = k[i + 1].time - k[i].time;
            // A segment without length takes its first key instead of dividing by zero.
            float f = span != 0.0f ? (x - k[i].time) / span : 0.0f;
            *r = k[i].r + (k[i + 1].r - k[i].r) * f;
            *g = k[i].g + (k[i + 1].g - k[i].g) * f;
            *b = k[i].b + (k[i + 1].b - k[i].b) * f;
            return;
        }
    }
    // Reached when x lies in no segment, as with a first key at 20 of 100 and t = 0.1; the colour
    // stays black from the clearing at the top.
    REPORT(ERROR_LEVEL_WARNING, "Range problem in lerp");
}

// Searches segments as the colour sampler does, for a single value; where none fits, the result is
// 0, fully transparent.
float pdef_SampleAlpha(const ParticleKeyTrack* track, float t) {
    int n = track->count > PDEF_MAX_KEYS ? PDEF_MAX_KEYS : track->count;
    if (n <= 0) return 0.0f;
    const ParticleKey* k = track->keys;
    if (n == 1) return k[0].value;
    float x = t * k[n - 1].time;
    for (int i = 0; i + 1 < n; i++) {
        if (x >= k[i].time && x <= k[i + 1].time) {
            float span = k[i + 1].time - k[i].time;
            float f = span != 0.0f ? (x - k[i].time) / span : 0.0f;
            return k[i].value + (k[i + 1].value - k[i].value) * f;
        }
    }
    REPORT(ERROR_LEVEL_WARNING, "Range problem in lerp");
    return 0.0f;
}

uint32_t pdef_SampleColorOverLife(const ParticleDef* def, float t, int i, float visibility) {
    const ParticleSubEffect* s = SubAt(def, i);
    if (!s) return 0;
    float c[3];
    pdef_SampleColorTrack(&s->color, t, &c[0], &c[1], &c[2]);
    TintBlend(def, c);
    // Visibility scales alpha only, and the tint has touched only the colour. Alpha 0.5 at
    // visibility 0.5 is 0.25, which becomes 64 in the top byte.
    float a = pdef_SampleAlpha(&s->alpha, t) * visibility;
    return Channel(a) << 24 | Channel(c[0]) << 16 | Channel(c[1]) << 8 | Channel(c[2]);
}

uint32_t pdef_SampleAlphaOnly(const ParticleDef* def, float t, int i, uint32_t colour, float visibility) {
    const ParticleSubEffect* s = SubAt(def, i);
    if (!s) return 0;
    // Keeps the colour it is given and replaces the alpha byte, for a particle whose colour stays
    // fixed while it fades.
    return (colour & 0x00FFFFFFu) | Channel(pdef_SampleAlpha(&s->alpha, t) * visibility) << 24;
}

uint32_t pdef_SampleColor(const ParticleDef* def, int i) {
    const ParticleSubEffect* s = SubAt(def, i);
    if (!s) return 0;
    // Picks a random point on the colour track in steps of a thousandth; the remainder keeps it
    // below 1.
    float t = (float)(rand_Rand(0) % 1000) * 0.001f;
    float c[3];
    pdef_SampleColorTrack(&s->color, t, &c[0], &c[1], &c[2]);
    TintBlend(def, c);
    // The alpha byte is left 0, so the result needs one added, as pdef_SampleAlphaOnly does.
    return Channel(c[0]) << 16 | Channel(c[1]) << 8 | Channel(c[2]);
}

// The second argument is ignored.
int pdef_ReturnFirst(int a, int b) { return a; }
