// The sounds of game objects (see objsound.h).
#include "game/ui/objsound.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/sim/combat.h"
#include "game/sim/dcbs.h"
#include "game/ui/c3.h"
#include "platform/miles/mss.h"
#include "shared/core/error.h"
#include "shared/core/filesearch.h"
#include "shared/core/str.h"
#include "shared/data/equipment.h"
#include "shared/data/objdef.h"
#include "shared/sound/miles.h"
#include "shared/sound/sound.h"
#include "shared/world/objview.h"

namespace {

// What one call leaves for the next: the first four fields belong to sound_PlayUnitSound, splashAt
// to sound_PlayWaterSplash. The object is remembered by address and id together, so a different
// object that later sits at the same address does not inherit the count.
struct ObjSoundData {
    const DCB* lastVoiced;
    int32_t lastVoicedID;
    int lastEvent;
    int repeats[3];  // events 1, 2 and 3
    int splashAt;    // 0..5 in the splash sequence
};
ObjSoundData objsound;

// sound_PickRandomFile copies up to this many bytes into its output, so a buffer handed to it must
// be at least this large.
constexpr int kNameSize = 128;
// A fixed order instead of a random one: no file number follows itself, not even where the
// sequence wraps from 2 back to 1.
const int kSplashSequence[6] = {1, 3, 2, 3, 1, 2};

const char* FactionFolder(int megaFaction) {
    switch (megaFaction) {
    case 1: return "\\JevraTessmund";
    case 2: return "\\VossanQuorath";
    case 3: return "\\QuelMoor";
    default: return "\\Unaligned";
    }
}

// The set's base name is a folder and a file name: it must be one plain name.
bool PlainBase(const char* base) { return sound_IsPlainName(base) && !strpbrk(base, "\\/"); }

// The checks every object sound makes first, each reported as a warning.
const SoundSet* Validate(const DCB* o) {
    // The order of the tests matters: each one reads only through pointers the earlier ones found
    // non-null. Callers may use o->def, o->extra and the set freely once this returns non-null.
    const char* fault = nullptr;
    if (!o)
        fault = "dcb is null";
    else if (!o->def)
        fault = "dcb object def is null";
    else if (!o->extra || o->extra == &dcbs_GetData()->sharedExtra)
        fault = "dcb extra is null or decoration block";
    else if (!o->def->soundset)
        fault = "soundset is null";
    if (fault) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "Validate DCB", "%s", fault);
        return nullptr;
    }
    return o->def->soundset;
}

// Positions are 16.16 fixed point: 98304 becomes 1.5.
float PosX(const DCB* o) { return (float)o->x / 65536.0f; }
float PosY(const DCB* o) { return (float)o->y / 65536.0f; }

MilesSample* CurrentSample(const DCB* o) {
    ObjView* v = dcbs_GetView(o);
    return v ? v->soundSample : nullptr;
}

// A view's sample pointer can outlast the sound it was set for, and the slot may be playing for
// another object by then; the owner tag on the handle settles whose it is. The handle is tested
// first because the tag is read from it.
bool BelongsTo(MilesSample* s, const DCB* o) {
    return s && miles_Handle(s) && AIL_sample_user_data(miles_Handle(s), SAMPLE_DATA_OWNER) == (intptr_t)o;
}

// Without the owner test this could cut off a sound that now belongs to another object.
void EndCurrent(const DCB* o) {
    MilesSample* s = CurrentSample(o);
    if (BelongsTo(s, o)) miles_EndSample(s);
}

// The started sample becomes the object's current one, the object its owner.
void Tie(const DCB* o, MilesSample* s) {
    // A null sample is stored too, so after a failed start the view does not keep pointing at an
    // older one.
    if (ObjView* v = dcbs_GetView(o)) v->soundSample = s;
    if (!s || !miles_Handle(s)) return;
    AIL_set_sample_user_data(miles_Handle(s), SAMPLE_DATA_OWNER, (intptr_t)o);
    s->owner = o;
}

