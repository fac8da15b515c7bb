/*
 * Holds one target for an actor together with a status that says how firmly it is held. A scan, a
 * forced handle or a desired handle sets the target; for the hero, frame_advance then has
 * update_threat rate it again and move the status by timers. set_threat_level applies a new
 * status, raises the events and keeps the target's attacker list in step. The modules are linked
 * in one world list, walked as scan candidates, whose lock comes before a module's own. Weights,
 * distances and threat values lie in each actor's parameters, where other modules read them.
 */
#include "ai/behaviours/target_search/combat_target_inode.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_flag_set.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/slim/ai_flag_dictionary.h"
#include "core/strings/string_hash.h"
#include "ai/behaviours/target_search/target_rating.h"
#include "ai/behaviours/target_search/target_validity.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"
#include "interfaces/base/team_numbers.h"
#include "interfaces/damage/damage_interface.h"
#include "render/entity_draw/camera_render_globals.h"

namespace {

struct param_names {
  uint32_t threat_capacity = compute_string_hash("threat_capacity");
  uint32_t current_threat_level = compute_string_hash("current_threat_level");
  uint32_t threat_value = compute_string_hash("threat_value");
  uint32_t engagement_capacity = compute_string_hash("engagement_capacity");
  uint32_t engagement_weight = compute_string_hash("engagement_weight");
  uint32_t slim_target_distance = compute_string_hash("slim_target_distance");
  uint32_t targeting_weight = compute_string_hash("targeting_weight");
  uint32_t on_screen = compute_string_hash("on_screen");
  uint32_t force_target = compute_string_hash("force_target");
  uint32_t desired_target = compute_string_hash("desired_target");
  uint32_t auto_scan = compute_string_hash("auto_scan");
  uint32_t ai_new_threat = compute_string_hash("AI_NEW_THREAT");
  uint32_t ai_change_threat = compute_string_hash("AI_CHANGE_THREAT");
  uint32_t ai_lost_threat = compute_string_hash("AI_LOST_THREAT");
  uint32_t ai_puppet_threat = compute_string_hash("AI_PUPPET_THREAT");
};

// The hashes are computed once, on the first call, so they are ready whichever code asks first,
// static constructors included.
const param_names& names() {
  static const param_names n;
  return n;
}

int32_t engage_flag_index() {
  // Looked up once and then kept for the life of the program, so the dictionary is not searched
  // again at each engagement update.
  static const int32_t index = ai_flag_dictionary::instance()->find(compute_string_hash("engage_flag"), true);
  return index;
}

int32_t needs_tactics_flag_index() {
  static const int32_t index = ai_flag_dictionary::instance()->find(compute_string_hash("needs_tactics"), true);
  return index;
}

constexpr uint32_t team_true_neutral = 19;
constexpr uint32_t wounded_category = 3;
// The hero's automatic scans: enemies by team (bit 0, which also orders
// the hits by threat score), damageable (3) with hit points (4), in sight
// (6) and visible (16).
constexpr uint32_t auto_scan_flags = 0x10059u;
// A desired target is rated for sight only: line of sight, hit points and
// visibility, no team test.
constexpr uint32_t desired_rating_flags = 0x10050u;
// The flag bits the rating reads itself and the target filter does not.
constexpr uint32_t rating_only_bits = 0x40u | 0x80u | 0x100000u | 0x1000000u | 0x8000000u;
// An actor is on screen when the camera looks at it within this cosine.
constexpr float on_screen_cosine = 0.6f;

// The world list of combat targets. Its lock comes before every module
// lock: join, leave and the cursor fix-up of a leaving module take it
// first. The links are written under it and read with atomic loads by the
// walkers, which hold only their own module's lock.
recursive_lock world_list_lock{};
// The newest module stands first, because the constructor links in front of the head.
combat_target_inode* world_list_head = nullptr;

// The acquire load pairs with the release store in store_link: a walker that reads a link also
// sees what was written to that module before it was linked.
combat_target_inode* load_link(combat_target_inode* const* link) { return __atomic_load_n(link, __ATOMIC_ACQUIRE); }
void store_link(combat_target_inode** link, combat_target_inode* value) {
  __atomic_store_n(link, value, __ATOMIC_RELEASE);
}

vector3d position_of(const entity_base* e) {
  vector3d p{0.0f, 0.0f, 0.0f};
  if (e != nullptr) e->get_abs_position(p);
  return p;
}

float distance_between(const vector3d& a, const vector3d& b) {
  return vector3d(a.x - b.x, a.y - b.y, a.z - b.z).length();
}

// The combat target module of an actor with an AI; null otherwise.
combat_target_inode* combat_module_of(entity_base* e) {
  if (e == nullptr || !e->is_actor()) return nullptr;
  target_search_inode* m = ai_target_search_of(ai_core_of(e), 30);
  if (m == nullptr) return nullptr;
  // The module found under 30 is known only as a target search, so its class is tested, derived
  // classes included, before the cast down.
  const uint32_t hash = combat_target_inode::mash_class_hash;
  return m->get_class_hash() == hash || m->derives_from(hash) ? static_cast<combat_target_inode*>(m) : nullptr;
}

bool entity_alive(const entity_base* e) { return e != nullptr && e->is_alive(); }

// How a held target rates from the actor, with every test reported.
struct kept_target_rating {
  float value = -1.0f;
  bool distance_passed = false;
  bool sight_passed = false;
};

// The candidate rating of a held target seen from the actor: the value (-1
// unless every test passed) and, when the flags ask for every test to be
// run, whether the distance band and the line of sight passed.
kept_target_rating rate_kept_target(actor* self, entity_base* t, float min_range, float max_range,
                                    float min_height, float max_height, float min_cos, float min_elevation_cos,
                                    uint32_t flags) {
  kept_target_rating r;
  // With no target the value stays -1 and both tests count as failed, which update_threat treats
  // like a target out of range.
  if (t == nullptr) return r;
  target_hit_info hit(t->handle);
  r.value = evaluate_target_for_actor(&hit, self, min_range, max_range, min_height, max_height, min_cos,
                                      min_elevation_cos, flags, nullptr);
  r.distance_passed = (hit.flags & target_hit_bits::distance) != 0;
  r.sight_passed = (hit.flags & target_hit_bits::sight) != 0;
  return r;
}

bool names_an_entity(const info_node* node, uint32_t name) {
  uint32_t handle = 0;
  node->params().get_entity(&handle, name, 0, nullptr);
  // A handle whose entity has gone counts as no name at all, so a stale parameter does not keep
  // frames coming.
  return handle != 0 && entity_base_from_handle(handle) != nullptr;
}

actor* actor_of(const combat_target_inode* node) { return node != nullptr ? node->get_actor() : nullptr; }

// The handle must still resolve to this very actor; one whose handle is dead or names something
// else counts as not alive.
bool actor_alive(const actor* a) { return a != nullptr && entity_from_handle(a->handle) == a && a->is_alive(); }

}  // namespace

