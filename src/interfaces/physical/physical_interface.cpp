/*
 * Holds an entity's physical state (velocity, gravity, drag, bounce and stick settings) and moves
 * it through an exchangeable driver that does the integration and the commit. Interfaces enter a
 * process-wide registry in reset() and leave it in release(), with a second list for ragdolls
 * under its own lock. After a driver's step, collide_step traces the path and bounce_or_stick
 * turns a hit into a new position and velocity; other code can feed in a hit through
 * respond_to_hit. BOUNCED events go out at once, or wait in a queue while a batch scope is open on
 * the thread until physical_bounce_flush sends them in batch order. Scripts and the entity model
 * reach the same state by hashed names and service callbacks.
 */
#include "interfaces/physical/physical_interface.h"
#include "entity/model/services/entity_interface_services.h"
#include "interfaces/base/interfaces_world.h"
#include "interfaces/physical/physical_interface_props.h"
#include "interfaces/standing_interface.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

#include "entity/actor/actor_services.h"
#include "entity/model/entity.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_math.h"
#include "interfaces/physical/physical_interface_driver.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"
#include "physics/collision_geometry.h"
#include "physics/game/ragdoll/ragdoll.h"
#include "physics/game/phys_records.h"
#include "physics/game/physics_lock.h"
#include "physics/game/physics_world.h"
#include "physics/engine/phys_world.h"


namespace {

// Shared by the whole process and writable through ragdoll_gravity_floor(). get_gravity() reads it
// while a biped runs.
float g_ragdoll_gravity_floor = 3.75f;
// The floor moves with the hero's controller; the scale is fixed.
constexpr float ragdoll_gravity_scale = 1.0f;

// A NaN fails both comparisons, so it is refused along with the infinities and values of 1e30 or
// more in size.
bool finite_vector(const vector3d& v) {
  auto ok = [](float f) { return f > -1e30f && f < 1e30f; };
  return ok(v.x) && ok(v.y) && ok(v.z);
}

vector3d normalised(const vector3d& v) {
  vector3d n = v;
  n.normalize();
  return n;
}

// ---- registry ----

physical_interface_registry_lists* g_registry = nullptr;
recursive_lock g_registry_lock{};

// The ragdoll list has a lock of its own: ragdolls start and stop inside the
// per-frame jobs while the world thread holds the registry lock for the whole
// batch. Order: the registry lock before the ragdoll lock.
recursive_lock g_ragdoll_lock{};

// reset() calls this from the constructor and again after loading, so an interface already on the
// list must not be added twice.
void registry_add(physical_interface* pi) {
  recursive_lock_guard guard(&g_registry_lock);
  if (g_registry == nullptr) {
    // The ragdoll functions read g_registry under the ragdoll lock alone, so that lock is also
    // needed here before the pointer changes.
    recursive_lock_guard ragdolls(&g_ragdoll_lock);
    g_registry = new physical_interface_registry_lists();
  }
  if (std::find(g_registry->all.begin(), g_registry->all.end(), pi) == g_registry->all.end())
    g_registry->all.push_back(pi);
}

// Takes the interface off both lists, so neither is left with a pointer to a dead object. The last
// interface to leave deletes the lists themselves, and a later registry_add creates them afresh.
void registry_remove(physical_interface* pi) {
  recursive_lock_guard guard(&g_registry_lock);
  if (g_registry == nullptr) return;
  auto& all = g_registry->all;
  all.erase(std::remove(all.begin(), all.end(), pi), all.end());
  recursive_lock_guard ragdolls(&g_ragdoll_lock);
  auto& rag = g_registry->ragdolls;
  rag.erase(std::remove(rag.begin(), rag.end(), pi), rag.end());
  if (all.empty()) {
    delete g_registry;
    g_registry = nullptr;
  }
}

// ---- BOUNCED ----

thread_local int64_t t_bounce_order = -1;
std::mutex g_bounce_mutex;
std::vector<std::pair<uint32_t, uint32_t>> g_bounces;  // (order, owner handle)

// The thread's batch order decides the path: -1 means no batch, and the event is raised on the
// spot. Otherwise it is queued with that order. The order is held in 64 bits, so the full range of
// a uint32_t stays at 0 or above and cannot be mistaken for -1.
void raise_bounced(entity_base* owner) {
  if (owner == nullptr) return;
  if (t_bounce_order < 0) {
    raise_event(compute_string_hash("BOUNCED"), owner->handle);
    return;
  }
  // Several workers can bounce at the same time and share one queue. The handle is stored instead
  // of the owner's pointer, since the event is raised later.
  std::lock_guard<std::mutex> lock(g_bounce_mutex);
  g_bounces.emplace_back(static_cast<uint32_t>(t_bounce_order), owner->handle);
}

// The segment test's entity filter: the shared line-segment filter without
// the linked entity.
class skip_linked_filter final : public local_collision::entfilter_base {
 public:
  explicit skip_linked_filter(const entity_base* linked) : linked_(linked) {}
  bool accept(entity_base* e, entity_base* clone, const local_collision_query* q) const override {
    // With a null linked_ this test is skipped and the shared filter alone decides. If there is no
    // shared filter either, the entity is accepted.
    if (linked_ != nullptr && e == linked_) return false;
    const entfilter_base* base = local_collision::shared_entfilter(local_collision::shared_entfilter_entity_lineseg);
    return base == nullptr || base->accept(e, clone, q);
  }

