#pragma once
// The settings record's movie volume, which movie playback reads when a
// movie starts.
#include "movie/movie_services.h"

// Clamped to 0..100; 100 until set.
void SetMovieVolume(int volume);
int GetMovieVolume();
