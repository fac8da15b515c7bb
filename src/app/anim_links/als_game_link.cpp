#include "app/anim_links/als_game_link.h"

#include "anim/als/computed/als_computed_sources.h"
#include "anim/mocomp/mocomp_interfaces.h"
#include "anim/mocomp/sync/sync_alignment.h"
#include "anim/scene/scene_anim_player.h"
#include "app/game/game.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/interface_tables/generic_interface.h"
#include "entity/model/entity_base.h"
#include "hero/cameras/camera.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/occupant/occupant_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/script_data/script_data_interface.h"
#include "interfaces/standing/standing_interface.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"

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

// A floor probe's segment against the world: the static geometry and the
// entities other than actors' capsules (the owner's own among them).
bool segment_hit(entity_base*, const vector3d& from, const vector3d& to, vector3d* point, vector3d* normal) {
  using namespace local_collision;
  line_info line(from, to);
  if (!line.check_collision(shared_entfilter(shared_entfilter_entity_no_capsules),
                            shared_static_filter(shared_static_filter_line_segment_test)))
    return false;
  *point = line.hit_position;
  *normal = line.hit_normal;
  return true;
}

}  // namespace

void install_als_game_services() {
  als_interface_source_services i = als_interface_source();
  i.prop_physics_running = [](entity_base* e) {
    physical_interface* pi = find_physical_interface(e);
    return pi != nullptr && pi->is_prop_physics_running();
  };
  i.biped_physics_settled = [](entity_base* e) {
    physical_interface* pi = find_physical_interface(e);
    return pi != nullptr && pi->is_biped_physics_settled(false);
  };
  i.standing = standing_values;
  i.damage = damage_values;
  i.script_data_text = script_data_text;
  // A vehicle's occupants name its car-combat target.
  i.occupant_entity = [](entity_base* e) -> uint32_t {
    auto* seats = e != nullptr ? static_cast<occupant_interface*>(entity_get_interface(e, interface_type_occupant))
                               : nullptr;
    return seats != nullptr ? seats->car_combat_target : 0u;
  };
  als_interface_source.install(i);

  mocomp_interface_services m = mocomp_interfaces();
  m.set_standing_flags = [](entity_base* e, uint32_t mask, bool on) {
    standing_interface* s = standing_of(e);
    if (s == nullptr) return false;
    s->set_bit(mask, on);
    return true;
  };
  m.get_floor_offset = [](entity_base* e, float* out) {
    standing_interface* s = standing_of(e);
    if (s == nullptr) return false;
    *out = s->get_floor_offset();
    return true;
  };
  mocomp_interfaces.install(m);

  scene_anim_player_host h = scene_anim_player_services();
  h.cancel_physical_velocity = [](entity_base* e) {
    physical_interface* pi = find_physical_interface(e);
    if (pi == nullptr) return false;
    pi->cancel_velocity(vector3d(0, 0, 0), true);
    return true;
  };
  h.clear_standing_parent = [](entity_base* e) {
    if (standing_interface* s = standing_of(e)) s->set_standing_parent(nullptr);
  };
  scene_anim_player_services.install(h);

  als_physics_source_services p = als_physics_source();
  p.segment_hit = segment_hit;
  als_physics_source.install(p);

  als_game_source_services g = als_game_source();
  g.current_camera_po = [](matrix4x4* out) {
    const camera* c = g_game != nullptr ? g_game->get_current_camera() : nullptr;
    if (c == nullptr || c->world_po == nullptr) return false;
    *out = *c->world_po;
    return true;
  };
  als_game_source.install(g);

  // A sync asked with a negative step takes the game's last frame.
  sync_alignment_game.install({[] { return g_game != nullptr ? g_game->last_frame_dt : 0.0f; }});
}

void remove_als_game_services() {
  sync_alignment_game.reset();
  als_game_source.reset(&als_game_source_services::current_camera_po);
  als_physics_source.reset(&als_physics_source_services::segment_hit);
  scene_anim_player_services.reset(&scene_anim_player_host::clear_standing_parent);
  scene_anim_player_services.reset(&scene_anim_player_host::cancel_physical_velocity);
  mocomp_interfaces.reset(&mocomp_interface_services::get_floor_offset);
  mocomp_interfaces.reset(&mocomp_interface_services::set_standing_flags);
  als_interface_source.reset(&als_interface_source_services::occupant_entity);
  als_interface_source.reset(&als_interface_source_services::script_data_text);
  als_interface_source.reset(&als_interface_source_services::damage);
  als_interface_source.reset(&als_interface_source_services::standing);
  als_interface_source.reset(&als_interface_source_services::biped_physics_settled);
  als_interface_source.reset(&als_interface_source_services::prop_physics_running);
}
