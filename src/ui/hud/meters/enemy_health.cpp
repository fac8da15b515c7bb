/*
 * Shows the health of the hero's target and of a boss on two sliding bars fed by one manager. In
 * each update the manager finds the target, works out its health and icon, passes them to a bar
 * and then updates both bars. Outside boss mode the enemy bar follows the target; in boss mode it
 * shows the boss, and the grunt bar takes the target if it is enabled. The bars act on flags: the
 * manager sets whether a bar is shown and whether its target changed, and the bar's own Update
 * turns that into slides.
 */
#include "ui/hud/meters/enemy_health.h"
#include "ui/hud/meters/health_ring.h"

#include <algorithm>
#include <new>
#include <string>

#include "audio/game_sound_objects.h"
#include "core/strings/string_hash.h"
#include "entity/handles/entity_handle.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/interface_tables/generic_interface.h"
#include "entity/model/entity_base.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/script_data_interface.h"
#include "ui/hud/hud_draw.h"
#include "ui/root/ui_game_links.h"
#include "ui/hud/meters/hud_meters.h"
#include "ui/hud/ui_character_info_table.h"
#include "ui/root/ui_front_end.h"
#include "ui/widgets/widget_records.h"
#include "entity/model/services/game_state.h"

namespace {

// Null for handle 0, so callers test the result before they use it.
entity_base* entity_of(uint32_t handle) {
  return handle != 0 ? static_cast<entity_base*>(entity_from_handle(handle)) : nullptr;
}

// The text of a script-data string ("" when absent).
std::string script_string(script_data_interface* data, const char* name) {
  const char* text = nullptr;
  if (data == nullptr || !data->get_string(string_hash(name), text, 0) || text == nullptr) return std::string();
  return text;
}

}  // namespace

// ---- the icon health bar ----

IGO3DIconHealthWidget::IGO3DIconHealthWidget(uint32_t name_hash) : IGO3DSlideableWidget(name_hash) {
  // Taken at construction, before ParkOffScreen moves the bar, so that SlideIn knows where to
  // return.
  home = vector3d(GetX(), GetY(), GetDepth());
}

void IGO3DIconHealthWidget::Init() {
  SetVisible(true);
  slide_state = slide_hidden;
}

void IGO3DIconHealthWidget::SetValue(float v) {
  // Kept before the overwrite, because the trail starts from the value shown until now.
  const float old_value = value;
  value = v;
  hud_trail_start(old_value, v, trailing_value, trailing, false);
}

// Unlike the hero's meter the drain runs in every update while it trails,
// the first one after the drop included.
void IGO3DIconHealthWidget::Update(float dt) { hud_trail_step(value, trailing_value, trailing, dt, false); }

void IGO3DIconHealthWidget::SetIcon(int32_t index) {
  icon = index;
  // No table or a negative index gives key 0.
  ApplyCharacterKey(g_ui_character_info_table != nullptr && index >= 0 ? g_ui_character_info_table->key_of_index(index)
                                                                       : 0);
}

// SetBossIcon calls this directly, which changes the portrait but leaves icon as it was.
void IGO3DIconHealthWidget::ApplyCharacterKey(uint32_t key) {
  const ui_portrait p = ui_portrait_of_key(key);
  portrait_frame = p.frame;
  portrait_u = p.u;
  portrait_v = p.v;
}

// ---- the enemy and grunt bars ----

IGO3DEnemyHealthWidget::IGO3DEnemyHealthWidget()
    : IGO3DEnemyHealthWidget(compute_string_hash("ui_hud_enemy"), "enemy", 0.35f, 200.0f) {}

// kind is the word inside the model's member names: "enemy" leads to
// bar_health_enemy_sm_meter_top, "grunt" to the same part of the other model.
IGO3DEnemyHealthWidget::IGO3DEnemyHealthWidget(uint32_t name_hash, const char* kind, float slide_seconds,
                                               float parked)
    : IGO3DIconHealthWidget(name_hash), parked_x(parked), kind_(kind) {
  slide_time = slide_seconds;
}

