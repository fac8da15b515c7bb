#pragma once
// IGO3DListBox: the UI's vertical list of text rows (menu entries, choices,
// option values, the message log's lines). It is a text whose own element is
// the style of its rows and whose own string is never drawn; each row is an
// IGO3DText it creates and owns. It shows a window of rows one row spacing
// apart, draws the selected row recoloured and lifted with a 0.2 s blend
// whenever the selection changes, and scrolls its window one row per step of
// its scrollable base. Owners decide the selection; the list only shows it.

#include <cstdint>
#include <list>

#include "ui/text/text.h"
#include "ui/widgets/menus/scrollable.h"

class IGO3DListBox : public IGO3DText, public IGO3DScrollable {
 public:
  explicit IGO3DListBox(uint32_t name_hash);
  ~IGO3DListBox() override;

  // ---- the text's operations it overrides: the style setters also pass
  // their change on to every row ----
  void SetBoxSize(float width, float height) override;
  void SetHorizontalAlignment(uint32_t mode) override;
  void SetVerticalAlignment(uint32_t mode) override;
  void SetMonospace(bool on) override;
  void SetFont(uint32_t font_id, uint32_t style) override;
  void SetPixelHeight(float height) override;
  void SetScale(float scale) override;
  void SetColor(float r, float g, float b) override;
  void SetAlpha(float a) override;
  void SetColor2(float r, float g, float b) override;
  void SetColor3(float r, float g, float b) override;
  void SetIconScale(float scale) override;
  void SetRowSpacing(float spacing) override;
  void SetOffset(float x, float y, float z) override;
  void SetOffsetX(float x) override;
  void SetOffsetY(float y) override;
  void SetOffsetZ(float z) override;
  void SetCharSpacing(float v) override;
  void SetCharWidthScale(float v) override;
  void SetLineSpacing(float v) override;
  void SetSelectOffset(float v) override;
  void SetShadow(bool on) override;
  void SetShadowOffset(float x, float y, float z) override;
  void SetShadowAlpha(float a) override;
  void Draw(const matrix4x4& first, const matrix4x4& second) override;
  // The list's per-frame update: the highlight blend falls to 0 in 0.2 s.
  void UpdateReveal(float dt) override;

  // ---- its own operations, in slot order ----
  virtual int32_t GetFirstVisible() const;
  // Clamped to [0, row count - visible rows]; the rows are placed again when
  // the window moves.
  virtual void SetFirstVisible(int32_t index);
  virtual void ScrollDown(uint32_t n);
  virtual void ScrollUp(uint32_t n);
  virtual int32_t GetVisibleRows() const;
  virtual void SetVisibleRows(int32_t rows);
  virtual void SetSelected(int32_t index);
  virtual int32_t GetSelected() const;
  virtual void ClearSelection();
  // An entry of the localised texts or a string, before the first row or
  // after the last. An entry that wraps into several lines takes one row per
  // line; the first row made is returned (null when none could be made).
  virtual IGO3DText* AddTextIdFront(int32_t text_index);
  virtual IGO3DText* AddTextIdBack(int32_t text_index);
  virtual IGO3DText* AddTextFront(const mString& text);
  virtual IGO3DText* AddTextBack(const mString& text);
  // Removes and destroys one row (null: nothing is removed).
  virtual void RemoveItem(IGO3DText* row);
  virtual void RemoveItemAt(int32_t index);
  virtual void Clear();
  virtual uint32_t GetCount() const;
  // The row at a position from 0; null outside [0, row count). The row is
  // lent: the caller may change it but not destroy it.
  virtual IGO3DText* GetItem(int32_t index) const;

  // Steps of the scrollable base: the window by n rows.
  void ScrollUpStep(uint32_t n) override;
  void ScrollDownStep(uint32_t n) override;

  // The list's style copied onto every row, then the rows placed again.
  void ApplyStyleToItems();

  int32_t GetPreviouslySelected() const { return previously_selected; }
  float GetHighlightTransition() const { return highlight_transition; }

 protected:
  // One entry made into rows and linked at the front or the back.
  IGO3DText* AddEntry(bool front, const int32_t* text_index, const mString* text);
  // Every row gets the same call.
  template <typename F>
  void ForEachRow(F&& f) {
    for (IGO3DText* row : rows) f(row);
  }
  // Draws row `index` of the window with its highlight.
  void DrawRow(IGO3DText* row, int32_t index, const matrix4x4& first, const matrix4x4& second);

  std::list<IGO3DText*> rows;
  int32_t first_visible = 0;
  int32_t visible_rows = 8;
  int32_t selected = -1;
  int32_t previously_selected = -1;
  float highlight_transition = 0.0f;
};
