/*
 * Moves an actor by straight dashes between poles, or by hidden hops along its path in the ground
 * variant. Each frame a recharge timer runs, and once it is due a pole or a hop is chosen.
 * Choosing a pole claims it, writes its position to the target position parameter and turns
 * transit mode on. That parameter links choice to movement: while it is not zero and the animation
 * state allows it, the actor dashes there and is then held in place. Claims are marks on shared
 * world entities, so they are tested and changed under one lock.
 */
#include "ai/locomotion/teleporting_layer_inode.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/state_factory.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/swift/swift_surface_layer_inode.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/modules/ai_root_inode.h"
#include "ai/pathfinding/ai_path.h"
#include "ai/targets/ai_simple_target.h"
#include "anim/als/als_variable_names.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/conglomerate/conglomerate_clone.h"
#include "entity/model/entity_names.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing_interface.h"
#include "resources/classes/mash_name_hash.h"

namespace {
constexpr uint32_t teleporting_layer_kind = 42;
constexpr uint32_t slim_actor_module_kind = 36;
constexpr int32_t teleporting_layer_type = 8;
constexpr int32_t base_layer = 0;
constexpr int32_t focus_target_slot = 2;
// A ground hop covers at most this much.
constexpr float max_hop_length = 30.0f;
// Nearer than this the dash has arrived: no direction to move along.
constexpr float arrival_distance = 1e-4f;
// Guards the division that normalises the direction to the focus. Without a target the focus is
// the actor itself, and the distance is then about zero.
constexpr float min_focus_distance = 1e-4f;
// Set on the pole owner's damage interface while an actor holds the pole.
constexpr uint32_t damage_pole_held = 0x10000000;
// Second entity flag word: the animation is linked in sync with another's.
constexpr uint32_t flags2_sync_linked = 0x20000;
constexpr uint32_t flag_repath_pending = 0x80;

// Being consteval, it hashes the parameter names at compile time, so the lookups below cost no
// string work at run time.
consteval uint32_t param(const char* name) { return mash_name_hash(name); }

constexpr uint32_t p_enabled = param("teleporting_enabled");
constexpr uint32_t p_on_ground = param("teleporting_on_ground");
constexpr uint32_t p_recharge_time = param("teleport_recharge_time");
constexpr uint32_t p_damage_recovery = param("damage_recovery_time");
constexpr uint32_t p_search_radius = param("teleport_search_radius");
constexpr uint32_t p_search_count = param("teleport_search_count");
constexpr uint32_t p_use_base = param("teleport_use_base_position");
constexpr uint32_t p_base_position = param("teleport_base_position");
constexpr uint32_t p_max_target_radius = param("teleport_max_target_radius");
constexpr uint32_t p_override_pole = param("teleport_override_pole");
constexpr uint32_t p_speed = param("teleport_speed");
constexpr uint32_t p_target_pos = param("teleport_target_pos");
constexpr uint32_t p_ignore_gravity = param("ignore_gravity");
constexpr uint32_t p_loco_type = param("loco_inode_type");
constexpr uint32_t p_pole_locomotion = param("pole_locomotion");
constexpr uint32_t p_pole_topmount = param("pole_topmount");
constexpr uint32_t p_pole_facing = param("pole_facing");
constexpr uint32_t p_pole_in_transit = param("pole_in_transit");

// Also the mark for "no dash target": frame_advance dashes only while the target position differs
// from this, so a pole exactly at the world origin would count as none.
const vector3d zero(0.0f, 0.0f, 0.0f);
const vector3d world_up(0.0f, 1.0f, 0.0f);

const string_hash pole_idle_state("Pole_Idle_Walk_Run");

// A null entity yields the origin, so callers that must tell the two apart have to test the
// pointer themselves.
vector3d position_of(const entity_base* e) {
  vector3d p(0.0f, 0.0f, 0.0f);
  if (e != nullptr) e->get_abs_position(p);
  return p;
}

float distance_squared(const vector3d& a, const vector3d& b) {
  const vector3d d(a.x - b.x, a.y - b.y, a.z - b.z);
  return vector3d_dot(d, d);
}

bool is_zero(const vector3d& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// The pole conglomerate whose flag word carries the claim, or null.
conglomerate* claim_owner(uint32_t handle) {
  // A pole and its tip marker lead to the same mark when they share a conglomerate owner,
  // whichever of the two handles is passed.
  entity_base* e = entity_base_from_handle(handle);
  return e != nullptr ? as_conglomerate(e->get_conglom_owner()) : nullptr;
}

// The pole entity, or its parent when it is a conglomerate member: what the
// actor stops colliding with while it holds the pole.
entity_base* pole_body(entity_base* pole) {
  // set_pole uses this both to add and to remove the collision ignorance, so both calls must
  // arrive at the same body for the pair to cancel out.
  if (pole != nullptr && (pole->flags & entity_base::flag_member) != 0 && pole->parent != nullptr)
    return pole->parent;
  return pole;
}

// Marks that the actor holds the pole on the pole owner's damage interface.
void mark_pole_held(entity_base* pole, bool on) {
  damage_interface* d = damage_interface_of(pole != nullptr ? pole->get_conglom_owner() : nullptr);
  if (d == nullptr) return;
  if (on)
    d->flags |= damage_pole_held;
  else
    d->flags &= ~damage_pole_held;
}

// The base animation layer's states in which a dash may run.
bool is_teleport_state(string_hash state) {
  // Built once, on the first call. Any state not listed here makes frame_advance stop dashing and,
  // outside the ground variant, let the pole go.
  static const string_hash allowed[] = {string_hash("Idle_Walk_Run"),
                                        string_hash("Pole_Idle_Walk_Run"),
                                        string_hash("Pole_Wounded"),
                                        string_hash("Combat"),
                                        string_hash("Jump"),
                                        string_hash("Webcast_React_Air_to_Ground_Approach_Counter"),
                                        string_hash("Webcast_React_Air_to_Air_Approach_Counter"),
                                        string_hash("Webcast_React_Air_to_Ground_Approach"),
                                        string_hash("Webcast_React_Air_to_Air_Approach"),
                                        string_hash("Falling")};
  for (const string_hash& s : allowed)
    if (s == state) return true;
  return false;
}

}  // namespace

// ---- pole claims ----

namespace {
recursive_lock g_teleport_pole_lock = {};
}  // namespace

recursive_lock& teleport_pole_lock() { return g_teleport_pole_lock; }

// The answer may be out of date as soon as the lock is released. It serves to filter candidates;
// actually taking a pole has to go through try_claim_pole.
bool pole_is_claimed(uint32_t handle) {
  recursive_lock_guard hold(&teleport_pole_lock());
  const conglomerate* c = claim_owner(handle);
  return c != nullptr && (c->conglomerate_flags & pole_claim_mark) != 0;
}

// The mark does not record who set it, so clearing it is only right for a pole this actor holds.
// set_pole calls it for the pole it is leaving.
void set_pole_claim(uint32_t handle, bool on) {
  recursive_lock_guard hold(&teleport_pole_lock());
  conglomerate* c = claim_owner(handle);
  if (c == nullptr) return;
  if (on)
    c->conglomerate_flags |= pole_claim_mark;
  else
    c->conglomerate_flags &= ~pole_claim_mark;
}

// A test and a later set in separate holds would let two actors that both
// saw the pole free take it together.
bool try_claim_pole(uint32_t handle) {
  recursive_lock_guard hold(&teleport_pole_lock());
  conglomerate* c = claim_owner(handle);
  // An entity without a conglomerate owner has nowhere to carry the mark: it is granted without
  // one, so nothing keeps a second actor off it. A handle that does not resolve is refused.
  if (c == nullptr) return entity_base_from_handle(handle) != nullptr;
  if ((c->conglomerate_flags & pole_claim_mark) != 0) return false;
  c->conglomerate_flags |= pole_claim_mark;
  return true;
}

// ---- the layer ----

teleporting_layer_inode::teleporting_layer_inode()
    : pole(0),
      in_transit(0),
      moving(0),
      keep_standing(0),
      pad_191(0),
      recharge_timer(0.0f),
      hop_pending(0),
      pad_197{},
      hop_goal(0.0f, 0.0f, 0.0f),
      damage_callback(0) {}

// The callback holds this layer as its data: it must not outlive it.
teleporting_layer_inode::~teleporting_layer_inode() {
  // Both calls reach the actor through the base class, so they have to run here, before the base
  // is destroyed.
  set_pole(0);
  remove_damage_listener();
}

teleporting_layer_inode* find_teleporting_layer(ai_core* core) {
  // The kind only selects the module; the class test is what makes the downcast valid.
  info_node* module = core != nullptr ? core->get_inode(teleporting_layer_kind) : nullptr;
  return module != nullptr && module->is_a(teleporting_layer_inode::mash_class_hash)
             ? static_cast<teleporting_layer_inode*>(module)
             : nullptr;
}

void teleporting_locomotion_state::collect_required_inodes(std::vector<uint32_t>& list) {
  enhanced_state::collect_required_inodes(list);
  string_hash_list_add_unique(list, als_inode::mash_class_hash);
  string_hash_list_add_unique(list, ai_basic_inode::mash_class_hash);
  string_hash_list_add_unique(list, teleporting_layer_inode::mash_class_hash);
}

void bind_teleporting_layer_classes() {
  mash_bind_class<teleporting_layer_inode>();
  bind_state_class<teleporting_locomotion_state>();
}

void teleporting_layer_inode::post_unmash() {
  swift_stationary_layer_inode::post_unmash();
  // An id that came in with the loaded data would otherwise be handed to remove_callback by the
  // first set_owner.
  damage_callback = 0;
}

void teleporting_layer_inode::release_members() {
  set_pole(0);
  loco_inode::release_members();
}

void teleporting_layer_inode::set_owner(ai_core* core) {
  // Goes first, while get_actor still answers for the old owner; the callback id was issued by
  // that actor.
  remove_damage_listener();
  swift_stationary_layer_inode::set_owner(core);
  flags = 0;
  set_pole(0);
  recharge_timer = 0.0f;
  in_transit = 0;
  moving = 0;
  keep_standing = 0;
  hop_pending = 0;
  // Read only after the base has taken the new owner, because the tunable comes from the owner's
  // parameters.
  if (teleporting_on_ground())
    if (swift_surface_layer_inode* surface = find_swift_surface_layer(core)) surface->request_repath(true, false);
  if (actor* a = get_actor())
    damage_callback = a->add_callback(event_id::DAMAGED, &on_damaged_callback,
                                      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this)), false);
}

