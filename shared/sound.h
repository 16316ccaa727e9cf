// The game's sound front end, least form: the four category switches, kept by
// the sound wrapper; nothing is played yet, and the error click is counted.
#pragma once

void sound_SetMusicEnabled(int on);
void sound_SetAmbientEnabled(int on);
void sound_SetEffectsEnabled(int on);
void sound_SetSpeechEnabled(int on);
void sound_PlayErrorSound(void);
// Recording of the least form: error clicks played since start.
int sound_GetErrorSoundCount(void);