// ---- engagement list ----------------------------------------------------------------------------

engagement_list::engagement_list(combat_target_inode* list_owner)
    : count(0), owner(list_owner), reservists_begin(slots), end(slots), reserved{0, 0, 0}, dropped(0) {
  // One array holds both groups: the engaged from slots up to reservists_begin, the waiting from
  // there up to end. count equals end - slots throughout, and the methods below must move all
  // three together.
  std::fill(std::begin(slots), std::end(slots), nullptr);
}

void engagement_list::clear() {
  recursive_lock_guard hold(&lock);
  // Moves the marks only. The old pointers stay in the slots, so a reader must stop at end and not
  // look for a null.
  count = 0;
  reservists_begin = slots;
  end = slots;
}

bool engagement_list::add(combat_target_inode* engager) {
  if (engager == nullptr) return false;
  recursive_lock_guard hold(&lock);
  // An engager already listed is reported as a success without a second entry, so a caller may add
  // it repeatedly. When the list is full the newcomer is refused and counted in dropped.
  for (combat_target_inode** at = slots; at != end; ++at)
    if (*at == engager) return true;
  if (count >= capacity) {
    ++dropped;
    return false;
  }
  // A newcomer lands behind reservists_begin, so it waits until the next update sorts the list and
  // admits it. Three added after a clear read as 0 engaged and 3 waiting.
  slots[count++] = engager;
  end = slots + count;
  return true;
}

void engagement_list::remove(const combat_target_inode* engager) {
  recursive_lock_guard hold(&lock);
  // Closes the gap in place and keeps the order. The boundary moves down only if the entry was
  // among the engaged: removing A from A B | C leaves B | C, with reservists_begin going from
  // slots + 2 to slots + 1, while removing C leaves it alone.
  combat_target_inode** engaged_end = reservists_begin;
  combat_target_inode** out = slots;
  for (combat_target_inode** at = slots; at != end; ++at) {
    if (*at == engager) {
      if (at < reservists_begin) --engaged_end;
      continue;
    }
    *out++ = *at;
  }
  for (combat_target_inode** at = out; at != end; ++at) *at = nullptr;
  count = static_cast<uint32_t>(out - slots);
  reservists_begin = engaged_end;
  end = out;
}

