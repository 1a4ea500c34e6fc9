#pragma once
// The stage's timed steps advance a float timer each frame and act once it
// passes a threshold.

// True in the frame in which the threshold lies in [previous, now); with no
// advance (previous == now), when it equals them.
inline bool CrossesThreshold(float previous, float now, float threshold) {
  if (previous == now) return threshold == now;
  return threshold >= previous && threshold < now;
}
