// What the game objects ask of the sound front end: game messages, unit and
// building voices and sounds played by file name. Nothing they play is read
// back by the simulation.
#pragma once
#include <cstdint>

struct DCB;
struct MilesSample;

// Routing values of sound_PlaySound's category besides the SoundCategory bits.
enum : int {
    SOUND_CATEGORY_EFFECTS = 1,
    SOUND_CATEGORY_SPEECH = 2,
    SOUND_CATEGORY_AMBIENT = 4,
    SOUND_ROUTE_VOICE = 64,
    SOUND_ROUTE_AMBIENT_LOOP = 65
};

// Plays "folder\file" (see sound.h). Returns the sample or null.
MilesSample* sound_PlaySound(const char* file, float x, float y, int loop, const char* folder, int category,
                             float volumeScale, int forceMp3);
// "GameMessage_%02d.mp3", skipped during a cinematic or while the same message plays.
void sound_PlayGameMessage(int n);
// A unit's voice for an event (1 select, 5 death, 6 ready, 11 level up, 12
// and 14 rank up ...); -1 plays nothing.
void sound_PlayUnitSound(const DCB* object, int event, int atPosition);
// A spell's caster (caster 1) or target (caster 0) sound, by the spell's
// sound base name, at the object's position.
void sound_PlaySpellSound(const DCB* object, const char* name, int caster);
// A building's sound for an event (1 selected, 6 construction complete, 15 mine exhausted).
void sound_PlayBuildingSound(const DCB* object, int event);
