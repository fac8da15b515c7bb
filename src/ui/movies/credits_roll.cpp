/*
 * Turns the credits markup into an array of placed, styled lines and draws those inside the
 * clock's window. credits_roll_draw gets the array from credits_roll_lines, which parses the
 * loaded resource through credits_roll_parse until a parse has been made and then hands back the
 * kept one. That parse lives in one static object without a lock, and the pointers given out hold
 * until the next parse or reset.
 */
#include "ui/movies/credits_roll.h"

#include <cstring>
#include <vector>

#include "core/strings/string_hash.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/dictionaries/ngl_resources.h"
#include "render/ngl/textures/ngl_quad.h"
#include "render/ngl/textures/ngl_text.h"
#include "resources/handlers/small_resources.h"
#include "resources/resource_key.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "resources/packs/partitions/resource_partition.h"
#include "ui/root/fe_manager.h"

namespace {

constexpr uint32_t credits_partition = 2;
constexpr uint32_t text_file_type = 3;
constexpr int credits_font = 3;  // "i_positec"

// The parsed roll: its own copy of the text, so a second credits movie after
// the pack has gone reads no freed memory.
struct parsed_roll {
  bool built = false;
  std::vector<char> text;
  // Each line's text points into the vector above, so neither may be refilled without the other.
  std::vector<credits_line> lines;
};
parsed_roll& roll() {
  static parsed_roll r;
  return r;
}

bool blank(char c) { return static_cast<unsigned char>(c) <= 0x20; }
bool comment(char c) { return c == '^' || c == '{' || c == '}' || c == '/'; }

// Zeroes the marker and the spaces after it on its line.
char* after_marker(char* p) {
  *p++ = 0;
  while (*p == ' ' || *p == '\t') *p++ = 0;
  return p;
}

// Splits the text by writing zeros over blanks, markers and comments, so no string is copied. y is
// the running place down the roll: a first plain line lands at 20, the next at 40.
void parse_in_place(char* p, std::vector<credits_line>* out) {
  int32_t y = 0;
  while (*p != 0) {
    while (*p != 0 && blank(*p)) *p++ = 0;
    if (*p == 0) break;
    if (comment(*p)) {
      while (*p != 0 && *p != '\n' && *p != '\r') *p++ = 0;
      continue;
    }
    // The character after the backslash still works as a marker, so "\#hash" is a title. '^', '{'
    // and '}' are past the comment test by now and start plain text.
    if (*p == '\\') {
      *p++ = ' ';
      while (*p != 0 && blank(*p)) *p++ = 0;
      if (*p == 0) break;
      if (*p == '/') {
        while (*p != 0 && *p != '\n' && *p != '\r') *p++ = 0;
        continue;
      }
    }
    // Taken from the last stored line, so a comment or ':' in between does not break a run of
    // headings or small lines.
    const int32_t previous = out->empty() ? credits_plain : out->back().style;
    if (*p == ':') {
      // A line's step less 10, and no line; the rest of the line goes on.
      y += 10;
      *p++ = 0;
      continue;
    }
    y += 20;
    credits_line line{p, 0, credits_plain};
    int32_t picture_y = 0;
    bool picture = false, marked = true;
    // The marker adjusts the 20 just added. After a plain line at 20, '+' gives 20 + 20 - 8 = 32
    // and a heading 50, while a picture sits at 62 and leaves y at 72.
    switch (*p) {
      case '#':
        line.style = credits_title;
        y += 20;
        break;
      case '=':
        line.style = credits_heading;
        if (previous != credits_heading) y += 10;
        break;
      case '-':
        line.style = credits_small;
        if (previous == credits_small) y -= 10;
        break;
      case '>':
        line.style = credits_indented;
        y -= 10;
        break;
      case '+':
        line.style = previous;
        if (previous == credits_plain) y -= 8;
        if (previous == credits_heading) y -= 10;
        break;
      case '|':
      case ']':
        line.style = *p == '|' ? credits_wide_picture : credits_square_picture;
        y += 32;
        picture_y = y - 10;
        picture = true;
        break;
      default:
        marked = false;
        break;
    }
    if (marked) p = after_marker(p);
    // The text runs to the next control character, so a tab ends it too, and trailing spaces stay
    // part of it, even in a picture's texture name. The outer loop zeroes the character it stops
    // at.
    line.text = p;
    while (static_cast<unsigned char>(*p) >= 0x20) ++p;
    line.y = picture ? picture_y : y;
    out->push_back(line);
  }
}

}  // namespace