 private:
  const entity_base* linked_;
};

// Returns 0 for a missing owner or one that is not an entity. Callers replace a radius of 0 by a
// fixed 0.1, so such bodies still keep some distance from a surface.
float owner_visual_radius(entity_base* owner) {
  if (owner == nullptr || !owner->is_entity()) return 0.0f;
  return static_cast<entity*>(owner)->get_visual_radius();
}

// Any orthonormal frame whose forward (z) axis is n, placed at p.
matrix4x4 frame_along(const vector3d& n, const vector3d& p) {
  vector3d up(0, 1, 0);
  // If n is almost parallel to the y axis, the cross product below would shrink towards zero and
  // give no usable x axis, so another helper axis is used. For n = (0, 1, 0), up becomes (1, 0,
  // 0), which gives x = (0, 0, 1) and y = (1, 0, 0).
  if (std::fabs(vector3d_dot(n, up)) > 0.99f) up = vector3d(1, 0, 0);
  matrix4x4 m;
  const vector3d z = normalised(n);
  const vector3d x = normalised(v3_cross(up, z));
  const vector3d y = v3_cross(z, x);
  const float r[4][4] = {{x.x, x.y, x.z, 0}, {y.x, y.y, y.z, 0}, {z.x, z.y, z.z, 0}, {p.x, p.y, p.z, 1}};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m.m[i][j] = r[i][j];
  return m;
}

}  // namespace

// Hands out the live lists, which registry_remove may change or delete. Hold the matching lock for
// as long as the pointer is in use; it is null while there is no registry.
physical_interface_registry_lists* physical_interface_registry() { return g_registry; }
recursive_lock& physical_interface_registry_lock() { return g_registry_lock; }
recursive_lock& physical_interface_ragdoll_lock() { return g_ragdoll_lock; }
// The copy lets a caller walk the interfaces without holding the lock while others come and go. It
// does not keep the interfaces alive: one destroyed in the meantime leaves a dangling pointer in
// the copy.
std::vector<physical_interface*> physical_interface_registry_copy() {
  recursive_lock_guard guard(&g_registry_lock);
  return g_registry != nullptr ? g_registry->all : std::vector<physical_interface*>{};
}

// Looks the interface up without creating one; null means the entity is null or has none.
physical_interface* find_physical_interface(const entity_base* e) {
  if (e == nullptr) return nullptr;
  generic_interface* g = entity_get_interface(e, interface_type_physical);
  return g != nullptr ? static_cast<physical_interface*>(g) : nullptr;
}

physical_interface* create_physical_interface_on_demand(entity_base* e) {
  return static_cast<physical_interface*>(interface_table_get_or_create(
      e, interface_type_physical, []() -> generic_interface* { return new physical_interface(); }));
}

// The old order is kept and put back by the destructor, so scopes can be nested on one thread and
// the outer batch carries on with its own order.
physical_bounce_batch_scope::physical_bounce_batch_scope(uint32_t order) : previous(t_bounce_order) {
  t_bounce_order = order;
}
physical_bounce_batch_scope::~physical_bounce_batch_scope() { t_bounce_order = previous; }

void physical_bounce_flush() {
  std::vector<std::pair<uint32_t, uint32_t>> due;
  {
    std::lock_guard<std::mutex> lock(g_bounce_mutex);
    // The queue is swapped out under the mutex and the events are raised after it is released. A
    // handler that causes another bounce can then lock the mutex again; its entry waits for the
    // next flush.
    due.swap(g_bounces);
  }
  // Workers finish in any order; the events go out in the batch's order.
  std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // The sort is stable, so bounces with the same order keep the sequence they were queued in: (2,
  // a), (0, b), (2, c) goes out as b, a, c.
  for (const auto& [order, handle] : due) raise_event(compute_string_hash("BOUNCED"), handle);
}

uint32_t physical_bounce_pending() {
  std::lock_guard<std::mutex> lock(g_bounce_mutex);
  return static_cast<uint32_t>(g_bounces.size());
}

// ---- life cycle ----

physical_interface::physical_interface() {
  // The pointers start as null before reset() runs, so no later step meets an indeterminate value.
  guidance = nullptr;
  driver = nullptr;
  pendulums = nullptr;
  limb_values = nullptr;
  prop_record = nullptr;
  ragdoll_ = nullptr;
  ragdoll_callback = event_callback_ref{};
  weapon_trigger_callback = event_callback_ref{};
  reset(false);
}

physical_interface::~physical_interface() { release(); }

// Runs on an object whose bytes were loaded, so its pointers do not refer to objects of this
// process. They are overwritten without a delete, and reset(true) then clears the motion state
// while keeping tuned values such as mass, bounce and drag.
void physical_interface::post_unmash() {
  actor_interface::post_unmash();
  owner = nullptr;
  timed_multiplier_timer = 0.0f;
  gravity_delay = 0.0f;
  ragdoll_callback = event_callback_ref{};
  weapon_trigger_callback = event_callback_ref{};
  // Loaded bytes are not ours to free: the pointers start fresh.
  guidance = nullptr;
  pendulums = nullptr;
  limb_values = nullptr;
  reset(true);
}

void physical_interface::release_members() {
  release();
  owner = nullptr;
}

