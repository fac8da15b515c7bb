#pragma once
// IGO3DText_Scrollable: a text that shows a window of its lines, a first
// visible line and a count of lines. Lines outside the window stay in the
// text but are not drawn, and the window's lines move up to the top of the
// box. Owners scroll it through its own operations or let its scrollable
// base step it from the held menu directions. Every change of the window
// lays the text out again.

#include <cstdint>

#include "ui/text/text.h"
#include "ui/widgets/menus/scrollable.h"

class IGO3DText_Scrollable : public IGO3DText, public IGO3DScrollable {
 public:
  // The text as IGO3DText builds it from the name (laid out with all its
  // lines visible); the window of 8 lines from the first applies from the
  // next layout.
  explicit IGO3DText_Scrollable(uint32_t name_hash);
  ~IGO3DText_Scrollable() override;

  // Complete when the lines of the window are revealed (or no reveal runs).
  bool IsRevealComplete() const override;
  // The text's layout, then the window: lines outside it hidden, every line
  // moved up by the lines above the window.
  void Layout() override;

  // ---- its own operations, in slot order ----
  virtual int32_t GetFirstVisible() const;
  virtual void SetFirstVisible(int32_t index);
  // The window by `lines`; clamped like SetFirstVisible only when asked, so
  // an owner may move the text's lines past the box.
  virtual void ScrollDown(int32_t lines, bool clamp);
  virtual void ScrollUp(int32_t lines, bool clamp);
  virtual void SetVisibleLineCount(int32_t count);
  virtual int32_t GetVisibleLineCount() const;
  // Limits index to line count - visible line count, then to 0 at least;
  // returns that limit (negative when the window is larger than the text).
  virtual int32_t ClampFirstVisible(int32_t& index) const;

  // Steps of the scrollable base: ScrollUp / ScrollDown (n, clamped).
  void ScrollUpStep(uint32_t n) override;
  void ScrollDownStep(uint32_t n) override;

 private:
  void MoveWindow(int64_t first, bool clamp);

  int32_t first_visible_line = 0;
  int32_t visible_line_count = 8;
};
