// The game's sound front end, least form (see sound.h).
#include "shared/sound.h"

#include "shared/miles.h"

// Passes the four category switches to the sound wrapper, which keeps their state; an error click
// only raises a counter here, and no sound is started for it.
void sound_SetMusicEnabled(int on) { miles_SetCategoryEnabled(MILES_MUSIC, on); }
void sound_SetAmbientEnabled(int on) { miles_SetCategoryEnabled(MILES_AMBIENT, on); }
void sound_SetEffectsEnabled(int on) { miles_SetCategoryEnabled(MILES_EFFECTS, on); }
void sound_SetSpeechEnabled(int on) { miles_SetCategoryEnabled(MILES_SPEECH, on); }

static int soundErrorClicks;
void sound_PlayErrorSound(void) { soundErrorClicks++; }
int sound_GetErrorSoundCount(void) { return soundErrorClicks; }