void engagement_list::update() {
  struct entry {
    combat_target_inode* node;
    int32_t weight;
    float distance;
  };
  const param_names& n = names();
  recursive_lock_guard hold(&lock);
  // Works on a copy of the weights and distances, so a parameter changed by another module during
  // the sort cannot upset the comparisons.
  entry entries[capacity];
  uint32_t kept = 0;
  for (combat_target_inode** at = slots; at != end; ++at) {
    combat_target_inode* e = *at;
    if (e == nullptr || !actor_alive(actor_of(e))) continue;
    // An engager that never set a distance reads as -1 and so comes before those of its weight
    // with a real distance.
    entries[kept++] = entry{e, static_cast<int32_t>(e->params().get_int(n.engagement_weight, 1, nullptr)),
                            e->params().get_float(n.slim_target_distance, -1.0f, nullptr)};
  }
  // A distance that is no number goes after every other of its weight.
  for (uint32_t i = 0; i < kept; ++i)
    if (std::isnan(entries[i].distance)) entries[i].distance = std::numeric_limits<float>::infinity();
  // Heavier engagers come first and, at equal weight, nearer ones. The sort is stable, so full
  // ties keep their earlier order and do not swap places from one update to the next.
  std::stable_sort(entries, entries + kept, [](const entry& a, const entry& b) {
    if (a.weight != b.weight) return a.weight > b.weight;
    return a.distance < b.distance;
  });
  for (uint32_t i = 0; i < capacity; ++i) slots[i] = i < kept ? entries[i].node : nullptr;
  count = kept;
  const int64_t limit = owner != nullptr ? owner->params().get_int(n.engagement_capacity, 3, nullptr) : 3;
  // Summed in 64 bits, so large weights cannot overflow it.
  int64_t sum = 0;
  uint32_t admitted = 0;
  const int32_t flag = engage_flag_index();
  // An engager is admitted while the running sum, its own weight included, stays below the limit.
  // With the default limit of 3 and three weights of 1 the sums are 1, 2 and 3: two are engaged
  // and the third waits. Weights of 2 and 1 give 2 and 3, so just the first is engaged.
  for (uint32_t i = 0; i < kept; ++i) {
    sum += entries[i].weight;
    const bool engaged = sum < limit;
    if (engaged) admitted = i + 1;
    ai_flag_set* flags = ai_core_basic_flags(entries[i].node->get_owner());
    // Written for those who wait as well, so an engager pushed out of the front group loses its
    // flag in the same update.
    if (flags != nullptr) flags->set(flag, engaged);
  }
  reservists_begin = slots + admitted;
  end = slots + kept;
}

// ---- construction -------------------------------------------------------------------------------

combat_target_inode::combat_target_inode() {
  recursive_lock_guard hold(&world_list_lock);
  // The module's own link is set before the head points to it; the other way round, a walker
  // without the world lock could reach this module and find no way on.
  next_combat_target = world_list_head;
  store_link(&world_list_head, this);
}

combat_target_inode::~combat_target_inode() {
  recursive_lock_guard world(&world_list_lock);
  {
    // The module's own lock is released at the end of this block, before the loop below takes the
    // other modules' locks one at a time. Two modules' locks are thus not held together there.
    recursive_lock_guard own(&lock);
    {
      recursive_lock_guard held(&grapple_lock);
      grapple_holder = 0;
    }
    // Done while the target can still be looked up: it takes this module off the target's
    // attackers and raises the lost event if the target was engaged.
    combat_target_inode::clear_target();
  }
  // Unlinked first: a walker that has not reached this module yet passes
  // it by; one that stands on it is moved on below, under its own lock.
  for (combat_target_inode** link = &world_list_head; *link != nullptr; link = &(*link)->next_combat_target) {
    if (*link != this) continue;
    store_link(link, next_combat_target);
    break;
  }
  for (combat_target_inode* m = world_list_head; m != nullptr; m = m->next_combat_target) {
    {
      recursive_lock_guard theirs(&m->lock);
      // The successor is a linked module or null, and the world lock held here keeps it from
      // leaving before the cursor has moved.
      if (m->cursor == this) m->cursor = next_combat_target;
    }
    // No list of another actor keeps a module that is gone: the ordering,
    // the threat upkeep and the threat rating read their members.
    if (m->engagement != nullptr) m->engagement->remove(this);
    m->remove_hostile(this);
    m->remove_attacker(this);
  }
  // Cleared after the loop, which still needs the link to move the cursors on.
  next_combat_target = nullptr;
  delete engagement;
  engagement = nullptr;
}

combat_target_inode* combat_target_inode::list_head() { return load_link(&world_list_head); }

void combat_target_inode::set_owner(ai_core* core) {
  // Only an actor of team 0 gets an engagement list, made once and kept if the owner changes
  // later. For the rest the pointer stays null, and the engagement methods answer false, null or
  // 0.
  if (core != nullptr && core->team == 0 && engagement == nullptr) engagement = new engagement_list(this);
  target_search_inode::set_owner(core);
}

bool combat_target_inode::wants_frame(uint32_t pass) const {
  if (pass != 0) return false;
  if (target_search_inode::wants_frame(pass)) return true;
  if (target.handle != 0 && entity_base_from_handle(target.handle) != nullptr) return true;
  const param_names& n = names();
  if (names_an_entity(this, n.force_target) || names_an_entity(this, n.desired_target)) return true;
  // The parameter reads as 10 when unset, so a living actor wants its frame unless auto_scan was
  // set to 0.
  return actor_alive(get_actor()) && params().get_int(n.auto_scan, 10, nullptr) != 0;
}