void UnitFolder(const DCB* o, const SoundSet* set, char* out, int size) {
    str_SafeSprintf(out, size, "audio\\units%s\\%s", FactionFolder(o->def->mega_faction), set->baseName);
}

// The variant count of an event's column; only its low byte counts.
int VariantCount(const SoundSet* set, int event) {
    // Masking means 0x103 counts as 3 variants and 0x100 as none.
    int32_t v = 0;
    switch (event) {
    case 1: v = set->what; break;
    case 2: v = set->yes; break;
    case 3: v = set->engage; break;
    case 4: v = set->build; break;
    case 5: v = set->death; break;
    case 6: v = set->ready; break;
    case 7: v = set->pissed; break;
    case 8: v = set->special; break;
    case 9: v = set->extra2; break;
    case 10: v = set->extra3; break;
    default: break;
    }
    return v & 0xff;
}

const char* EventWord(int event) {
    // Events 9 and 10 take their counts from extra2 and extra3, yet their words are Extra1_ and
    // Extra2_. The trailing underscore separates the number: variant 2 of event 9 ends in
    // "_Extra1_2.mp3".
    static const char* const words[] = {"",      "What",   "Yes",     "Engage",  "Build",  "Death",
                                        "Ready", "Pissed", "Special", "Extra1_", "Extra2_"};
    return event >= 1 && event <= 10 ? words[event] : "";
}

// The first live object in slot order whose set is named "null".
const SoundSet* NullSet(void) {
    // The fallback depends on what is on the map: with no such object alive the answer is null and
    // the caller stays silent.
    DCBSData* d = dcbs_GetData();
    for (int i = 0; i < DCBS_SLOTS; i++) {
        const DCB* o = &d->slots[i];
        if (o->kind && o->def && o->def->soundset && strcasecmp(o->def->soundset->baseName, "null") == 0)
            return o->def->soundset;
    }
    return nullptr;
}

// These events sound from the object's position even when the caller did not ask for it; the rest,
// event 13 among them, follow the atPosition argument.
bool HeardAtObject(int event) {
    return event == 5 || event == 6 || event == 8 || event == 11 || event == 12 || event == 14;
}

}  // namespace

// Also restarts the splash sequence and clears the repeat counts.
void objsound_Reset(void) { objsound = {}; }

