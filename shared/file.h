// The file layer.
#pragma once

int file_Exists(const char* path);
