// Layout of an IGO3DText: the string into line records (newlines, blank,
// tab and hyphen breaks, word wrap into the box width, button tokens as one
// glyph of the button font), the lines' alignment, the width queries, and
// the reveal by glyph or by line.
#include <algorithm>
#include <cmath>

#include "render/ngl/textures/ngl_font.h"
#include "render/ngl/textures/ngl_text.h"
#include "ui/text/button_tokens.h"
#include "ui/text/text.h"
#include "ui/text/ui_fonts.h"
#include "ui/widgets/widget_records.h"

namespace {

// Seconds per glyph and seconds per line. UpdateReveal carries the remainder of a typewriter step
// over to the next frame but drops that of a line step.
constexpr float typewriter_step = 1.0f / 45.0f;
constexpr float line_reveal_step = 0.2f;

bool has_glyphs(const nglFont* font) { return font != nullptr && font->glyph_count != 0 && font->metrics != nullptr; }

}  // namespace

// Width of one character in the element's scale, plus a fixed 1 that no factor touches. The
// drawing variant also applies scale_factor and the aspect factor, which layout leaves out. Layout
// repeats the non-drawing formulas in its own lambda, so a change to one must be made in both.
float IGO3DText::MeasureChar(const nglFont* font, uint8_t c, bool button_glyph, bool drawing) const {
  const IGO3DTextElement* e = GetElement();
  // A font without glyphs has nothing to show: its characters take no room.
  if (e == nullptr || !has_glyphs(font)) return 0.0f;
  float m = 1.0f;
  if (!button_glyph) {
    // The two branches must stay exclusive: a tab turns into a blank here and must not then be
    // widened to an 'a'. With a blank advance of 2 and factors of 1 a tab measures 2 × 4 + 1 = 9.
    if (c == ' ') {
      c = 'a';
    } else if (c == '\t') {
      c = ' ';
      m = 4.0f;
    }
  }
  const float advance = static_cast<float>(font_glyph_advance(font, c));
  if (!drawing) {
    if (button_glyph) return advance * e->text_scale * e->glyph_width_factor * e->glyph_scale + 1.0f;
    return advance * e->text_scale * e->glyph_width_factor * m + 1.0f;
  }
  // The combined scale has a floor of 0.25 for drawing; the layout widths have none.
  const float t = std::max(e->text_scale * scale_factor, 0.25f);
  const float k = ui_aspect_factor();
  if (button_glyph) return advance * t * e->glyph_scale * e->glyph_width_factor * (m / k) + 1.0f;
  return advance * t * (m / k) * e->glyph_width_factor + 1.0f;
}

// Offset of a line from the box's left edge: 0 centres, 2 aligns right, other values align left. A
// line wider than the box gets a negative offset unless left aligned, e.g. (20 - 30) × 0.5 = -5
// when centred.
float IGO3DText::AlignLine(float box_width, float line_width) const {
  const IGO3DTextElement* e = GetElement();
  if (e == nullptr) return 0.0f;
  switch (e->horizontal_alignment) {
    case 0:
      return (box_width - line_width) * 0.5f;
    case 2:
      return box_width - line_width;
    default:
      return 0.0f;
  }
}

// Adds to the y that AddLine has set, so it may run only once per layout; a second run would shift
// the lines again.
void IGO3DText::AlignLines(float box_height, int32_t count, float height) {
  const IGO3DTextElement* e = GetElement();
  if (e == nullptr) return;
  float dy = 0.0f;
  if (e->vertical_alignment == 0) dy = (box_height - static_cast<float>(count) * height) * 0.5f;
  else if (e->vertical_alignment == 2) dy = box_height - static_cast<float>(count) * height;
  else return;
  for (IGO3DTextLine& line : lines) line.y += dy;
}

void IGO3DText::AddLine(int32_t start, int32_t count, float width, float height, int32_t line_index) {
  const IGO3DTextElement* e = GetElement();
  // A relayout writes over the records of the last one, so their texts keep
  // their storage; outside a layout this appends.
  if (lines_used > lines.size()) lines_used = lines.size();
  if (lines_used == lines.size()) lines.emplace_back();
  IGO3DTextLine& line = lines[lines_used++];
  const int32_t length = text.length();
  // The start is clamped first so that length - start cannot be negative when it bounds the count.
  start = std::clamp(start, 0, length);
  count = std::clamp(count, 0, length - start);
  line.SetText(text.c_str() + start, count);
  line.x = AlignLine(e != nullptr ? e->box_width : 0.0f, width);
  // Measured from the top of the text; AlignLines moves all lines together once their number is
  // known.
  line.y = static_cast<float>(line_index) * height;
  line.width = width;
  line.visible = 1;
}

