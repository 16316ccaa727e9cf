// The command line's switches. The text is lower-cased in place so that a
// switch is found in any letter case, and so that later readers of the same
// text see it the same way.
#include "shared/core/cmdline.h"
#include <cstring>

static struct {
    int initialised;
    int enabled;
    int resetVideo;
    int runClean;
} cmdline;

/*
==================
cmdline_Init
==================
*/
void cmdline_Init(void) {
    cmdline.enabled = 1;
    cmdline.resetVideo = 0;
    cmdline.runClean = 0;
    cmdline.initialised = 1;
}

int cmdline_IsEnabled(void) { return cmdline.enabled; }

/*
==================
cmdline_Parse
==================
*/
void cmdline_Parse(char* commandLine) {
    if (!cmdline.enabled || !commandLine) return;
    for (char* p = commandLine; *p; p++)
        if (*p >= 'A' && *p <= 'Z') *p = (char)(*p - 'A' + 'a');
    if (strstr(commandLine, "/resetvideo")) cmdline.resetVideo = 1;
    if (strstr(commandLine, "/runclean")) cmdline.runClean = 1;
}

int cmdline_GetResetVideo(void) { return cmdline.resetVideo; }
int cmdline_GetRunClean(void) { return cmdline.runClean; }