// Clearing the id makes repeated calls harmless, so set_owner, release_damage_callback and the
// destructor can each call it without knowing whether another already did.
void teleporting_layer_inode::remove_damage_listener() {
  if (damage_callback == 0) return;
  if (actor* a = get_actor()) a->remove_callback(damage_callback, event_id::DAMAGED);
  damage_callback = 0;
}

void teleporting_layer_inode::release_damage_callback() {
  remove_damage_listener();
  if (teleporting_on_ground())
    if (swift_surface_layer_inode* surface = find_swift_surface_layer(get_owner()))
      surface->request_repath(true, false);
}

// The data word is the layer's address as passed to add_callback in set_owner. Removing the
// listener before the layer dies is what keeps this cast valid.
void teleporting_layer_inode::on_damaged_callback(event*, uint32_t, uint32_t data) {
  if (data == 0) return;
  reinterpret_cast<teleporting_layer_inode*>(static_cast<uintptr_t>(data))->on_damaged();
}

void teleporting_layer_inode::make_active() {
  locomotion_state_name = pole_idle_state;
  params().set_int(p_loco_type, teleporting_layer_type);
}

resource_key teleporting_layer_inode::get_machine_id() const {
  static const resource_key key(mash_name_hash("teleporting_layer"), loco_graph_resource_type);
  return key;
}

