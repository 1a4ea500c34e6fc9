#pragma once
// The settings record's movie volume, which movie playback reads when a
// movie starts.

// The settings' movie volume as 0.0 to 1.0.
float GetMovieVolumeScale();

// Clamped to 0..100; 100 until set.
void SetMovieVolume(int volume);
int GetMovieVolume();