IGO3DGruntHealthWidget::IGO3DGruntHealthWidget()
    : IGO3DEnemyHealthWidget(compute_string_hash("ui_hud_grunt"), "grunt", 0.5f, 200.0f) {}

void IGO3DEnemyHealthWidget::SlideIn() {
  // Starts from the present position, so a slide out can be turned round midway.
  IGO3DSlideableWidget::SlideIn(slide_time, vector3d(GetX(), GetY(), GetDepth()), home);
  SetVisible(true);
}

void IGO3DEnemyHealthWidget::SlideOut() {
  IGO3DSlideableWidget::SlideOut(slide_time, vector3d(GetX(), GetY(), GetDepth()), slid_out);
}

void IGO3DEnemyHealthWidget::SlideByRequest(bool in) {
  // The flag has to agree with the slide: with shown off and the bar in, the next Update would
  // slide it out again.
  SetShown(in);
  if (in) {
    SlideIn();
  } else {
    SlideOut();
  }
}

// Records slid_out, the place SlideOut heads for; only x differs from the present position.
void IGO3DEnemyHealthWidget::ParkOffScreen() {
  slid_out = vector3d(parked_x, GetY(), GetDepth());
  SetPosition(slid_out.x, slid_out.y, slid_out.z);
  SetVisible(false);
}

// Call it after SetValue. If the old target had 0.9 and the new one has 0.3, SetValue sees a drop
// and may start a trail from 0.9; this cuts it to 0.3, so the new target does not seem to have
// just lost health.
void IGO3DEnemyHealthWidget::MarkTargetChanged(bool changed) {
  target_changed = changed ? 1 : 0;
  if (trailing) {
    trailing = 0;
    trailing_value = value;
  }
}

void IGO3DEnemyHealthWidget::Update(float dt) {
  if (shown) {
    // A bar on its way out turns back only for a new target; for the same one it first gets all
    // the way out and then comes in again.
    if (slide_state == slide_hidden || (slide_state == slide_sliding_out && target_changed)) SlideIn();
  } else if (IsIn()) {
    SlideOut();
  }
  IGO3DIconHealthWidget::Update(dt);
  IGO3DSlideableWidget::Update(dt);
  // The mark lasts for one update.
  target_changed = 0;
}

void IGO3DEnemyHealthWidget::BindAssets() {
  IGO3DWidget::BindAssets();
  const std::string portrait = std::string("portrait_") + kind_ + "_0";
  for (int32_t n = 0; n < 7; ++n) portraits[n] = FindMemberIndex(hud_numbered_name_hash(portrait.c_str(), n));
  const std::string bar = std::string("bar_health_") + kind_;
  auto find = [&](const char* part) { return FindMemberIndex(compute_string_hash((bar + part).c_str())); };
  small_top = find("_sm_meter_top");
  small_base = find("_sm_meter_base");
  small_stroke = find("_sm_stroke");
  large_top = find("_lg_meter_top");
  large_base = find("_lg_meter_base");
  large_stroke = find("_lg_stroke");
}

void IGO3DEnemyHealthWidget::RenderBar(nglMesh* mesh, int32_t member, const matrix4x4& placement,
                                       const matrix4x4& world, const mesh_instance_record* f,
                                       mesh_instance_params* p, bool base_part) {
  // The base part shows the trailing value and the top part the real one, so after a drop from 0.8
  // to 0.5 the lost piece stays visible until the trail catches up.
  const float fill = base_part ? trailing_value : value;
  IGO3DWidget::RenderMember(mesh, member, placement, world, f,
                            hud_block_with_offset(p, GetBarOffset(1.0f - fill, 0.0f, 0.5f), 0.0f));
}