void teleporting_layer_inode::set_destination(const vector3d& point) {
  goal_points.release();
  path_points.release();
  goal_points.push_back(point);
}

// The request is used up even when there is no path or actor to plan with, so choose_hop does not
// call this again until a new request is made.
void teleporting_layer_inode::replan() {
  flags &= ~flag_repath_pending;
  ai_core* core = get_owner();
  actor* a = get_actor();
  if (core != nullptr && core->path != nullptr && a != nullptr)
    compute_path(*core->path, a->handle, position_of(a), get_final_destination(), 0, 0);
  repath_requested = 0;
  flags &= ~loco_flags::repath_wait_restarted;
}

// ---- tunables ----

bool teleporting_layer_inode::teleporting_on_ground() const { return params().get_int(p_on_ground, 0, nullptr) != 0; }

// The base position replaces the actor's own as the search centre when
// "teleport_use_base_position" is set; see get_search_centre.
vector3d teleporting_layer_inode::get_teleport_base_position() const {
  vector3d v;
  params().get_vector3d(&v, p_base_position, &zero, nullptr);
  return v;
}

float teleporting_layer_inode::get_teleport_search_radius() const {
  return params().get_float(p_search_radius, 40.0f, nullptr);
}

int32_t teleporting_layer_inode::get_teleport_search_count() const {
  return params().get_int(p_search_count, 5, nullptr);
}