void sound_PlayUnitSound(const DCB* o, int event, int atPosition) {
    if (event == -1) return;
    // Recorded before validation, so a request is on record even when the object is refused or no
    // file is found. Only event -1 leaves no trace.
    SoundRequest* r = sound_RecordRequest(SOUND_REQUEST_UNIT);
    r->object = o;
    r->event = event;
    r->flag = atPosition;
    const SoundSet* set = Validate(o);
    if (!set) return;
    ObjSoundData& d = objsound;
    if (o == d.lastVoiced && o->id == d.lastVoicedID && d.lastEvent == event) {
        int repeats = event >= 1 && event <= 3 ? ++d.repeats[event - 1] : 0;
        // The first call for an object and event only sets the memory; each further one adds 1.
        // The limit is rolled anew every time from 4..7, so the fifth repeat is the earliest that
        // can switch to event 7 and the eighth always does, provided the set has such lines.
        if (set->pissed && repeats > 4 + rand() % 4) {
            event = 7;
            // No longer matches the event just asked for, so the next identical request takes the
            // other branch and counting starts over.
            d.lastEvent = 0;
            memset(d.repeats, 0, sizeof d.repeats);
        }
    } else {
        memset(d.repeats, 0, sizeof d.repeats);
        d.lastEvent = event;
        d.lastVoiced = o;
        d.lastVoicedID = o->id;
    }
    char name[kNameSize];
    char folder[MILES_SLOT_PATH];
    // These four are shared by every unit and need no variant count; the table is indexed from 11,
    // so event 13 plays "Knighted.wav".
    if (event >= 11 && event <= 14) {
        static const char* const fixed[] = {"LevelUp.wav", "RankUp.wav", "Knighted.wav", "Knightable.mp3"};
        str_SafeCopy(name, fixed[event - 11], sizeof name);
        str_SafeCopy(folder, "audio\\units", sizeof folder);
    } else if (event >= 1 && event <= 10) {
        int count = VariantCount(set, event);
        if (!count) {
            // From here set may be another object's: it supplies the file name and count, while
            // the folder below still comes from this object's own set. That is why both base names
            // are checked.
            set = NullSet();
            count = set ? VariantCount(set, event) : 0;
        }
        if (!count) return;
        if (!PlainBase(set->baseName)) {
            REPORT(ERROR_LEVEL_ASSET, "sound set name \"%s\" is not a plain name", set->baseName);
            return;
        }
        str_SafeSprintf(name, sizeof name, "%s_%s%d.%s", set->baseName, EventWord(event), rand() % count + 1, "mp3");
        if (!PlainBase(o->def->soundset->baseName)) return;
        UnitFolder(o, o->def->soundset, folder, sizeof folder);
    } else {
        return;
    }
    // An engage line asked for at the object's position lets the running sample go on; any other
    // event cuts it off. Tie then points the view at the new sample, so EndCurrent no longer
    // reaches the one left playing.
    if (!(event == 3 && atPosition && d.lastEvent == 3)) EndCurrent(o);
    bool at = HeardAtObject(event) || atPosition;
    sound_FillNextRequest(r);
    MilesSample* s =
        sound_PlaySound(name, at ? PosX(o) : 0.0f, at ? PosY(o) : 0.0f, 0, folder, SOUND_CATEGORY_EFFECTS, 0.0f, 1);
    Tie(o, s);
}

void sound_PlayBuildingSound(const DCB* o, int event) {
    SoundRequest* r = sound_RecordRequest(SOUND_REQUEST_BUILDING);
    r->object = o;
    r->event = event;
    const SoundSet* set = Validate(o);
    if (!set) return;
    // These one-off sounds are not tied to the building: its current sample keeps playing and
    // stays the one a later call can end.
    if (event == 6 || event == 15) {
        const char* name = event == 6 ? "PeasantBuildingComplete1.wav" : "Plat_MINE_Exhausted_Blowup.mp3";
        sound_FillNextRequest(r);
        sound_PlaySound(name, 0.0f, 0.0f, 0, "audio\\buildings", SOUND_CATEGORY_EFFECTS, 0.0f, 1);
        return;
    }
    if (event != 1) return;
    // Comes before the file is chosen, so the earlier sound stops even when the last branch below
    // finds nothing to play.
    EndCurrent(o);
    int faction = o->def->mega_faction;
    char base[kNameSize];
    char folder[MILES_SLOT_PATH];
    // The first state that holds wins: a production queue, then construction, then repair, and
    // only an idle building speaks its own selection line.
    if (o->extra->queueCount > 0) {
        static const char* const loops[] = {"ConstructionLoop1", "UnitBuildingInStructureJT01",
                                            "UnitBuildingInStructureVQ01", "UnitBuildingInStructureQM01"};
        // Entry 0 serves every faction outside 1..3, matching the unaligned folder FactionFolder
        // picks.
        str_SafeCopy(base, loops[faction >= 1 && faction <= 3 ? faction : 0], sizeof base);
        str_SafeSprintf(folder, sizeof folder, "audio\\buildings%s", FactionFolder(faction));
    } else if (o->flags & DCBF_CONSTRUCTING) {
        str_SafeCopy(base, "BuildingConstruction", sizeof base);
        str_SafeCopy(folder, "audio\\buildings", sizeof folder);
    } else if (o->flags & DCBF_REPAIRING) {
        str_SafeCopy(base, "ConstructionLoop2", sizeof base);
        str_SafeCopy(folder, "audio\\buildings", sizeof folder);
    } else {
        int count = set->what & 0xff;
        if (strcasecmp(set->baseName, "null") == 0 || !count || faction < 1 || faction > 3) return;
        if (!PlainBase(set->baseName)) return;
        // "%s_%s%d.%s", then ".mp3" once more below, as the names are laid out.
        str_SafeSprintf(base, sizeof base, "%s_%s%d.%s", set->baseName, "What", rand() % count + 1, "mp3");
        str_SafeSprintf(folder, sizeof folder, "audio\\buildings%s\\%s", FactionFolder(faction), set->baseName);
    }
    char name[kNameSize];
    str_SafeSprintf(name, sizeof name, "%s.%s", base, "mp3");
    sound_FillNextRequest(r);
    Tie(o, sound_PlaySound(name, 0.0f, 0.0f, 0, folder, SOUND_CATEGORY_EFFECTS, 0.0f, 1));
}

