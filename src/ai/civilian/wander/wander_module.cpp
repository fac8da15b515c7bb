/*
 * Steers a wandering pedestrian by keeping one current target and working out the next on request.
 * next_target tests a fixed order of cases (script route, lost position, crossing wait, skipped or
 * first step, navmesh, sidewalk leg), and bits of the shared state word choose among them.
 * start_navigation hands target and speed to the ai_core, and frame_advance retries it after a
 * refusal, then runs perception and the bump check. A bump posts a dodge or sidestep code into the
 * state word of this ped or of the one it touched, where it stays until take_reaction or a reset
 * clears it.
 */
#include "ai/civilian/wander/wander_module.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/loco_inode.h"
#include "ai/pathfinding/navmesh/cell_geometry.h"
#include "ai/pathfinding/navmesh/region_graph.h"
#include "core/debug/debug.h"
#include "core/locks/recursive_lock.h"
#include "core/math/scalar/random.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_math.h"
#include "interfaces/physical/physical_interface.h"
#include "resources/classes/mash_name_hash.h"

namespace {

constexpr uint32_t wander_kind = 8;
constexpr float crossing_turn_rate = 5.0f;

constexpr uint32_t p_manual_cat = mash_name_hash("manual_cat");

// The ALS vector a low-detail ped turns by.
constexpr uint32_t als_face_direction_param = 143;

double unit_draw() { return static_cast<double>(std::rand()) / 32767.0; }

// Indexed by reaction code, so the order must match the codes that choose_dodge and
// choose_sidestep post. Codes 0 and 5 share the idle dodge.
const char* const reaction_anims[16] = {
    "Dodge_Car_Idle",          "Dodge_Car_Left",          "Dodge_Car_Right",         "Dodge_Car_Front",
    "Dodge_Car_Back",          "Dodge_Car_Idle",          "Dodge_Small_Right_Front", "Dodge_Small_Right_Back",
    "Dodge_Small_Left_Front",  "Dodge_Small_Left_Back",   "Dodge_Big_Right_Front",   "Dodge_Big_Back",
    "Dodge_Big_Left_Front",    "Dodge_Big_Left_Back",     "Dodge_Sidestep_Left",     "Dodge_Sidestep_Right",
};

}  // namespace

// How the ped manager ranks its peds by detail is not known, so every ped
// ranks 0 (and any may hurry across a crossing).
const service_default_declared wander_navmesh_detail_rank_declared{
    ai_world, "ped_detail_rank", "how the ped manager ranks its peds is not known"};

const char* wander_reaction_anim(uint32_t code) { return code < 16 ? reaction_anims[code] : reaction_anims[0]; }

// For r from 0 to 1 this gives 0.55 to 0.70 and the run speed 1.0 to 1.25. advance_segment relies
// on the gap: it takes a speed above 0.99 for a run.
float wander_walk_speed(double r) { return static_cast<float>(0.55 + 0.15 * r); }
float wander_run_speed(double r) { return static_cast<float>(1.0 + 0.25 * r); }

ai_wander_inode* find_wander_module(ai_core* core) {
  info_node* m = core != nullptr ? core->get_inode(wander_kind) : nullptr;
  // The kind number alone doesn't prove the type; the class hash must match or derive before the
  // static_cast is valid.
  const bool wander = m != nullptr && (m->get_class_hash() == ai_wander_inode::mash_class_hash ||
                                       m->derives_from(ai_wander_inode::mash_class_hash));
  return wander ? static_cast<ai_wander_inode*>(m) : nullptr;
}

void bind_wander_module_mash_class() { mash_bind_class<ai_wander_inode>(); }

// ---- life cycle ----

ai_wander_inode::ai_wander_inode()
    : navmesh_ref(nullptr),
      current_cell(nullptr),
      next_cell(nullptr),
      location(nullptr),
      target(0, 0, 0),
      lateral(0),
      lateral_scale(1),
      speed(0.5f),
      look_timer(0),
      perception_factor(1),
      radius_scale(1),
      state(0),
      damage_callback_id(0),
      look_at_found(0),
      pad_look_{},
      look_point(0, 0, 0),
      look_entity(0),
      route_points(nullptr),
      route_count(0),
      route_index(0) {
  kind = wander_kind;
  init();
}

// unbind comes first because the DAMAGED callback holds this object's address.
ai_wander_inode::~ai_wander_inode() {
  unbind();
  delete location;
  location = nullptr;
  free_route();
}

