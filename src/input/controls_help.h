#pragma once
// The controls as a player reads them (`quorvale --help`, and the README's
// copy of it): each settings action with its default key, pad input and
// mouse gesture, and where the settings change them. The keys and pad
// inputs come from the settings' default tables, so the text names what a
// fresh start binds.
#include <string>

// The pad inputs by the ids of the key table's pad sources (input_pad.h),
// named for a pad in the layout SDL maps every pad to; empty outside 0..23.
const char* PadSourceName(int source);

// The whole block, lines ending in '\n'; the first line is "Controls".
std::string ControlsHelpText();