// The order of preference differs by type. Other than ranged, the weapon's own sound comes first
// and the table of impact names second. Ranged attacks try the set's extra2 variants first, then
// the weapon's sound, then a common arrow sound.
void sound_PlayAttackSound(int weaponType, const DCB* o) {
    const SoundSet* set = Validate(o);
    if (!set) return;
    // The weapon's sound name is a fixed-size field of the data table: read
    // within it even when it lacks its terminator.
    char sound[sizeof(Equipment::cursorName) + 1] = "";
    if (const Equipment* w = combat_GetWeapon(o, COMBAT_WEAPON_PRIMARY))
        str_SafeCopy(sound, w->cursorName, sizeof w->cursorName + 1);
    // Handed over as event 3 at the unit's position, so it passes through the repeat counting
    // there as well.
    if (strcmp(sound, "ENGAGE") == 0) {
        sound_PlayUnitSound(o, 3, 1);
        return;
    }
    if (sound[0] && !sound_IsPlainName(sound)) {
        REPORT(ERROR_LEVEL_ASSET, "weapon sound \"%s\" is not a plain relative name", sound);
        return;
    }
    char name[kNameSize] = "";
    char folder[MILES_SLOT_PATH];
    int forceMp3 = 0;
    if (weaponType != OBJSOUND_WEAPON_RANGED && sound[0]) {
        UnitFolder(o, set, folder, sizeof folder);
        // A name containing ".mp3" is taken as one file; anything else is a search pattern in the
        // unit's folder, and no match means no sound.
        if (strstr(sound, ".mp3"))
            str_SafeCopy(name, sound, sizeof name);
        else if (!sound_PickRandomFile(sound, name, folder))
            return;
    } else if (weaponType != OBJSOUND_WEAPON_RANGED) {
        static const char* const parts[7][4] = {{"", "", "", ""},
                                                {"metal", "light", "slice", "metal"},
                                                {"metal", "heavy", "slice", "metal"},
                                                {"metal", "medium", "bash", "metal"},
                                                {"metal", "heavy", "bash", "metal"},
                                                {"metal", "pierce", "stab", "flesh"},
                                                {"wood", "light", "bash", "flesh"}};
        // Guards the table index; row 0 is only a filler so that types 1..6 index directly.
        if (weaponType < 1 || weaponType > 6) return;
        int n = rand() % 3 + 1;
        const char* last = parts[weaponType][3];
        // Type 4 replaces its table word by a coin toss: with "flesh" and n = 2 the name is
        // "metalheavybashflesh2.wav".
        if (weaponType == OBJSOUND_WEAPON_2HB) last = rand() % 2 ? "flesh" : "metal";
        str_SafeSprintf(name, sizeof name, "%s%s%s%s%d.%s", parts[weaponType][0], parts[weaponType][1],
                        parts[weaponType][2], last, n, "wav");
        str_SafeCopy(folder, "audio", sizeof folder);
    } else if ((set->extra2 & 0xff) && PlainBase(set->baseName)) {
        // The nonzero test in the condition also keeps this modulo from dividing by zero.
        str_SafeSprintf(name, sizeof name, "%s_%s%d.%s", set->baseName, "Extra1_", rand() % (set->extra2 & 0xff) + 1,
                        "wav");
        UnitFolder(o, set, folder, sizeof folder);
        forceMp3 = 1;
    } else if (sound[0]) {
        str_SafeCopy(name, sound, sizeof name);
        UnitFolder(o, set, folder, sizeof folder);
    } else {
        str_SafeCopy(name, "ArrowAttack1.wav", sizeof name);
        str_SafeCopy(folder, "audio", sizeof folder);
    }
    // EndCurrent is not called first, so blows in quick succession overlap instead of cutting each
    // other off.
    Tie(o, sound_PlaySound(name, PosX(o), PosY(o), 0, folder, SOUND_CATEGORY_EFFECTS, 0.0f, forceMp3));
}

