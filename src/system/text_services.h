#pragma once
// Game texts by label, from the text tables of src/assets. Null when the
// label is missing.
const char* GetGameText(const char* label, int occurrence);
