// The material list, least form: it starts and stops; no material library is read yet, so a material asked for by name is not found.
#pragma once
#include <cstdint>

struct Material;
int materiallist_Init(void* device);  // false on failure
void materiallist_Shutdown(void);
// The material with an added reference, or null when the library or material is missing.
Material* materiallist_LoadMaterial(const char* library, const char* material, const char* method);
void materiallist_PurgeUnused(void);
