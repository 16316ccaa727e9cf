// What the mission start, the map reader and the network ask of the front
// end: the loading screen and its steps, the screen shown, and the end of a
// pending join or online action.
#pragma once

int frontend_GetCurrentScreen(void);
// Hides all screens and shows the given one (0: none); while the front end is
// left it only records the slot, which entering the front end shows.
void frontend_ShowScreen(int screen);
void frontend_ShowLoadingScreen(int show);
// Marks a step once and moves the bar there (steps below 31 redraw at once);
// step 0, or no loading screen, advances the bar by one step.
void frontend_SetLoadingStep(int step);
// Counts calls and turns the main loop once every tenth call; a reset sets the count to 0.
void frontend_LoadingHeartbeat(int reset);
// Complete the front end's pending join action.
void frontend_JoinSucceeded(void);
void frontend_JoinFailed(void);
// Closes the online-action progress window and cancels the pending action.
void frontend_AbortTarnAction(void);
