#include "entity/actor/actor.h"

#include "entity/model/entity_math.h"

// TODO(entity): the actor's construction, holders and services.

actor::actor(string_hash entity_id, uint32_t initial_flags) : entity(entity_id, initial_flags) {
  extension = nullptr;
  init(false);
}

actor::~actor() { tear_down_actor(false); }

void actor::unmash(mash_info& info, void* owner, uint32_t section) { entity::unmash(info, owner, section); }
void actor::post_unmash() {
  entity::post_unmash();
  init(true);
}
void actor::release_members() {
  tear_down_actor(true);
  entity::release_members();
}

void actor::init(bool) {}
void actor::resolve_resources(mash_info&) {}
void actor::setup(uint32_t) {}
void actor::tear_down_actor(bool) {}
actor_extension* actor::ensure_extension() { return extension; }
void actor::release_script() {}
void actor::release_extension() {}
als::animation_logic_system* actor::get_als() const { return nullptr; }
void actor::set_colgeom(collision_geometry* geometry) { colgeom = geometry; }
bool actor::has_dynamic_collision() const { return false; }
bool actor::has_door_collision() const { return false; }
uint32_t actor::get_mesh_piece_count() const { return 0; }
float actor::get_mass() { return 0.0f; }
void actor::redraw_random_seed() {}
render_tint* actor::ensure_tint() { return nullptr; }
motion_record* actor::ensure_motion_record() { return nullptr; }

void actor::get_abs_position(vector3d& out) const { entity::get_abs_position(out); }
void actor::enable_collisions(uint32_t, uint32_t) {}
bool actor::has_character_collisions() const { return false; }
bool actor::is_alive() const { return true; }
bool actor::is_vehicle_placeholder() const { return false; }
void actor::render(float) {}
void actor::render_scenes(nglScene*, nglScene*) {}
float actor::get_visual_radius() { return 0.0f; }
void actor::get_visual_centre(vector3d& out) { get_abs_position(out); }
void actor::suspend(uint32_t) {}
void actor::unsuspend(uint32_t) {}
void actor::set_render_color(uint32_t) {}
uint32_t actor::get_render_color() const { return 0xFFFFFFFFu; }
void actor::set_render_alpha(float) {}
float actor::get_render_alpha() const { return 1.0f; }
void actor::set_render_scale(const vector3d&) {}
void actor::get_render_scale(vector3d& out) const { out = vector3d(1, 1, 1); }
void actor::set_render_z_factor(float) {}
float actor::get_render_z_factor() const { return 1.0f; }
bool actor::is_hostile_to_hero() const { return false; }

void actor::ensure_animation_controller() {}
float actor::get_floor_offset() { return 1.0f; }
void actor::set_controller_blend(uint32_t, uint32_t) {}
void actor::clear_controller_blend() {}
bool actor::is_inside_car() const { return false; }
void actor::set_colgeom_flags(uint32_t, bool) {}
void actor::mark_colgeom_dirty(const matrix4x4*) {}
void actor::clear_colgeom_dirty() {}
bool actor::line_check(const vector3d&, const vector3d&, vector3d*, vector3d*, float, uint32_t) { return false; }
float actor::get_collision_radius() { return 0.0f; }
void actor::get_collision_centre(vector3d& out) { get_abs_position(out); }
void actor::mark_visual_centre_stale(uint32_t) { flags2 |= flags2_visual_centre_stale; }
void* actor::find_morph(const char*, uint32_t) { return nullptr; }
bool actor::is_motion_active() const { return false; }
bool actor::was_motion_active() const { return false; }
const motion_record* actor::get_motion_record() const { return &default_motion_record(); }
void actor::apply_relative_motion(const matrix4x4&, float) {}
void actor::apply_relative_translation(const vector3d&, float) {}
void actor::reset_motion() {}
void actor::update_collision_placement() {}
void actor::constrain_motion_to_surface(const vector3d&, float) {}
void actor::update_collision_capsule() {}
void actor::add_collision_ignorance(uint32_t) {}
void actor::remove_collision_ignorance(uint32_t) {}
void actor::set_anim_pair_from_ai(float, float) {}
bool actor::can_collide_with(uint32_t, bool) { return true; }

namespace {

constinit recursive_lock g_world_object_lock{};

motion_record make_default_motion_record() {
  motion_record record{};
  record.delta.set_identity();
  return record;
}

}  // namespace

const motion_record& default_motion_record() {
  static const motion_record record = make_default_motion_record();
  return record;
}

recursive_lock& world_object_lock() { return g_world_object_lock; }
