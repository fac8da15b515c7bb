#pragma once
// The enemy and grunt health bars: a portrait and a bar that slide in at the
// screen's edge while the hero fights, and the manager that decides each
// frame which entity each bar shows. Outside boss mode the enemy bar follows
// the hero's combat target; in boss mode it shows the scripted boss in its
// large bar and the grunt bar follows the target instead.
//
// A bar's value is given from outside; a drop starts its trailing part,
// which drains in every update while it trails, from the drop's own frame
// on (unlike the hero's meter).

#include <cstdint>

#include "core/math/vector3d.h"
#include "ui/hud/meters/slideable_widget.h"

class UIFrontEnd;
class entity_base;

class IGO3DIconHealthWidget : public IGO3DSlideableWidget {
 public:
  explicit IGO3DIconHealthWidget(uint32_t name_hash);
  ~IGO3DIconHealthWidget() override = default;

  // Shows the widget in slide state 0, so its first update hides it again.
  void Init() override;
  // The drain of the trailing part.
  void Update(float dt) override;
  // (lo - hi) x (1 - fraction).
  virtual float GetBarOffset(float fraction, float lo, float hi) const { return (lo - hi) * (1.0f - fraction); }

  // A fall starts trailing from the old value (unless it runs); a rise
  // stops it and snaps the trailing part up.
  void SetValue(float v);
  // The character of a list position (-1: none) and its portrait.
  void SetIcon(int32_t index);
  void ApplyCharacterKey(uint32_t key);

  int32_t small_top = -1, small_stroke = -1, small_base = -1;
  int32_t large_top = -1, large_base = -1, large_stroke = -1;
  uint8_t large = 0;
  int32_t portraits[7] = {-1, -1, -1, -1, -1, -1, -1};
  float value = 0.0f;
  float trailing_value = 0.0f;
  uint8_t trailing = 0;
  float portrait_u = 0.0f, portrait_v = 0.0f;
  int32_t portrait_frame = -1;
  int32_t icon = -1;
  vector3d home;
  vector3d slid_out{0.0f, 0.0f, 0.0f};
  float slide_time = 0.35f;
};

class IGO3DEnemyHealthWidget : public IGO3DIconHealthWidget {
 public:
  IGO3DEnemyHealthWidget();
  // A bar of this kind from another layout: the ally's bar is one, with
  // the enemy's parts ("enemy" in its node names) and its own place off
  // screen.
  IGO3DEnemyHealthWidget(uint32_t name_hash, const char* kind, float slide_seconds, float parked_x);

  // The bar follows the manager's request: in from hidden (or back from a
  // slide out when the target changed), out once it is shown.
  void Update(float dt) override;
  void BindAssets() override;
  void RenderMember(nglMesh* mesh, int32_t member, const matrix4x4& placement, const matrix4x4& world,
                    const mesh_instance_record* render_flags, mesh_instance_params* params) override;
  // (lo - hi) x fraction: the bars draw from 1 - f.
  float GetBarOffset(float fraction, float lo, float hi) const override { return (lo - hi) * fraction; }

  virtual void SetShown(bool on) { shown = on ? 1 : 0; }
  // Towards the home position over the slide time, shown.
  virtual void SlideIn();
  // Towards the slid-out position over the slide time.
  virtual void SlideOut();
  // A script's request: shown and sliding in, or not shown and sliding out.
  void SlideByRequest(bool in);
  // Slid-out position (parked x, y, z); moved there at once and hidden.
  virtual void ParkOffScreen();
  // A bar top (value) or base (trailing value) with its fill offset.
  virtual void RenderBar(nglMesh* mesh, int32_t member, const matrix4x4& placement, const matrix4x4& world,
                         const mesh_instance_record* render_flags, mesh_instance_params* params, bool base_part);
  // A new target: the flag for this update, and a running drain ends with
  // the trailing part at the value.
  void MarkTargetChanged(bool changed);

  uint8_t shown = 0;
  uint8_t target_changed = 0;
  // Where the bar waits off screen: x 200 for the enemy and grunt bars.
  float parked_x = 200.0f;

 private:
  const char* kind_;  // "enemy" or "grunt" in the node names
};

class IGO3DGruntHealthWidget : public IGO3DEnemyHealthWidget {
 public:
  IGO3DGruntHealthWidget();
};

class IGO3DEnemyHealthManager {
 public:
  // A root to read the target icons from (null: none).
  explicit IGO3DEnemyHealthManager(const UIFrontEnd* root = nullptr);
  virtual ~IGO3DEnemyHealthManager();
  IGO3DEnemyHealthManager(const IGO3DEnemyHealthManager&) = delete;
  IGO3DEnemyHealthManager& operator=(const IGO3DEnemyHealthManager&) = delete;

  void Update(float dt);
  void Draw();
  // Clearing boss mode also clears the script's boss portrait.
  void SetBossMode(bool on);
  // The boss portrait from a character list position (-1 clears it); the
  // manager keeps it until boss mode ends.
  void SetBossIcon(int32_t index);
  void SetBossEntity(uint32_t handle) { boss = handle; }
  void SetGruntBarsEnabled(bool on) { grunt_bars_enabled = on ? 1 : 0; }
  void SlideInBoss();
  void SlideOutBoss();

  IGO3DEnemyHealthWidget* enemy = nullptr;
  IGO3DGruntHealthWidget* grunt = nullptr;
  uint8_t boss_mode = 0;
  uint8_t boss_icon_fixed = 0;
  uint32_t boss = 0;
  const entity_base* last_target = nullptr;
  uint8_t grunt_bars_enabled = 1;
  const UIFrontEnd* root = nullptr;

 private:
  // The icon of an entity: the root's target icon, else the character list
  // position of the key of its script data's "Combat_ID" (joined with its
  // "Variant_ID" when with_variant): -1 when neither gives one.
  int32_t IconOf(uint32_t handle, entity_base* e, bool with_variant) const;
};

// The health fraction of the entity a handle names, into `fraction`; false
// (and nothing written) for no entity or one without a damage interface.
bool hud_entity_health_fraction(uint32_t handle, float* fraction);

// The per-entity life bar the damage interfaces hold (a bar of this kind):
// advanced with the frame time, freed with the interface. The app installs
// them as the damage frame's life-bar hooks.
void hud_life_bar_update(void* bar, float dt);
void hud_life_bar_free(void* bar);
