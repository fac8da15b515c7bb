#pragma once
// The distance gauge: one HUD gauge serving three mission aids that scripts
// switch on, a distance widget (getting closer shows green, farther red), a
// follow meter (stay close enough) and a stealth meter (stay within a band).
// Scripts feed it the hero-to-target offset every frame and the distances of
// an empty and a full gauge; the marker and its frame swing along an arc
// with the distance, the backers take the colour and a two-part direction
// split points up or down when the target is mostly above or below.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "ui/widgets/widget.h"

// One named part of the gauge's model: shown or not, and its tint.
struct quelly_distance_part {
  std::string name;
  uint8_t visible = 1;
  vector3d tint{1.0f, 1.0f, 1.0f};
  int32_t member = IGO3DWidget::no_member;
};

// The parts by name, and the sets the colour state drives.
struct quelly_distance_parts {
  // Inserts the part unless it is there; the record and whether it was new.
  std::pair<quelly_distance_part*, bool> AddPart(const std::string& name);
  // Adds the part to the set of all grouped parts and to the group, each at
  // most once.
  void AddToGroup(std::vector<quelly_distance_part*>& group, quelly_distance_part* part);
  quelly_distance_part* FindPart(const std::string& name);
  void ClearTable();

  // 1 green, 0 red.
  uint8_t green = 1;
  // 1: set A shown and set B hidden; 0 the other way.
  uint8_t set_a_shown = 1;
  // The shown backer set follows the colour.
  uint8_t follow = 0;
  std::map<std::string, quelly_distance_part> table;
  std::vector<quelly_distance_part*> grouped, set_a, set_b, split_1, split_2;
};

struct quelly_distance_state {
  static constexpr uint32_t mode_distance = 0;
  static constexpr uint32_t mode_follow = 1;
  static constexpr uint32_t mode_stealth = 2;

  uint32_t mode = mode_distance;
  vector3d offset{0.0f, 0.0f, 0.0f};
  float level = 0.0f;
  float min_distance = 0.0f;
  float max_distance = 0.0f;
  float distance = 0.0f;
  float previous_distance = 0.0f;
  float trend_reference = 0.0f;
  uint8_t split_on = 1;
  uint8_t trend_running = 0;
  matrix4x4 rotation;
};

// The gauge's fraction of a distance between the two ends (each at least
// 0): 0 below the near end, 1 beyond the far end or when the ends meet.
float quelly_distance_fraction(float distance, float min_distance, float max_distance);

class IGO3DQuellyDistanceWidget : public IGO3DWidget {
 public:
  static constexpr float trend_flip_distance = 1.0f;

  IGO3DQuellyDistanceWidget();
  ~IGO3DQuellyDistanceWidget() override = default;

  // Hidden until a script activates an aid.
  void Init() override { SetVisible(false); }
  void Update(float dt) override;
  void BindAssets() override;
  void RenderMember(nglMesh* mesh, int32_t member, const matrix4x4& placement, const matrix4x4& world,
                    const mesh_instance_record* render_flags, mesh_instance_params* params) override;

  // Modes 1 and 2 switch the direction split off and the flip with them.
  void SetMode(uint32_t mode);
  // The shown backer set follows the colour (true) or stays set A.
  void SetOrientationFlip(bool follow);
  void SetNearTint(const vector3d& c);
  void SetMidTint(const vector3d& c);
  void SetFarTint(const vector3d& c);
  void ResetTints();
  // Hides the gauge and puts the flip and tints back.
  void Deactivate();

  quelly_distance_state state;
  quelly_distance_parts parts;
  int32_t marker_member = -1;
  int32_t frame_member = -1;

 private:
  void UpdateColourState();
  void ShowSets(bool set_a);
};
