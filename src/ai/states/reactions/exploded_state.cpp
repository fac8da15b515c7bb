/*
 * Turns the hit kept on an actor into a thrown fall. Activation first runs the fall's own, then
 * replaces the actor's velocity with one worked out from the hit. Later frames are left to the
 * fall, and its exit is swapped for death when the hit points have run out. The hit's animation
 * variables are written just before the fall asks for its air animation. Launch and variables both
 * read the damage kept on the damage interface, and both are skipped without it.
 */
#include "ai/states/reactions/exploded_state.h"

#include "ai/behaviours/rappel/rappel_rope.h"
#include "ai/civilian/car/ai_car_inode.h"
#include "ai/states/reactions/stun_state.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/actor_core/ai_core_internal.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/data/state_graph.h"
#include "ai/states/reactions/wounded_state.h"
#include "entity/actor/actor.h"
#include "interfaces/damage/hits/damage_info.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "resources/classes/mash_name_hash.h"

namespace {

// The reaction kind of an explosion.
constexpr int32_t reaction_kind_explosion = 4;


string_hash* answer_name(string_hash* out, uint32_t hash) {
  *out = string_hash(hash);
  return out;
}

// A unit axis of the actor's world matrix, with any scale divided out. The matrix pointer is
// followed unchecked, so callers test world_po first.
vector3d row(const entity_base* e, int i) {
  const matrix4x4& m = *e->world_po;
  vector3d v(m.m[i][0], m.m[i][1], m.m[i][2]);
  v.normalize();
  return v;
}

// After the hero's jump states the actor flies on as he was going.
bool keeps_velocity_after(const state_graph_node* previous) {
  if (previous == nullptr) return false;
  static const uint32_t launch = mash_name_hash("plr_loco_jump_launch_state");
  static const uint32_t fly = mash_name_hash("plr_loco_jump_fly_state");
  return previous->class_hash == launch || previous->class_hash == fly;
}

}  // namespace

vector3d exploded_state::launch_velocity(const damage_info& hit) {
  if (hit.damage_kind != reaction_kind_explosion) return vector3d(0.0f, 1.0f, 0.0f);
  // The limit is on the squared length, so an impulse no longer than 0.01 counts as none.
  if (hit.third_vector.length_squared() > 0.0001f) return hit.third_vector;
  // Height is dropped before normalizing, so a sloping push still gets the full 8 along the
  // ground: (0, -0.5, 2) becomes (0, 0, 1) and then (0, 13, 8).
  vector3d v(hit.direction.x, 0.0f, hit.direction.z);
  v.normalize();
  return vector3d(v.x * 8.0f, 13.0f, v.z * 8.0f);
}

void exploded_state::activate(state_machine* m, const state_graph_node* node, const state_graph_node* previous,
                              uint32_t argument) {
  reaction_drop_rope(m != nullptr ? m->get_ai_core() : nullptr);
  fall_state::activate(m, node, previous, argument);
  // An actor blown up in a car is taken out of it at once, unanimated.
  ai_force_out_of_car(get_ai_core());
  actor* self = get_actor();
  physical_interface* ph = self != nullptr ? find_physical_interface(self) : nullptr;
  if (ph == nullptr) return;
  // Without a damage interface, or before any damage was kept, there is
  // nothing to be thrown by.
  if (!has_reaction_damage(self)) return;
  if (keeps_velocity_after(previous)) return;
  // The old motion goes first, or the blast would add to it: rising at 3 and hit with 20 up, he
  // leaves at 20, not 23.
  ph->cancel_velocity(vector3d(0.0f, 0.0f, 0.0f), true);
  ph->apply_force(launch_velocity(reaction_damage_of(self)), false);
}

uint32_t exploded_state::frame_advance(float dt) {
  const uint32_t code = fall_state::frame_advance(dt);
  // While the fall goes on, a dead actor keeps falling. A new hit or blast also keeps its own
  // exit, ahead of death.
  if (code == NO_EXIT || code == EXIT_WITH_DAMAGED || code == EXIT_WITH_EXPLODED) return code;
  actor* self = get_actor();
  const damage_interface* d = self != nullptr ? damage_interface_of(self) : nullptr;
  if (d != nullptr && d->hit_points.current < 1 && handles_exit_code(EXIT_WITH_DEATH, false)) return EXIT_WITH_DEATH;
  return code;
}

void exploded_state::request_air_animation() {
  // The variables must be in place before the animation that reads them is requested.
  set_hit_react_variables(ai_als_module(get_ai_core()));
  fall_state::request_air_animation();
}

void exploded_state::set_hit_react_variables(als_inode* module) {
  actor* self = get_actor();
  if (module == nullptr || self == nullptr || self->world_po == nullptr || !has_reaction_damage(self)) return;
  const damage_info& hit = reaction_damage_of(self);
  const vector3d x = row(self, 0);
  const vector3d z = row(self, 2);
  // The push as it comes, never a levelled frame.
  write_hit_react_variables(module, hit, vector3d(-hit.direction.x, -hit.direction.y, -hit.direction.z), x, z);
}

string_hash* exploded_state::get_fall_anim_state(string_hash* out) const {
  return answer_name(out, mash_name_hash("Exploded"));
}
string_hash* exploded_state::get_land_anim_state(string_hash* out) const {
  return answer_name(out, mash_name_hash("Exploded_Land"));
}
string_hash* exploded_state::get_hit_surface_anim_state(string_hash* out) const {
  return answer_name(out, mash_name_hash("Exploded_Hit_Surface"));
}