// Limits the distance between a pole and the focus, not between a pole and the actor.
// choose_pole_among compares its square.
float teleporting_layer_inode::get_teleport_max_target_radius() const {
  return params().get_float(p_max_target_radius, 40.0f, nullptr);
}

vector3d teleporting_layer_inode::get_teleport_target_pos() const {
  vector3d v;
  params().get_vector3d(&v, p_target_pos, &zero, nullptr);
  return v;
}

// 0 means no pole is forced and the normal search runs.
uint32_t teleporting_layer_inode::get_teleport_override_pole() const {
  uint32_t h = 0;
  params().get_entity(&h, p_override_pole, 0, nullptr);
  return h;
}

// Writing this parameter is what starts or ends a dash: frame_advance reads it back every frame
// and treats zero as no target.
void teleporting_layer_inode::set_target_pos(const vector3d& p) { params().set_vector3d(p_target_pos, p); }

// ---- poles ----

bool teleporting_layer_inode::set_pole(uint32_t handle) {
  entity_base* current = entity_base_from_handle(pole);
  entity_base* next = entity_base_from_handle(handle);
  // Compares entities, not handles, so retaking the held pole does nothing and does not lose the
  // claim. Two handles that both resolve to nothing also end here.
  if (current == next) return true;
  ai_core* core = get_owner();
  actor* self = get_actor();
  if (current != nullptr) {
    // Uses the old handle, so it must come before the member is overwritten below.
    set_pole_claim(pole, false);
    entity_base* body = pole_body(current);
    if (self != nullptr && body != nullptr && body->is_actor()) self->remove_collision_ignorance(body->handle);
    mark_pole_held(current, false);
    if (core != nullptr) core->params.set_int(p_pole_locomotion, 0);
    set_target_pos(zero);
  }
  pole = handle;
  if (next == nullptr) return true;
  // Claimed before any other effect on the new pole, so a refusal has only the handle to take
  // back.
  if (!try_claim_pole(handle)) {
    pole = 0;
    return false;
  }
  // From here on frame_advance has a target to dash to.
  set_target_pos(position_of(next));
  // A marker, such as the "PoleTip" that find_pole_tip returns, means the actor sits on top; other
  // entities are held as ordinary poles.
  const bool topmount = next->get_flavor() == flavor_marker;
  entity_base* body = pole_body(next);
  if (self != nullptr && body != nullptr && body->is_actor()) self->add_collision_ignorance(body->handle);
  mark_pole_held(next, true);
  // Picks 0 or 1 at random for the animation graph each time a pole is taken.
  const int32_t facing = std::rand() % 2;
  if (core != nullptr) {
    core->params.set_int(p_pole_locomotion, 1);
    core->params.set_int(p_pole_topmount, topmount ? 1 : 0);
    core->params.set_int(p_pole_facing, facing);
  }
  return true;
}

