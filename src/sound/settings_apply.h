#pragma once
// Pushing the settings record out: the volumes and voice switches into the
// sound engine's categories, then the bindings into the input system.
// Called by the boot and by the settings screens after a change.

// Music to category 3, effects to 19, voices to 4 and to each character
// row's categories (rows 0..9: 5 + row; row 10: 15..18), 0.0 for a row
// switched off; then ApplyInputBindings. The movie volume is read by the
// movie player when a movie starts.
void ApplySystemSettings();
