#pragma once
// The ally summon strip: up to four portraits of the allies the hero can
// call, the selected one first and the three that follow it in the summon
// manager's list after it; the ally being summoned pulses toward a highlight
// colour. It slides in from the right while there is something to show and
// is not blocked, slides out otherwise, and stands still while the
// scrapbook or the pauseless dialog is up.

#include <cstdint>

#include "core/math/vector3d.h"
#include "ui/hud/meters/slideable_widget.h"

class UIFrontEnd;

// One place of the strip: which ally it shows and which nodes are its own.
class SimpleBuddySummonToken {
 public:
  SimpleBuddySummonToken() = default;
  virtual ~SimpleBuddySummonToken() = default;

  // A new id takes its portrait from the character table (frame -1 when it
  // has none); -1 empties the place.
  void SetBuddy(int32_t id);

  int32_t buddy_id = -1;
  int32_t portraits[7] = {-1, -1, -1, -1, -1, -1, -1};
  int32_t stroke = -1;
  int32_t overlay = -1;
  float portrait_u = -1.0f, portrait_v = -1.0f;
  int32_t portrait_frame = -1;
  // 1 for none; 1 + p (p in [0, 1)) while it pulses.
  float pulse = 1.0f;
};

class IGO3DBuddySummonWidget : public IGO3DSlideableWidget {
 public:
  static constexpr float slide_seconds = 0.15f;
  static constexpr float pulse_seconds = 0.45f;
  static constexpr float slid_out_x = 400.0f;

  // A root to read the scrapbook and the pauseless dialog from (null: none).
  explicit IGO3DBuddySummonWidget(const UIFrontEnd* root = nullptr);
  ~IGO3DBuddySummonWidget() override;

  // Shows itself in slide state 0: its first update hides it again.
  void Init() override;
  void Update(float dt) override;
  void BindAssets() override;
  void RenderMember(nglMesh* mesh, int32_t member, const matrix4x4& placement, const matrix4x4& world,
                    const mesh_instance_record* render_flags, mesh_instance_params* params) override;

  // Places from `first` to 3 emptied.
  void ClearTokens(int32_t first);
  // The token shows its stroke and the one portrait of its ally's frame;
  // nothing while it has no ally or the ally no portrait.
  static bool IsElementShown(const SimpleBuddySummonToken& token, int32_t member);
  void SlideInIfHidden();
  void SlideOutIfShown();

  SimpleBuddySummonToken* tokens[4] = {};
  int32_t last_selection = -1;
  int32_t selection_before = -1;
  int32_t shown_selection = -1;
  float pulse_time = 0.0f;
  uint8_t power_mode = 0;
  vector3d home;
  vector3d slid_out;
  const UIFrontEnd* root = nullptr;

 private:
  // The place pulses: the shared timer advances and gives its level.
  void Pulse(SimpleBuddySummonToken& token, float dt);
};

// The ally id the strip shows for a summon: the string_hash of its name.
int32_t buddy_id_of_summon_name(const char* name);