// Switches physics and the standing interface's manage flag off while the actor is bound to poles,
// and back on afterwards. Repeating the current mode returns at once, so frame_advance can call it
// with false every frame without raising events or stopping locomotion again.
void teleporting_layer_inode::set_in_transit(bool on) {
  if ((in_transit != 0) == on) return;
  actor* a = get_actor();
  ai_core* core = get_owner();
  if (a != nullptr) a->raise_event(on ? event_id::TELEPORTING_ENABLED : event_id::TELEPORTING_DISABLED);
  if (!on && core != nullptr) core->params.set_int(p_pole_in_transit, 0);
  if (core != nullptr) core->stop_locomotion();
  in_transit = on ? 1 : 0;
  if (physical_interface* ph = find_physical_interface(a)) ph->set_physics_enabled(!on);
  standing_interface* si = find_standing_interface(a);
  if (on) {
    if (si != nullptr) si->flags &= ~standing_interface::flag_allow_manage;
    if (als_inode* als = ai_core_als_of(core)) als->request_state(pole_idle_state, base_layer, 0, false, false, 0);
  } else {
    if (si != nullptr) si->flags |= standing_interface::flag_allow_manage;
    // A dash may be cut short while its collisions are off, so leaving the mode restores them here
    // as well as on arrival.
    if (a != nullptr) a->enable_collisions(1, 1);
    set_target_pos(zero);
  }
}

// With the defaults the timer becomes 5 - 15 = -10. It has to climb back to 5 before the next
// choice, which takes 15 seconds: the recharge time cancels out and the wait equals
// "damage_recovery_time".
void teleporting_layer_inode::on_damaged() {
  set_in_transit(false);
  set_pole(0);
  keep_standing = 0;
  set_target_pos(zero);
  const param_list& p = params();
  recharge_timer = p.get_float(p_recharge_time, 5.0f, nullptr) - p.get_float(p_damage_recovery, 15.0f, nullptr);
}

uint32_t teleporting_layer_inode::find_pole_tip(uint32_t handle) const {
  entity_base* e = entity_base_from_handle(handle);
  if (e == nullptr) return 0;
  // A clone is replaced by its source before the claim test and the member scan, so the returned
  // tip belongs to the source.
  if (e->is_conglomerate_clone()) {
    const clone_record* record = static_cast<conglomerate_clone*>(e)->record;
    e = record != nullptr ? entity_base_from_handle(record->source) : nullptr;
  }
  conglomerate* c = as_conglomerate(e);
  if (c == nullptr) return 0;
  {
    // The mark counts whoever set it, including this actor. The lock covers only this test, so the
    // tip may be claimed before the caller takes it; set_pole tests again.
    recursive_lock_guard hold(&teleport_pole_lock());
    if ((c->conglomerate_flags & pole_claim_mark) != 0) return 0;
  }
  static const uint32_t pole_tip = mash_name_hash("PoleTip");
  for (uint32_t i = 0; i < c->members.count; ++i) {
    entity_base* m = c->members.data[i];
    if (m != nullptr && m->get_flavor() == flavor_marker && m->id == pole_tip) return m->handle;
  }
  return 0;
}

