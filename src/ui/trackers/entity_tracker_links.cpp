#include "ui/trackers/entity_tracker_links.h"

#include "ai/civilian/carry/std_carry_inode.h"
#include "entity/model/entity_base.h"
#include "hero/cameras/targets/combat_target_list.h"
#include "hero/cameras/targets/combat_target_record.h"
#include "hero/interface/targeting/hero_target_records.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/trackers/entity_tracker.h"
#include "world/zombies/zombie_crowd.h"

namespace {

entity_tracker* tracker_of(entity_handle h) {
  entity_tracker_table* table = ui_entity_trackers();
  return table != nullptr && h != 0 ? table->lookup(table->find_by_entity(h)) : nullptr;
}

// A tracker pointer handed out earlier is trusted only while the table
// still holds it.
bool registered(const entity_tracker* t) {
  entity_tracker_table* table = ui_entity_trackers();
  if (table == nullptr || t == nullptr) return false;
  bool found = false;
  table->for_each([&](uint32_t, entity_tracker& held) { found = found || &held == t; });
  return found;
}

}  // namespace

entity_tracker_table* ui_entity_trackers() {
  UIFrontEnd* root = fe_ui_root();
  return root != nullptr ? root->entity_trackers : nullptr;
}

void entity_tracker_install_hooks() {
  hero_target_services h = hero_target_world();
  h.find_tracker = tracker_of;
  h.get_or_create_tracker = [](entity_handle e, int32_t kind) -> entity_tracker* {
    if (entity_tracker* t = tracker_of(e)) return t;
    entity_tracker_table* table = ui_entity_trackers();
    if (table == nullptr || entity_from_handle(e) == nullptr) return nullptr;
    bool made = false;
    const uint32_t handle = table->create_tracker(e, &made);
    if (!made) return nullptr;
    // The lock-on record comes with the tracker; kind 5 lets the record
    // decide from the entity's relation to the hero.
    combat_target_list_get_or_create(e, kind, true);
    return table->lookup(handle);
  };
  h.is_valid_tracker_target = [](entity_tracker* t) {
    if (!registered(t) || entity_from_handle(t->entity) == nullptr) return false;
    const combat_target_record* r = combat_target_list_find(t->entity);
    return r != nullptr && r->disabled_time == 0.0f;
  };
  h.tracker_position = [](entity_tracker* t, vector3d* out) {
    if (!registered(t)) return false;
    auto* e = static_cast<entity_base*>(entity_from_handle(t->entity));
    if (e == nullptr) return false;
    e->get_abs_position(*out);
    *out = vector3d_add(*out, t->icon_offset);
    return true;
  };
  h.tracker_entity = [](entity_tracker* t) -> entity_handle { return registered(t) ? t->entity : 0; };
  // TODO(ui): the targeting flag, the combat level and the picks by score
  // and by direction keep their defaults until the lock-on HUD exists.
  hero_target_world.install(h);

  carry_services c = carry_world();
  c.tracker_allows_prompt = [](entity_base* e) { return e != nullptr && tracker_of(e->handle) != nullptr; };
  carry_world.install(c);

  zombie_crowd_world_services z = zombie_crowd_world();
  z.set_mini_map_active = [](entity_base* zombie, bool on) {
    if (zombie != nullptr)
      if (entity_tracker* t = tracker_of(zombie->handle)) t->set_mini_map_active(on);
  };
  zombie_crowd_world.install(z);
}

void entity_tracker_reset_hooks() {
  zombie_crowd_world.reset(&zombie_crowd_world_services::set_mini_map_active);
  carry_world.reset(&carry_services::tracker_allows_prompt);
  hero_target_world.reset(&hero_target_services::find_tracker);
  hero_target_world.reset(&hero_target_services::get_or_create_tracker);
  hero_target_world.reset(&hero_target_services::is_valid_tracker_target);
  hero_target_world.reset(&hero_target_services::tracker_position);
  hero_target_world.reset(&hero_target_services::tracker_entity);
}
