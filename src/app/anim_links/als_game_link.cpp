#include "app/anim_links/als_game_link.h"

#include "anim/als/animation_logic_system.h"
#include "anim/als/computed/als_computed_sources.h"
#include "anim/als/frame/als_frame_services.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/scene/scene_anim_player.h"
#include "app/anim_links/als_expression_link.h"
#include "app/anim_links/meta_anim_link.h"
#include "app/anim_links/mocomp_answers_link.h"
#include "app/anim_links/scene_anim_link.h"
#include "app/combat_links/crawl_collision_link.h"
#include "app/game/game.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/interface_tables/generic_interface.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"
#include "entity/model/services/game_state.h"
#include "hero/cameras/camera.h"
#include "hero/cameras/camera_game_services.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/occupant_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/physical/physical_interface_physics.h"
#include "interfaces/runtime/interface_contract.h"
#include "interfaces/runtime/interface_frames.h"
#include "interfaces/tentacle_interface.h"
#include "interfaces/script_data_interface.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/entities/capsule_updater.h"
#include "physics/collision/queries/line_info.h"
#include "physics/engine/phys_world.h"
#include "physics/game/phys_records.h"
#include "physics/game/physics_world.h"
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"

namespace {

standing_interface* standing_of(const entity_base* e) {
  return e != nullptr ? static_cast<standing_interface*>(entity_get_interface(e, interface_type_standing)) : nullptr;
}

damage_interface* damage_of(const entity_base* e) {
  return e != nullptr ? static_cast<damage_interface*>(entity_get_interface(e, interface_type_damage)) : nullptr;
}

bool damage_values(entity_base* e, als_damage_values* out) {
  damage_interface* d = damage_of(e);
  if (d == nullptr) return false;
  *out = als_damage_values{};
  out->stunned = d->is_stunned() ? 1 : 0;
  out->hit_points = d->hit_points.current;
  out->hit_points_min = d->hit_points.minimum;
  out->hit_points_max = d->hit_points.maximum;
  out->armor = d->armour.current;
  out->armor_min = d->armour.minimum;
  out->armor_max = d->armour.maximum;
  return true;
}

// The standing interface's low flag byte, and the height of its owner above
// the floor it stands on.
bool standing_values(entity_base* e, uint8_t* flags, float* elevation) {
  standing_interface* s = standing_of(e);
  if (s == nullptr) return false;
  *flags = static_cast<uint8_t>(s->flags & 0xffu);
  *elevation = s->floor_offset;
  return true;
}

bool script_data_text(entity_base* e, const char* name, const char** out) {
  auto* data = e != nullptr ? static_cast<script_data_interface*>(entity_get_interface(e, interface_type_script_data))
                            : nullptr;
  if (data == nullptr || name == nullptr) return false;
  const char* text = nullptr;
  if (!data->get_string(string_hash(name), text, 0)) text = nullptr;
  *out = text;
  return true;
}

// The base state's capsule for an updater that follows the states (modes 2
// and 4): with all three values the fixed shape takes them and the updater
// holds it (mode 2, at once); without them a held shape gives way to the mode
// before it.
void update_capsule(actor* owner, const als::state_machine* base) {
  capsule_updater* u = owner != nullptr ? owner->capsule_updater : nullptr;
  if (u == nullptr || base == nullptr || (u->mode != 2 && u->mode != 4)) return;
  static const uint32_t base_name = compute_string_hash("capsule_base");
  static const uint32_t end_name = compute_string_hash("capsule_end");
  static const uint32_t radius_name = compute_string_hash("capsule_radius");
  const vector3d zero(0.0f, 0.0f, 0.0f);
  vector3d a = zero, b = zero;
  bool has_a = false, has_b = false, has_radius = false;
  base->get_vector_param_or_default(&a, base_name, zero, &has_a);
  base->get_vector_param_or_default(&b, end_name, zero, &has_b);
  const float radius = base->get_float_param_or_default(radius_name, 0.0f, &has_radius);
  if (has_a && has_b && has_radius) {
    u->set_shape_2(a, b, radius);  // updates in place while mode 2 holds
    if (u->mode == 4) u->set_mode(2);
  } else if (u->mode == 2) {
    u->set_mode(u->previous_mode);
  }
}

// A state that forces standing snaps its owner onto the floor, when the
// owner's standing is managed at all.
void manage_standing(actor* owner) {
  standing_interface* s = standing_of(owner);
  if (s != nullptr && (s->flags & standing_interface::flag_allow_manage) != 0) s->manage_standing(0.01f, true, 0.5f);
}

// The state of the owner's base animation layer that drives its tentacles.
const als::state_machine* tentacle_driver(entity_base* owner) {
  if (owner == nullptr || !owner->is_actor()) return nullptr;
  const als::animation_logic_system* system = static_cast<actor*>(owner)->get_als();
  const als::state_machine* base = system != nullptr ? system->get_base_state_machine() : nullptr;
  return base != nullptr && base->get_current_state() != nullptr ? base : nullptr;
}

}  // namespace