// Rebuilds all line records from the string, then aligns them and fits the reveal state to the new
// number of lines. Positions and counts are in bytes of the string, so a button token counts with
// its full length though it is one glyph wide.
void IGO3DText::Layout() {
  lines_used = 0;
  const IGO3DTextElement* e = GetElement();
  const nglFont* font = GetTextFont();
  const nglFont* buttons = ui_font(ui_button_font_index());
  // Without an element or either font the lines and flags go, but line_count and line_height keep
  // their last values. UpdateReveal therefore also checks its index against the vectors.
  if (e == nullptr || font == nullptr || buttons == nullptr) {
    lines.clear();
    if (revealed.size() != lines.size()) revealed.resize(lines.size(), false);
    return;
  }
  const float height = (e->line_spacing + static_cast<float>(font->line_height)) * e->text_scale;
  const char* s = text.c_str();
  const int32_t length = text.length();

  // The width of the character at i and the characters a token there adds
  // to it (a "~" that starts no token is a character of width 0).
  // The same widths as MeasureChar gives, with the element's factors read
  // once for the whole text.
  const bool letters = has_glyphs(font), icons = has_glyphs(buttons);
  const float ts = e->text_scale, gwf = e->glyph_width_factor, gs = e->glyph_scale;
  auto measure = [&](int32_t i, int32_t& extra) {
    uint8_t c = static_cast<uint8_t>(s[i]);
    extra = 0;
    if (c == '~') {
      uint8_t glyph = 0;
      const int n = parse_button_token(s + i, &glyph, length - i);
      if (n == 0) return 0.0f;
      extra = n - 1;
      return icons ? static_cast<float>(font_glyph_advance(buttons, glyph)) * ts * gwf * gs + 1.0f : 0.0f;
    }
    if (!letters) return 0.0f;
    float m = 1.0f;
    if (c == ' ') {
      c = 'a';
    } else if (c == '\t') {
      c = ' ';
      m = 4.0f;
    }
    return static_cast<float>(font_glyph_advance(font, c)) * ts * gwf * m + 1.0f;
  };

  int32_t line_index = 0;
  int32_t line_start = 0;
  int32_t count = 0;
  float width = 0.0f;
  auto new_line_after_newline = [&](int32_t i) {
    AddLine(line_start, count, width, height, line_index);
    width = 0.0f;
    count = 0;
    ++line_index;
    line_start = i + 1;
  };

  if (e->word_wrap == 0) {
    for (int32_t i = 0; i < length; ++i) {
      int32_t n = 0;
      const float w = measure(i, n);
      // Tested before the width is added, so a newline's own measured width enters no line.
      if (s[i] == '\n') {
        new_line_after_newline(i);
        continue;
      }
      width += w;
      count += n + 1;
      i += n;
    }
  } else {
    const float wrap = e->box_width;
    // Position where the next line may be split: the blank itself, or the character after a
    // hyphen. break_width is the width of the line if it ends there.
    int32_t break_at = -1;  // none since the line started
    bool break_hyphen = false;
    float break_width = 0.0f;
    for (int32_t i = 0; i < length; ++i) {
      int32_t n = 0;
      const float w = measure(i, n);
      const char c = s[i];
      if (c == '\n') {
        new_line_after_newline(i);
        break_at = -1;
        continue;
      }
      // A blank or tab never causes a wrap, even past the box edge. It only marks a break, with
      // the width before it, so a line that ends there does not count it.
      if (c == ' ' || c == '\t') {
        break_at = i;
        break_hyphen = false;
        break_width = width;
        width += w;
        count += 1;
        continue;
      }
      // A line that fills the box exactly still fits.
      if (!(width + w > wrap)) {
        if (c == '-') {
          break_at = i + 1;
          break_hyphen = true;
          break_width = width + w;
        }
        width += w;
        count += n + 1;
        i += n;
        continue;
      }
      // A break at the very start of the line is not used, since it would give an empty line; the
      // word is then cut at i instead.
      if (break_at > line_start) {
        AddLine(line_start, break_at - line_start, break_width, height, line_index);
        // A blank is skipped and belongs to no line, while a hyphen already lies in the line just
        // added.
        line_start = break_at + (break_hyphen ? 0 : 1);
        // The first character of the new line goes into it whatever it is;
        // what lay between it and i is scanned again.
        int32_t m = 0;
        width = line_start < length ? measure(line_start, m) : 0.0f;
        count = line_start < length ? m + 1 : 0;
        // The scan goes back to the start of the new line, and the loop's ++i steps past the
        // character measured here. With "a bb cc" in a box of 20 and 6 per character, the second b
        // would reach 24: "a" is added, the width restarts at 6 with the first b, and the second b
        // is measured again.
        i = line_start + m;
        ++line_index;
        break_at = -1;
        continue;
      }
      // No usable break, so the line is cut before i. If even the first character is too wide,
      // count is still 0 and an empty line is added. The character then opens the next line
      // whatever its width, so the scan always advances.
      AddLine(line_start, count, width, height, line_index);
      line_start = i;
      width = w;
      count = n + 1;
      i += n;
      ++line_index;
      break_at = -1;
    }
  }
  // Nothing is pending after a closing newline or for an empty string, so neither adds a line
  // here.
  if (count > 0) AddLine(line_start, count, width, height, line_index);
  // Drops records left over from a longer previous layout. This must come before the alignment and
  // the counts, which take in the whole vector.
  lines.resize(lines_used);

  AlignLines(e->box_height, static_cast<int32_t>(lines.size()), height);
  line_height = height;
  line_count = static_cast<int32_t>(lines.size());
  // A relayout during a reveal keeps one flag per line: flags of lines that
  // went away are dropped and new lines start hidden.
  if (revealed.size() != lines.size()) revealed.resize(lines.size(), false);
  // A reveal_line equal to line_count means the reveal has passed the last line.
  if (reveal_line > line_count) reveal_line = line_count;
}

