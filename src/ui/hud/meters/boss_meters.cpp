/*
 * Keeps a list of boss meters, feeds each one a health value and draws it as a bar with a face.
 * Adding a meter creates it, marks its source, shows it and then lays out the stack; removing one
 * lays out the rest again. Each update reads health first, then moves the fade and the drain, and
 * drawing shifts the bar's texture by the value shown. The system owns its meters through raw
 * pointers, so a removed meter must not be used again.
 */
#include "ui/hud/meters/boss_meters.h"

#include <algorithm>
#include <new>

#include "core/strings/string_hash.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity_base.h"
#include "interfaces/damage/damage_interface.h"
#include "ui/hud/hud_draw.h"
#include "ui/root/ui_game_links.h"
#include "entity/model/services/game_state.h"

namespace {

// The face cells of the meter's art by style: only style 0 exists.
constexpr float face_offsets[1][2] = {{0.75f, 0.75f}};

}  // namespace

// ---- one meter ----

IGO3DBossMeterWidget::IGO3DBossMeterWidget() : IGO3DWidget(0) {}

// The script flag has to be set before this call: with no entity and no flag it returns early and
// the meter stays hidden. The style is forced into range because it later indexes the face table.
void IGO3DBossMeterWidget::SetEntity(uint32_t entity_handle, int32_t face_style) {
  entity = entity_handle;
  style = face_style >= 0 && face_style < 1 ? face_style : 0;
  if (entity == 0 && !script_health) return;
  SetVisible(true);
  FadeIn(fade_in_seconds, 0.0f, 1.0f, 0.0f);
  // A step of zero applies the starting alpha now, so the meter does not show at full strength
  // before its first update.
  UpdateFade(0.0f);
}

void IGO3DBossMeterWidget::Update(float dt) {
  // Taken before the visibility check. A hidden meter keeps its health, so the first update after
  // it is shown again compares with the value it had when hidden.
  previous_health = health;
  if (!IsVisible()) return;
  if (entity != 0) {
    auto* e = static_cast<entity_base*>(entity_from_handle(entity));
    // A boss that is gone (or has no damage interface) leaves the value.
    if (const damage_interface* d = e != nullptr ? damage_interface_of(e) : nullptr) {
      const float f = d->get_health_fraction();
      // Only a full fraction escapes the scale: 1.0 stays 1.0, 0.99 becomes 0.8415 and 0.5 becomes
      // 0.425.
      health = f < 0.0f ? 0.0f : (f >= 1.0f ? 1.0f : wounded_scale * f);
    }
  } else if (script_health) {
    health = std::clamp(health, 0.0f, 1.0f);
  }
  UpdateFade(dt);
  // Advanced before a new drain may start, so the frame of a fall still shows the old value and
  // the drain loses none of its time.
  drain.Update(dt);
  // A new fall restarts from the last frame's value, not from the drain's.
  if (previous_health > health) drain.Start(previous_health, health, drain_seconds);
}

void IGO3DBossMeterWidget::Draw() {
  if (IsVisible() && fade_shown && !game_paused()) Render3D();
}

void IGO3DBossMeterWidget::BindAssets() {
  assets_bound = 1;
  if (model != 0) return;
  LoadModel(compute_string_hash("ui_ally_meter2"));
  assets_bound = 1;
  bar_member = FindMemberIndex(compute_string_hash("ui_meteralt"));
  face_member = FindMemberIndex(compute_string_hash("face"));
}

void IGO3DBossMeterWidget::RenderMember(nglMesh* mesh, int32_t member, const matrix4x4& placement,
                                        const matrix4x4& world, const mesh_instance_record* f,
                                        mesh_instance_params* p) {
  if (member >= 0 && member == bar_member) {
    // The bar is moved by its v offset: full health gives 0.22, 0.425 gives 0.22 + 0.48 x 0.575 =
    // 0.496, and empty gives 0.70.
    p = hud_block_with_uv_matrix(p, 0.0f, 0.22f + 0.48f * (1.0f - Shown()));
  } else if (member >= 0 && member == face_member) {
    p = hud_block_with_uv_matrix(p, face_offsets[style][0], face_offsets[style][1]);
  }
  IGO3DWidget::RenderMember(mesh, member, placement, world, f, p);
}