// Only an entity target that is an actor counts. With any other target the focus falls back to the
// actor itself, so the pole nearest to it wins.
vector3d teleporting_layer_inode::get_teleport_focus() const {
  const actor* self = get_actor();
  ai_core* core = get_owner();
  if (ai_root_inode* behaviour = as_root_inode(core != nullptr ? core->get_inode(slim_actor_module_kind) : nullptr)) {
    const ai_simple_target* t = behaviour->get_target(focus_target_slot);
    if (t != nullptr && t->get_kind() == ai_target_entity) {
      const entity_base* e = static_cast<const ai_simple_target_entity*>(t)->get_entity();
      if (e != nullptr && e->is_actor()) return position_of(e);
    }
  }
  return position_of(self);
}

vector3d teleporting_layer_inode::get_search_centre() const {
  if (params().get_int(p_use_base, 0, nullptr) != 0) return get_teleport_base_position();
  return position_of(get_actor());
}

bool teleporting_layer_inode::als_allows_teleport() const {
  const als_inode* als = ai_core_als_of(get_owner());
  // Without an animation module or a base layer machine there is no state to object, so the dash
  // is allowed.
  if (als == nullptr || als->get_layer_machine(base_layer) == nullptr) return true;
  string_hash state;
  als->get_state_name(&state, base_layer);
  return is_teleport_state(state);
}

// ---- the frame ----

void teleporting_layer_inode::take_pole(uint32_t handle) {
  // The pole is claimed first: losing it to another actor must not switch transit mode on.
  if (!set_pole(handle)) return;
  set_in_transit(true);
  // set_in_transit does nothing when the mode is already on, so a move from one pole straight to
  // the next needs its own state request.
  if (als_inode* als = ai_core_als_of(get_owner()))
    als->request_state(pole_idle_state, base_layer, 0, false, false, 0);
}

void teleporting_layer_inode::choose_pole() {
  // A forced pole replaces the search entirely, even when it has no free tip. This branch leaves
  // the recharge timer alone, so an unavailable forced pole is tried again on the next frame.
  if (const uint32_t forced = get_teleport_override_pole(); forced != 0) {
    const uint32_t tip = find_pole_tip(forced);
    if (tip != 0 && entity_base_from_handle(tip) != entity_base_from_handle(pole)) take_pole(tip);
    return;
  }
  std::vector<uint32_t> candidates;
  const int32_t count = get_teleport_search_count();
  player_interface_setup().electrical_swing_objects(get_search_centre(), get_teleport_search_radius(),
                                          count > 0 ? static_cast<uint32_t>(count) : 0u, candidates);
  choose_pole_among(candidates);
}

void teleporting_layer_inode::choose_pole_among(const std::vector<uint32_t>& candidates) {
  if (candidates.empty()) return;
  const vector3d focus = get_teleport_focus();
  // The first candidate is the provisional best even when another actor
  // holds it; only later ones are passed over for their claims.
  uint32_t best = candidates[0];
  float best_distance = distance_squared(position_of(entity_base_from_handle(best)), focus);
  for (size_t i = 1; i < candidates.size(); ++i) {
    const entity_base* c = entity_base_from_handle(candidates[i]);
    // This actor's own claim counts too, so its current pole is passed over here unless it is the
    // first candidate.
    if (c == nullptr || pole_is_claimed(candidates[i])) continue;
    const float d = distance_squared(position_of(c), focus);
    if (d < best_distance) {
      best = candidates[i];
      best_distance = d;
    }
  }
  // Restarted before the tests below, so a choice that ends without a new pole still waits a full
  // recharge before searching again.
  recharge_timer = 0.0f;
  const float radius = get_teleport_max_target_radius();
  const float radius_squared = radius * radius;
  const entity_base* current = entity_base_from_handle(pole);
  // Keeps the actor from flitting while its pole is near enough. The limits differ at the edge: at
  // a radius of 40, a held pole exactly 40 from the focus is kept, but a new one at that distance
  // is refused.
  if (current != nullptr && distance_squared(position_of(current), focus) <= radius_squared) return;
  if (entity_base_from_handle(best) == current) return;
  if (pole_is_claimed(best) || !(best_distance < radius_squared)) return;
  take_pole(best);
}

