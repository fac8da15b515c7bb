/*
 * The vector of message records is the source and the list rows are derived from it: each post or
 * removal ends in RebuildRows, which lays the rows out again and notes whether they overflow the
 * window. UpdateReveal does the timed work once per call, trimming, colouring, fading and expiring
 * against the box's clock. Draw then shows the rows as that update left them. The widget owns a
 * box, passes posts on to it and reads its rows back to place the marker, the caps and the band.
 */
#include "ui/dialogs/message_box.h"

#include <algorithm>
#include <map>
#include <new>
#include <utility>

#include "core/math/vector3d.h"
#include "core/strings/string_hash.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/textures/ngl_quad.h"
#include "resources/text/global_text_table.h"
#include "ui/hud/prompts/face_buttons.h"
#include "ui/widgets/widget_records.h"

IGO3DMessageBox::IGO3DMessageBox(uint32_t name_hash, float anchor) : IGO3DListBox(name_hash), growth_anchor(anchor) {
  // The unshifted offset is kept because UpdateReveal overwrites the offset with base minus
  // growth; starting from the shifted value each time would add the shift again and again.
  base_offset_y = GetOffsetY();
  SetVisibleRows(8);
}

IGO3DMessageBox::~IGO3DMessageBox() = default;

// The colour is settled when the record is made: 0x00FF0000 becomes the box's own colour,
// 0x80FF0000 stays as given.
uint32_t IGO3DMessageBox::ResolveColour(uint32_t colour) const {
  // A colour without alpha stands for the box's own.
  return (colour >> 24) == 0 ? GetColor32() : colour;
}

void IGO3DMessageBox::RebuildRows() {
  Clear();
  for (message& m : messages) {
    IGO3DText* row = AddTextBack(mString(m.text));
    if (row == nullptr) {
      m.rows = 0;
    } else {
      const int32_t lines = row->GetSourceLineCount();
      // A text that reports no lines still counts as one row. UpdateReveal walks records and rows
      // in step by these counts.
      m.rows = lines != 0 ? lines : 1;
    }
  }
  // Trimming is put off to the next UpdateReveal, because RemoveOldestMessage itself calls
  // RebuildRows and would recurse from here.
  trim_pending = GetVisibleRows() < static_cast<int32_t>(GetCount());
}

// Passes repeat until one makes no swap: priorities 0, 1, 2 become 1, 2, 0 and then 2, 1, 0. The
// strict comparison is what keeps equal priorities in order.
void IGO3DMessageBox::SortMessages() {
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (size_t i = 1; i < messages.size(); ++i)
      if (messages[i].priority > messages[i - 1].priority) {
        std::swap(messages[i], messages[i - 1]);
        swapped = true;
      }
  }
}

void IGO3DMessageBox::AddMessage(const mString& text, float duration, uint32_t id, uint32_t sub_id, float priority,
                                 uint32_t colour) {
  // With the keyboard in use a button token reads as its key's name.
  mString shown = text;
  replace_button_tokens_with_key_names(shown);
  // Expiry is a point on the box's clock: 5 seconds posted at clock 1.5 gives 6.5.
  message m{clock + duration, id, sub_id, priority, ResolveColour(colour), 0, shown};
  // Id 0 means no identity, so such posts skip the search and never renew one another.
  if (id != 0) {
    for (message& old : messages) {
      if (old.id != id || old.sub_id != sub_id) continue;
      if (clock > old.expiry) {
        old = m;
      } else {
        // A live match keeps its colour, priority and place; the new values of those are ignored.
        old.expiry = clock + duration;
        old.text = text;
      }
      RebuildRows();
      return;
    }
  }
  bool reused = false;
  // The first expired record is overwritten before the vector is allowed to grow. The slot can lie
  // anywhere, so the sort below has to follow.
  for (message& old : messages)
    if (clock > old.expiry) {
      old = m;
      reused = true;
      break;
    }
  if (!reused) messages.push_back(m);
  SortMessages();
  RebuildRows();
}

// No search for the same id and no sort happen here. The record has priority 0, so a later
// AddMessage sorts positive priorities above it.
void IGO3DMessageBox::InsertMessageAtTop(const mString& text, uint32_t id, uint32_t sub_id, uint32_t colour) {
  messages.insert(messages.begin(),
                  message{clock + top_message_seconds, id, sub_id, 0.0f, ResolveColour(colour), 0, text});
  RebuildRows();
}

void IGO3DMessageBox::RemoveMessagesWithId(uint32_t id) {
  // Emptied in place: the next update finds them expired and drops them.
  for (message& m : messages)
    if (m.id == id) {
      // Priority and id are cleared as well as the expiry, since UpdateReveal would otherwise
      // renew a staying or sticky record and it would not go.
      m.priority = 0.0f;
      m.expiry = 0.0f;
      m.id = 0;
      m.rows = 0;
    }
  RebuildRows();
}

void IGO3DMessageBox::ClearMessages() {
  messages.clear();
  RebuildRows();
}