const credits_line* credits_roll_parse(const char* text, uint32_t size) {
  parsed_roll& r = roll();
  r.built = true;
  r.text.assign(text, text + (text != nullptr ? size : 0));
  r.text.push_back(0);
  r.lines.clear();
  // The resource's last byte ends it; "###" ends it sooner.
  if (size > 0) r.text[size - 1] = 0;
  char* const begin = r.text.data();
  char* const end = begin + r.text.size();
  // The marker counts anywhere, even inside a line: "a###" leaves "a".
  for (char* q = begin; (q = static_cast<char*>(std::memchr(q, '#', size_t(end - q)))) != nullptr; ++q) {
    if (end - q >= 3 && q[1] == '#' && q[2] == '#') {
      *q = 0;
      break;
    }
  }
  // At most one line per line feed and one after the last, then the
  // closing line: the array grows to what the text holds.
  parse_in_place(r.text.data(), &r.lines);
  r.lines.push_back(credits_line{nullptr, 0, 0});
  return r.lines.data();
}

const credits_line* credits_roll_lines() {
  parsed_roll& r = roll();
  if (r.built) return r.lines.data();
  worldly_pack_slot* slot = resource_partition_first_slot(credits_partition);
  uint32_t size = 0;
  void* found = slot != nullptr ? slot->get_resource(resource_key(compute_string_hash("credits_english"), text_file_type),
                                                     &size, nullptr)
                                : nullptr;
  // A failure is not remembered, so a later call looks again.
  if (found == nullptr) return nullptr;
  // A text file loads as its mashed text resource: the roll is its text,
  // with the text's own terminator as the last byte.
  const text_resource* file = static_cast<const text_resource*>(found);
  if (file->text.c_str() == nullptr) return nullptr;
  // The added 1 covers the terminator, the byte the parser overwrites; without it the text would
  // lose its last character.
  return credits_roll_parse(file->text.c_str(), static_cast<uint32_t>(file->text.length()) + 1);
}

void credits_roll_reset() {
  parsed_roll& r = roll();
  r.built = false;
  r.text.clear();
  r.lines.clear();
}

uint32_t credits_line_colour(int32_t r) {
  if (r < 63) {
    // At 10, v is 40 (0x28) and the colour 0xFFFF2828: alpha and red stay full.
    const uint32_t v = uint32_t(4 * r);
    return ((v | 0xFFFFFF00u) << 8) | v;
  }
  if (r > 400) {
    // 440 gives 3 * 40 = 120, the grey 0xFF787878. credits_roll_draw passes at most 480, so c does
    // not go below zero.
    const uint32_t c = uint32_t(3 * (480 - r));
    return ((((c | 0xFFFFFF00u) << 8) | c) << 8) | c;
  }
  return 0xFFFFFFFFu;
}

void credits_roll_draw(float clock) {
  const credits_line* line = credits_roll_lines();
  if (line == nullptr) return;
  const float s = clock * 480.0f / 9.2f;
  // At 9.2 seconds s is 480 and top is 0, so the window is the roll's first screen; at 0 it still
  // lies above the first line.
  const float top = s - 480.0f;
  nglFont* font = g_fe_manager != nullptr ? g_fe_manager->fonts[credits_font] : nullptr;
  for (; line->text != nullptr; ++line) {
    float scale = 0.25f, x = 50.0f;
    if (line->style == credits_title) scale = 0.45f;
    if (line->style == credits_heading) scale = 0.35f;
    if (line->style == credits_small) scale = 0.15f;
    if (line->style == credits_indented) x = 80.0f;
    const float y = float(line->y);
    // The extra 64 is the height of a square picture, which stays in the scene until its last row
    // has left the top.
    if (!(y > top - 64.0f && y < s)) continue;
    const float screen_y = y - top;
    const int32_t rounded = int32_t(screen_y + 0.5f);
    if (line->style >= credits_wide_picture) {
      // The picture styles double as sizes: 64 gives a height of 32, 128 a height of 64.
      const float h = float(line->style) * 0.5f;
      float w = line->style == credits_wide_picture ? 128.0f : 64.0f;
      if (nglIsWidescreen()) w = w * 1.3333333f / 1.7777778f;
      if (std::strstr(line->text, "WWISE") != nullptr) w *= 2.0f;
      nglQuad quad;
      nglInitQuad(&quad);
      nglSetQuadRect(&quad, x, screen_y, x + w, screen_y + h);
      nglSetQuadTexture(&quad, nglGetTexture(compute_string_hash(line->text)));
      nglListAddQuad(&quad);
      continue;
    }
    if (font != nullptr)
      nglListAddString(font, line->text, x, screen_y, 0.0f, credits_line_colour(rounded), scale, scale);
  }
}