// Works in two stages. Without keep_settings the tuned values get their defaults first; then the
// running state is cleared in both cases. Pointers are overwritten and not freed, so an interface
// that still owns pendulums, limb values or guidance has to go through release() first.
void physical_interface::reset(bool keep_settings) {
  if (!keep_settings) {
    flags = 0;
    prop_record = nullptr;
    ragdoll_ = nullptr;
    mass = 0.0f;
    velocity = last_velocity = pending_velocity_change = angular_velocity = vector3d(0, 0, 0);
    gravity_direction = vector3d(0, -1, 0);
    bounce_factor = 0.5f;
    slide_factor = 0.65f;
    sticky_offset = 0.025f;
    drag_coefficient = drag_min_speed = 0.0f;
    drag_horz_scale = drag_up_scale = drag_down_scale = 1.0f;
    gravity_multiplier = timed_gravity_multiplier = 1.0f;
    timed_multiplier_timer = gravity_delay = rest_timer = 0.0f;
    guidance = nullptr;
  }
  // After a full reset the flags are 0 already, so this mask matters when the settings are kept:
  // it lets the lasting bits through and drops those that describe the moment.
  flags &= kept_by_reset;
  driver = physical_interface_driver_basic::instance();
  pendulums = nullptr;
  prop_record = nullptr;
  ragdoll_ = nullptr;
  velocity = pending_velocity_change = angular_velocity = last_velocity = vector3d(0, 0, 0);
  held_contact_normal = held_contact_point = vector3d(0, 0, 0);
  guidance = nullptr;
  bounce_position = bounce_normal = vector3d(0, 0, 0);
  last_bounce_entity = 0;
  // The default pair is stored beside the current one because set_blur_speeds falls back on it for
  // negative arguments.
  blur_default_min = blur_min = default_blur_min;
  blur_default_max = blur_max = default_blur_max;
  linked_entity = 0;
  rest_timer = gravity_delay = 0.0f;
  timed_gravity_multiplier = 1.0f;
  weapon_trigger = 0;
  impact_value = impact_hold_time = impact_half_life = 0.0f;
  limb_values = nullptr;
  ragdoll_anchor_factor = anchor_factor_default;
  registry_add(this);
}

entity_base* physical_interface::set_owner(entity_base* e) {
  // Stored first, as set_auto_prop_physics below looks at the owner's geometry and writes to its
  // flags.
  owner = e;
  const bool requested =
      (flags & flag_auto_prop) != 0 || (e != nullptr && (e->flags2 & entity_base::flags2_mesh_collision) != 0);
  set_auto_prop_physics(requested);
  // The request can be refused, for example for a static owner, so the outcome is asked for here
  // and not assumed. When granted, the prop starts suspended and not enabled, with gravity on at
  // twice the normal strength.
  if (is_auto_prop_physics()) {
    set_bit(flag_enabled, false);
    set_bit(flag_suspended, true);
    set_gravity_enabled(true);
    gravity_multiplier = 2.0f;
    return e;
  }
  // Without prop physics, an owner whose geometry is something other than a capsule loses its
  // gravity here. An owner with no geometry keeps the setting it had.
  collision_geometry* g = e != nullptr ? e->get_colgeom() : nullptr;
  if (g != nullptr && g->get_geometry_kind() != colgeom_kind_capsule && (flags & flag_gravity) != 0)
    set_gravity_enabled(false);
  return e;
}

// Turning it on succeeds for an owner that is neither static nor a member and whose geometry is a
// mesh or a convex hull; otherwise the call acts like turning it off. The off path clears just
// this flag and leaves gravity, its multiplier and the suspension as they are.
void physical_interface::set_auto_prop_physics(bool on) {
  collision_geometry* g = owner != nullptr ? owner->get_colgeom() : nullptr;
  const uint32_t kind = g != nullptr ? g->get_geometry_kind() : 0;
  if (on && owner != nullptr && !owner->is_static() && !owner->is_member() &&
      (kind == colgeom_kind_mesh || kind == colgeom_kind_convex_hull)) {
    flags = (flags & ~flag_enabled) | flag_suspended | flag_auto_prop;
    set_gravity_enabled(true);
    gravity_multiplier = 2.0f;
  } else {
    flags &= ~flag_auto_prop;
  }
  // The owner carries a copy of the result. set_owner reads that bit as a request, so the two have
  // to stay in step, after a refusal as well.
  if (owner != nullptr) {
    const bool mirror = is_auto_prop_physics();
    owner->flags2 = mirror ? (owner->flags2 | entity_base::flags2_mesh_collision)
                           : (owner->flags2 & ~entity_base::flags2_mesh_collision);
  }
}

// Also runs from the destructor after release_members, so the pointers it frees are set to null
// and a second pass finds nothing to free. Running physics is stopped before the pendulums go, and
// leaving the registry comes last.
void physical_interface::release() {
  if (guidance != nullptr) {
    interfaces_world().guidance_destroy(guidance);
    guidance = nullptr;
  }
  if ((flags & flag_biped_running) != 0 || ragdoll_ != nullptr) stop_biped_physics(true);
  if (prop_record != nullptr) stop_prop_physics(true);
  if (pendulums != nullptr) {
    // The physics lock must come before the pendulum lock. A debug build stops a thread that takes
    // them the other way round.
    pendulum_physics_lock_scope physics;
    pendulum_lock_scope lock;
    for (auto& list : pendulums->lists)
      for (pendulum* p : list) {
        if (p == nullptr) continue;
        // The constraints go while the pendulum still exists, for lent and owned ones alike, since
        // a lent pendulum lives on after this interface.
        p->release_constraints(this);
        // A lent pendulum belongs to the object it lives in.
        if (!pendulum_is_embedded(p)) delete p;
      }
    delete pendulums;
    pendulums = nullptr;
  }
  delete limb_values;
  limb_values = nullptr;
  // A driver that owns the velocity holds state for this interface and must let go of it. The
  // shared basic driver then takes its place, so driver is not left null or pointing at a detached
  // one.
  if (driver != nullptr && driver->owns_velocity()) driver->detach(this);
  driver = physical_interface_driver_basic::instance();
  registry_remove(this);
}

