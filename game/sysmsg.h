// System alerts, least form: the time source is kept; alerts are not shown yet.
#pragma once
#include <cstdint>

typedef int32_t (*SysMsgTimeFn)(void);
int sysmsg_Init(SysMsgTimeFn timeSource);
void sysmsg_Shutdown(void);
void sysmsg_Post(int kind, float x, float y, int a, int b);
