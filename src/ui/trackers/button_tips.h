#pragma once
// World button tips: one or two pad glyphs of the face-button system shown
// over an entity or a point while the hero is close enough (and, when one is
// set, while a condition holds), taken away when he leaves. Up to 20 tips;
// the UI root owns the one instance, a widget only so that it updates with
// the HUD: it draws nothing of its own.

#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "entity/handles/entity_handle.h"
#include "ui/widgets/widget.h"

class IGO3DFaceButtonSystem;

struct button_tip {
  int32_t glyph_id[2] = {-1, -1};
  int32_t glyph_type[2] = {-1, -1};
  uint8_t bracket[2] = {0, 0};
  entity_handle entity = 0;
  uint8_t free = 1;
  float height_factor = 1.0f;
  vector3d point{0.0f, 0.0f, 0.0f};
  float range = 0.0f;  // squared; 0 or less: no limit
  bool (*condition)(uint32_t argument) = nullptr;
  uint32_t condition_argument = 0;
};

// The view a tip is projected through: the view and the projection onto
// the 640 x 480 virtual screen, the camera's position, up axis and field of
// view (degrees).
struct tip_view {
  matrix4x4 view;
  matrix4x4 projection;
  vector3d camera{0.0f, 0.0f, 0.0f};
  float fov_degrees = 90.0f;
};
tip_view tip_view_now();

// The screen point (x, y, depth) of a world point: inside the safe area it
// is returned as it is; above or below it within the safe x range it is
// pinned to the top or bottom edge; otherwise (behind the camera, or off to
// a side) the point is turned toward the view edge and clamped into the
// safe area. off_screen is set for each of the last two.
vector3d ProjectTipToScreen(const tip_view& v, const vector3d& point, bool* off_screen);
// True when static collision lies between the two points.
bool TipLineBlocked(const vector3d& from, const vector3d& to);

class IGO3DButtonTips : public IGO3DWidget {
 public:
  static constexpr int32_t tip_count = 20;
  static constexpr float glyph_scale = 1.25f;

  IGO3DButtonTips();
  ~IGO3DButtonTips() override;

  // The first free record filled; -1 when all 20 are in use. A second token
  // may be null: the record's second glyph is then left as it was.
  int32_t AddTip(entity_handle entity, const char* first, const char* second, float height_factor, float range);
  void SetTip(int32_t index, entity_handle entity, const char* first, const char* second, float height_factor,
              float range);
  // An index outside 0..19 does nothing.
  void RemoveTip(int32_t index);
  void Update(float dt) override;
  void Draw() override {}
  void UpdateTip(button_tip& tip, const tip_view& v);
  // The late step after every HUD update: CheckTip for each tip in use.
  void UpdateLineChecks();
  // A tip whose entity is gone (and that has no point of its own) ends: its
  // record is freed and its glyphs go. Otherwise its glyphs are placed where
  // the tip shows on the screen and shown only while the point is on screen
  // and nothing static stands between the camera and it.
  void CheckTip(button_tip& tip, const tip_view& v);
  // The entity's position, raised along its up axis by its visual radius x
  // the height factor for an actor; the stored point when the entity is
  // gone.
  vector3d GetTipPoint(const button_tip& tip) const;

  // The face-button system the glyphs go to: this one when set, else the
  // UI root's.
  IGO3DFaceButtonSystem* system = nullptr;
  button_tip tips[tip_count];

 private:
  IGO3DFaceButtonSystem* Buttons() const;
  void HideGlyphs(button_tip& tip);
};
