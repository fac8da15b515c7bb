#pragma once
// The allies page of the skills tab: a portrait per ally the hero can call
// in (three red-suit allies in the first column, four black-suit allies in
// the second), the selected ally's name and a biography that scrolls by
// itself, the gauge of the hero's alignment meter and an instruction line.
// An ally is unlocked while the summon manager offers one of its summon
// ids; a locked ally shows the default texts and its "off" portrait. The
// skills page owns the page, shows and hides it and moves its selection.

#include <cstdint>

#include "core/strings/mstring.h"
#include "ui/widgets/widget.h"

class IGO3DText;
class IGO3DText_Scrollable;

class IGO3DScrapbook_Skills_Allies : public IGO3DWidget {
 public:
  static constexpr int32_t ally_count = 7;
  static constexpr int32_t bio_lines_per_page = 10;
  // The biography waits longer on its first page than between lines, and a
  // little at its end before it starts over.
  static constexpr float first_scroll_seconds = 3.0f;
  static constexpr float line_scroll_seconds = 2.0f;
  static constexpr float restart_seconds = 1.0f;
  static constexpr float blink_period = 0.75f;
  static constexpr int32_t locked_name_text = 2498;
  static constexpr int32_t locked_bio_text = 1083;

  struct ally_record {
    int32_t selected_member = -1;
    int32_t off_member = -1;
    int32_t summon_id_a = -1;
    int32_t summon_id_b = -1;  // -1 matches no summon
    uint8_t unlocked = 0;
    int32_t blinking_member = -1;
    mString video_name;
  };

  IGO3DScrapbook_Skills_Allies();
  ~IGO3DScrapbook_Skills_Allies() override;

  void Init() override {}
  void Update(float dt) override;
  // Shown: ally 0, the biography's clock at 0 and the texts set on the next
  // update. Nothing when the state does not change.
  void SetVisible(bool on) override;
  void BindAssets() override;
  void RenderMember(nglMesh* mesh, int32_t member, const matrix4x4& placement, const matrix4x4& world,
                    const mesh_instance_record* render_flags, mesh_instance_params* params) override;

  // The moves within the two columns (0-2 and 3-6); false when the move
  // leaves them.
  bool MoveUp();
  bool MoveDown();
  bool MoveLeft();
  bool MoveRight();
  // Straight to an ally (the scrapbook opens the page on one); false outside
  // 0..6.
  bool SelectAlly(int32_t index);
  // The selected ally's preview movie; the empty text when that ally is
  // locked or the selection lies outside the seven.
  mString GetVideoName() const;
  void RefreshTexts();

  // The alignment gauge: 0 all red, 1 all black. A range on one side of 0
  // is read as a plain fraction; a range across 0 is centred on 0 with its
  // shorter half as the reach. A range that ends at 0 has no shorter half
  // and is read as a plain fraction too.
  static float gauge_of(float value, float minimum, float maximum);
  // The global texts of ally i's name and biography.
  static int32_t name_text_of(int32_t i);
  static int32_t bio_text_of(int32_t i);

  int32_t selected_ally = 0;
  int32_t meter_member = -1;
  float gauge = 0.0f;
  int32_t scroll_fade_member = -1;
  uint8_t more_below = 0;
  IGO3DText* name_text = nullptr;
  IGO3DText_Scrollable* biography = nullptr;
  IGO3DText* red_black_label = nullptr;
  IGO3DText* instruction = nullptr;
  ally_record allies[ally_count];
  float scroll_clock = 0.0f;
  uint8_t refresh_pending = 0;

 private:
  void scroll_biography(float dt);
  void moved();
};

// The portraits' blink clock, one for the process, in [0, 0.75).
extern float allies_blink_clock;
