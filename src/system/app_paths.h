#pragma once
// The data folder and the content folder of the shell, kept apart from the
// shell itself so code that only needs paths does not link the whole
// shell. The folders are declared in system/app.h.
#include <cstddef>

// data folder = folder (cut to the buffer); content folder = folder + "/dlc/".
void SetDataFolders(const char* folder);
void CopyBounded(char* dst, size_t size, const char* src);
// Appends while room is left; the result always ends in a zero.
void AppendBounded(char* dst, size_t size, const char* src);
