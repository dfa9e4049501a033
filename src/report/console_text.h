// printf for the console lines people read: formatted, then written through the
// platform's WriteText, so that a Windows console shows characters where a
// file or a pipe gets the bytes as printf would write them.
#pragma once

#include <cstdio>

void PrintText(std::FILE* stream, const char* format, ...);
