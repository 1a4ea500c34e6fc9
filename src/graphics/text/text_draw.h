#pragma once
// The game's text calls over the font layer: drawing in the game's argument
// order, widths, counting and copying visible characters, and texts with the
// inline colour markup of the talk window and the backlog (0x07 'c'
// RRGGBBAA sets a colour, 0x07 'r' restores the call's colour).
#include <cstdint>

void DrawTextAt(const char* text, float x, float y, float r, float g, float b, float a, float scale_x,
                float scale_y, uint32_t flags, float depth, float char_spacing, float line_spacing);
void DrawTextAtEx(const char* text, float x, float y, float r, float g, float b, float a, float scale_x,
                  float scale_y, uint32_t flags, float depth, float shadow_r, float shadow_g, float shadow_b);
// The width of the text's first line.
float MeasureTextWidth(const char* text, float scale_x);
// Visible characters: one-byte 0x20..0x7E and 0xA0..0xDF, two-byte from a
// byte 0x7F..0x9F or 0xE0..0xFF; control bytes and colour markup are not.
int CountTextChars(const char* text);
// Copies the part of source after `skip` visible characters holding `count`
// of them, with the markup and control bytes among them, and a zero; the
// number of visible characters copied.
int CopyTextChars(char* destination, const char* source, int count, int skip);
void DrawColourMarkupText(const char* text, float x, float y, float r, float g, float b, float a,
                          float scale_x, float scale_y, float depth, float char_spacing, float line_spacing);
void DrawBacklogText(const char* text, float x, float y, float r, float g, float b, float a, float scale_x,
                     float scale_y, float depth, float shadow_r, float shadow_g, float shadow_b,
                     float char_spacing, float line_spacing);