float IGO3DText::GetMaxLineWidth() const {
  float widest = 0.0f;
  for (const IGO3DTextLine& line : lines) widest = std::max(widest, line.width);
  return widest;
}

float IGO3DText::GetMaxVisibleLineWidth() const {
  float widest = 0.0f;
  for (const IGO3DTextLine& line : lines)
    if (line.visible != 0) widest = std::max(widest, line.width);
  return widest;
}

// Measures the stored line texts anew instead of using their layout widths. Tokens are taken from
// the pad's button font whatever device is active, so the result can differ from GetMaxLineWidth.
float IGO3DText::MeasureWidestLine() const {
  const nglFont* font = GetTextFont();
  const nglFont* buttons = ui_font(ui_pad_button_font);
  float widest = 0.0f;
  for (const IGO3DTextLine& line : lines) {
    const char* s = line.text.c_str();
    const int32_t length = line.text.length();
    float sum = 0.0f;
    for (int32_t i = 0; i < length; ++i) {
      uint8_t glyph = 0;
      const int n = s[i] == '~' ? parse_button_token(s + i, &glyph, length - i) : 0;
      if (n > 0) {
        sum += MeasureChar(buttons, glyph, true, false);
        i += n - 1;
      } else if (s[i] != '~') {
        sum += MeasureChar(font, static_cast<uint8_t>(s[i]), false, false);
      }
    }
    widest = std::max(widest, sum);
  }
  return widest;
}

void IGO3DText::ResetRevealFlags() {
  revealed.assign(lines.size(), false);
  reveal_line = 0;
  revealed_glyphs = 0;
}

// Advances the reveal of the current line only, and by at most one finished line per call. The
// typewriter wins when both modes are set. A hidden line holds the reveal, timer included, until
// it becomes visible.
void IGO3DText::UpdateReveal(float dt) {
  if ((typewriter == 0 && line_reveal == 0) || reveal_line < 0 || reveal_line >= line_count) return;
  const size_t index = static_cast<size_t>(reveal_line);
  if (index >= lines.size() || index >= revealed.size()) return;
  IGO3DTextLine& line = lines[index];
  if (line.visible == 0) return;
  if (typewriter != 0) {
    reveal_timer += dt;
    if (reveal_timer > typewriter_step) {
      // A long frame reveals several glyphs: 0.1 s is 4.5 steps, so 4 glyphs appear and half a
      // step stays in the timer.
      const int32_t k = static_cast<int32_t>(reveal_timer / typewriter_step);
      revealed_glyphs += k;
      reveal_timer -= static_cast<float>(k) * typewriter_step;
      // Glyphs beyond the end of the line are dropped, not carried into the next one.
      if (revealed_glyphs >= line.CountGlyphs()) {
        revealed[index] = true;
        revealed_glyphs = 0;
        ++reveal_line;
      }
    }
    return;
  }
  reveal_timer += dt;
  if (reveal_timer >= line_reveal_step) {
    reveal_timer = 0.0f;
    revealed[index] = true;
    ++reveal_line;
  }
}

bool IGO3DText::IsRevealComplete() const {
  if (typewriter == 0 && line_reveal == 0) return true;
  // With no flags at all this is true, so a text without lines counts as complete.
  return std::all_of(revealed.begin(), revealed.end(), [](bool b) { return b; });
}
