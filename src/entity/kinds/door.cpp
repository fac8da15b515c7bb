/*
 * Keeps a door's flag word and the door bit of its collision geometry, and finds the door's parts
 * among the conglomerate's members by hashed name. Loading marks the entity and its geometry, and
 * the set-up pass then hands the door to the scene services. The base class runs first in both
 * steps.
 */
#include "entity/kinds/door.h"

#include "core/strings/string_hash.h"
#include "entity/actor/actor_services.h"
#include "entity/scene_entity_container.h"
#include "entity/model/services/entity_trigger_services.h"

namespace {

// The geometry's door bit, which actor::has_door_collision reads.
void set_door_bit(actor* a) {
  // A door without collision geometry has no flag word to mark.
  if (a->colgeom == nullptr) return;
  actor_physics().set_flag_word(a->colgeom, actor_physics().flag_word(a->colgeom) | door::colgeom_door_bit);
}

}  // namespace

void door::post_unmash() {
  conglomerate::post_unmash();
  flags2 |= flags2_15;
  set_colgeom_flags(colgeom_door_bit, true);
  set_door_bit(this);
}

void door::setup(uint32_t arg) {
  conglomerate::setup(arg);
  scene_entity_world().door_set_up(this);
}

// Only bit 0x200 changes: 0x1 becomes 0x201 when on and 0x1 again when off.
void door::set_ignore_hero(bool on) { door_flags = on ? (door_flags | door_ignores_hero) : (door_flags & ~door_ignores_hero); }

void door::set_always_camera_collide(bool on) {
  // Switching off clears only the door's own flag. The geometry keeps its door bit, which
  // post_unmash gives to every door whatever this flag says.
  if (!on) {
    door_flags &= ~door_camera_collides;
    return;
  }
  door_flags |= door_camera_collides;
  set_colgeom_flags(colgeom_door_bit, true);
  set_door_bit(this);
}

bool door::find_triggers(uint32_t& enter, uint32_t& exit) {
  enter = 0;
  exit = 0;
  entity_base* a = get_member_by_name(compute_string_hash("trig_enter"));
  entity_base* b = get_member_by_name(compute_string_hash("trig_exit"));
  // With a member missing both outputs stay 0. With both present but one trigger 0, the answer is
  // still false while the other output keeps its trigger.
  if (a == nullptr || b == nullptr) return false;
  enter = scene_entity_world().member_box_trigger(a);
  exit = scene_entity_world().member_box_trigger(b);
  return enter != 0 && exit != 0;
}

entity_base* door::find_sign() { return get_member_by_name(compute_string_hash("SIGN")); }
