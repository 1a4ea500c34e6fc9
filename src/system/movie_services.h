#pragma once
// What the frame loop needs of movie playback. Defined by src/movie; the
// core's tests link a no-op.

// Called by the frame loop on the window thread after pacing while
// presenting is off: a playing movie draws its picture into the window and
// presents it.
void PresentMovieFrame();
