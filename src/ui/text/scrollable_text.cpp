/*
 * Shows a window of a text's lines by laying out the whole text, then hiding and shifting lines.
 * Scrolling and setting the first line go through MoveWindow, which limits the wanted line and
 * calls Layout when it changed; a new window size calls Layout directly. The sums use 64 bits, so
 * extreme line numbers are held at the 32-bit limits and do not wrap.
 */
#include "ui/text/scrollable_text.h"

#include <algorithm>
#include <climits>

IGO3DText_Scrollable::IGO3DText_Scrollable(uint32_t name_hash) : IGO3DText(name_hash) {}

IGO3DText_Scrollable::~IGO3DText_Scrollable() = default;

void IGO3DText_Scrollable::Layout() {
  // Must come first: the shift below is taken from each line's y in place, so it needs the
  // unshifted positions.
  IGO3DText::Layout();
  const int32_t f = first_visible_line;
  const float shift = line_height * static_cast<float>(f);
  // The line's place in the window; 64 bits so no first line overflows it.
  int64_t k = -static_cast<int64_t>(f);
  for (IGO3DTextLine& line : lines) {
    line.visible = k >= 0 && k < visible_line_count ? 1 : 0;
    line.y -= shift;
    ++k;
  }
}

// Checks just the lines that lie in the window, in the text and in the revealed flags. When these
// share no line the loop does not run and the reveal counts as complete.
bool IGO3DText_Scrollable::IsRevealComplete() const {
  if (typewriter == 0 && line_reveal == 0) return true;
  const int64_t begin = std::max<int64_t>(first_visible_line, 0);
  const int64_t end = std::min<int64_t>(static_cast<int64_t>(first_visible_line) + visible_line_count,
                                        std::min<int64_t>(line_count, static_cast<int64_t>(revealed.size())));
  for (int64_t i = begin; i < end; ++i)
    if (!revealed[static_cast<size_t>(i)]) return false;
  return true;
}

int32_t IGO3DText_Scrollable::GetFirstVisible() const { return first_visible_line; }

int32_t IGO3DText_Scrollable::ClampFirstVisible(int32_t& index) const {
  const int64_t limit = static_cast<int64_t>(line_count) - visible_line_count;
  const int32_t clamped_limit = static_cast<int32_t>(std::clamp<int64_t>(limit, INT32_MIN, INT32_MAX));
  // The 0 is applied last so that it wins over a negative limit: 5 lines in a window of 8 give a
  // limit of -3 and an index of 0.
  index = std::max(std::min(index, clamped_limit), 0);
  return clamped_limit;
}

void IGO3DText_Scrollable::MoveWindow(int64_t wanted, bool clamp) {
  int32_t first = static_cast<int32_t>(std::clamp<int64_t>(wanted, INT32_MIN, INT32_MAX));
  if (clamp) ClampFirstVisible(first);
  if (first == first_visible_line) return;
  first_visible_line = first;
  Layout();
}

void IGO3DText_Scrollable::SetFirstVisible(int32_t index) { MoveWindow(index, true); }
void IGO3DText_Scrollable::ScrollDown(int32_t lines_down, bool clamp) {
  MoveWindow(static_cast<int64_t>(first_visible_line) + lines_down, clamp);
}
void IGO3DText_Scrollable::ScrollUp(int32_t lines_up, bool clamp) {
  MoveWindow(static_cast<int64_t>(first_visible_line) - lines_up, clamp);
}
// Keeps the first line as it is, without a clamp; the next clamped move limits it to the new size.
void IGO3DText_Scrollable::SetVisibleLineCount(int32_t count) {
  visible_line_count = count;
  Layout();
}
int32_t IGO3DText_Scrollable::GetVisibleLineCount() const { return visible_line_count; }

void IGO3DText_Scrollable::ScrollUpStep(uint32_t n) {
  // Capped before the cast, since a larger n would turn negative and scroll the other way.
  ScrollUp(static_cast<int32_t>(std::min<uint32_t>(n, INT32_MAX)), true);
}
void IGO3DText_Scrollable::ScrollDownStep(uint32_t n) {
  ScrollDown(static_cast<int32_t>(std::min<uint32_t>(n, INT32_MAX)), true);
}
