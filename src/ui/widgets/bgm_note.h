#pragma once
// The now-playing note of the stage music: the note's text drawn at the top
// left of the screen in white, fading as the sound library's note state
// (sound/stage_sound.h) steps. The stage's display calls DrawBgmNote once
// a frame in its draw pass; it touches only the note.

// Steps the note's fade and, unless it has faded out, draws it with font 0
// at (0, 0), scaled by 0.75, without a shadow.
void DrawBgmNote();