void ai_wander_inode::post_unmash() {
  info_node::post_unmash();
  // A loaded record's pointers are image words, not ours to free.
  location = nullptr;
  route_points = nullptr;
  // Both pointers must be null by now: init allocates a link only when location is null, and its
  // free_route would delete[] whatever route_points holds.
  init();
}

// The pointers are nulled after deletion, so the destructor can run afterwards without freeing
// them twice.
void ai_wander_inode::release_members() {
  unbind();
  delete location;
  location = nullptr;
  free_route();
  navmesh_ref = nullptr;
  info_node::release_members();
}

void ai_wander_inode::init() {
  // reset_wander assigns through location, so the link has to exist before that call.
  if (location == nullptr) location = new sidewalk_link();
  __atomic_store_n(&state, 0u, __ATOMIC_RELEASE);
  free_route();
  reset_wander();
  damage_callback_id = 0;
}

void ai_wander_inode::reset_wander() {
  using namespace wander_flag;
  *location = sidewalk_link();
  navmesh_ref = nullptr;
  current_cell = nullptr;
  next_cell = nullptr;
  // SKIP_STEP, REACQUIRE, RETARGET_PENDING and the look-at bits are not in this mask. They survive
  // a rebind, while init and set_owner zero the whole word first.
  clear_bits(AT_SEGMENT_END | WAITING_AT_CROSSING | FACE_BY_ANIMATION | REACTION_PENDING | REACTION_CODE_MASK |
             ON_NAVMESH | PERCEPTION_OFF | ROUTE | ROUTE_EXTRA | IN_WANDER_STATE | (1u << 21) | SCRIPTED_SPEED);
  // With NAVIGATION_STARTED already set, frame_advance leaves navigation alone until the bit is
  // cleared, as start_navigation does when refused.
  set_bits(FIRST_STEP | NEAR | FULL_DETAIL | UNDAMAGED | TIME_RUNNING | NAVIGATION_STARTED | MANAGED);
  target = vector3d(0, 0, 0);
  lateral_scale = 1.0f;
  params().set_hash(p_manual_cat, 0);
  speed = 0.5f;
  look_timer = 0.0f;
  perception_factor = static_cast<float>(0.8 + 0.4 * unit_draw());
  radius_scale = 1.0f;
  look_at_found = 0;
  look_point = vector3d(0, 0, 0);
  look_entity = 0;
  free_route();
}

void ai_wander_inode::set_owner(ai_core* core) {
  info_node::set_owner(core);
  actor* a = get_actor();
  // A nonzero id means the callback is already registered, so a second set_owner doesn't add
  // another. The module's address travels as 32-bit callback data and on_damaged casts it back,
  // which ties this code to 32-bit pointers.
  if (damage_callback_id == 0 && a != nullptr)
    damage_callback_id = a->add_callback(string_hash("DAMAGED").value, &ai_wander_inode::on_damaged,
                                         reinterpret_cast<uint32_t>(this), false);
  __atomic_store_n(&state, 0u, __ATOMIC_RELEASE);
  free_route();
  reset_wander();
}

void ai_wander_inode::unbind() {
  actor* a = get_actor();
  if (damage_callback_id != 0 && a != nullptr) a->remove_callback(damage_callback_id, string_hash("DAMAGED").value);
  damage_callback_id = 0;
}

int32_t ai_wander_inode::restart() {
  // ON_NAVMESH is left alone, so the next next_target call looks for a navmesh cell first if the
  // ped was on one, and otherwise for a sidewalk point.
  set_bits(wander_flag::REACQUIRE);
  navmesh_ref = nullptr;
  current_cell = nullptr;
  return 0;
}

void ai_wander_inode::on_damaged(event*, uint32_t, uint32_t data) {
  reinterpret_cast<ai_wander_inode*>(data)->clear_bits(wander_flag::UNDAMAGED);
}

// Leaves the ROUTE bit as it is. If it is still set, next_target finds index 0 not below count 0
// and ends the route there.
void ai_wander_inode::free_route() {
  delete[] route_points;
  route_points = nullptr;
  route_count = 0;
  route_index = 0;
}

// ---- speeds ----

void ai_wander_inode::choose_random_speed(bool run) {
  if (has(wander_flag::SCRIPTED_SPEED)) return;
  const double r = unit_draw();
  speed = run ? wander_run_speed(r) : wander_walk_speed(r);
}