void combat_target_inode::frame_advance(float dt) {
  const param_names& n = names();
  recursive_lock_guard hold(&lock);
  if (grapple_holder != 0) validate_grapple_holder();
  actor* self = get_actor();

  if (self != nullptr) {
    const matrix4x4& cam = camera_world();
    const vector3d forward(cam.m[2][0], cam.m[2][1], cam.m[2][2]);
    const vector3d at = position_of(self);
    const vector3d to(at.x - cam.m[3][0], at.y - cam.m[3][1], at.z - cam.m[3][2]);
    const float lengths = forward.length() * to.length();
    // Compares the cosine of the angle between the camera's forward row and the line to the actor.
    // An actor 10 ahead and 10 aside gives about 0.71 and counts as seen; 10 ahead and 20 aside
    // gives about 0.45 and does not. The length test avoids dividing by zero when the actor stands
    // at the camera.
    const bool seen = lengths > 0.0f && vector3d_dot(forward, to) / lengths > on_screen_cosine;
    params().set_int(n.on_screen, seen ? 1 : 0);
  }

  if (self != nullptr && self->is_hero()) {
    const ai_core* own = get_owner();
    // A hero on the neutral team holds no target at all: forced and desired handles are not even
    // looked at.
    if (own != nullptr && own->team == team_true_neutral) {
      clear_target();
    } else {
      // The forced target.
      const uint32_t forced = get_force_target();
      entity_base* e = forced != 0 ? entity_base_from_handle(forced) : nullptr;
      if (e != nullptr && entity_alive(e)) {
        if (entity_is_true_neutral_ai(e)) {
          clear_target();
        } else if (e == get_target_entity()) {
          // Already the target: forced without a second event, still
          // counted among its attackers.
          if (combat_target_inode* m = combat_module_of(e)) m->add_attacker(this);
          target_status = status_forced;
        } else {
          // The running scan is stopped first, so that it cannot finish later and replace the
          // forced target. set_target leaves the status at seen, so it is raised to forced
          // afterwards.
          stop_scan();
          set_target(target_hit_info(forced));
          set_threat_level(status_forced, true);
        }
      } else if (e != nullptr || forced != 0 || target_status == status_forced) {
        params().set_entity(n.force_target, 0);
        clear_target();
      }

      if (target_status != status_forced) {
        update_threat(dt);
        // An engaged target is left alone until its sticky time runs out; after that a scan may
        // find a better one while the old one is still held.
        if (!is_scanning() && !(target_status >= status_in_combat && sticky_timer > 0.0f)) {
          const int32_t quota = get_auto_scan();
          if (quota != 0 && self->is_alive()) {
            // A negative setting asks for an answer at once: -5 starts a scan with interval 1 and
            // forces a step in this frame, while 10 starts one with interval 10 that runs on over
            // the coming frames.
            start_scan(std::max(quota, 1), auto_scan_flags);
            if (quota < 0) scan_step(dt, true);
          }
        }
      }
      // Tested last, because the update and the forced scan step above may have taken or dropped
      // the target.
      if (get_target_entity() != nullptr && target_status >= status_in_combat) self->raise_event(n.ai_puppet_threat);
    }
  }
  target_search_inode::frame_advance(dt);
}