// ---- named values ----

namespace {

struct physical_names {
  string_hash mass{"MASS"}, slide{"SLIDE_FACTOR"}, bounce{"BOUNCE_FACTOR"}, sticky_offset{"STICKY_OFFSET"};
  string_hash drag{"DRAG_COEFFICIENT"}, drag_min{"DRAG_COEFFICIENT_MIN_SPEED"},
      drag_horz{"DRAG_COEFFICIENT_HORZ_SCALE"}, drag_up{"DRAG_COEFFICIENT_UP_SCALE"},
      drag_down{"DRAG_COEFFICIENT_DOWN_SCALE"};
  string_hash blur_min{"BLUR_SPEED_MIN"}, blur_max{"BLUR_SPEED_MAX"};
  string_hash bouncy{"BOUNCY"}, sticky{"STICKY"}, enabled{"ENABLED"}, is_enabled{"IS_ENABLED"},
      suspended{"SUSPENDED"}, gravity{"GRAVITY"}, gravity_multiplier{"GRAVITY_MULTIPLIER"},
      has_bounced{"HAS_BOUNCED"}, is_stuck{"IS_STUCK"}, sticky_orient{"STICKY_ORIENT"},
      char_vel{"USE_CHAR_VEL_PHYSICS"}, pendulum_orient{"USE_PENDULUM_ORIENTATION"}, immobile{"IMMOBILE"},
      auto_prop{"AUTO_PROP_PHYSICS"}, allow_biped{"ALLOW_BIPED_PHYSICS"};
  string_hash velocity{"VELOCITY"}, angular{"ANGULAR_VELOCITY"}, bounce_pos{"BOUNCE_POS"},
      bounce_norm{"BOUNCE_NORM"}, gravity_vector{"GRAVITY_VECTOR"};
};

// The names are hashed once, on the first call, and then shared. C++ makes the initialisation of a
// local static happen once even when several threads arrive together.
const physical_names& names() {
  static const physical_names n;
  return n;
}

float as_num(bool b) { return b ? 1.0f : 0.0f; }
// Any value but 0.0 is true, a NaN included.
bool as_bool(float f) { return !(f == 0.0f); }

}  // namespace

// Returns false for an unknown name and leaves out untouched. The blur speeds, HAS_BOUNCED and
// IS_STUCK can be read here but not set by name, while IS_ENABLED and IMMOBILE can be set but not
// read. A flag test becomes a bool before the call to as_num, so the result is 1.0 whatever the
// bit's position; ALLOW_BIPED_PHYSICS reads a bit with the opposite sense.
bool physical_interface::get_num(string_hash name, float& out, uint32_t) {
  const physical_names& n = names();
  if (name == n.mass) out = mass;
  else if (name == n.slide) out = slide_factor;
  else if (name == n.bounce) out = bounce_factor;
  else if (name == n.sticky_offset) out = sticky_offset;
  else if (name == n.drag) out = drag_coefficient;
  else if (name == n.drag_min) out = drag_min_speed;
  else if (name == n.drag_horz) out = drag_horz_scale;
  else if (name == n.drag_up) out = drag_up_scale;
  else if (name == n.drag_down) out = drag_down_scale;
  else if (name == n.blur_min) out = blur_min;
  else if (name == n.blur_max) out = blur_max;
  else if (name == n.bouncy) out = as_num(flags & flag_bouncy);
  else if (name == n.sticky) out = as_num(flags & flag_sticky);
  else if (name == n.enabled) out = as_num(flags & flag_enabled);
  else if (name == n.suspended) out = as_num(flags & flag_suspended);
  else if (name == n.gravity) out = as_num(flags & flag_gravity);
  else if (name == n.gravity_multiplier) out = gravity_multiplier;
  else if (name == n.has_bounced) out = as_num(flags & flag_has_bounced);
  else if (name == n.is_stuck) out = as_num(flags & flag_is_stuck);
  else if (name == n.sticky_orient) out = as_num(flags & flag_sticky_orient);
  else if (name == n.char_vel) out = as_num(flags & flag_use_char_vel_physics);
  else if (name == n.pendulum_orient) out = as_num(flags & flag_use_pendulum_orientation);
  else if (name == n.auto_prop) out = as_num(is_auto_prop_physics());
  else if (name == n.allow_biped) out = as_num((flags & flag_biped_not_allowed) == 0);
  else return false;
  return true;
}

// Switches go through their setters because some do more than flip a bit: GRAVITY clears the
// delay, and AUTO_PROP_PHYSICS can refuse and also writes to the owner. Plain numbers are stored
// as given, with no range check.
bool physical_interface::set_num(string_hash name, float value, uint32_t) {
  const physical_names& n = names();
  if (name == n.mass) mass = value;
  else if (name == n.slide) slide_factor = value;
  else if (name == n.bounce) bounce_factor = value;
  else if (name == n.sticky_offset) sticky_offset = value;
  else if (name == n.drag) drag_coefficient = value;
  else if (name == n.drag_min) drag_min_speed = value;
  else if (name == n.drag_horz) drag_horz_scale = value;
  else if (name == n.drag_up) drag_up_scale = value;
  else if (name == n.drag_down) drag_down_scale = value;
  else if (name == n.bouncy) set_bouncy(as_bool(value));
  else if (name == n.sticky) set_sticky(as_bool(value));
  else if (name == n.enabled || name == n.is_enabled) set_physics_enabled(as_bool(value));
  else if (name == n.suspended) set_suspended(as_bool(value));
  else if (name == n.gravity) set_gravity_enabled(as_bool(value));
  else if (name == n.gravity_multiplier) gravity_multiplier = value;
  else if (name == n.sticky_orient) set_sticky_orient(as_bool(value));
  else if (name == n.char_vel) set_use_char_vel_physics(as_bool(value));
  else if (name == n.pendulum_orient) set_use_pendulum_orientation(as_bool(value));
  else if (name == n.immobile) set_immobile(as_bool(value));
  else if (name == n.auto_prop) set_auto_prop_physics(as_bool(value));
  else if (name == n.allow_biped) set_allow_biped_physics(as_bool(value));
  else return false;
  return true;
}

