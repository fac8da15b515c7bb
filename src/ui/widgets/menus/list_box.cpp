#include "ui/widgets/menus/list_box.h"

#include <algorithm>
#include <new>

#include "core/debug/debug.h"
#include "core/math/vector3d.h"
#include "ui/widgets/widget_records.h"

namespace {

constexpr float highlight_seconds = 0.2f;

// The window's first row for a wanted one: at most row count - visible rows,
// then at least 0. Wide enough that no step of an owner overflows.
int32_t clamp_first(int64_t wanted, uint32_t count, int32_t visible) {
  const int64_t last = static_cast<int64_t>(count) - visible;
  return static_cast<int32_t>(std::max<int64_t>(std::min(wanted, last), 0));
}

}  // namespace

IGO3DListBox::IGO3DListBox(uint32_t name_hash) : IGO3DText(name_hash) {}

IGO3DListBox::~IGO3DListBox() {
  for (IGO3DText* row : rows) delete row;
  rows.clear();
}

// ---- style setters: the list's own element, then every row ----

void IGO3DListBox::SetBoxSize(float width, float height) {
  IGO3DText::SetBoxSize(width, height);
  ForEachRow([&](IGO3DText* r) { r->SetBoxSize(width, height); });
}
void IGO3DListBox::SetHorizontalAlignment(uint32_t mode) {
  IGO3DText::SetHorizontalAlignment(mode);
  ForEachRow([&](IGO3DText* r) { r->SetHorizontalAlignment(mode); });
}
void IGO3DListBox::SetVerticalAlignment(uint32_t mode) {
  IGO3DText::SetVerticalAlignment(mode);
  ForEachRow([&](IGO3DText* r) { r->SetVerticalAlignment(mode); });
}
void IGO3DListBox::SetMonospace(bool on) {
  IGO3DText::SetMonospace(on);
  ForEachRow([&](IGO3DText* r) { r->SetMonospace(on); });
}
void IGO3DListBox::SetFont(uint32_t font_id, uint32_t style) {
  IGO3DText::SetFont(font_id, style);
  ForEachRow([&](IGO3DText* r) { r->SetFont(font_id, style); });
}
void IGO3DListBox::SetPixelHeight(float height) {
  // The text's own operation goes through this list's SetScale, which passes
  // the scale on; the rows then take the pixel height themselves.
  IGO3DText::SetPixelHeight(height);
  ForEachRow([&](IGO3DText* r) { r->SetPixelHeight(height); });
}
void IGO3DListBox::SetScale(float scale) {
  // The rows are told even a scale the list ignores; their own guard holds.
  IGO3DText::SetScale(scale);
  ForEachRow([&](IGO3DText* r) { r->SetScale(scale); });
}
void IGO3DListBox::SetColor(float r, float g, float b) {
  IGO3DText::SetColor(r, g, b);
  ForEachRow([&](IGO3DText* row) { row->SetColor(r, g, b); });
}
void IGO3DListBox::SetAlpha(float a) {
  IGO3DText::SetAlpha(a);
  ForEachRow([&](IGO3DText* r) { r->SetAlpha(a); });
}
void IGO3DListBox::SetColor2(float r, float g, float b) {
  IGO3DText::SetColor2(r, g, b);
  ForEachRow([&](IGO3DText* row) { row->SetColor2(r, g, b); });
}
void IGO3DListBox::SetColor3(float r, float g, float b) {
  IGO3DText::SetColor3(r, g, b);
  ForEachRow([&](IGO3DText* row) { row->SetColor3(r, g, b); });
}
void IGO3DListBox::SetIconScale(float scale) {
  IGO3DText::SetIconScale(scale);
  ForEachRow([&](IGO3DText* r) { r->SetIconScale(scale); });
}
void IGO3DListBox::SetCharSpacing(float v) {
  IGO3DText::SetCharSpacing(v);
  ForEachRow([&](IGO3DText* r) { r->SetCharSpacing(v); });
}
void IGO3DListBox::SetCharWidthScale(float v) {
  IGO3DText::SetCharWidthScale(v);
  ForEachRow([&](IGO3DText* r) { r->SetCharWidthScale(v); });
}
void IGO3DListBox::SetLineSpacing(float v) {
  IGO3DText::SetLineSpacing(v);
  ForEachRow([&](IGO3DText* r) { r->SetLineSpacing(v); });
}
void IGO3DListBox::SetSelectOffset(float v) {
  IGO3DText::SetSelectOffset(v);
  ForEachRow([&](IGO3DText* r) { r->SetSelectOffset(v); });
}
void IGO3DListBox::SetShadow(bool on) {
  IGO3DText::SetShadow(on);
  ForEachRow([&](IGO3DText* r) { r->SetShadow(on); });
}
void IGO3DListBox::SetShadowOffset(float x, float y, float z) {
  IGO3DText::SetShadowOffset(x, y, z);
  ForEachRow([&](IGO3DText* r) { r->SetShadowOffset(x, y, z); });
}
void IGO3DListBox::SetShadowAlpha(float a) {
  IGO3DText::SetShadowAlpha(a);
  ForEachRow([&](IGO3DText* r) { r->SetShadowAlpha(a); });
}