void combat_target_inode::update_threat(float dt) {
  const param_names& n = names();
  actor* self = get_actor();
  const uint32_t wanted = get_desired_target();
  entity_base* desired = wanted != 0 ? entity_base_from_handle(wanted) : nullptr;
  // A desired entity that is dead or gone is forgotten here, so it can neither hold the current
  // target nor replace it below.
  if (wanted != 0 && !entity_alive(desired)) {
    params().set_entity(n.desired_target, 0);
    desired = nullptr;
  }

  entity_base* t = get_target_entity();
  if (target_status > 0) {
    // The desired target is kept without asking the filter, so its team does not matter. Another
    // target must still pass the filter for the flags it was chosen with.
    const bool keep = target_status != status_forced && t != nullptr &&
                      (t == desired || is_valid_target(self, t, target_flags & ~rating_only_bits, 0, no_team));
    if (!keep) {
      if (desired != nullptr && desired != t)
        take_imposed_target(desired->handle);
      else
        clear_target();
      // Both branches change the target, so the pointer from before must not be used further down.
      t = get_target_entity();
    }
    if (target_status >= status_lost && t != nullptr) {
      const damage_interface* d = damage_interface_of(t);
      if (d != nullptr && d->hit_points.current <= 0) {
        // The forget time starts here and the dead block below already takes dt from it in the
        // same step.
        set_threat_level(status_dead, true);
        forget_timer = get_time_to_forget_target();
      }
    }
  }

  if (target_status >= status_in_combat) {
    if (t != nullptr) t->get_abs_position(record.position);
    // full_compute has the later tests run even after one has failed; without it the distance and
    // sight results read below could be missing.
    const uint32_t flags = (t != nullptr && t == desired ? desired_rating_flags : target_flags) |
                           target_rating_flags::full_compute;
    // An engaged target is held more loosely than a new one is found: no minimum range, twice the
    // maximum, a wide height band and a vertical cosine limit below -1, which no angle can miss.
    // With a maximum of 30 it is held out to 60, but once lost it has to come back inside 30.
    const kept_target_rating r = rate_kept_target(self, t, 0.0f, 2.0f * get_search_max_range(), -100.0f, 100.0f,
                                                  get_search_fov_cos(), -1.1f, flags);
    if (r.value >= 0.0f) {
      set_threat_level(status_seen, true);
      lose_timer = get_time_to_lose_target();
    } else {
      set_threat_level(status_in_combat, true);
      // Out of range loses the target at once. In range, the full time is given again while there
      // is sight or the target is very close; otherwise the timer runs down. With 1.0 left and
      // steps of 0.5, two steps without sight end in lost.
      if (!r.distance_passed) {
        lose_timer = 0.0f;
      } else if (r.sight_passed ||
                 distance_between(position_of(self), record.position) <= get_search_min_los_range()) {
        lose_timer = get_time_to_lose_target();
      } else {
        lose_timer = std::max(lose_timer - dt, 0.0f);
      }
      if (lose_timer <= 0.0f) {
        set_threat_level(status_lost, true);
        forget_timer = get_time_to_forget_target();
      }
    }
  }

  if (target_status == status_dead) {
    forget_timer = std::max(forget_timer - dt, 0.0f);
    if (forget_timer <= 0.0f) clear_target();
  }

  if (target_status == status_lost) {
    // Rated with the search's own ranges and angles, as a fresh candidate would be. This also runs
    // in the step that has just lost the target, so it may be seen again at once or lose its first
    // dt of forget time.
    const kept_target_rating r =
        rate_kept_target(self, get_target_entity(), get_search_min_range(), get_search_max_range(),
                         get_search_min_vert_range(), get_search_max_vert_range(), get_search_fov_cos(),
                         get_search_vert_fov_cos(), target_flags);
    if (r.value < 0.0f) {
      forget_timer = std::max(forget_timer - dt, 0.0f);
      if (forget_timer <= 0.0f) clear_target();
    } else {
      set_threat_level(status_seen, true);
      lose_timer = get_time_to_lose_target();
    }
  }

  if (target_status >= status_in_combat)
    sticky_timer = std::max(sticky_timer - dt, 0.0f);
  else
    sticky_timer = 0.0f;
}

// ---- target -------------------------------------------------------------------------------------

void combat_target_inode::set_threat_level(uint32_t level, bool raise_events) {
  const param_names& n = names();
  recursive_lock_guard hold(&lock);
  // Events are raised only when the status crosses status_in_combat, so a change between seen and
  // in combat raises nothing.
  const uint32_t old = target_status;
  actor* self = get_actor();
  entity_base* t = get_target_entity();
  // Without an entity the asked level is ignored and the status falls to 0.
  if (t == nullptr) {
    if (raise_events && old >= status_in_combat && self != nullptr) self->raise_event(n.ai_lost_threat);
    target_status = 0;
    return;
  }
  combat_target_inode* m = combat_module_of(t);
  if (level < status_in_combat) {
    if (raise_events && old >= status_in_combat && self != nullptr) self->raise_event(n.ai_lost_threat);
    if (m != nullptr) m->remove_attacker(this);
  } else {
    if (raise_events && old < status_in_combat && self != nullptr) self->raise_event(n.ai_new_threat);
    if (m != nullptr) m->add_attacker(this);
  }
  target_status = level;
}

void combat_target_inode::set_target(const target_hit_info& hit) {
  const param_names& n = names();
  recursive_lock_guard hold(&lock);
  // The kind of the search that chose the target is kept with it, since later validity tests and
  // ratings must use those flags even after another scan has started.
  target_flags = search_kind;
  entity_base* old = get_target_entity();
  // Must come before the base replaces the handle, after which the old target's module could no
  // longer be found from here.
  if (combat_target_inode* m = combat_module_of(old)) m->remove_attacker(this);
  target_status = 0;
  // The choice of event rests on whether an old target entity existed, whatever its status was.
  if (actor* self = get_actor()) self->raise_event(old != nullptr ? n.ai_change_threat : n.ai_new_threat);
  target_search_inode::set_target(hit);
  entity_base* e = get_target_entity();
  if (e != nullptr) {
    if (combat_target_inode* m = combat_module_of(e)) m->add_attacker(this);
    target_status = status_seen;
    e->get_abs_position(record.position);
  }
  sticky_timer = get_target_sticky_time();
}