void IGO3DEnemyHealthWidget::RenderMember(nglMesh* mesh, int32_t member, const matrix4x4& placement,
                                          const matrix4x4& world, const mesh_instance_record* f,
                                          mesh_instance_params* p) {
  if (member < 0) {
    IGO3DWidget::RenderMember(mesh, member, placement, world, f, p);
    return;
  }
  for (int32_t n = 0; n < 7; ++n) {
    if (portraits[n] != member) continue;
    // One of the seven portrait meshes is drawn; a frame outside 0 to 6 draws none.
    if (n == portrait_frame)
      IGO3DWidget::RenderMember(mesh, member, placement, world, f,
                                hud_block_with_offset(p, portrait_u, portrait_v));
    return;
  }
  const bool small_part = member == small_top || member == small_base || member == small_stroke;
  const bool large_part = member == large_top || member == large_base || member == large_stroke;
  if (!small_part && !large_part) {
    IGO3DWidget::RenderMember(mesh, member, placement, world, f, p);
    return;
  }
  // The member is a small or a large part here, and the set not in use is skipped: small_top with
  // large at 1 compares true with true and returns, large_top with large at 0 compares false with
  // false.
  if (small_part == (large != 0)) return;
  if (member == small_top || member == large_top) {
    RenderBar(mesh, member, placement, world, f, p, false);
  } else if (member == small_base || member == large_base) {
    RenderBar(mesh, member, placement, world, f, p, true);
  } else {
    IGO3DWidget::RenderMember(mesh, member, placement, world, f, p);
  }
}

// ---- the manager ----

IGO3DEnemyHealthManager::IGO3DEnemyHealthManager(const UIFrontEnd* owner) : root(owner) {
  // Either bar may be null after a failed allocation, hence the tests before each use.
  enemy = new (std::nothrow) IGO3DEnemyHealthWidget();
  grunt = new (std::nothrow) IGO3DGruntHealthWidget();
}

IGO3DEnemyHealthManager::~IGO3DEnemyHealthManager() {
  delete enemy;
  delete grunt;
}

void IGO3DEnemyHealthManager::Draw() {
  if (enemy != nullptr) enemy->Draw();
  if (grunt != nullptr) grunt->Draw();
}

void IGO3DEnemyHealthManager::SetBossMode(bool on) {
  boss_mode = on ? 1 : 0;
  // Leaving boss mode drops the icon set by hand, so the next boss gets its own again.
  if (!on) boss_icon_fixed = 0;
}

void IGO3DEnemyHealthManager::SetBossIcon(int32_t index) {
  if (enemy == nullptr) return;
  enemy->ApplyCharacterKey(g_ui_character_info_table != nullptr && index >= 0
                               ? g_ui_character_info_table->key_of_index(index)
                               : 0);
  // Keeps Update from replacing this portrait with the one found from the boss entity.
  boss_icon_fixed = 1;
}

void IGO3DEnemyHealthManager::SlideInBoss() {
  if (enemy != nullptr) enemy->SlideByRequest(true);
}

void IGO3DEnemyHealthManager::SlideOutBoss() {
  if (enemy != nullptr) enemy->SlideByRequest(false);
}

// The root's icon for the handle wins. Otherwise Combat_ID, with Variant_ID joined on when asked
// for, is hashed and looked up; a missing Variant_ID leaves Combat_ID alone. The result is -1 when
// there is no entity, table or script data to go by.
int32_t IGO3DEnemyHealthManager::IconOf(uint32_t handle, entity_base* e, bool with_variant) const {
  int32_t icon = root != nullptr ? root->GetTargetIcon(handle) : -1;
  if (icon != -1 || e == nullptr || g_ui_character_info_table == nullptr) return icon;
  auto* data = static_cast<script_data_interface*>(entity_get_interface(e, interface_type_script_data));
  if (data == nullptr) return -1;
  std::string key = script_string(data, "Combat_ID");
  if (with_variant) key += script_string(data, "Variant_ID");
  return g_ui_character_info_table->index_of_key(compute_string_hash(key.c_str()));
}