// Two forms of name are understood. "Fire: Bolt" searches audio\projectiles for "Bolt*.mp3"; "Fire
// Ball" searches audio\spells for "Fire_Ball_caster*.mp3" or, when caster is 0,
// "Fire_Ball_target*.mp3".
void sound_PlaySpellSound(const DCB* o, const char* spell, int caster) {
    if (!spell || !spell[0]) return;
    SoundRequest* r = sound_RecordRequest(SOUND_REQUEST_SPELL);
    r->object = o;
    r->flag = caster;
    str_SafeCopy(r->name, spell, SOUND_NAME);
    if (!Validate(o)) return;
    char text[kNameSize + 1];
    const char* folder;
    const char* suffix;
    if (const char* colon = strchr(spell, ':')) {
        // The projectile's name starts two characters after the colon; a
        // name that ends sooner has none (never read past its end).
        const char* start = colon + 1;
        if (*start) start++;
        str_SafeCopy(text, start, sizeof text);
        folder = "audio\\projectiles";
        suffix = "*.";
    } else {
        str_SafeCopy(text, spell, sizeof text);
        folder = "audio\\spells";
        suffix = caster ? "_caster*." : "_target*.";
    }
    for (char* p = text; *p; p++)
        if (*p == ' ') *p = '_';
    char pattern[kNameSize * 2];
    str_SafeSprintf(pattern, sizeof pattern, "%s%s%s", text, suffix, "mp3");
    char found[kNameSize];
    // An empty text must be refused here: its pattern would be "*.mp3" and pick any projectile
    // sound.
    if (!text[0] || !sound_IsPlainName(text) || !sound_PickRandomFile(pattern, found, folder)) {
        REPORT_FULL(ERROR_LEVEL_INGAME, "Spell Sound Missing", ERRC_ONE_SHOT, (uintptr_t)spell, "%s", pattern);
        return;
    }
    sound_FillNextRequest(r);
    Tie(o, sound_PlaySound(found, PosX(o), PosY(o), 0, folder, SOUND_CATEGORY_EFFECTS, 0.0f, 1));
}

void sound_PlayWaterSplash(const DCB* o) {
    if (!Validate(o) || o->extra->team != c3_GetLocalTeam()) return;
    const MilesData* m = miles_GetData();
    // Leaves out the last two handles: 32 handles give slots 0..29, and fewer than 3 give none.
    int general = m->handleCount >= 3 ? (int)m->handleCount - 2 : 0;
    int playing = 0, owned = 0;
    for (int i = 0; i < general; i++) {
        MilesSample* s = miles_GetMutable()->slots + i;
        // Splashes are recognised by the slot's file name, so the names built below must keep this
        // prefix or the limits stop counting them.
        if (!strstr(s->name, "Water_Splash_") || !miles_IsPlaying(s)) continue;
        // At most five splashes play at once over all objects, and at most three for one object.
        if (++playing >= 5) return;
        if (BelongsTo(s, o)) owned++;
    }
    if (owned >= 3) return;
    char name[kNameSize];
    str_SafeSprintf(name, sizeof name, "Water_Splash_%02d.mp3", kSplashSequence[objsound.splashAt]);
    // Advanced only for a splash that passed the limits, so a suppressed one does not use up a
    // step.
    objsound.splashAt = (objsound.splashAt + 1) % 6;
    Tie(o, sound_PlaySound(name, PosX(o), PosY(o), 0, "audio\\ambient", SOUND_CATEGORY_EFFECTS, 0.0f, 1));
}