int32_t combat_target_inode::clear_target() {
  recursive_lock_guard hold(&lock);
  // The status goes first: set_threat_level needs the handle to find the target's module and leave
  // its attackers, and the base then clears the handle.
  set_threat_level(0, true);
  return target_search_inode::clear_target();
}

void combat_target_inode::take_imposed_target(uint32_t handle) {
  entity_base* e = entity_base_from_handle(handle);
  const ai_core* own = get_owner();
  // An imposed target that is gone or neutral, or a neutral owner, leaves the actor with no
  // target; the previous one is not kept.
  if (e == nullptr || entity_is_true_neutral_ai(e) || (own != nullptr && own->team == team_true_neutral)) {
    clear_target();
    return;
  }
  set_target(target_hit_info(handle));
}

bool combat_target_inode::finish_scan(uint32_t kind) {
  recursive_lock_guard hold(&lock);
  if (target_search_inode::finish_scan(kind)) return true;
  // The desired target is a fallback for a scan that chose nothing while no target is held. The
  // base's test is named outright so that a held target counts even when it is not engaged.
  if (target_search_inode::has_target()) return false;
  const uint32_t wanted = get_desired_target();
  entity_base* desired = wanted != 0 ? entity_base_from_handle(wanted) : nullptr;
  const ai_core* own = get_owner();
  if (desired == nullptr || entity_is_true_neutral_ai(desired) || (own != nullptr && own->team == team_true_neutral))
    return false;
  set_target(target_hit_info(wanted));
  return true;
}

void combat_target_inode::sort_candidates() { sort_candidates(*candidates); }

uint32_t combat_target_inode::get_threat_level() {
  recursive_lock_guard hold(&lock);
  return target_status;
}

void combat_target_inode::set_desired_target(uint32_t handle) {
  recursive_lock_guard hold(&lock);
  entity_base* e = handle != 0 ? entity_base_from_handle(handle) : nullptr;
  // A handle that does not resolve changes nothing, so the earlier wish stands; 0 is let through
  // and clears the wish.
  if (handle != 0 && e == nullptr) return;
  params().set_entity(names().desired_target, handle);
  // The base's test: any current target, engaged or not, stays.
  if (e != nullptr && !target_search_inode::has_target()) set_target(target_hit_info(handle));
}

// ---- grapple lock -------------------------------------------------------------------------------

void combat_target_inode::set_grapple_lock(uint32_t attacker, bool lock_it) {
  recursive_lock_guard hold(&grapple_lock);
  // A holder whose entity has gone no longer counts, so the next attacker can take the lock. While
  // a live one holds it, requests by others are ignored and only the holder's own release has an
  // effect.
  const bool held = grapple_holder != 0 && entity_base_from_handle(grapple_holder) != nullptr;
  if (held) {
    if (grapple_holder == attacker && !lock_it) grapple_holder = 0;
    return;
  }
  if (lock_it) grapple_holder = attacker;
}

uint32_t combat_target_inode::get_grapple_holder() {
  recursive_lock_guard hold(&grapple_lock);
  return grapple_holder;
}

void combat_target_inode::validate_grapple_holder() {
  recursive_lock_guard hold(&grapple_lock);
  if (grapple_holder == 0) return;
  entity_base* holder = entity_base_from_handle(grapple_holder);
  bool keeps = false;
  if (holder != nullptr && holder->is_alive()) {
    ai_core* core = ai_core_of(holder);
    ai_basic_inode* basic = core != nullptr ? ai_get_basic_inode(core) : nullptr;
    if (basic != nullptr) {
      // The first of the slots 2, 13 and 11 that holds an actor decides. If slot 2 holds some
      // other actor, the lock is dropped even if slot 13 or 11 points here.
      const int32_t slot = basic->target_is_actor(2) ? 2 : (basic->target_is_actor(13) ? 13 : 11);
      entity_base* aim = basic->target_is_actor(slot) ? basic->get_target_entity(slot) : nullptr;
      // The null test matters when this module has no actor, as two nulls would otherwise match
      // and keep the lock.
      keeps = aim != nullptr && aim == static_cast<entity_base*>(get_actor());
    }
  }
  if (!keeps) grapple_holder = 0;
}

// ---- hostile list -------------------------------------------------------------------------------

void combat_target_inode::add_hostile(combat_target_inode* other) {
  if (other == nullptr) return;
  const param_names& n = names();
  recursive_lock_guard hold(&hostiles_lock);
  // A second call for the same module must not count its threat value twice.
  if (std::find(hostiles.begin(), hostiles.end(), other) != hostiles.end()) return;
  const int64_t value = other->params().get_int(n.threat_value, 0, nullptr);
  const int64_t level = params().get_int(n.current_threat_level, 0, nullptr);
  // Keeps the level current between two recounts: a level of 2 and a newcomer worth 3 give 5.
  // remove_hostile leaves the level as it is until update_threat_level sums the list again.
  params().set_int(n.current_threat_level, static_cast<int32_t>(level + value));
  hostiles.push_back(other);
}