// Fixes the end point of one hop, and hop() then carries it out over the following frames. The
// early return leaves the timer due, so without a path or destination the choice is retried every
// frame.
void teleporting_layer_inode::choose_hop() {
  ai_core* core = get_owner();
  ai_path* path = core != nullptr ? core->path : nullptr;
  if (path != nullptr && path->has_error_status()) request_repath(true, false);
  if (repath_requested != 0) replan();
  if (!has_destination() || hop_pending != 0 || path == nullptr) return;
  recharge_timer = 0.0f;
  // Blocks a second choice until hop() arrives, so the goal cannot change under way.
  hop_pending = 1;
  const vector3d from = position_of(get_actor());
  const vector3d to = path->current_point;
  const vector3d offset(to.x - from.x, to.y - from.y, to.z - from.z);
  const float length = std::sqrt(vector3d_dot(offset, offset));
  if (length < max_hop_length) {
    hop_goal = to;
  } else {
    // Shortens the hop but keeps its direction: with the path point 45 units away the scale is 30
    // / 45, and the goal lies 30 units along the line. The length is at least 30 here, so the
    // division is sound.
    const float s = max_hop_length / length;
    hop_goal = vector3d(from.x + offset.x * s, from.y + offset.y * s, from.z + offset.z * s);
  }
}

// Runs on every frame with a target, also after arrival. The arrival branch then keeps putting the
// actor back on its target, which holds it on the pole, while the moving byte lets the finish
// event go out only once per dash.
void teleporting_layer_inode::dash(float dt) {
  ai_core* core = get_owner();
  actor* a = get_actor();
  if (core != nullptr) core->stop_locomotion();
  if (a == nullptr) return;
  const float speed = params().get_float(p_speed, 50.0f, nullptr);
  // No speed, no dash: it would never arrive (or run backwards).
  if (!(speed > 0.0f)) return;
  const vector3d target = get_teleport_target_pos();
  vector3d at = position_of(a);
  const vector3d offset(target.x - at.x, target.y - at.y, target.z - at.z);
  const float distance = std::sqrt(vector3d_dot(offset, offset));
  const float step = speed * dt;
  // A step longer than the remaining distance lands on the target instead of passing it. At speed
  // 50 and a frame of 0.02 seconds the step is 1 unit, so 0.6 units left is an arrival. A target
  // this close from the start raises neither the start nor the finish event.
  if (distance <= arrival_distance || step > distance) {
    if (moving != 0) a->raise_event(event_id::TELEPORT_FINISHED);
    a->set_abs_position(target);
    at = target;
    if (core != nullptr) core->params.set_int(p_pole_in_transit, 0);
    a->enable_collisions(1, 1);
    moving = 0;
  } else {
    // The first frame only announces the dash and turns collisions off; the actor begins to move
    // on the next one.
    if (moving == 0) {
      a->raise_event(event_id::TELEPORT_STARTED);
    } else {
      const float s = step / distance;
      at = vector3d(at.x + offset.x * s, at.y + offset.y * s, at.z + offset.z * s);
      a->set_abs_position(at);
    }
    if (core != nullptr) core->params.set_int(p_pole_in_transit, 1);
    a->enable_collisions(0, 1);
    moving = 1;
  }
  if (keep_standing == 0)
    if (standing_interface* si = find_standing_interface(a)) si->flags &= ~standing_interface::flag_allow_manage;
  als_inode* als = ai_core_als_of(core);
  if (als == nullptr) return;
  string_hash state;
  als->get_state_name(&state, base_layer);
  // In this state the dash leaves the desired facing alone.
  if (state == string_hash("Combat")) return;
  const vector3d focus = get_teleport_focus();
  vector3d to_focus(focus.x - at.x, focus.y - at.y, focus.z - at.z);
  const float d = std::sqrt(vector3d_dot(to_focus, to_focus));
  // Also skips the turn when the actor is its own focus, where no direction exists.
  if (!(d > min_focus_distance)) return;
  to_focus = vector3d(to_focus.x / d, to_focus.y / d, to_focus.z / d);
  als->set_vector_param(als_var::DESIRED_UP_VECTOR, world_up, base_layer);
  als->set_vector_param(als_var::DESIRED_FORWARD_VECTOR, to_focus, base_layer);
}

