#pragma once
// The boss life meters: during a boss fight one or more vertical meters
// with the boss's face stand stacked at a fixed place of the screen. A meter
// either follows an entity, whose health it polls every frame, or holds a
// value a script sets. A fall drains the shown value to the new one over
// 0.3 s; a rise shows at once. Below full health a boss shows 0.85 x its
// fraction, so the first hit visibly shortens the meter.
//
// The system hands out ids from 2 (its counter starts at 1 and is raised
// before use); ids are not reused; an unknown id sets nothing and reads -1.

#include <cstdint>
#include <list>

#include "ui/widgets/decay_timer.h"
#include "ui/widgets/widget.h"

class IGO3DBossMeterWidget : public IGO3DWidget {
 public:
  static constexpr float wounded_scale = 0.85f;
  static constexpr float drain_seconds = 0.3f;
  static constexpr float fade_in_seconds = 0.2f;

  IGO3DBossMeterWidget();
  ~IGO3DBossMeterWidget() override = default;

  // Hidden: SetEntity shows a meter that has something to show.
  void Init() override { SetVisible(false); }
  // Stores the entity and the style (0 unless in [0, 1)); a meter with an
  // entity, or a script's meter, is shown and fades in over 0.2 s.
  void SetEntity(uint32_t entity_handle, int32_t face_style);
  // Only while visible: polls the entity (or clamps the script's value),
  // advances the fade and the drain, and starts a drain on a fall.
  void Update(float dt) override;
  // While visible and faded in, and the game not paused.
  void Draw() override;
  void BindAssets() override;
  void RenderMember(nglMesh* mesh, int32_t member, const matrix4x4& placement, const matrix4x4& world,
                    const mesh_instance_record* render_flags, mesh_instance_params* params) override;
  // What the bar shows: the drain's value while it runs, else the health.
  float Shown() const { return drain.active ? drain.value : health; }

  int32_t style = 0;
  int32_t id = 0;
  int32_t bar_member = -1;
  float health = 1.0f;
  float previous_health = 1.0f;
  uint8_t hidden_from_layout = 0;
  // The health comes from scripts: set for a meter added without an entity.
  uint8_t script_health = 0;
  int32_t face_member = -1;
  uint32_t entity = 0;
  IGOGenericDecayTimer drain;
};

class IGO3DBossMeterSystem {
 public:
  static constexpr float stack_step = 60.0f;

  IGO3DBossMeterSystem();
  virtual ~IGO3DBossMeterSystem();
  IGO3DBossMeterSystem(const IGO3DBossMeterSystem&) = delete;
  IGO3DBossMeterSystem& operator=(const IGO3DBossMeterSystem&) = delete;

  // The id of the entity's meter (an existing one's), -1 for a style other
  // than 0 or a meter that cannot be made.
  int32_t AddBossMeterEntity(uint32_t entity_handle, int32_t style);
  // A script's meter without an entity.
  int32_t AddBossMeter(int32_t style);
  void RemoveBossMeter(int32_t id);
  void RemoveAllBossMeters();
  // Only a script's meter takes a value.
  void SetBossMeterHealthValue(int32_t id, float value);
  float GetBossMeterHealthValue(int32_t id) const;
  // Every meter not left out, in list order, at the template's x and its y
  // plus 60 per meter before it.
  void LayoutMeters();
  void Update(float dt);
  void Draw();
  IGO3DBossMeterWidget* Find(int32_t id) const;

  IGO3DWidget* layout_template = nullptr;
  std::list<IGO3DBossMeterWidget*> meters;
  int32_t id_counter = 1;

 private:
  int32_t Add(uint32_t entity_handle, int32_t style, bool scripted);
};