void ai_wander_inode::set_wander_speed(float s) {
  // Zero or a negative speed gives control back to the random draw. The flag must be cleared
  // before choose_walk_speed, which returns early while it is set.
  if (s > 0.0001f) {
    set_bits(wander_flag::SCRIPTED_SPEED);
    speed = s;
  } else {
    clear_bits(wander_flag::SCRIPTED_SPEED);
    choose_walk_speed();
  }
}

// ---- placing ----

void ai_wander_inode::set_sidewalk_location(const sidewalk_link& l, float lateral_factor) {
  // Placing the ped on the link it already has changes only lateral, so its progress along the leg
  // isn't restarted.
  if (!(l == *location)) {
    *location = l;
    navmesh_ref = nullptr;
    current_cell = nullptr;
    next_cell = nullptr;
    clear_bits(wander_link_cleared);
    set_bits(wander_link_set);
  }
  lateral = lateral_scale * lateral_factor;
}

void ai_wander_inode::set_navmesh_cells(navmesh_cell* cell, navmesh_cell* next) {
  if (cell == current_cell) return;
  *location = sidewalk_link();
  current_cell = cell;
  // Without a next cell the ped's own cell stands in. navmesh_ref isn't touched here; set_navmesh
  // sets it.
  next_cell = next != nullptr ? next : cell;
  clear_bits(wander_cell_cleared);
  set_bits(wander_cell_set);
}

void ai_wander_inode::set_route(int32_t count, const vector3d* points, bool start_at_nearest, float route_speed) {
  if (count < 1 || points == nullptr) return;
  // Allocated before the old route is freed, so a failed allocation leaves the ped on its present
  // route.
  vector3d* fresh = new (std::nothrow) vector3d[count];
  if (fresh == nullptr) {
    debug_printf("ai_wander_inode: no memory for a route of %d points\n", count);
    return;
  }
  free_route();
  route_points = fresh;
  route_count = count;
  set_bits(wander_flag::ROUTE);
  route_index = 0;
  std::memcpy(route_points, points, sizeof(vector3d) * count);
  if (start_at_nearest) {
    const vector3d p = actor_position();
    float best = 3.4e38f;
    // The last point is never a candidate, since each one is weighed with the leg that follows it.
    // A single-point route skips the loop and keeps index 0.
    for (int32_t i = 0; i + 1 < count; ++i) {
      const float d = vector3d_length_squared(vector3d_sub(points[i], p));
      if (d < best) {
        best = d;
        const float leg = vector3d_length_squared(vector3d_sub(points[i + 1], points[i]));
        // Squared lengths are compared. With the nearest point at squared distance 4 and a
        // following leg of 25, the ped heads straight for point i + 1; with a leg of 3 it goes to
        // point i first.
        route_index = leg > d ? i + 1 : i;
      }
    }
  } else {
    route_index = count - 1;
  }
  speed = route_speed;
  // Takes the chosen point into target and moves route_index past it; start_navigation then reads
  // target and speed, so both must be set before it.
  next_target();
  start_navigation();
}

// ---- reactions ----

