// The command line, read once at start-up for its switches.
#pragma once

// Enables parsing and clears the switch flags.
void cmdline_Init(void);
int cmdline_IsEnabled(void);
// Lower-cases the caller's text in place and notes the switches it holds
// anywhere: "/resetvideo" and "/runclean".
void cmdline_Parse(char* commandLine);
// The video configuration asks the player again for a display mode.
int cmdline_GetResetVideo(void);
// Settings sheets neither load nor save.
int cmdline_GetRunClean(void);
