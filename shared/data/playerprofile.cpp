// Player profiles, least form (see playerprofile.h).
#include "shared/data/playerprofile.h"

#include <cstring>

namespace {
struct ProfileData {
    PlayerProfile profiles[PLAYERPROFILE_COUNT];
    int current;
    int createdDefault;
};
ProfileData profiles;
}  // namespace

int playerprofile_LoadAllProfiles(void) {
    memset(&profiles, 0, sizeof(profiles));
    PlayerProfile& p = profiles.profiles[0];
    p.used = 1;
    p.musicOn = p.ambientOn = p.effectsOn = p.speechOn = 1;
    profiles.current = 0;
    profiles.createdDefault = 1;
    return 1;
}

void playerprofile_SaveAllProfiles(void) {}
int playerprofile_CreatedDefault(void) { return profiles.createdDefault; }
PlayerProfile* playerprofile_GetCurrent(void) { return &profiles.profiles[profiles.current]; }
int playerprofile_GetLanguage(void) { return profiles.profiles[profiles.current].language; }
void playerprofile_SetLanguage(int language) { profiles.profiles[profiles.current].language = language; }
