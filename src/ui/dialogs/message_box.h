#pragma once
// IGO3DMessageBox: the in-game message log. Messages posted by the game and
// by scripts stay for their time on the box's own clock, fade out during
// their last second and go; one with the same id and sub id as a live one
// renews it in place. Messages of positive priority stay, come first and are
// never trimmed; the box keeps no more rows than its window by dropping the
// messages that would expire first, and moves up as it fills by its growth
// anchor. Its rows are rebuilt from the records whenever they change.
//
// IGO3DMessageBoxWidget carries one on the HUD: it forwards the posts and
// places a marker beside every non-empty line, caps at the first and last
// line, and, with a backdrop of exactly 1.0, a black band behind them.

#include <cstdint>
#include <vector>

#include "core/strings/mstring.h"
#include "ui/widgets/menus/list_box.h"
#include "ui/widgets/widget.h"

class IGO3DMessageBox : public IGO3DListBox {
 public:
  static constexpr float top_message_seconds = 100.0f;
  static constexpr float fade_seconds = 1.0f;
  static constexpr float renewal_seconds = 2.0f;

  struct message {
    float expiry;
    uint32_t id;
    uint32_t sub_id;
    float priority;
    uint32_t colour;  // ARGB
    int32_t rows;
    mString text;
  };

  IGO3DMessageBox(uint32_t name_hash, float growth_anchor);
  ~IGO3DMessageBox() override;

  void Draw(const matrix4x4& first, const matrix4x4& second) override;
  // The per-frame update: trim, the rows' colour and fade, removal of
  // expired messages, the box's place, the clock.
  void UpdateReveal(float dt) override;

  void AddMessage(const mString& text, float duration, uint32_t id, uint32_t sub_id, float priority,
                  uint32_t colour);
  void InsertMessageAtTop(const mString& text, uint32_t id, uint32_t sub_id, uint32_t colour);
  // A new sticky id first removes the messages of that id; 0 removes those
  // of the id that was sticky.
  void SetStickyId(uint32_t id);
  uint32_t GetStickyId() const { return sticky_id; }
  // Every message of the id is emptied (priority, expiry, id, rows 0) and
  // goes at the next update.
  void RemoveMessagesWithId(uint32_t id);
  // Drops the message of priority 0 or less that expires first; true when
  // the rows became fewer.
  bool RemoveOldestMessage();
  // Every message record erased; the rows are rebuilt (empty).
  void ClearMessages();
  void RebuildRows();
  // By priority, highest first; equal priorities keep their order.
  void SortMessages();

  const std::vector<message>& Messages() const { return messages; }
  float Clock() const { return clock; }

 private:
  uint32_t ResolveColour(uint32_t colour) const;

  float clock = 0.0f;
  uint32_t sticky_id = 0;
  float base_offset_y = 0.0f;
  float growth_anchor = 0.0f;
  std::vector<message> messages;
  bool trim_pending = false;
};

class IGO3DMessageBoxWidget : public IGO3DWidget {
 public:
  static constexpr float line_half_height = 7.5f;
  static constexpr float marker_offset = 55.0f;

  // The box's layout and growth anchor; `backdrop` exactly 1.0 draws the
  // band.
  IGO3DMessageBoxWidget(uint32_t layout_hash, float growth_anchor, float backdrop = 0.0f);
  ~IGO3DMessageBoxWidget() override;

  void Init() override;
  void Update(float dt) override;
  void Draw() override;
  void BindAssets() override;

  // ---- forwarded to the box (nothing without one) ----
  // By global text index: past the table's end, or without a table, the
  // empty text.
  virtual void AddMessageById(int32_t text_id, float duration, uint32_t id, uint32_t sub_id, float priority,
                              uint32_t colour);
  virtual void AddMessage(const mString& text, float duration, uint32_t id, uint32_t sub_id, float priority,
                          uint32_t colour);
  virtual void InsertMessageAtTop(const mString& text, uint32_t id, uint32_t sub_id, uint32_t colour);
  virtual void SetStickyId(uint32_t id);
  virtual uint32_t GetStickyId() const;
  virtual void RebuildRows();
  virtual void RemoveMessagesWithId(uint32_t id);
  virtual void ClearMessages();
  // The message box's width, its height kept.
  void SetBoxWidth(float width);

  IGO3DMessageBox* box = nullptr;
  float growth_anchor = 0.0f;
  // The decorations: made by the owner from their layouts, owned here.
  IGO3DWidget* marker = nullptr;
  IGO3DWidget* top_cap = nullptr;
  IGO3DWidget* bottom_cap = nullptr;
  float backdrop = 0.0f;
};