bool combat_target_inode::remove_hostile(combat_target_inode* other) {
  recursive_lock_guard hold(&hostiles_lock);
  auto it = std::find(hostiles.begin(), hostiles.end(), other);
  if (it == hostiles.end()) return false;
  hostiles.erase(it);
  return true;
}

bool combat_target_inode::is_on_hostile_list(const combat_target_inode* other) {
  recursive_lock_guard hold(&hostiles_lock);
  return std::find(hostiles.begin(), hostiles.end(), other) != hostiles.end();
}

uint32_t combat_target_inode::hostile_count() {
  recursive_lock_guard hold(&hostiles_lock);
  return static_cast<uint32_t>(hostiles.size());
}

void combat_target_inode::update_threat_level() {
  const param_names& n = names();
  recursive_lock_guard hold(&hostiles_lock);
  const actor* me = get_actor();
  const int32_t needs_tactics = needs_tactics_flag_index();
  // A hostile stays listed while its actor lives, its slot 2 target is this actor, its
  // needs_tactics flag is set and it is not wounded. A missing core, basic module or flag set
  // counts as no longer fighting.
  auto still_fights = [&](combat_target_inode* m) {
    const actor* a = actor_of(m);
    ai_core* core = m != nullptr ? m->get_owner() : nullptr;
    if (!actor_alive(a) || core == nullptr || me == nullptr) return false;
    ai_basic_inode* basic = ai_get_basic_inode(core);
    if (basic == nullptr || basic->get_target_entity(2) != static_cast<const entity_base*>(me)) return false;
    ai_flag_set* flags = ai_core_basic_flags(core);
    return flags != nullptr && flags->get(needs_tactics) && core->state_category != wounded_category;
  };
  hostiles.erase(std::remove_if(hostiles.begin(), hostiles.end(), [&](combat_target_inode* m) { return !still_fights(m); }),
                 hostiles.end());
  // Summed anew from those who remain, which replaces whatever the single additions had built up.
  int64_t sum = 0;
  for (combat_target_inode* m : hostiles) sum += m->params().get_int(n.threat_value, 0, nullptr);
  params().set_int(n.current_threat_level, static_cast<int32_t>(sum));
}

// ---- attackers ----------------------------------------------------------------------------------

void combat_target_inode::add_attacker(combat_target_inode* other) {
  if (other == nullptr) return;
  // Callers reach this while holding their own module's lock. Nothing else is locked under
  // attackers_lock here, so two actors that target each other cannot block one another.
  recursive_lock_guard hold(&attackers_lock);
  if (std::find(attackers.begin(), attackers.end(), other) == attackers.end()) attackers.push_back(other);
}

void combat_target_inode::remove_attacker(combat_target_inode* other) {
  recursive_lock_guard hold(&attackers_lock);
  // Does nothing for a module that is not listed, which set_threat_level relies on when a low
  // status is set again.
  attackers.erase(std::remove(attackers.begin(), attackers.end(), other), attackers.end());
}

bool combat_target_inode::has_attacker(const combat_target_inode* other) {
  recursive_lock_guard hold(&attackers_lock);
  return std::find(attackers.begin(), attackers.end(), other) != attackers.end();
}

uint32_t combat_target_inode::attacker_count() {
  recursive_lock_guard hold(&attackers_lock);
  return static_cast<uint32_t>(attackers.size());
}

bool combat_target_inode::has_threat_capacity(int32_t threat) const {
  const int64_t current = params().get_int(names().current_threat_level, 0, nullptr);
  // Reaching the capacity exactly is allowed: with the default of 2 and a current level of 1, a
  // threat of 1 fits and a threat of 2 does not. The sum is made in 64 bits and cannot wrap.
  return current + threat <= get_threat_capacity();
}

// ---- engagement ---------------------------------------------------------------------------------

bool combat_target_inode::add_engager(combat_target_inode* engager) {
  return engagement != nullptr && engagement->add(engager);
}

void combat_target_inode::clear_engagement() {
  if (engagement != nullptr) engagement->clear();
}

void combat_target_inode::update_engagement() {
  if (engagement != nullptr) engagement->update();
}

combat_target_inode** combat_target_inode::engaged_begin() const {
  // The engaged run from here to engaged_end and the waiting from there to waiting_end, both ends
  // exclusive. Without a list all three are null, so a loop over them runs zero times. The
  // pointers lead into the list itself, so its next clear, remove or update changes what they
  // span.
  return engagement != nullptr ? engagement->slots : nullptr;
}
combat_target_inode** combat_target_inode::engaged_end() const {
  return engagement != nullptr ? engagement->reservists_begin : nullptr;
}
combat_target_inode** combat_target_inode::waiting_end() const {
  return engagement != nullptr ? engagement->end : nullptr;
}
int32_t combat_target_inode::engaged_count() const {
  return engagement != nullptr ? static_cast<int32_t>(engagement->reservists_begin - engagement->slots) : 0;
}
int32_t combat_target_inode::waiting_count() const {
  return engagement != nullptr ? static_cast<int32_t>(engagement->end - engagement->reservists_begin) : 0;
}

