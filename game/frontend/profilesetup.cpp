// Mission setup from the profile, least form (see profilesetup.h).
#include "game/frontend/profilesetup.h"

#include "game/program/services.h"

void frontend_SetInitialFoW(void) {
    MissionSetup setup = main_GetData()->setup;
    setup.fogMode = 0;
    main_SetSetup(&setup);
}

void frontend_ApplyProfileMissionSettings(void) { frontend_SetInitialFoW(); }