// VELOCITY asks the running simulation through get_velocity and does not read the member directly.
// The two bounce vectors have no counterpart in set_vector.
bool physical_interface::get_vector(string_hash name, vector3d& out, uint32_t) {
  const physical_names& n = names();
  if (name == n.velocity) get_velocity(out);
  else if (name == n.angular) out = angular_velocity;
  else if (name == n.bounce_pos) out = bounce_position;
  else if (name == n.bounce_norm) out = bounce_normal;
  else if (name == n.gravity_vector) out = gravity_direction;
  else return false;
  return true;
}

// GRAVITY_VECTOR is normalised on the way in, so setting (0, -2, 0) reads back as (0, -1, 0);
// strength belongs in GRAVITY_MULTIPLIER.
bool physical_interface::set_vector(string_hash name, const vector3d& value, uint32_t) {
  const physical_names& n = names();
  if (name == n.velocity) set_velocity(value);
  else if (name == n.angular) angular_velocity = value;
  else if (name == n.gravity_vector) set_gravity_vector(value);
  else return false;
  return true;
}

// ---- accessors ----

void physical_interface::get_velocity(vector3d& out) {
  // While prop physics runs, the body in the physics world holds the true velocity, and the first
  // body speaks for the whole record. A record without a body counts as standing still.
  if (prop_record != nullptr) {
    const phys_body_record* first = prop_record->first;
    out = first != nullptr && first->body != nullptr
              ? vector3d(first->body->velocity.x, first->body->velocity.y, first->body->velocity.z)
              : vector3d(0, 0, 0);
    return;
  }
  driver->get_velocity(out, this);
}

void physical_interface::set_velocity(const vector3d& v) {
  // One bad component discards the whole vector: a NaN in x gives (0, 0, 0) and does not keep y
  // and z.
  driver->set_velocity(this, finite_vector(v) ? v : vector3d(0, 0, 0));
}

float& ragdoll_gravity_floor() { return g_ragdoll_gravity_floor; }

float physical_interface::get_gravity() const {
  float g = timed_multiplier_timer > 0.0f ? timed_gravity_multiplier : gravity_multiplier;
  if ((flags & flag_biped_running) != 0) g = std::max(g, g_ragdoll_gravity_floor) * ragdoll_gravity_scale;
  return g;
}

// The result is zero unless gravity is on, not suppressed and not delayed, and the owner's state
// permits it. out is cleared first, so the early returns below give zero and not whatever the
// caller had in it.
void physical_interface::get_gravity_acceleration(vector3d& out) {
  out = vector3d(0, 0, 0);
  if ((flags & flag_gravity) == 0 || (flags & flag_gravity_suppressed) != 0 || gravity_delay > 0.0f) return;
  if (owner != nullptr) {
    if ((owner->flags2 & entity_base::flags2_animation_driven) != 0 && (flags & flag_run_when_animation_driven) == 0)
      return;
    if ((owner->flags2 & 0x40000u) != 0) return;
    // An owner with a non-zero state here gets no gravity while it is not visible. One that lacks
    // a region gets none either, unless the state is exactly 1.
    const uint32_t ai = interfaces_ai().ai_core_region_state(owner);
    if (ai != 0 && owner->is_entity() && !static_cast<entity*>(owner)->is_visible_now()) return;
    if (owner->lacks_region() && ai != 1) return;
  }
  vector3d d = gravity_direction;
  // Just the ordinary downward direction is replaced by the owner's own down axis, so a standing
  // body is pulled towards the surface it is aligned with. A direction set to something else, with
  // y at -0.99 or above, is left as it is.
  if (d.y < -0.99f && owner != nullptr && owner->world_po != nullptr &&
      interface_table_has_standing(owner)) {
    const uint32_t s = standing_interface_flags_of(owner);
    if ((s & 0x1) != 0 && (s & 0x2) != 0 && (s & 0x8) == 0)
      d = normalised(v3_scale(po_axis(*owner->world_po, 1), -1.0f));
  }
  out = v3_scale(d, gravity_constant * get_gravity());
}

void physical_interface::set_gravity_vector(const vector3d& v) { gravity_direction = normalised(v); }

void physical_interface::set_gravity_enabled(bool on) {
  // Asking for the state it already has leaves a running delay alone. A real change clears the
  // delay, so gravity that has just been switched on acts at once.
  if (((flags & flag_gravity) != 0) == on) return;
  set_bit(flag_gravity, on);
  gravity_delay = 0.0f;
}

void physical_interface::hold_gravity(bool hold) {
  // A delay above zero makes get_gravity_acceleration return zero. Taking the maximum keeps a
  // longer delay that is already running, and passing false does not shorten it.
  if (hold) gravity_delay = std::max(gravity_delay, 0.001f);
}

