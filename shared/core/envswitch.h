// Environment switches. Run settings keep their own names (ORU_HEADLESS,
// ORU_DATA ...); developer switches are named ORU_DEV_<NAME> and traces to
// standard error ORU_TRACE_<NAME>=1. A switch that had another name before
// is read under its new name first and, for one release, under the old one,
// which says on standard error that it is old (once per process and name).
#pragma once

// The switch's value: newName's when it is set (even to ""), else oldName's
// (oldName may be null), else null.
const char* envswitch_Get(const char* newName, const char* oldName);
// Nonzero when the switch is set to anything but "" and "0".
int envswitch_IsOn(const char* newName, const char* oldName);
// Every old name warns again (tests).
void envswitch_ResetForTest(void);