void IGO3DMessageBox::SetStickyId(uint32_t id) {
  if (id == sticky_id) return;
  // Going from 7 to 9 erases what was posted under 9 and leaves the messages of 7 to run out;
  // going from 7 to 0 erases those of 7.
  const uint32_t target = id != 0 ? id : sticky_id;
  std::erase_if(messages, [target](const message& m) { return m.id == target; });
  sticky_id = id;
  RebuildRows();
}

bool IGO3DMessageBox::RemoveOldestMessage() {
  if (messages.empty()) return false;
  const uint32_t rows_before = GetCount();
  // The starting bound lies far above the first expiry, and the strict comparison below picks the
  // earlier record on a tie. With no candidate, found stays at the size and nothing is erased.
  float earliest = messages.front().expiry + 999999.0f;
  size_t found = messages.size();
  for (size_t i = 0; i < messages.size(); ++i)
    if (messages[i].priority <= 0.0f && messages[i].expiry < earliest) {
      earliest = messages[i].expiry;
      found = i;
    }
  if (found < messages.size()) messages.erase(messages.begin() + static_cast<std::ptrdiff_t>(found));
  RebuildRows();
  // The trim loop in UpdateReveal stops on false, so this result is what ends it when no row could
  // be freed.
  return GetCount() < rows_before;
}

void IGO3DMessageBox::UpdateReveal(float dt) {
  if (trim_pending) {
    // Stops when the rows past the window all belong to messages that
    // stay (positive priority): the box then holds more than it shows.
    while (static_cast<int32_t>(GetCount()) > GetVisibleRows())
      if (!RemoveOldestMessage()) break;
    trim_pending = false;
  }
  int32_t k = 0;
  for (message& m : messages) {
    const bool stays = (sticky_id != 0 && m.id == sticky_id) || m.priority > 0.0f;
    // Renewal comes before the expiry test below, so a staying message is always 2 seconds ahead
    // of the clock there.
    if (stays) m.expiry = clock + renewal_seconds;
    for (int32_t r = 0; r < m.rows; ++r, ++k) {
      IGO3DText* row = GetItem(k);
      if (row == nullptr) continue;
      row->SetColorPacked(m.colour);
      float a = 1.0f;
      // With expiry 10, clock 9.0 still gives full alpha and 9.5 gives 0.5.
      if (!stays && clock > m.expiry - fade_seconds) a = m.expiry - clock;
      row->SetAlpha(a);
    }
  }
  const size_t before = messages.size();
  const float now = clock;
  std::erase_if(messages, [now](const message& m) { return now > m.expiry; });
  if (messages.size() != before) RebuildRows();
  // Placed after the removals so the count is current: 3 rows at spacing 8 with anchor 1 move the
  // box by 24.
  SetOffsetY(base_offset_y - static_cast<float>(GetCount()) * GetRowSpacing() * growth_anchor);
  // The clock moves last, so everything above is judged at the time before dt.
  clock += dt;
  IGO3DListBox::UpdateReveal(dt);
}

void IGO3DMessageBox::Draw(const matrix4x4& first, const matrix4x4& second) {
  if (!IsVisible()) return;
  IGO3DTextElement* e = GetElement();
  if (e == nullptr) return;
  // Runs once per element revision; the new offset becomes the base for the growth in
  // UpdateReveal.
  if (e->revision != layout_revision) {
    ApplyStyleToItems();
    base_offset_y = GetOffsetY();
    layout_revision = e->revision;
  }
  // Rows keep the colour and alpha the update gave them; only the selected
  // rows are lifted.
  int32_t index = 0;
  for (IGO3DText* row : rows) {
    const int32_t r = index - first_visible;
    if (r >= 0 && r < visible_rows) {
      // The two lifts add up to one during a change of selection: at transition 0.25 the selected
      // row has 0.75 and the previous one 0.25.
      float lift = 0.0f;
      if (index == selected)
        lift = 1.0f - highlight_transition;
      else if (index == previously_selected)
        lift = highlight_transition;
      if (lift == 0.0f) {
        row->Draw(first, second);
      } else {
        matrix4x4 up, lifted;
        matrix4x4_translation(up, vector3d(0.0f, GetSelectOffset() * lift * 0.01f, 0.0f));
        matrix4x4_multiply(lifted, up, second);
        row->Draw(first, lifted);
      }
    }
    ++index;
  }
}

// ---- the widget ----

IGO3DMessageBoxWidget::IGO3DMessageBoxWidget(uint32_t layout_hash, float anchor, float backdrop_value)
    : IGO3DWidget(0), growth_anchor(anchor), backdrop(backdrop_value) {
  // A failed allocation leaves box null, which is why the methods below test it.
  box = new (std::nothrow) IGO3DMessageBox(layout_hash, anchor);
}

IGO3DMessageBoxWidget::~IGO3DMessageBoxWidget() {
  // The box hangs at the marker member once the assets are bound: the base
  // would delete it a second time.
  std::erase_if(member_texts, [this](const auto& bound) { return bound.second == box; });
  delete box;
  delete marker;
  delete top_cap;
  delete bottom_cap;
}

