// The options module, least form: the render detail level and the custom
// texture detail, with the listeners told of a new detail level. The options
// window itself belongs to the front end and is not built yet.
#pragma once

typedef void (*OptionsDetailFn)(int level);
constexpr int OPTIONS_MAX_LISTENERS = 16;

int options_Init(void);
void options_Shutdown(void);
int options_AddDetailListener(OptionsDetailFn listener);  // 0 when the list is full
void options_SetDetailLevel(int level);                   // 0..3; 3 = custom texture detail
int options_GetDetailLevel(void);
void options_SetTextureDetail(int value);
int options_GetTextureDetail(void);
