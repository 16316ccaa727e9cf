// Player profiles, least form: eight profile slots in memory; the profile files
// are not read or written yet, so loading always makes the default profile in
// slot 0 (and says so), and saving keeps nothing.
#pragma once
#include <cstdint>

constexpr int PLAYERPROFILE_COUNT = 8;
constexpr int PLAYERPROFILE_NAME_SIZE = 32;

struct PlayerProfile {
    int32_t used;
    char name[PLAYERPROFILE_NAME_SIZE];
    char kestName[PLAYERPROFILE_NAME_SIZE];
    int32_t musicOn, ambientOn, effectsOn, speechOn;
    int32_t language;
    uint32_t settings;
};

int playerprofile_LoadAllProfiles(void);
void playerprofile_SaveAllProfiles(void);
int playerprofile_CreatedDefault(void);  // 1 when loading had to make the default profile
PlayerProfile* playerprofile_GetCurrent(void);
// The current profile's language (0..7), which selects the text files.
int playerprofile_GetLanguage(void);
void playerprofile_SetLanguage(int language);
