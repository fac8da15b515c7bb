/*
 * Answers what the hero's states ask about their actor, controls, animation parameters and
 * surroundings. A frame scope gathers the actor's interfaces and ALS module into one record and
 * publishes it through a thread-local pointer; queries for that state read the record, and queries
 * for any other state search again. A second thread-local record outlives the scopes, so that
 * successive frames of an unchanged actor skip the search. The rest are small helpers for input,
 * turning, jump data, collision and damage, which mostly answer a missing part with null, zero,
 * false or a fallback.
 */
#include "hero/states/hero_state_support.h"

#include <algorithm>
#include <cstring>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/enhanced_state.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/jump/jump_layer_inode.h"
#include "ai/transitions/transition_bindings.h"
#include "anim/als/machine/als_state_machine.h"
#include "core/math/scalar/fast_math.h"
#include "core/math/matrix4x4.h"
#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/carry_actions.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/player_interface_frame.h"
#include "hero/player_interface/player_jump_info.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"
#include "physics/collision/queries/local_collision_query.h"

namespace hero_state {

vector3d camera_forward(const actor* hero) {
  // The row is returned as the matrix holds it, with no normalising here.
  if (const matrix4x4* c = hero_world().camera_transform(); c != nullptr)
    return vector3d(c->m[2][0], c->m[2][1], c->m[2][2]);
  return row(hero, 2);
}

quellan_dvx_player_interface* player_of(actor* a) {
  player_interface* pi = a != nullptr ? player_interface_of(a) : nullptr;
  return pi != nullptr ? quellan_dvx_cast(pi) : nullptr;
}

physical_interface* physical_of(actor* a) { return a != nullptr ? find_physical_interface(a) : nullptr; }

standing_interface* standing_of(actor* a) { return a != nullptr ? find_standing_interface(a) : nullptr; }

als_inode* als_of(const enhanced_state& s) {
  ai_core* core = s.get_ai_core();
  info_node* module = core != nullptr ? core->get_inode(10) : nullptr;
  // The class hash is checked first because static_cast checks nothing itself: a module of another
  // class in slot 10 yields null, not a wrongly typed pointer.
  return module != nullptr && module->is_a(als_inode::mash_class_hash) ? static_cast<als_inode*>(module) : nullptr;
}

// One pointer per thread, so a scope opened on one job's thread is not seen by another. It is
// constant-initialised, so the inline readers in the header need no start-up check.
thread_local constinit const state_refs* current_frame_refs = nullptr;

namespace {

const state_refs* refs_of(const enhanced_state& s) { return frame_refs_of(s); }

// The last actor's interfaces and ALS module, with what they were found
// under: the actor's interface table and its generation, the AI core and its
// module generation. Any change to either set renews its generation, so
// while all four are the same the look-ups would answer the same.
struct kept_lookups {
  const actor* a = nullptr;
  const entity_interface_table* table = nullptr;
  uint32_t table_generation = 0;
  const ai_core* core = nullptr;
  uint32_t module_generation = 0;
  quellan_dvx_player_interface* pi = nullptr;
  physical_interface* ph = nullptr;
  standing_interface* si = nullptr;
  als_inode* als = nullptr;
  // Tells a record that was never filled from one filled for a state with no actor and no core,
  // whose keys are null as well.
  bool valid = false;
};
thread_local kept_lookups kept;
}  // namespace

// The scope that was open before is saved first, which is what lets scopes nest.
frame_refs_scope::frame_refs_scope(const enhanced_state& s) : saved_(current_frame_refs) {
  refs_.state = &s;
  actor* a = s.get_actor();
  ai_core* core = s.get_ai_core();
  const entity_interface_table* table = a != nullptr ? a->interfaces : nullptr;
  const uint32_t table_generation = interface_table_generation(table);
  const uint32_t module_generation = core != nullptr ? core->module_generation : 0;
  kept_lookups& k = kept;
  // All the keys must match. If the same actor gains an interface and its table's generation goes
  // from 4 to 5, the pointers still agree but the generation does not, so all four results are
  // found again.
  if (!k.valid || k.a != a || k.table != table || k.table_generation != table_generation || k.core != core ||
      k.module_generation != module_generation) {
    k.a = a;
    k.table = table;
    k.table_generation = table_generation;
    k.core = core;
    k.module_generation = module_generation;
    k.pi = player_of(a);
    k.ph = physical_of(a);
    k.si = standing_of(a);
    k.als = als_of(s);
    k.valid = true;
  }
  refs_.a = a;
  refs_.pi = k.pi;
  refs_.ph = k.ph;
  refs_.si = k.si;
  refs_.als = k.als;
  // Not part of the kept record: none of the keys above stands for the layer's machine, so it is
  // asked for each time.
  refs_.layer0 = refs_.als != nullptr ? refs_.als->get_layer_machine(0) : nullptr;
  // Published last, once the record is complete. The pointer leads into this object, so scopes
  // must close on the thread that opened them, in reverse order.
  current_frame_refs = &refs_;
}

// Scopes already open hold their own copies and go on answering from those.
void forget_kept_lookups() { kept = kept_lookups(); }

// Puts back the outer scope, not null: with B opened inside A, look-ups for A search afresh while
// B lives and use A's record again once B closes.
frame_refs_scope::~frame_refs_scope() { current_frame_refs = saved_; }

quellan_dvx_player_interface* player_afresh(const enhanced_state& s) { return player_of(s.get_actor()); }
physical_interface* physical_afresh(const enhanced_state& s) { return physical_of(s.get_actor()); }
standing_interface* standing_afresh(const enhanced_state& s) { return standing_of(s.get_actor()); }
als_inode* als_afresh(const enhanced_state& s) { return als_of(s); }
als::state_machine* als_layer0_afresh(const enhanced_state& s) {
  als_inode* als = als_of(s);
  return als != nullptr ? als->get_layer_machine(0) : nullptr;
}

float als_float_param(const enhanced_state& s, uint32_t name, float fallback) {
  const state_refs* r = refs_of(s);
  if (r == nullptr) {
    // Without a scope the module is found again and told to read layer 0; within one, the machine
    // already found is read directly, and a null machine means the fallback with no second search.
    const als_inode* als = als_of(s);
    return als != nullptr ? als->get_float_param_or_default(name, 0, fallback, nullptr) : fallback;
  }
  return r->layer0 != nullptr ? r->layer0->get_float_param_or_default(name, fallback, nullptr) : fallback;
}

int32_t als_int_param(const enhanced_state& s, uint32_t name, int32_t fallback) {
  const state_refs* r = refs_of(s);
  if (r == nullptr) {
    const als_inode* als = als_of(s);
    return als != nullptr ? als->get_int_param(name, 0, fallback, nullptr) : fallback;
  }
  return r->layer0 != nullptr ? r->layer0->get_int_param_or_default(name, fallback, nullptr) : fallback;
}

bool carrying_for(const enhanced_state& s) {
  const state_refs* r = refs_of(s);
  if (r == nullptr) {
    const quellan_dvx_player_interface* pi = player_of(s.get_actor());
    return pi != nullptr && player_interface_is_carrying(*pi);
  }
  // Asked at the first call and then held as 0 or 1, so picking something up later in the frame
  // does not show until a new scope opens.
  if (r->carrying < 0) r->carrying = r->pi != nullptr && player_interface_is_carrying(*r->pi) ? 1 : 0;
  return r->carrying != 0;
}

game_control* command(quellan_dvx_player_interface* pi, uint32_t index) {
  // The index is unsigned, so a negative number passed in becomes a huge one and is refused here
  // too.
  if (pi == nullptr || pi->logical_controls == nullptr || index >= player_logical_controls) return nullptr;
  return &pi->logical_controls[index];
}

bool freshly_pressed(const game_control* c, bool pulse) {
  if (c == nullptr) return false;
  // Disabling wins over pressing: a control with either disable bit gives false whatever its other
  // flags say.
  if ((c->flags & (game_control::flag_disabled | game_control::flag_disabled_2)) != 0) return false;
  const uint16_t mask =
      pulse ? (game_control::flag_pressed | game_control::flag_let_go_early) : game_control::flag_pressed;
  return (c->flags & mask) != 0;
}

bool is_down(const game_control* c) { return c != nullptr && c->is_down(false); }

float move_magnitude(quellan_dvx_player_interface* pi) {
  if (pi == nullptr || pi->axis_controls[0] == nullptr) return 0.0f;
  float m = 0.0f;
  // Copied byte by byte because the magnitude is reached by its offset in the control, not through
  // a typed member.
  std::memcpy(&m, reinterpret_cast<const uint8_t*>(pi->axis_controls[0]) + player_axis_magnitude_offset, sizeof m);
  return m;
}

vector3d move_direction(quellan_dvx_player_interface* pi) {
  if (pi == nullptr) return vector3d(0.0f, 0.0f, 0.0f);
  return *pi->get_movement_direction();
}

// The AI's probe form: the same filters serve the hero's probes.
bool probe(const vector3d& from, const vector3d& to, line_info* out) { return line_check_hits(from, to, out); }

vector3d rotate_about(const vector3d& v, const vector3d& axis, float angle) {
  matrix4x4 m;
  matrix4x4_from_axis_angle(m, axis, angle);
  const vector4 r = vector4_transform(vector4(v), m);
  return vector3d(r.x, r.y, r.z);
}

vector3d rotate_toward(const vector3d& from, const vector3d& to, const vector3d& axis, float max_angle) {
  // For an up axis (0, 1, 0) and from (0, 0, 1) this is (1, 0, 0). A `from` lying along the axis
  // would leave no side to measure against.
  const vector3d side = vector3d_unit(vector3d_cross(axis, from));
  float angle = fast_acos(vector3d_dot(from, to));
  // The arc cosine gives only the size of the turn; the side gives its sign. With the axes above
  // and to (-1, 0, 0), the angle of about 1.57 becomes -1.57, and a max_angle of 0.5 then limits
  // it to -0.5. An exactly opposite `to` has no side and keeps the positive sign.
  if (vector3d_dot(side, vector3d_sub(to, from)) < 0.0f) angle = -angle;
  // max_angle must not be negative, since std::clamp needs its lower bound to be no greater than
  // its upper.
  angle = std::clamp(angle, -max_angle, max_angle);
  return rotate_about(from, axis, angle);
}

player_jump_info* layer_jump_info(ai_core* core) {
  jump_layer_inode* layer = find_jump_layer(core);
  mash_virtual_base* block = layer != nullptr ? layer->get_jump_info() : nullptr;
  // The layer returns a general base pointer, so the class is confirmed before the cast; a block
  // of another class reads as no jump info.
  return block != nullptr && block->is_a(player_jump_info::mash_class_hash) ? static_cast<player_jump_info*>(block)
                                                                           : nullptr;
}

void set_layer_jump_info(ai_core* core, player_jump_info* info) {
  // Without a jump layer the info is dropped silently, and a later layer_jump_info returns null.
  if (jump_layer_inode* layer = find_jump_layer(core)) layer->set_jump_info(info);
}

bool sphere_touches(actor* hero, const vector3d& centre, float radius, vector3d* point) {
  const local_collision::exclude_entfilter_t<
      local_collision::entfilter_AND<local_collision::entfilter_ENTITY, local_collision::entfilter_NO_CAPSULES>>
      not_the_hero(hero);
  vector3d p, n;
  if (!sphere_collision_check(centre, radius, &not_the_hero,
                              local_collision::shared_static_filter(local_collision::shared_static_filter_sphere_test),
                              p, n))
    return false;
  // Written only on contact, so after a miss the caller's point keeps its old value. The contact
  // normal is not passed on.
  if (point != nullptr) *point = p;
  return true;
}

// The hero's wall damage, with no forced amount and no source: the speed
// above his wall threshold, within his wall angle limit.
bool apply_impact_damage(actor* hero, float speed, float angle) {
  damage_interface* d = hero != nullptr ? damage_interface_of(hero) : nullptr;
  // Only a result above zero counts as hurt: an impact that the interface answers with 0 returns
  // false, just as a missing interface does.
  return d != nullptr && d->apply_wall_damage(speed, angle, 0.0f, nullptr) > 0;
}

}  // namespace hero_state