void IGO3DEnemyHealthManager::Update(float dt) {
  float value = 0.0f;
  bool show = false, changed = false, is_boss = false;
  int32_t icon = -1;

  entity_base* hero = game_hero();
  player_interface* pi = hero != nullptr ? player_interface_of(hero) : nullptr;
  entity_handle engaged = 0;
  if (pi != nullptr && ui_game_links().hero_fighting()) {
    entity_handle t = 0;
    pi->get_combat_target(&t);
    // The current target stands in when the hero has no combat target.
    if (t == 0) t = pi->get_current_target();
    engaged = t;
    if (t != 0) {
      show = true;
      entity_base* e = entity_of(t);
      hud_entity_health_fraction(t, &value);
      icon = IconOf(t, e, true);
      // last_target is kept while there is no target, so losing one and picking up the same again
      // is no change.
      changed = e != last_target;
      last_target = e;
      is_boss = e != nullptr && e == entity_of(boss);
      // Without an icon the bar stays away, though the change of target still counts.
      if (icon == -1) show = false;
    }
  }
  // Runs in both modes, and with 0 when there is no target, so the ring can let go of the last
  // one.
  health_ring_follow_target(engaged);

  if (!boss_mode) {
    if (enemy != nullptr) {
      // Value and icon are set only while there is something to show, so a bar sliding out keeps
      // its last picture.
      if (show) {
        enemy->SetValue(value);
        enemy->SetIcon(icon);
        enemy->large = 0;
      }
      enemy->SetShown(show);
      if (changed) enemy->MarkTargetChanged(true);
    }
    if (grunt != nullptr && grunt->slide_state >= IGO3DSlideableWidget::slide_sliding_in &&
        grunt->slide_state <= IGO3DSlideableWidget::slide_hold_over) {
      // Needed along with the slide: with shown still set, the bar's Update would bring it back in
      // once hidden.
      grunt->SetShown(false);
      grunt->SlideOut();
    }
  } else {
    if (grunt != nullptr) {
      if (grunt_bars_enabled) {
        // The boss already has the enemy bar, so the grunt bar does not repeat it.
        if (is_boss) {
          grunt->SetShown(false);
        } else {
          if (show) {
            grunt->SetValue(value);
            grunt->SetIcon(icon);
            grunt->large = 0;
          }
          grunt->SetShown(show);
          if (changed) grunt->MarkTargetChanged(true);
        }
      } else if (grunt->IsIn()) {
        grunt->SlideOut();
      }
    }
    if (enemy != nullptr) {
      float boss_value = 0.0f;
      if (boss != 0) {
        // The sound side hears of the boss's health only when it could be read; the bar falls to 0
        // otherwise.
        if (hud_entity_health_fraction(boss, &boss_value)) sound_set_boss_health(boss_value);
        if (!boss_icon_fixed) enemy->SetIcon(IconOf(boss, entity_of(boss), false));
      }
      // Nothing here shows or hides the boss bar: SlideInBoss and SlideOutBoss decide that.
      enemy->SetValue(boss_value);
      enemy->large = 1;
    }
  }

  // Last, so both bars act in this same update on the values and flags set above.
  if (enemy != nullptr) enemy->Update(dt);
  if (grunt != nullptr) grunt->Update(dt);
}

// On failure *fraction is left untouched, so callers give it a value beforehand.
bool hud_entity_health_fraction(uint32_t handle, float* fraction) {
  entity_base* e = entity_of(handle);
  const damage_interface* d = e != nullptr ? damage_interface_of(e) : nullptr;
  if (d == nullptr) return false;
  *fraction = d->get_health_fraction();
  return true;
}

// The cast is unchecked: bar must have been an IGO3DIconHealthWidget pointer when it became void*.
void hud_life_bar_update(void* bar, float dt) {
  if (bar != nullptr) static_cast<IGO3DIconHealthWidget*>(bar)->Update(dt);
}

// Null does nothing, and the virtual destructor frees a derived bar whole.
void hud_life_bar_free(void* bar) { delete static_cast<IGO3DIconHealthWidget*>(bar); }