// With no biped running or no ragdoll there is nothing to wait for, so the answer is true. The
// strict form trusts the simulation's own flag; the loose form also accepts more than 1 on the
// rest timer, which covers a body that lies still but keeps trembling.
bool physical_interface::is_biped_physics_settled(bool strict) const {
  if ((flags & flag_biped_running) == 0) return true;
  if (ragdoll_ == nullptr) return true;
  const bool settled = ragdoll_->physics.settled != 0;
  if (strict) return settled;
  return rest_timer > 1.0f || settled;
}

bool physical_interface::is_prop_physics_stable(bool strict) const {
  if (prop_record == nullptr) return true;
  if (!strict && rest_timer > 1.0f) return true;
  return phys_entity_record_is_stable(prop_record);
}

void physical_interface::set_linked_entity(entity_base* e) { linked_entity = e != nullptr ? e->handle : 0; }

// The link is kept as a handle, so a destroyed entity shows up as null here instead of as a
// dangling pointer. The stale handle is then cleared.
entity_base* physical_interface::get_linked_entity() {
  entity_base* e = entity_base_from_handle(linked_entity);
  if (e == nullptr) linked_entity = 0;
  return e;
}

// A negative argument restores that side's default, each side on its own: (-1, 20) gives the
// default minimum and a maximum of 20.
void physical_interface::set_blur_speeds(float min, float max) {
  blur_min = min < 0.0f ? blur_default_min : min;
  blur_max = max < 0.0f ? blur_default_max : max;
}

guidance_system* physical_interface::get_guidance(int create) {
  // Creates for the value 1 alone. Other values return what is already there, which may be null.
  if (create == 1) guidance = interfaces_world().guidance_create(this);
  return guidance;
}

entity_base* physical_interface::get_last_bounce_entity() {
  entity_base* e = entity_base_from_handle(last_bounce_entity);
  if (e == nullptr) last_bounce_entity = 0;
  return e;
}

void physical_interface::commit_motion(float dt, const matrix4x4& po, const vector3d& v) {
  driver->commit(this, dt, po, v);
}

void physical_interface::set_limb_value(uint32_t array, uint32_t limb, float value) {
  // Out of range requests are dropped without a sign to the caller. Both the block and its arrays
  // are made on first use.
  if (array > 2 || limb >= pendulum_limb_count) return;
  if (limb_values == nullptr) limb_values = new limb_value_block();
  std::vector<float>& a = limb_values->arrays[array];
  // Grows just far enough for this limb and fills the gap with zeros: writing limb 4 into an empty
  // array gives five entries, with 0 to 3 at 0.0. get_limb_value reads the first array and returns
  // the same 0.0 for a limb that was not set.
  if (a.size() <= limb) a.resize(limb + 1, 0.0f);
  a[limb] = value;
}

float physical_interface::get_limb_value(uint32_t limb) const {
  if (limb_values == nullptr || limb >= limb_values->arrays[0].size()) return 0.0f;
  return limb_values->arrays[0][limb];
}

// ---- drivers and motion ----

void physical_interface::set_driver(physical_interface_driver* d) {
  vector3d v;
  // The velocity is read before the exchange because the old driver may be gone after its detach.
  // It is handed on below unless the new driver keeps a velocity of its own, so the body does not
  // stop dead on a change. d must not be null.
  driver->get_velocity(v, this);
  physical_interface_driver* old = driver;
  driver = d;  // the old biped driver deletes itself in its detach
  old->detach(this);
  driver->attach(this);
  if (!driver->owns_velocity()) driver->set_velocity(this, v);
}

// Slows v by the square of the speed above drag_min_speed. With v = (10, 0, 0), a minimum of 2, a
// coefficient of 0.01, dt 0.1 and scales of 1, the excess is 8 and the loss 64 * 0.01 * 0.1 =
// 0.064, which leaves 9.936.
void physical_interface::apply_drag(float dt, vector3d& v) const {
  const float s = v.length();
  // A speed this small has no direction to drag against.
  if (s < 0.0001f) return;
  const float e = s - drag_min_speed;
  if (e < 0.0001f) return;
  const float ey = (e / s) * v.y;
  // Falling uses the down scale, while rising or nearly level motion uses the up scale. A body can
  // thus fall slowly and still rise freely.
  const float vertical = (std::fabs(ey) >= 0.0001f && ey < 0.0f) ? drag_down_scale : drag_up_scale;
  const vector3d n = normalised(v3_scale(v, -1.0f));
  const float k = e * e * drag_coefficient * dt;
  const vector3d delta(n.x * k * drag_horz_scale, n.y * k * vertical, n.z * k * drag_horz_scale);
  const vector3d after = v3_add(v, delta);
  // Drag may stop a body but not turn it round. If a long step or a high coefficient overshoots,
  // the dot product goes negative and the velocity becomes zero.
  v = vector3d_dot(v, after) < 0.0f ? vector3d(0, 0, 0) : after;
}