void combat_targets_clear_engagement() {
  // The world lock is held for the whole walk, so no module can join or be destroyed meanwhile.
  // Engagers added after this pass stay in waiting until the update pass below divides them.
  recursive_lock_guard hold(&world_list_lock);
  for (combat_target_inode* m = world_list_head; m != nullptr; m = m->next_combat_target) m->clear_engagement();
}

void combat_targets_update_engagement() {
  recursive_lock_guard hold(&world_list_lock);
  for (combat_target_inode* m = world_list_head; m != nullptr; m = m->next_combat_target) m->update_engagement();
}

// ---- world list cursor --------------------------------------------------------------------------

void combat_target_inode::start_candidates() {
  recursive_lock_guard hold(&lock);
  cursor = load_link(&world_list_head);
}

combat_target_inode* combat_target_inode::next_in_list() {
  // A leaving module needs this lock to move the cursor off itself, so the module under the cursor
  // cannot go while its link is read. At the end the cursor stays null, however often this is
  // called.
  recursive_lock_guard hold(&lock);
  if (cursor != nullptr) cursor = load_link(&cursor->next_combat_target);
  return cursor;
}

uint32_t combat_target_inode::current_candidate() {
  const actor* a = cursor != nullptr ? cursor->get_actor() : nullptr;
  // A module without an actor yields 0 although the walk is not over; the end is shown by the
  // cursor, not by this answer.
  return a != nullptr ? a->handle : 0u;
}

// ---- candidate order ----------------------------------------------------------------------------

bool combat_target_inode::hit_before(uint32_t mode, const target_hit_info& a, const target_hit_info& b) {
  // A value that is not finite is treated as unset, because comparisons with NaN are all false and
  // would leave the order undefined.
  const float av = std::isfinite(a.value) ? a.value : target_hit_value_unset;
  const float bv = std::isfinite(b.value) ? b.value : target_hit_value_unset;
  if ((mode & 3u) == 0) return av > bv;
  const bool a_rated = std::isfinite(a.score) && a.score != target_hit_score_unset;
  const bool b_rated = std::isfinite(b.score) && b.score != target_hit_score_unset;
  // A rated hit goes before an unrated one in either direction, so with lowest first an unset
  // score cannot win by its number.
  if (a_rated != b_rated) return a_rated;
  // Bit 0 puts the highest score first, bit 1 alone the lowest, and bit 0 decides when both are
  // set. Scores of 5 and 3 come as 5, 3 in mode 1 and as 3, 5 in mode 2; 2.0 and 2.00005 count as
  // equal and the value decides.
  if (a_rated && std::fabs(a.score - b.score) >= 0.0001f) return (mode & 1u) != 0 ? a.score > b.score : a.score < b.score;
  return av > bv;
}

void combat_target_inode::sort_candidates(std::vector<target_hit_info>& hits) const {
  const uint32_t mode = target_flags;
  // Scores within 0.0001 are equal, which is no strict order: a merge sort
  // stays within the range whatever the comparisons answer.
  std::stable_sort(hits.begin(), hits.end(),
            [mode](const target_hit_info& a, const target_hit_info& b) { return hit_before(mode, a, b); });
}

// ---- parameters ---------------------------------------------------------------------------------

int32_t combat_target_inode::get_threat_capacity() const {
  return static_cast<int32_t>(params().get_int(names().threat_capacity, 2, nullptr));
}
void combat_target_inode::set_threat_capacity(int32_t n) { params().set_int(names().threat_capacity, n); }
// Read by other modules: a hostile's value is added to the level of the one that lists it.
void combat_target_inode::set_threat_value(int32_t n) { params().set_int(names().threat_value, n); }
void combat_target_inode::set_engagement_capacity(int32_t n) { params().set_int(names().engagement_capacity, n); }
// Set on the engager, not on its target: the target's engagement list reads it to order engagers
// of equal weight.
void combat_target_inode::set_target_distance(float d) { params().set_float(names().slim_target_distance, d); }
int32_t combat_target_inode::get_targeting_weight() const {
  return static_cast<int32_t>(params().get_int(names().targeting_weight, 1, nullptr));
}
void combat_target_inode::set_targeting_weight(int32_t n) { params().set_int(names().targeting_weight, n); }
// Written by frame_advance, so it answers false until the module has had a frame with an actor.
bool combat_target_inode::is_on_screen() const { return params().get_int(names().on_screen, 0, nullptr) != 0; }
