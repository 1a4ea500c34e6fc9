/*
 * Draws one text per call, stepping the fade first so that the alpha read for the draw is the one
 * just stepped.
 */
#include "ui/widgets/bgm_note.h"

#include "graphics/text/font.h"
#include "graphics/text/text_draw.h"
#include "sound/stage_sound.h"

namespace {
constexpr float kNoteScale = 0.75f;
}  // namespace

void DrawBgmNote() {
  if (!StepBgmNote()) return;
  SelectFont(0);
  DrawTextAt(GetBgmNoteText(), 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, GetBgmNoteAlpha(), kNoteScale, kNoteScale,
             kTextNoShadow, 0.0f, kKeepSpacing, kKeepSpacing);
}
