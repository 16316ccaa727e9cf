// The options window's Audio page: the volume and on/off switch of the four
// sound categories (effects, music, ambient, speech), a preview switch that
// keeps every category's test sound playing while the page is open, and
// three further switches. Every change is heard at once; OK, APPLY and the
// defaults store the settings in the current profile.
#pragma once
#include <cstdint>

struct RWin;

// The page's controls (ids under the page).
enum : int {
    OPTIONS_AUDIO_EFFECTS = 1,  // sliders 0..100, percent
    OPTIONS_AUDIO_MUSIC = 2,
    OPTIONS_AUDIO_AMBIENT = 3,
    OPTIONS_AUDIO_SPEECH = 4,
    OPTIONS_AUDIO_PREVIEW = 5,         // check boxes
    OPTIONS_AUDIO_QUIET_DIALOGUE = 6,  // option flags A PLAYERPROFILE_QUIET_DIALOGUE
    // 8 and 9 named the profile's switches 8 and 9, no longer shown
    OPTIONS_AUDIO_EFFECTS_MUTE = 10,  // checked = the category is off
    OPTIONS_AUDIO_MUSIC_MUTE = 11,
    OPTIONS_AUDIO_AMBIENT_MUTE = 12,
    OPTIONS_AUDIO_SPEECH_MUTE = 13,
};

// Sets every category's volume and switch from the current profile (a muted
// category at volume 0), as the game does at start-up and after storing.
void options_ApplyProfileAudio(void);