// ---- the system ----

IGO3DBossMeterSystem::IGO3DBossMeterSystem()
    : layout_template(new (std::nothrow) IGO3DWidget(compute_string_hash("boss_meter"))) {}

IGO3DBossMeterSystem::~IGO3DBossMeterSystem() {
  RemoveAllBossMeters();
  delete layout_template;
}

IGO3DBossMeterWidget* IGO3DBossMeterSystem::Find(int32_t id) const {
  for (IGO3DBossMeterWidget* m : meters)
    if (m->id == id) return m;
  return nullptr;
}

int32_t IGO3DBossMeterSystem::Add(uint32_t entity_handle, int32_t style, bool scripted) {
  int32_t id = -1;
  if (style == 0) {
    if (auto* m = new (std::nothrow) IGO3DBossMeterWidget()) {
      // Raised only once the meter exists, so a refused style or a failed allocation uses up no
      // id.
      id = ++id_counter;
      m->Init();
      m->id = id;
      // A meter without an entity takes its value from scripts: without
      // the flag it would never show nor take a value.
      m->script_health = scripted ? 1 : 0;
      m->SetEntity(entity_handle, 0);
      if (const IGO3DWidget* t = layout_template) {
        // The y set here is provisional: the layout below replaces it with the meter's place in
        // the stack.
        m->SetPosition(t->GetX(), t->GetY(), t->GetDepth());
        m->SetScale(t->GetScale());
        m->SetRotation(t->GetRotation());
        m->SetTilt(t->GetTilt());
        m->SetSpin(t->GetSpin());
        m->SetWidescreenAlignment(t->GetWidescreenAlignment());
      }
      meters.push_back(m);
    }
  }
  LayoutMeters();
  return id;
}

int32_t IGO3DBossMeterSystem::AddBossMeterEntity(uint32_t entity_handle, int32_t style) {
  // Handle 0 is kept out of the search, as it would match any script meter. For an entity that
  // already has a meter the style is not looked at.
  if (entity_handle != 0)
    for (IGO3DBossMeterWidget* m : meters)
      if (m->entity == entity_handle) {
        LayoutMeters();
        return m->id;
      }
  return Add(entity_handle, style, entity_handle == 0);
}

int32_t IGO3DBossMeterSystem::AddBossMeter(int32_t style) { return Add(0, style, true); }

void IGO3DBossMeterSystem::RemoveBossMeter(int32_t id) {
  for (auto it = meters.begin(); it != meters.end();) {
    if ((*it)->id == id) {
      delete *it;
      it = meters.erase(it);
    } else {
      ++it;
    }
  }
  LayoutMeters();
}

void IGO3DBossMeterSystem::RemoveAllBossMeters() {
  for (IGO3DBossMeterWidget* m : meters) delete m;
  // The id counter is left alone, so meters added later still get fresh ids.
  meters.clear();
}

void IGO3DBossMeterSystem::SetBossMeterHealthValue(int32_t id, float value) {
  IGO3DBossMeterWidget* m = Find(id);
  if (m != nullptr && m->script_health) m->health = value;
}

float IGO3DBossMeterSystem::GetBossMeterHealthValue(int32_t id) const {
  const IGO3DBossMeterWidget* m = Find(id);
  return m != nullptr ? m->health : -1.0f;
}

void IGO3DBossMeterSystem::LayoutMeters() {
  if (layout_template == nullptr) return;
  float offset = 0.0f;
  for (IGO3DBossMeterWidget* m : meters) {
    // A skipped meter adds no offset, so the ones after it close the gap.
    if (m->hidden_from_layout) continue;
    m->SetPosition2D(layout_template->GetX(), layout_template->GetY() + offset);
    offset += stack_step;
  }
}

void IGO3DBossMeterSystem::Update(float dt) {
  for (IGO3DBossMeterWidget* m : meters) m->Update(dt);
}

void IGO3DBossMeterSystem::Draw() {
  for (IGO3DBossMeterWidget* m : meters) m->Draw();
}
