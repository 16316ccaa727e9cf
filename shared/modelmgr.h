// The model manager, least form: the animation clock runs at its rate and advances by steps; no model is loaded yet, so there are no instances to release.
#pragma once
#include <cstdint>

int modelmgr_Init(void* device);  // nonzero on success
void modelmgr_Shutdown(void);
void modelmgr_SetClockRate(float rate);
void modelmgr_AdvanceClock(void);
double modelmgr_GetClock(void);  // animation time in seconds
int modelmgr_ReleaseUnusedInstances(int maximum);  // how many were released
void modelmgr_PurgeUnused(void);