bool als_tentacle_has_anim_state(entity_base* owner) { return tentacle_driver(owner) != nullptr; }

// A state's float parameter gives one value; it serves as both the drive
// value and the percentage a rising drive restarts from.
bool als_tentacle_state_float(entity_base* owner, uint32_t name, float* value, float* second) {
  const als::state_machine* base = tentacle_driver(owner);
  if (base == nullptr) return false;
  bool found = false;
  const float v = base->get_float_param_or_default(name, 0.0f, &found);
  if (!found) return false;
  *value = v;
  *second = v;
  return true;
}

void install_als_game_services() {
  als_game_source_services i{};
  i.stars_mode = [] { return g_spawn_table_manager != nullptr && g_spawn_table_manager->selection.stars_mode != 0; };
  // A sync asked with a negative step takes the game's last frame.
  i.frame_time = [] { return g_game != nullptr ? g_game->last_frame_dt : 0.0f; };
  i.animated_camera_current = [] {
    camera_game_view v{};
    return g_game != nullptr && hero_world().view(g_game, &v) && v.current_camera != nullptr &&
           v.animated_camera != nullptr && view_current_camera(v) != nullptr && view_current_camera(v) == *v.animated_camera;
  };
  scene_anim_game_answers(i);
  meta_anim_answers(i);
  crawl_collision_answers(i);
  als_game_source.install(i);

  // The owner as its entity and interfaces answer, whole: the physical
  // interface's answers from that area, the rest here.
  als_owner_services o{};
  physical_interface_als_answers(o);
  mocomp_interface_answers(o);
  mocomp_hero_answers(o);
  scene_anim_owner_answers(o);
  o.prop_physics_running = [](entity_base* e) {
    physical_interface* pi = find_physical_interface(e);
    return pi != nullptr && pi->is_prop_physics_running();
  };
  o.biped_physics_settled = [](entity_base* e) {
    physical_interface* pi = find_physical_interface(e);
    return pi != nullptr && pi->is_biped_physics_settled(false);
  };
  // The contact the moved-entity step last held the body against.
  o.last_collision_normal = [](entity_base* e, vector3d* out) {
    physical_interface* pi = find_physical_interface(e);
    if (pi == nullptr) return false;
    *out = pi->held_contact_normal;
    return true;
  };
  o.standing = standing_values;
  o.damage = damage_values;
  o.script_data_text = script_data_text;
  // A vehicle's occupants name its car-combat target.
  o.occupant_entity = [](entity_base* e) -> uint32_t {
    auto* seats = e != nullptr ? static_cast<occupant_interface*>(entity_get_interface(e, interface_type_occupant))
                               : nullptr;
    return seats != nullptr ? seats->car_combat_target : 0u;
  };
  // Culled by the view this render frame (a member: its conglomerate).
  o.not_rendered_last_frame = [](actor* owner) { return owner == nullptr || owner->is_culled(); };
  o.time_scale = [](actor* owner) { return entity_frame_time_factor(owner); };
  o.update_capsule = update_capsule;
  o.manage_standing = manage_standing;
  o.set_expression_anim = als_play_expression;
  // The entity interfaces' named values the transition rules compare.
  o.interface_number = interface_named_number;
  o.interface_vector = interface_named_vector;
  o.interface_text_hash = interface_named_text_hash;
  als_owner.install(o);
}

void remove_als_game_services() {
  als_owner.reset();
  als_game_source.reset();
}