void sound_UpdateObjectSamples(const DCB* o) {
    if (!o) return;
    const MilesData* m = miles_GetData();
    int general = m->handleCount >= 3 ? (int)m->handleCount - 2 : 0;
    // Walks the slots instead of using the view's current sample, because overlapping attacks and
    // splashes can leave one object owning several.
    for (int i = 0; i < general; i++) {
        MilesSample* s = miles_GetMutable()->slots + i;
        if (!BelongsTo(s, o) || !AIL_sample_user_data(miles_Handle(s), SAMPLE_DATA_POSITIONAL)) continue;
        // The tags hold whole units: 12.75 is stored as 12.
        AIL_set_sample_user_data(miles_Handle(s), SAMPLE_DATA_X, (intptr_t)PosX(o));
        AIL_set_sample_user_data(miles_Handle(s), SAMPLE_DATA_Y, (intptr_t)PosY(o));
    }
}

// The emitters keep their sample in their view record across frames: only
// samples of this library's slots are answered, and a slot released since
// (no handle) neither plays nor sounds.
int objsound_SampleStillPlays(MilesSample* s) { return miles_IsPlaying(s); }

void objsound_SampleLevels(MilesSample* s, float* left, float* right) {
    float l = 0.0f, r = 0.0f;
    if (AilSample* h = s ? miles_Handle(s) : nullptr) AIL_sample_volume_levels(h, &l, &r);
    if (left) *left = l;
    if (right) *right = r;
}

void objsound_SampleEnd(MilesSample* s) { miles_EndSample(s); }

void objsound_SampleTag(MilesSample* s, const DCB* o) {
    AilSample* h = s ? miles_Handle(s) : nullptr;
    if (!h) return;
    // Unlike Tie, this leaves the object's view alone, so the sample does not become its current
    // one.
    AIL_set_sample_user_data(h, SAMPLE_DATA_OWNER, (intptr_t)o);
    s->owner = o;
}

// Searched by path: the current folder, which other threads' file work
// relies on, is never changed. The archives answer when the disk does not.
char* sound_PickRandomFile(const char* pattern, char* out, const char* folder) {
    if (!pattern || !out || !folder) return nullptr;
    char path[MILES_SLOT_PATH];
    str_SafeSprintf(path, sizeof path, "%s\\%s", folder, pattern);
    // Only the first ten matches take part in the draw.
    char names[10][kNameSize];
    int count = 0;
    WIN32_FIND_DATA find;
    intptr_t h = file_FindFirst(path, &find);
    if (h != -1) {
        do {
            // A found name may carry folders with either separator; they are stripped because
            // callers pass the folder to sound_PlaySound separately.
            const char* base = strrchr(find.cFileName, '\\');
            base = base ? base + 1 : find.cFileName;
            if (const char* slash = strrchr(base, '/')) base = slash + 1;
            str_SafeCopy(names[count++], base, kNameSize);
        } while (count < 10 && file_FindNext(h, &find));
        file_FindClose(h);
    }
    if (!count) return nullptr;
    str_SafeCopy(out, names[rand() % count], kNameSize);
    return out;
}

void sound_AppendUnitFolder(const void* def, char* path, int size) {
    const ObjDef* d = (const ObjDef*)def;
    if (!d || !path || !d->soundset) return;
    // Appends in place: path must already hold a terminated string, and size is that of the whole
    // buffer, so only the remainder is offered to the formatter. A path that already fills it is
    // left as it is.
    size_t at = strlen(path);
    if ((int)at >= size) return;
    str_SafeSprintf(path + at, size - (int)at, "%s\\%s", FactionFolder(d->mega_faction), d->soundset->baseName);
}