void physical_interface::collide_step(const matrix4x4& po, const vector3d& v, matrix4x4& po_out, vector3d& v_out) {
  // A stuck body does not trace. It stays attached until the entity it sticks to is no longer
  // alive; then it is detached with no velocity and falls again. Unless that happens, both outputs
  // keep what the caller put in them.
  if ((flags & flag_is_stuck) != 0) {
    entity_base* parent = owner != nullptr ? owner->parent : nullptr;
    if (parent != nullptr && parent->is_entity() && !parent->is_alive()) {
      owner->set_parent(nullptr);
      v_out = vector3d(0, 0, 0);
      set_gravity_enabled(true);
      angular_velocity = vector3d(0, 0, 0);
      flags &= ~flag_is_stuck;
    }
    return;
  }
  if (owner == nullptr) return;
  const vector3d p = po_position(po);
  const vector3d p2 = po_position(po_out);
  const vector3d d = normalised(v3_sub(p2, p));

  float r = owner_visual_radius(owner);
  // An owner with no size of its own borrows the radius of its first child if that is an actor, so
  // a bare carrier is traced with the size of what it carries.
  if (r < 0.0001f && owner->first_child != nullptr && owner->first_child->is_actor())
    r = owner_visual_radius(owner->first_child);
  // A radius of 2 gives a reach of 1.5; a radius of 0 still gives 0.1.
  const float reach = std::max(0.1f, 0.75f * r);

  // The line starts 0.1 behind the old position, so a surface the body already touches is still
  // crossed, and runs past the new position by the reach, so the body reacts before its centre
  // gets to the surface.
  line_info line(v3_sub(p, v3_scale(d, 0.1f)), v3_add(p2, v3_scale(d, reach)));
  bool hit = false;
  if (owner->get_colgeom() != nullptr && (flags & (flag_attached_5 | flag_attached_6)) != 0) {
    // An attached body with geometry uses the contact it already holds and skips the trace, with
    // the linked entity as the thing hit.
    line.set_hit(p, held_contact_normal, linked_entity);
    hit = true;
  } else {
    const bool collisions_were_on = (owner->flags & entity_base::flag_collisions) != 0;
    // The owner's collisions are off during the trace, so the line cannot hit the body it starts
    // in. The previous state is put back right after, which must also happen when nothing was hit.
    owner->enable_collisions(0, 1);
    const skip_linked_filter filter(get_linked_entity());
    hit = line.check_collision(&filter,
                               local_collision::shared_static_filter(local_collision::shared_static_filter_line_segment_test));
    owner->enable_collisions(collisions_were_on ? 1 : 0, 1);
    // A normal that points along the motion belongs to a face seen from behind; reacting to it
    // would push the body further through the surface.
    if (hit && vector3d_dot(d, line.hit_normal) >= 0.0f) hit = false;
  }
  if (!hit) return;
  // If the velocity has no real part along the step, the body was moved by something else. It then
  // counts as arriving with no speed, and bounce_or_stick just places it off the surface.
  const vector3d incoming = vector3d_dot(v, d) < 0.0001f ? vector3d(0, 0, 0) : v;
  bounce_or_stick(line.hit_position, line.hit_normal, entity_base_from_handle(line.hit_entity), po, incoming, po_out,
                  v_out);
}

// Returns the distance to the first fitting surface within 100 below the owner, or -1 if there is
// none. With floor_only a hit needs a normal with y above 0.7, a slope of up to about 45 degrees;
// steeper hits are passed over, up to four hits in all.
float physical_interface::probe_floor(bool floor_only, bool own_axis) {
  if (owner == nullptr) return -1.0f;
  constexpr float reach = 100.0f;
  constexpr int max_hits = 4;
  // How far past a passed-over hit the next probe starts, so that it does
  // not find the same face again.
  constexpr float step_past = 0.001f;
  vector3d start;
  owner->get_abs_position(start);
  vector3d down(0.0f, -1.0f, 0.0f);
  if (own_axis && owner->world_po != nullptr) down = normalised(v3_scale(po_axis(*owner->world_po, 1), -1.0f));
  const vector3d end = v3_add(start, v3_scale(down, reach));
  const skip_linked_filter filter(owner);
  vector3d from = start;
  for (int i = 0; i < max_hits; ++i) {
    line_info line(from, end);
    if (!line.check_collision(&filter, local_collision::shared_static_filter(
                                           local_collision::shared_static_filter_line_segment_test)))
      return -1.0f;
    // Measured from the first start and not from the current probe, so distances stay comparable
    // after a restart. A steep hit at 3.0 makes the next probe begin at 3.001, and a floor found 2
    // further down is reported as about 5.
    const float distance = v3_sub(line.hit_position, start).length();
    if (!floor_only || line.hit_normal.y > 0.7f) return distance;
    // The next probe would start at or past the end of the line, where nothing is left to test.
    if (distance + step_past >= reach) return -1.0f;
    from = v3_add(start, v3_scale(down, distance + step_past));
  }
  return -1.0f;
}

