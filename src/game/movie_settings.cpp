/*
 * Holds the movie volume clamped to 0..100, so 50 scales to 0.5 and 150 to 1.0.
 */
#include "game/movie_settings.h"

namespace {
int g_movie_volume = 100;
}  // namespace

void SetMovieVolume(int volume) { g_movie_volume = volume < 0 ? 0 : (volume > 100 ? 100 : volume); }
int GetMovieVolume() { return g_movie_volume; }
float GetMovieVolumeScale() { return static_cast<float>(g_movie_volume) / 100.0f; }
