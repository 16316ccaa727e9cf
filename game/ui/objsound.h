// The sounds of game objects: a unit's spoken lines, a building's selection
// and production sounds, attack impacts, spell and projectile sounds and
// splashes, each built from the object's definition and sound set and played
// through sound_PlaySound as an effect. The started sample becomes the
// object's current sample (its view record keeps it) with the object as
// owner.
//
// This is what this machine hears: none of it is game state. The repeat
// counting of voice lines, the splash sequence and every random variant use
// the C library's generator, never the simulation's. Names taken from data
// (sound set base names, weapon and spell sound names) must be plain
// relative names; others play nothing.
//
// The unit, building and spell operations (declared in shared/sound/sound.h,
// which the simulation's import table names) are defined here; they also
// leave their request in the front end's record.
#pragma once

struct DCB;
struct MilesSample;
struct SoundSet;

// Weapon types of an equipment row.
enum : int {
    OBJSOUND_WEAPON_NULL = 0,
    OBJSOUND_WEAPON_1HS = 1,
    OBJSOUND_WEAPON_2HS = 2,
    OBJSOUND_WEAPON_1HB = 3,
    OBJSOUND_WEAPON_2HB = 4,
    OBJSOUND_WEAPON_1HP = 5,
    OBJSOUND_WEAPON_HTH = 6,
    OBJSOUND_WEAPON_RANGED = 7
};

// The attacker's impact sound. The weapon's own sound name is the "Cursor
// Name" field of the active weapon (the primary one at the unit's rank, the
// one units strike with); an empty one, or no weapon, leaves the choice to
// the weapon type.
void sound_PlayAttackSound(int weaponType, const DCB* object);
// The sample-state answers the simulation's sound emitters ask for: whether
// a sample still plays (1, 0), its two levels, ending it and tagging it
// with its owner object. A null sample does not play and has levels 0.
int objsound_SampleStillPlays(MilesSample* sample);
void objsound_SampleLevels(MilesSample* sample, float* left, float* right);
void objsound_SampleEnd(MilesSample* sample);
void objsound_SampleTag(MilesSample* sample, const DCB* object);
void sound_PlayWaterSplash(const DCB* object);
void sound_UpdateObjectSamples(const DCB* object);
// out (128 characters) filled with a random file of folder matching
// pattern; null when nothing matches.
char* sound_PickRandomFile(const char* pattern, char* out, const char* folder);
void sound_AppendUnitFolder(const void* def, char* path, int size);
// Forgets the last voiced object (a mission's end).
void objsound_Reset(void);
