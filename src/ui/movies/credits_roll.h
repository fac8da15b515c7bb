#pragma once
// The credits roll drawn over the credits movie: the text resource
// "credits_english" in its line markup, parsed once into lines with a style
// and a place down the roll, scrolled one screen height (480 units) every
// 9.2 seconds of the movie's credits clock.
//
// Markup by a line's first character: '#' title, '=' heading, '-' small,
// '>' indented, '+' continues the previous line's style, '|' and ']' wide
// and square pictures (the text names a texture), ':' a half step of space,
// '^' '{' '}' '/' comments, '\' an escape; "###" ends the text.

#include <cstdint>
#include <vector>

struct credits_line {
  const char* text;  // null after the last line
  int32_t y;         // down the roll, in virtual-screen units
  int32_t style;
};

enum : int32_t {
  credits_plain = 0,
  credits_title = 1,
  credits_heading = 2,
  credits_small = 3,
  credits_indented = 4,
  credits_wide_picture = 64,
  credits_square_picture = 128,
};

// Parses a copy of the text (the pack that holds it may go; the lines point
// into the copy). Its last byte ends it, as in the resource. The array ends
// with a line whose text is null; an empty text gives that line alone.
const credits_line* credits_roll_parse(const char* text, uint32_t size);
// The parsed lines, parsing the loaded resource the first time; null when
// it is not loaded.
const credits_line* credits_roll_lines();
// Adds the lines inside the window of that clock to the current scene.
void credits_roll_draw(float clock);
// Forgets the parsed lines (tests).
void credits_roll_reset();

// The colour of a text line at its rounded screen y: white, its green and
// blue falling near the top edge, a darkening grey near the bottom.
uint32_t credits_line_colour(int32_t rounded_y);
