/*
 * Resolves AI targets to positions, alone, as an averaged collection or as a patrol route. Entity
 * targets keep a handle and look the entity up on each call, so one that no longer resolves turns
 * invalid instead of dangling. A collection owns its members and deletes them; a patrol adds an
 * index into them, with -1 meaning no current point. The hero target is a single shared object,
 * made on demand and refreshed from the registered handle source.
 */
#include "ai/targets/ai_simple_target.h"

#include <algorithm>
#include <atomic>

#include "entity/model/entity_base.h"

namespace {

uint32_t (*hero_handle_source)() = nullptr;
// Made on first use, which may come from several AI jobs at once: the first
// to publish it wins and the others free theirs.
std::atomic<ai_simple_target_entity*> hero_target{nullptr};

uint32_t handle_of(const entity_base* e) { return e != nullptr ? e->handle : 0; }

}  // namespace

entity_base* ai_simple_target_entity::get_entity() const { return entity_base_from_handle(handle); }

vector3d& ai_simple_target_entity::get_position(vector3d& out, uint32_t) const {
  if (entity_base* e = get_entity())
    e->get_abs_position(out);
  else
    out = vector3d{0.0f, 0.0f, 0.0f};
  return out;
}

uint32_t ai_simple_target_entity::get_kind() const {
  return get_entity() != nullptr ? ai_target_entity : ai_target_invalid;
}

ai_simple_target_collection::~ai_simple_target_collection() {
  for (ai_simple_target* m : members) delete m;
}

vector3d& ai_simple_target_collection::get_position(vector3d& out, uint32_t) const {
  vector3d sum{0.0f, 0.0f, 0.0f};
  for (const ai_simple_target* m : members) {
    vector3d p;
    m->get_position(p);
    sum.x += p.x;
    sum.y += p.y;
    sum.z += p.z;
  }
  // Without members the mean is taken as the zero vector rather than 0/0.
  if (!members.empty()) {
    const float n = static_cast<float>(members.size());
    sum.x /= n;
    sum.y /= n;
    sum.z /= n;
  }
  return out = sum;
}

// Ownership depends on the kind. Locations and entities are rebuilt as new members, so the caller
// keeps its object; a waypoint is stored itself and later deleted by the collection. Other kinds,
// including an entity that no longer resolves, are not added.
void ai_simple_target_collection::add_target(ai_simple_target* target) {
  if (target == nullptr) return;
  switch (target->get_kind()) {
    case ai_target_location: {
      vector3d p;
      add_location(target->get_position(p));
      break;
    }
    case ai_target_entity:
      add_entity(static_cast<ai_simple_target_entity*>(target)->get_entity());
      break;
    case ai_target_waypoint_entity:
    case ai_target_waypoint_location:
      members.push_back(target);
      break;
    default:
      break;
  }
}

void ai_simple_target_collection::add_entity(entity_base* entity) {
  members.push_back(new ai_simple_target_entity(handle_of(entity)));
}

void ai_simple_target_collection::add_location(const vector3d& position) {
  members.push_back(new ai_simple_target_location(position));
}

void ai_simple_target_collection::clear() {
  for (ai_simple_target* m : members) delete m;
  members.clear();
}

uint32_t ai_simple_target_collection::remove_invalid() {
  // A partition keeps the rejected pointers intact behind the split, where they can still be
  // deleted; remove_if would leave unspecified values there. The stable form preserves the
  // members' order, which a patrol walks by index.
  auto keep = std::stable_partition(members.begin(), members.end(),
                                    [](const ai_simple_target* m) { return m->get_kind() != ai_target_invalid; });
  for (auto it = keep; it != members.end(); ++it) delete *it;
  members.erase(keep, members.end());
  return size();
}

// Without a current point, as after a finished once route, the answer is the mean of all members.
vector3d& ai_simple_target_patrol::get_position(vector3d& out, uint32_t name) const {
  if (const ai_simple_target* c = get_current()) return c->get_position(out);
  return ai_simple_target_collection::get_position(out, name);
}

void ai_simple_target_patrol::add_entity(entity_base* entity) {
  // The first point lifts current from -1 to 0. A once route that has ended also has -1 but still
  // has members, so adding to it does not restart it.
  if (members.empty()) ++current;
  ai_simple_target_collection::add_entity(entity);
}