bool ai_wander_inode::set_reaction(uint8_t code) {
  using namespace wander_flag;
  // A failed exchange reloads old, so the pending test runs again on the fresh word and changes to
  // other bits aren't lost. Code 7 on an otherwise empty word posts 0x38008000: 7 shifted by 27,
  // plus bit 15.
  uint32_t old = get_flags();
  for (;;) {
    if ((old & REACTION_PENDING) != 0) return false;
    const uint32_t posted =
        (old & ~REACTION_CODE_MASK) | REACTION_PENDING | ((uint32_t{code} << REACTION_CODE_SHIFT) & REACTION_CODE_MASK);
    if (__atomic_compare_exchange_n(&state, &old, posted, true, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) return true;
  }
}

uint8_t ai_wander_inode::reaction_code() const {
  const uint32_t f = get_flags();
  if ((f & wander_flag::REACTION_PENDING) == 0) return 0;
  return static_cast<uint8_t>((f & wander_flag::REACTION_CODE_MASK) >> wander_flag::REACTION_CODE_SHIFT);
}

uint8_t ai_wander_inode::take_reaction() {
  // Bit and code are read and cleared in one step, so of two callers only one gets the code and
  // the other gets 0.
  const uint32_t was =
      __atomic_fetch_and(&state, ~(wander_flag::REACTION_PENDING | wander_flag::REACTION_CODE_MASK), __ATOMIC_ACQ_REL);
  if ((was & wander_flag::REACTION_PENDING) == 0) return 0;
  return static_cast<uint8_t>((was & wander_flag::REACTION_CODE_MASK) >> wander_flag::REACTION_CODE_SHIFT);
}

void ai_wander_inode::choose_dodge(entity_base* hero, bool big) {
  actor* a = get_actor();
  if (a == nullptr || hero == nullptr || a->world_po == nullptr) return;
  vector3d hp(0, 0, 0), ap(0, 0, 0);
  hero->get_abs_position(hp);
  a->get_abs_position(ap);
  const vector3d d = vector3d_sub(hp, ap);
  const float right = vector3d_dot(d, po_axis(*a->world_po, 0));
  const float front = vector3d_dot(d, po_axis(*a->world_po, 2));
  // A dot product of exactly 0 counts as left or back. With right -0.5 and front 2 the code is 8;
  // a big dodge adds 4, giving 12, "Dodge_Big_Left_Front".
  uint8_t code = right > 0.0f ? (front > 0.0f ? 6 : 7) : (front > 0.0f ? 8 : 9);
  if (big) code += 4;
  set_reaction(code);
}

void ai_wander_inode::choose_sidestep(entity_base* other) {
  // Tested here as well as in bump_check because another ped's bump_check calls this on its
  // neighbour's module.
  if (!has(wander_flag::FULL_DETAIL)) return;
  actor* a = get_actor();
  if (a == nullptr || other == nullptr || a->world_po == nullptr) return;
  vector3d op(0, 0, 0), ap(0, 0, 0);
  other->get_abs_position(op);
  a->get_abs_position(ap);
  const float right = vector3d_dot(vector3d_sub(op, ap), po_axis(*a->world_po, 0));
  // The ped steps to the side opposite the other entity; dead ahead counts as right and gives a
  // step left.
  set_reaction(right >= 0.0f ? wander_reaction_sidestep_left : wander_reaction_sidestep_right);
}

void ai_wander_inode::face_toward(const vector3d& point) {
  actor* a = get_actor();
  als_inode* als = ai_core_als_of(get_owner());
  if (a == nullptr || als == nullptr) return;
  als->set_vector_param(als_face_direction_param, vector3d_unit_or_zero(vector3d_sub(point, actor_position()), 0.0f), 0);
}

// ---- the frame ----

void ai_wander_inode::frame_advance(float dt) {
  using namespace wander_flag;
  if (dt > 0.0001f) {
    // Must precede start_navigation, which refuses while TIME_RUNNING is clear. A refusal clears
    // NAVIGATION_STARTED, so the next running frame tries again.
    set_bits(TIME_RUNNING);
    if (!has(NAVIGATION_STARTED)) {
      // start_navigation clears it again when refused: set it first.
      set_bits(NAVIGATION_STARTED);
      start_navigation();
    }
  }
  update_perception(dt);
  bump_check();
}

void ai_wander_inode::bump_check() {
  actor* a = get_actor();
  if (a == nullptr || (a->flags & entity_base::flag_collisions) == 0) return;
  if (!has(wander_flag::FULL_DETAIL) || has(wander_flag::REACTION_PENDING)) return;
  physical_interface* pi = find_physical_interface(a);
  entity_base* other = pi != nullptr ? pi->get_linked_entity() : nullptr;
  ai_core* other_core = other != nullptr ? ai_core_of(other) : nullptr;
  if (other_core == nullptr) return;
  ai_wander_inode* other_wander = find_wander_module(other_core);
  const bool hero = other->is_hero();
  // Only the hero or another wandering ped causes a reaction.
  if (other_wander == nullptr && !hero) return;
  const physical_interface* other_pi = find_physical_interface(other);
  const bool immobile = other_pi != nullptr && (other_pi->flags & physical_interface::flag_immobile) != 0;
  if (hero) {
    if (immobile) return choose_sidestep(other);
    vector3d v(0, 0, 0);
    if (physical_interface* hpi = find_physical_interface(other)) hpi->get_velocity(v);
    // 47.61 is 6.9 squared: a hero moving at 7 gives 49 and a big dodge. Without a physical
    // interface his velocity stays zero and only his alignment can make it big.
    choose_dodge(other, vector3d_length_squared(v) > 47.61f || hero_alignment_is_negative());
  } else if (immobile) {
    choose_sidestep(other);
  } else {
    // Between two mobile peds the one bumped into steps aside, subject to its own detail level and
    // any reaction it has pending.
    other_wander->choose_sidestep(a);
  }
}

void ai_wander_inode::start_navigation() {
  using namespace wander_flag;
  ai_core* core = get_owner();
  bool accepted = has(TIME_RUNNING) && core != nullptr && core->locomotion_layer != nullptr &&
                  !core->locomotion_layer->is_uninterruptible();
  // A ped waiting at a crossing counts as accepted without a navigate_to call, so
  // NAVIGATION_STARTED stays set and the request isn't repeated each frame.
  if (accepted && !has(WAITING_AT_CROSSING)) {
    const float radius = radius_scale * (has(ON_NAVMESH) ? 1.5f : 2.0f);
    accepted = core->navigate_to(target, speed, radius, false, true, true, false);
  }
  if (accepted)
    clear_bits(RETARGET_PENDING);
  else
    clear_bits(NAVIGATION_STARTED);
}

// ---- the next target ----

vector3d ai_wander_inode::actor_position() const {
  // Without an actor the origin is returned, not an error.
  vector3d p(0, 0, 0);
  if (const actor* a = get_actor()) a->get_abs_position(p);
  return p;
}

bool ai_wander_inode::low_detail_on_screen() const {
  const actor* a = get_actor();
  return !has(wander_flag::FULL_DETAIL) && a != nullptr && !a->is_culled();
}

vector3d ai_wander_inode::lateral_step() {
  const vector3d s = location->get_start();
  const vector3d e = location->get_end();
  const float w = location->get_width();
  // Adds to target instead of computing it afresh, so target must be a bare leg end when this is
  // called; a second call would shift it again. Width 4 and lateral 0.5 move it 1 unit to the
  // right of the walking direction.
  target = vector3d_add_scaled(target, sidewalk_right_of(s, e), w * 0.5f * lateral);
  return target;
}

void ai_wander_inode::request_crossing_wait_anim() {
  if (std::rand() % 4 != 0) return;
  if (als_inode* als = ai_core_als_of(get_owner())) als->request_state(string_hash("XWalkWait"), 0, 0, false, false, 0);
}

vector3d ai_wander_inode::next_target() {
  using namespace wander_flag;
  ai_core* core = get_owner();

  if (has(ROUTE)) {
    // The index passes the last point as that point is handed out, so the route ends one call
    // later and falls through to REACQUIRE in the same call.
    if (route_index < route_count) {
      target = route_points[route_index++];
      return target;
    }
    free_route();
    clear_bits(ROUTE | ROUTE_EXTRA);
    set_bits(REACQUIRE);
    choose_walk_speed();
  }

  if (has(REACQUIRE)) {
    clear_bits(REACQUIRE);
    const vector3d p = actor_position();
    vector3d out = p;
    navmesh_cell* cell = nullptr;
    if (has(ON_NAVMESH)) {
      cell = ai_world().wander_nearest_cell(p, &out, &navmesh_ref);
      current_cell = cell;
    }
    // Covers both a ped that wasn't on the navmesh and one for which no cell was found; either
    // continues on the sidewalk.
    if (cell == nullptr) {
      clear_bits(ON_NAVMESH);
      *location = sidewalk_point_near(p, &out, lateral);
    }
    target = out;
    clear_bits(FIRST_STEP | SKIP_STEP | WAITING_AT_CROSSING);
    // The ped joins the leg somewhere along it, and this bit makes the next sidewalk call choose a
    // new leg.
    set_bits(AT_SEGMENT_END);
    return target;
  }

  if (has(WAITING_AT_CROSSING)) {
    if (location->segment_query() == 2) {
      clear_bits(TIME_RUNNING);
      if (core != nullptr) core->face_point(target, crossing_turn_rate);
      // Now and then a waiting ped gives up and looks for another way, so
      // a signal that never changes holds nobody for ever.
      if (std::rand() % 20 == 0) set_bits(REACQUIRE);
      // Returns the ped's own position but leaves target alone, because it still holds the far end
      // of the crossing for when the signal changes.
      return actor_position();
    }
    choose_walk_speed();
    clear_bits(SKIP_STEP | WAITING_AT_CROSSING);
    return target;
  }

  if (has(SKIP_STEP)) {
    clear_bits(SKIP_STEP);
    return target;
  }

  if (has(FIRST_STEP)) {
    clear_bits(FIRST_STEP);
    set_bits(AT_SEGMENT_END);
    if (has(ON_NAVMESH)) {
      navmesh_cell* unused = nullptr;
      ai_world().wander_next_edge_point(&target, current_cell, current_cell, &unused, &navmesh_ref);
      return target;
    }
    target = location->get_end();
    return lateral_step();
  }

  if (has(ON_NAVMESH)) {
    // Kept in a local because the branch below clears next_cell.
    const uint32_t next_kind = next_cell != nullptr ? next_cell->kind_code() : 0;
    if (next_kind == 2) {
      clear_bits(ON_NAVMESH);
      navmesh_ref = nullptr;
      current_cell = nullptr;
      next_cell = nullptr;
      vector3d out = actor_position();
      *location = sidewalk_point_at_link_end(out, 0.0f, &out);
      target = std::rand() % 2 == 0 ? location->get_start() : location->get_end();
      clear_bits(FIRST_STEP | SKIP_STEP | WAITING_AT_CROSSING);
      set_bits(AT_SEGMENT_END);
      return target;
    }
    if (next_kind == 3) {
      // True from the second call in such a cell, so the ped enters at its own pace and then may
      // pause at each new point. next_cell isn't advanced here, so this branch keeps the ped in
      // the cell.
      if (current_cell == next_cell) {
        if (std::rand() % 2 == 0)
          speed = 0.0f;
        else
          choose_walk_speed();
      }
      current_cell = next_cell;
      cell_random_point(next_cell, &target, 1.0f);
      return target;
    }
    if (navmesh_ref != nullptr && ai_world().wander_region_loaded(navmesh_ref)) {
      navmesh_cell* fresh = nullptr;
      ai_world().wander_next_edge_point(&target, next_cell, current_cell, &fresh, &navmesh_ref);
      current_cell = next_cell;
      // If no further cell is offered, next_cell stays equal to current_cell and the next call
      // searches from the same cell.
      if (fresh != nullptr) next_cell = fresh;
    } else {
      // An unloaded region freezes the target; only the cells move on.
      current_cell = next_cell;
    }
    clear_bits(AT_SEGMENT_END);
    return target;
  }

  // Low-detail peds switch segments only off screen. Their target already
  // holds its sideways offset: it is kept as it is, not offset again.
  if (low_detail_on_screen()) return target;

  if (has(AT_SEGMENT_END)) {
    advance_segment();
    // No onward link was found: target stays put and the next call reacquires a position.
    if (has(REACQUIRE)) return target;
    target = location->get_start();
    clear_bits(AT_SEGMENT_END);
    return lateral_step();
  }

  target = location->get_end();
  // Set before the signal is read, so a ped released from a wait crosses and then moves on to a
  // new leg.
  set_bits(AT_SEGMENT_END);
  if (on_crossing()) {
    const int32_t signal = location->segment_query();
    if (signal == 2) {
      request_crossing_wait_anim();
      set_bits(WAITING_AT_CROSSING);
      const vector3d p = actor_position();
      // Within 0.01 units of the target there is no useful direction to face.
      if (core != nullptr && vector3d_length_squared(vector3d_sub(target, p)) > 0.0001f)
        core->face_point(target, crossing_turn_rate);
      return p;
    }
    // The run lasts for this crossing; advance_segment draws a walk speed again at the next leg.
    if (signal == 1) choose_random_speed(true);
  }
  return lateral_step();
}

void ai_wander_inode::advance_segment() {
  using namespace wander_flag;
  if (speed > 0.99f) choose_walk_speed();
  lateral = random_float(1.0f) * lateral_scale;
  // The results array is shared between peds, so the lock must be held from the query until the
  // chosen link has been copied out.
  recursive_lock_guard held(&sidewalk_link_results_lock);
  const bool allow_crossing = has(FULL_DETAIL) && std::rand() % 2 == 0;
  const uint32_t n = sidewalk_links_from_node(*location, allow_crossing);
  // A node that offers nothing, not even the way back: the results hold
  // another ped's links, so the ped keeps its leg and looks again.
  if (n == 0) {
    set_bits(REACQUIRE);
    return;
  }
  // Slot 0 is used only when it is the sole link. With n = 4, rand % 3 gives 0 to 2 and so slots 1
  // to 3; with n = 2 it is slot 1.
  const uint32_t slot = n > 2 ? 1 + static_cast<uint32_t>(std::rand()) % (n - 1) : (n == 2 ? 1 : 0);
  *location = sidewalk_link_results[slot];
}
