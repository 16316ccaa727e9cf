// Mission setup from the profile, least form: the call every front-end
// mission start makes after filling the mission file, folder and type and
// before requesting the loading state. It sets the initial fog mode to 0 and
// leaves the rest of the setup as the caller filled it.
#pragma once

// Copies the current profile's settings into the mission setup.
void frontend_ApplyProfileMissionSettings(void);
// Sets the setup's initial fog mode from its mission type.
void frontend_SetInitialFoW(void);