bool physical_interface::bounce_or_stick(const vector3d& h, const vector3d& n, entity_base* hit_entity,
                                         const matrix4x4& po, const vector3d& w, matrix4x4& po_out,
                                         vector3d& v_out) {
  // A normal of no length gives no direction to reflect from, stick along or
  // push out by: the step goes on as if nothing was hit.
  const float nn = vector3d_dot(n, n);
  // Written as a negated comparison so that a NaN normal is refused too.
  if (!(nn >= 1e-8f)) return false;
  v_out = w;
  bounce_position = h;
  bounce_normal = n;
  last_bounce_entity = hit_entity != nullptr ? hit_entity->handle : 0;
  // Sticky wins over bouncy, and a body run by a prop record is left to its own simulation.
  if ((flags & flag_sticky) == 0 && (flags & flag_bouncy) != 0 && prop_record == nullptr) {
    const float s = w.length();
    const float radius = owner_visual_radius(owner);
    const float r = radius > 0.0f ? 0.75f * radius : 0.1f;
    // With hardly any speed there is no path to step back along, and dividing by s would blow up,
    // so the body is set off the surface along the normal.
    if (s <= 0.0001f) {
      po_set_position(po_out, v3_add(h, v3_scale(n, r)));
    } else {
      const vector3d d = v3_scale(w, -1.0f / s);
      // The body goes back along the way it came by r from the hit point, which keeps it on the
      // side it arrived from.
      po_set_position(po_out, v3_add(h, v3_scale(d, r)));
      // Mirrors the reversed direction about the normal. For w = (3, -4, 0) on a floor, s is 5, d
      // is (-0.6, 0.8, 0), k is 1.6 and t is (0.6, 0.8, 0). With the default factors 0.65 and 0.5
      // the result is (1.95, 2, 0). The factors belong to the world's axes and not to the normal,
      // so the rebound from a wall is scaled by slide_factor. Dividing by nn allows for a normal
      // that is not of unit length.
      const float k = 2.0f * vector3d_dot(d, n) / nn;
      const vector3d t = v3_sub(v3_scale(n, k), d);
      v_out = vector3d(slide_factor * t.x * s, bounce_factor * t.y * s, slide_factor * t.z * s);
    }
  }
  if ((flags & flag_sticky) != 0) {
    v_out = vector3d(0, 0, 0);
    set_gravity_enabled(false);
    angular_velocity = vector3d(0, 0, 0);
    // Without sticky_orient the body keeps its orientation and is drawn back from the hit along
    // its own forward axis, as an arrow would be. With it, the forward axis is turned along the
    // surface normal.
    if ((flags & flag_sticky_orient) == 0) {
      po_out = po;
      po_set_position(po_out, v3_sub(h, v3_scale(po_axis(po, 2), sticky_offset)));
    } else {
      po_out = frame_along(normalised(n), v3_add(h, v3_scale(n, sticky_offset)));
    }
    if (hit_entity != nullptr && owner != nullptr) {
      owner->set_parent(hit_entity);
      po_out = po;
    }
    if (prop_record != nullptr) stop_prop_physics(false);
    flags |= flag_is_stuck;
  }
  // Reached for each hit with a usable normal, even when the body neither bounced nor stuck, so
  // listeners hear of the contact in those cases too.
  flags |= flag_has_bounced;
  raise_bounced(owner);
  return true;
}

void physical_interface::respond_to_hit(float dt, const vector3d& h, const vector3d& n, entity_base* hit_entity) {
  if (owner == nullptr || owner->world_po == nullptr) return;
  // Copied by value, so the starting frame stays fixed while the response is worked out, and
  // po_out begins as the unchanged frame in case neither bounce nor stick moves it.
  const matrix4x4 po = *owner->world_po;
  vector3d v;
  get_velocity(v);
  matrix4x4 po_out = po;
  vector3d v_out = v;
  // A normal without length is not a hit, so nothing is committed and the body goes on as before.
  if (!bounce_or_stick(h, n, hit_entity, po, v, po_out, v_out)) return;
  driver->commit(this, dt, po_out, v_out);
}

// ---- the ragdoll list ----

void physical_interface_registry_add_ragdoll(physical_interface* pi) {
  // Takes just the ragdoll lock. The world thread may be holding the registry lock for a whole
  // batch of jobs, and a job that waited for it here would never finish.
  recursive_lock_guard guard(&g_ragdoll_lock);
  if (g_registry == nullptr) g_registry = new physical_interface_registry_lists();
  auto& rag = g_registry->ragdolls;
  if (std::find(rag.begin(), rag.end(), pi) == rag.end()) rag.push_back(pi);
}

void physical_interface_registry_remove_ragdoll(physical_interface* pi) {
  recursive_lock_guard guard(&g_ragdoll_lock);
  // Cleared before the registry is looked at, so the protection ends even if the interface is not
  // on the list.
  pi->flags &= ~physical_interface::flag_ragdoll_protected;
  if (g_registry == nullptr) return;
  auto& rag = g_registry->ragdolls;
  rag.erase(std::remove(rag.begin(), rag.end(), pi), rag.end());
}

// ---- the entity model's services ----

void physical_interface_set_owner_flag(entity_base* e, uint32_t mask, bool on) {
  // Looks up and does not create, so setting a flag on an entity without the interface does
  // nothing.
  if (physical_interface* pi = find_physical_interface(e)) pi->set_bit(mask, on);
}

// Fills the table through which the entity model asks about physics. An entity without the
// interface has mass 0 and no flags, and for velocity both outputs stay as the caller set them.
void physical_interface_entity_answers(entity_interface_services& s) {
  s.physical_mass = [](const entity_base* e) {
    physical_interface* pi = find_physical_interface(e);
    return pi != nullptr ? pi->mass : 0.0f;
  };
  s.physical_flag_word = [](const entity_base* e) {
    physical_interface* pi = find_physical_interface(e);
    return pi != nullptr ? pi->flags : 0u;
  };
  s.physical_velocity = [](const entity_base* e, vector3d& linear, vector3d& angular) {
    physical_interface* pi = find_physical_interface(e);
    if (pi == nullptr) return;
    pi->get_velocity(linear);
    angular = pi->angular_velocity;
  };
  // A dying actor's prop bodies go with it: they read its collision data,
  // which leaves with its pack. A record started on the entity directly
  // (not through the interface) is its owner's too.
  s.stop_prop_physics = [](entity_base* e) {
    if (physical_interface* pi = find_physical_interface(e)) pi->stop_prop_physics(true);
    // Looked up after the interface has stopped its own physics, so this finds just what is left
    // over. The owner check spares a record that the map returns for this entity but that belongs
    // to another.
    phys_entity_record* r = phys_entity_map_find(e);
    if (r != nullptr && r->owner == e) phys_entity_record_destroy(r);
  };
}