void IGO3DMessageBoxWidget::Init() {
  SetVisible(true);
  if (marker != nullptr) marker->SetVisible(true);
}

void IGO3DMessageBoxWidget::BindAssets() {
  // A loaded model means the box is already attached, so further calls do nothing.
  if (model != 0) return;
  LoadModel(compute_string_hash("ui_single_marker"));
  if (box != nullptr) AttachTextToMarker(box, compute_string_hash("ui_text_marker"));
}

void IGO3DMessageBoxWidget::Update(float dt) {
  if (box != nullptr) box->UpdateReveal(dt);
  if (marker != nullptr) marker->Update(dt);
}

void IGO3DMessageBoxWidget::Draw() {
  if (!IsVisible()) return;
  IGO3DWidget::Draw();
  if (box == nullptr) return;
  const float x_offset = GetWidescreenAlignment() == 1 ? -marker_offset : marker_offset;
  const float x = GetX();
  const float y = GetY();
  const int32_t count = static_cast<int32_t>(box->GetCount());
  auto filled = [&](int32_t i) {
    IGO3DText* row = box->GetItem(i);
    return row != nullptr && !(row->GetText() == "");
  };
  // Reads the row without a null test; callers must ask filled(i) first.
  auto place = [&](IGO3DWidget* w, int32_t i, float dy) {
    if (w == nullptr) return;
    IGO3DText* row = box->GetItem(i);
    w->SetPosition2D(x + x_offset + row->GetOffsetX(), y + dy + row->GetOffsetY());
    w->Draw();
  };
  for (int32_t i = 0; i < count; ++i)
    if (filled(i)) place(marker, i, line_half_height);
  if (filled(0)) place(top_cap, 0, 0.0f);
  if (count > 0 && filled(count - 1)) place(bottom_cap, count - 1, 15.0f);
  if (backdrop != 1.0f || count == 0) return;
  const float left = nglIsWidescreen() ? 88.0f : 100.0f;
  const bool first = filled(0);
  const bool last = filled(count - 1);
  const float top = first ? y + box->GetItem(0)->GetOffsetY() - 0.5f : -1.0f;
  // An empty last line ends the band under the first line instead; with both empty, top and bottom
  // are -1 and the band has no height.
  const float bottom = last    ? y + box->GetItem(count - 1)->GetOffsetY() + 15.0f
                       : first ? y + box->GetItem(0)->GetOffsetY() + 15.0f
                               : -1.0f;
  nglQuad quad;
  nglInitQuad(&quad);
  nglSetQuadRect(&quad, left, top, 400.0f, bottom);
  nglSetQuadColor(&quad, ngl_color32(0x7f000000u));
  nglSetQuadZ(&quad, 200.0f);
  nglListAddQuad(&quad);
  // The same quad again, fading out to the right.
  nglSetQuadRect(&quad, 400.0f, top, 510.0f, bottom);
  // Vertices 1 and 3 are the right-hand corners; the left ones keep the half-transparent black, so
  // the two quads join without a step at x 400.
  nglSetQuadVertexColor(&quad, 1, ngl_color32(0));
  nglSetQuadVertexColor(&quad, 3, ngl_color32(0));
  nglSetQuadZ(&quad, 200.0f);
  nglListAddQuad(&quad);
}

void IGO3DMessageBoxWidget::AddMessageById(int32_t text_id, float duration, uint32_t id, uint32_t sub_id,
                                           float priority, uint32_t colour) {
  if (box == nullptr) return;
  // Goes through the widget's virtual AddMessage, so an override of that sees these posts too.
  AddMessage(mString(global_text_by_index(text_id)), duration, id, sub_id, priority, colour);
}

void IGO3DMessageBoxWidget::AddMessage(const mString& text, float duration, uint32_t id, uint32_t sub_id,
                                       float priority, uint32_t colour) {
  if (box != nullptr) box->AddMessage(text, duration, id, sub_id, priority, colour);
}

void IGO3DMessageBoxWidget::InsertMessageAtTop(const mString& text, uint32_t id, uint32_t sub_id, uint32_t colour) {
  if (box != nullptr) box->InsertMessageAtTop(text, id, sub_id, colour);
}

void IGO3DMessageBoxWidget::SetStickyId(uint32_t id) {
  if (box != nullptr) box->SetStickyId(id);
}

uint32_t IGO3DMessageBoxWidget::GetStickyId() const { return box != nullptr ? box->GetStickyId() : 0; }

void IGO3DMessageBoxWidget::RebuildRows() {
  if (box != nullptr) box->RebuildRows();
}

void IGO3DMessageBoxWidget::RemoveMessagesWithId(uint32_t id) {
  if (box != nullptr) box->RemoveMessagesWithId(id);
}

void IGO3DMessageBoxWidget::ClearMessages() {
  if (box != nullptr) box->ClearMessages();
}

void IGO3DMessageBoxWidget::SetBoxWidth(float width) {
  if (box != nullptr) box->SetBoxSize(width, box->GetBoxHeight());
}