// ---- placing the rows ----

void IGO3DListBox::SetRowSpacing(float spacing) {
  // Only the list reads the spacing: the rows keep theirs.
  IGO3DText::SetRowSpacing(spacing);
  SetOffsetY(GetOffsetY());
}

void IGO3DListBox::SetOffset(float x, float y, float z) {
  IGO3DText::SetOffset(x, y, z);
  // Without the rows' own offsets: the next SetOffsetY puts them back.
  const float spacing = GetRowSpacing();
  int32_t i = 0;
  ForEachRow([&](IGO3DText* r) { r->SetOffset(x, y + spacing * static_cast<float>(i++ - first_visible), z); });
}
void IGO3DListBox::SetOffsetX(float x) {
  IGO3DText::SetOffsetX(x);
  ForEachRow([&](IGO3DText* r) { r->SetOffsetX(x); });
}
void IGO3DListBox::SetOffsetY(float y) {
  IGO3DText::SetOffsetY(y);
  // The list's offset is that of the window's top row; rows outside the
  // window are placed all the same, only drawing skips them.
  const float spacing = GetRowSpacing();
  int32_t i = 0;
  ForEachRow([&](IGO3DText* r) {
    r->SetOffsetY(y + spacing * static_cast<float>(i++ - first_visible) + r->GetRowOffset());
  });
}
void IGO3DListBox::SetOffsetZ(float z) {
  IGO3DText::SetOffsetZ(z);
  ForEachRow([&](IGO3DText* r) { r->SetOffsetZ(z); });
}

void IGO3DListBox::ApplyStyleToItems() {
  ForEachRow([&](IGO3DText* r) { CopyTextStyle(r); });
  SetOffsetY(GetOffsetY());
}

// ---- the window and the selection ----

int32_t IGO3DListBox::GetFirstVisible() const { return first_visible; }

void IGO3DListBox::SetFirstVisible(int32_t index) {
  const int32_t first = clamp_first(index, GetCount(), visible_rows);
  if (first == first_visible) return;
  first_visible = first;
  SetOffsetY(GetOffsetY());
}

void IGO3DListBox::ScrollDown(uint32_t n) {
  SetFirstVisible(clamp_first(static_cast<int64_t>(first_visible) + n, GetCount(), visible_rows));
}
void IGO3DListBox::ScrollUp(uint32_t n) {
  SetFirstVisible(clamp_first(static_cast<int64_t>(first_visible) - n, GetCount(), visible_rows));
}
void IGO3DListBox::ScrollUpStep(uint32_t n) { ScrollUp(n); }
void IGO3DListBox::ScrollDownStep(uint32_t n) { ScrollDown(n); }

int32_t IGO3DListBox::GetVisibleRows() const { return visible_rows; }
void IGO3DListBox::SetVisibleRows(int32_t count) { visible_rows = count; }

void IGO3DListBox::SetSelected(int32_t index) {
  // No check against the rows: an index that names no drawn row just draws
  // no highlight.
  const int32_t old = selected;
  previously_selected = selected;
  selected = index;
  if (index != old) highlight_transition = 1.0f;
}
int32_t IGO3DListBox::GetSelected() const { return selected; }
void IGO3DListBox::ClearSelection() {
  selected = previously_selected = -1;
  highlight_transition = 0.0f;
}

void IGO3DListBox::UpdateReveal(float dt) {
  // The list has no reveal of its own text: its update is the highlight's.
  if (highlight_transition > 0.0f) highlight_transition -= dt / highlight_seconds;
  else highlight_transition = 0.0f;
}

// ---- rows ----

IGO3DText* IGO3DListBox::AddTextIdFront(int32_t text_index) { return AddEntry(true, &text_index, nullptr); }
IGO3DText* IGO3DListBox::AddTextIdBack(int32_t text_index) { return AddEntry(false, &text_index, nullptr); }
IGO3DText* IGO3DListBox::AddTextFront(const mString& text) { return AddEntry(true, nullptr, &text); }
IGO3DText* IGO3DListBox::AddTextBack(const mString& text) { return AddEntry(false, nullptr, &text); }