void ai_simple_target_patrol::add_location(const vector3d& position) {
  if (members.empty()) ++current;
  ai_simple_target_collection::add_location(position);
}

void ai_simple_target_patrol::clear() {
  ai_simple_target_collection::clear();
  current = -1;
}

// With current at 2 this is member 1; at 0 or -1 there is no earlier point and the mean is given.
vector3d& ai_simple_target_patrol::get_previous_position(vector3d& out) const {
  if (current >= 1 && static_cast<uint32_t>(current - 1) < members.size())
    return members[static_cast<uint32_t>(current - 1)]->get_position(out);
  return ai_simple_target_collection::get_position(out);
}

ai_simple_target* ai_simple_target_patrol::get_current() const {
  if (current < 0 || static_cast<uint32_t>(current) >= members.size()) return nullptr;
  return members[static_cast<uint32_t>(current)];
}

// With three members, loop goes 0, 1, 2, 0; once goes 0, 1, 2, -1 and starts over at 0 if called
// again; ping-pong goes 0, 1, 2, 1, 0, 1, flipping direction in the same step that turns back.
int32_t ai_simple_target_patrol::advance(uint32_t mode) {
  const int32_t n = static_cast<int32_t>(members.size());
  int32_t& i = current;
  switch (mode) {
    case ai_patrol_loop:
      if (++i >= n) i = 0;
      break;
    case ai_patrol_once:
      if (++i >= n) i = -1;
      break;
    case ai_patrol_ping_pong:
      if (direction == 1) {
        if (i + 1 < n) {
          ++i;
        } else {
          --i;
          direction = 0;
        }
      } else if (i > 0) {
        --i;
      } else {
        ++i;
        direction = 1;
      }
      break;
    case ai_patrol_random: {
      // With fewer than two members no other index exists, so the index
      // stays. A draw so close to 2^32 that the float rounds to 1.0 would
      // name one past the last member: it names the last one instead.
      if (n < 2) break;
      int32_t candidate = i;
      while (candidate == i) {
        // A linear congruential step whose result is scaled to the member count: a seed of
        // 3000000000 with four members gives 0.698 * 4 = 2.79, so index 2. A draw equal to the
        // current index is repeated.
        seed = seed * 1103515245u + 12345u;
        const float r = static_cast<float>(seed) * (1.0f / 4294967296.0f);
        candidate = std::min(static_cast<int32_t>(r * static_cast<float>(n)), n - 1);
      }
      i = candidate;
      break;
    }
    default:
      break;
  }
  return i;
}

void ai_simple_target_patrol::add_waypoint_location(const vector3d& position, float speed, int32_t parameter) {
  if (members.empty()) ++current;
  add_target(new ai_waypoint_location(position, speed, parameter));
}

void ai_simple_target_patrol::add_waypoint_entity(entity_base* entity, float speed, int32_t parameter) {
  if (members.empty()) ++current;
  add_target(new ai_waypoint_entity(handle_of(entity), speed, parameter));
}

ai_simple_target_entity* get_hero_target() {
  // The game's hero may change (or go) while the target is kept, so the
  // handle is taken again on each use; it is written only when it changed.
  const uint32_t handle = hero_handle_source != nullptr ? hero_handle_source() : 0;
  ai_simple_target_entity* target = hero_target.load(std::memory_order_acquire);
  if (target == nullptr) {
    auto* made = new ai_simple_target_entity(handle);
    // A failed exchange loads the winner's pointer into target, so both branches leave it
    // non-null.
    if (hero_target.compare_exchange_strong(target, made, std::memory_order_acq_rel, std::memory_order_acquire))
      target = made;
    else
      delete made;
  }
  if (target->handle != handle) target->handle = handle;
  return target;
}

// The exchange hands the object to one caller only, and a later get_hero_target makes a new one.
// Pointers obtained earlier dangle from here on.
void destroy_hero_target() {
  delete hero_target.exchange(nullptr, std::memory_order_acq_rel);
}

void ai_set_hero_handle_source(uint32_t (*source)()) { hero_handle_source = source; }