void teleporting_layer_inode::hop(float dt) {
  ai_core* core = get_owner();
  actor* a = get_actor();
  if (core != nullptr) core->stop_locomotion();
  if (a == nullptr) return;
  param_list& p = params();
  const float step = p.get_float(p_speed, 50.0f, nullptr) * dt;
  const vector3d at = position_of(a);
  const vector3d offset(hop_goal.x - at.x, hop_goal.y - at.y, hop_goal.z - at.z);
  const float distance = std::sqrt(vector3d_dot(offset, offset));
  // The first test also keeps the division below from dividing by zero when the actor already
  // stands on the goal.
  if (distance <= arrival_distance || step > distance) {
    a->set_abs_position(hop_goal);
    a->enable_collisions(1, 1);
    // The path is told where the hop ended; a non-zero answer leads to a request for a new route.
    if (core != nullptr && core->path != nullptr && core->path->advance_on_surface(hop_goal) != 0)
      request_repath(true, false);
    // Undoes what the travelling frames below set. Visibility, gravity and collisions are restored
    // only on arrival, so a hop that has begun must be allowed to finish.
    a->set_visible(true, false);
    p.set_int(p_ignore_gravity, 0);
    hop_pending = 0;
    return;
  }
  if (step > 0.0f) {
    const float s = step / distance;
    a->set_abs_position(vector3d(at.x + offset.x * s, at.y + offset.y * s, at.z + offset.z * s));
  }
  a->enable_collisions(0, 1);
  a->set_visible(false, false);
  p.set_int(p_ignore_gravity, 1);
}

// Chooses first and moves second, so a pole or hop picked in this frame is already acted on in the
// same frame.
void teleporting_layer_inode::frame_advance(float dt) {
  swift_stationary_layer_inode::frame_advance(dt);
  const param_list& p = params();
  const bool on_ground = teleporting_on_ground();
  // The ground variant's walker follows its route's cells every frame; one
  // that can no longer be placed on them asks for a new plan.
  if (on_ground) {
    ai_core* core = get_owner();
    const actor* a = get_actor();
    if (core != nullptr && core->path != nullptr && a != nullptr) {
      // A local copy: nothing the walker might do to it is written back to the actor here.
      vector3d at = position_of(a);
      if (core->path->update_surface_walker(at) == 1) request_repath(true, false);
    }
  }
  if (p.get_int(p_enabled, 0, nullptr) == 0) {
    // Repeated every frame while disabled, which costs little because both calls return early once
    // there is nothing to drop. A ground hop under way is not cancelled and still runs to its end
    // below.
    set_in_transit(false);
    set_pole(0);
  } else {
    recharge_timer += dt;
    ai_core* core = get_owner();
    const actor* a = get_actor();
    const bool in_combat = core != nullptr && core->get_combat_state() != nullptr;
    const bool sync_linked = a != nullptr && (a->flags2 & flags2_sync_linked) != 0;
    // The timer keeps running during combat or a linked animation, so a choice held back by either
    // follows on the first frame that both are clear.
    if (recharge_timer >= p.get_float(p_recharge_time, 5.0f, nullptr) && !in_combat && !sync_linked) {
      if (on_ground)
        choose_hop();
      else
        choose_pole();
    }
  }
  // A pole dash takes precedence over a hop. Outside the ground variant, with neither to run, the
  // actor leaves transit mode and gives up its pole, so entering a state that forbids dashing also
  // frees the pole for others.
  if (!is_zero(get_teleport_target_pos()) && als_allows_teleport()) {
    dash(dt);
  } else if (hop_pending != 0) {
    hop(dt);
  } else if (!on_ground) {
    set_in_transit(false);
    set_pole(0);
  }
}