IGO3DText* IGO3DListBox::AddEntry(bool front, const int32_t* text_index, const mString* text) {
  auto* entry = new (std::nothrow) IGO3DText(0);
  if (entry == nullptr) {
    debug_printf("IGO3DListBox: out of memory for a row\n");
    return nullptr;
  }
  if (text_index != nullptr) entry->SetTextById(*text_index);
  else entry->SetText(*text);
  CopyTextStyle(entry);
  // The row lays its text out in the list's box and wraps when the list does.
  entry->SetWordWrap(GetWordWrap());
  auto link = [&](IGO3DText* row) {
    if (front) rows.push_front(row);
    else rows.push_back(row);
  };
  const int32_t line_count = entry->GetLineCount();
  if (line_count <= 1) {
    link(entry);
    SetOffsetY(GetOffsetY());
    return entry;
  }
  // A wrapped entry becomes one row per line, each line after the first
  // indented by a blank and set off by the extra line spacing. Linked one at
  // a time, the front variants leave the lines last first.
  IGO3DText* first_row = nullptr;
  for (int32_t i = 0; i < line_count; ++i) {
    auto* row = new (std::nothrow) IGO3DText(0);
    if (row == nullptr) {
      debug_printf("IGO3DListBox: out of memory for line %d of a row\n", i);
      continue;
    }
    const mString line = entry->GetLineText(i);
    row->SetText(i > 0 ? mString(" ", line) : line);
    row->SetWordWrap(false);
    CopyTextStyle(row);
    if (i > 0) row->row_offset = GetLineSpacing();
    link(row);
    if (first_row == nullptr) {
      first_row = row;
      row->source_line_count = line_count;
    }
  }
  SetOffsetY(GetOffsetY());
  delete entry;
  return first_row;
}

void IGO3DListBox::RemoveItem(IGO3DText* row) {
  if (row == nullptr) return;
  const auto at = std::find(rows.begin(), rows.end(), row);
  if (at != rows.end()) {
    rows.erase(at);
    delete row;
  } else {
    debug_printf("IGO3DListBox: a row to remove is not in the list; it is left alone\n");
  }
  SetOffsetY(GetOffsetY());
}

void IGO3DListBox::RemoveItemAt(int32_t index) { RemoveItem(GetItem(index)); }

void IGO3DListBox::Clear() {
  for (IGO3DText* row : rows) delete row;
  rows.clear();
  SetFirstVisible(0);
}

uint32_t IGO3DListBox::GetCount() const { return static_cast<uint32_t>(rows.size()); }

IGO3DText* IGO3DListBox::GetItem(int32_t index) const {
  if (index < 0 || static_cast<uint32_t>(index) >= GetCount()) return nullptr;
  auto at = rows.begin();
  std::advance(at, index);
  return *at;
}

// ---- drawing ----

void IGO3DListBox::Draw(const matrix4x4& first, const matrix4x4& second) {
  if (!IsVisible()) return;
  IGO3DTextElement* e = GetElement();
  if (e == nullptr) return;
  // The list's own text is never drawn: a changed element restyles the rows.
  if (e->revision != layout_revision) {
    ApplyStyleToItems();
    layout_revision = e->revision;
  }
  int32_t index = 0;
  for (IGO3DText* row : rows) {
    const int32_t r = index - first_visible;
    if (r >= 0 && r < visible_rows) DrawRow(row, index, first, second);
    ++index;
  }
}

void IGO3DListBox::DrawRow(IGO3DText* row, int32_t index, const matrix4x4& first, const matrix4x4& second) {
  const vector3d c = GetColor();
  // The blend of the row: 1 fully highlighted, 0 in the list's colour. The
  // selected row is tested first, so one selected twice draws as selected.
  float blend = 0.0f;
  if (index == selected) {
    blend = 1.0f - highlight_transition;
  } else if (index == previously_selected) {
    blend = highlight_transition;
  } else {
    row->SetColor(c.x, c.y, c.z);
    row->Draw(first, second);
    return;
  }
  const vector3d h = row->GetColor2();
  row->SetColor(c.x + (h.x - c.x) * blend, c.y + (h.y - c.y) * blend, c.z + (h.z - c.z) * blend);
  matrix4x4 lift, lifted;
  matrix4x4_translation(lift, vector3d(0.0f, GetSelectOffset() * blend * 0.01f, 0.0f));
  matrix4x4_multiply(lifted, lift, second);
  row->Draw(first, lifted);
}
