// Path helpers. Results live in one buffer per helper that the next call overwrites.
#pragma once

const char* path_GetFileName(const char* path);
const char* path_GetUniqueFileName(const char* folder, const char* base, const char* extension);
