#include "ai/behaviours/cover/ai_cover_inode.h"

#include <cmath>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/actor_core/module_passes.h"
#include "ai/paths/ai_cover_marker.h"
#include "entity/actor/actor.h"
#include "resources/classes/mash_name_hash.h"

namespace {

constexpr uint32_t cover_module_kind = 18;
constexpr uint32_t max_cover_to_target_distance = mash_name_hash("max_cover_to_target_distance");
constexpr uint32_t min_cover_to_target_distance = mash_name_hash("min_cover_to_target_distance");
constexpr uint32_t max_cover_to_target_angle = mash_name_hash("max_cover_to_target_angle");
constexpr uint32_t max_self_to_cover_distance = mash_name_hash("max_self_to_cover_distance");
// A marker must lie this far inside the tether for the actor to use it.
constexpr float tether_margin = 0.5f;
// A search that finds nothing better keeps the current cover only within
// this squared distance (75 units), whatever the module's own limit says.
constexpr float kept_cover_limit = 5625.0f;

// The list's read side for a scope. Never nested: a writer waiting between
// two read entries of one thread would hold the second one out for good.
struct cover_list_read {
  recursive_rw_lock& lock;
  explicit cover_list_read(cover_marker_list& list) : lock(list.lock) { lock.lock_read(); }
  ~cover_list_read() { lock.unlock_read(); }
  cover_list_read(const cover_list_read&) = delete;
  cover_list_read& operator=(const cover_list_read&) = delete;
};

// The cover marker behind a handle: null when the handle does not resolve,
// names another kind of entity, or names a marker that has left the list
// (its links no longer lead anywhere).
ai_cover_marker* listed_marker(uint32_t handle, const cover_marker_list& list) {
  entity_base* e = entity_base_from_handle(handle);
  if (e == nullptr || !e->is_ai_cover_marker()) return nullptr;
  auto* m = static_cast<ai_cover_marker*>(e);
  return m->list == &list ? m : nullptr;
}

float distance_squared(const vector3d& a, const vector3d& b) {
  return vector3d(a.x - b.x, a.y - b.y, a.z - b.z).length_squared();
}

vector3d position_of(const entity_base& e) {
  vector3d p;
  e.get_abs_position(p);
  return p;
}

}  // namespace

ai_cover_inode::~ai_cover_inode() {
  stop_search();
  cover = 0;
}

void ai_cover_inode::post_unmash() {
  info_node::post_unmash();
  search_cursor = best_cover = cover = threat = 0;
  threat_position = vector3d(0.0f, 0.0f, 0.0f);
}

void ai_cover_inode::release_members() {
  stop_search();
  cover = 0;
  info_node::release_members();
}

bool ai_cover_inode::registers_for_pass(uint32_t pass) const { return pass == module_frame_pass; }

bool ai_cover_inode::wants_frame(uint32_t pass) const {
  if (pass != 0) return false;
  return threat != 0 || cover != 0 || search_cursor != 0;
}

vector3d ai_cover_inode::actor_position() const {
  const actor* a = get_actor();
  return a != nullptr ? position_of(*a) : vector3d(0.0f, 0.0f, 0.0f);
}

ai_cover_marker* ai_cover_inode::get_cover_marker() const {
  entity_base* e = entity_base_from_handle(cover);
  return e != nullptr && e->is_ai_cover_marker() ? static_cast<ai_cover_marker*>(e) : nullptr;
}

int32_t ai_cover_inode::get_cover_kind() const {
  const ai_cover_marker* m = get_cover_marker();
  return m != nullptr ? m->get_cover_kind() : -1;
}

bool ai_cover_inode::is_cover_valid(const ai_cover_marker* marker, const vector3d& target, float limit) const {
  if (marker == nullptr || marker->get_cover_kind() == -1 || marker->world_po == nullptr) return false;
  const vector3d at = position_of(*marker);
  if (get_actor() != nullptr && distance_squared(at, actor_position()) >= limit) return false;
  const vector3d v(target.x - at.x, target.y - at.y, target.z - at.z);
  const float d2 = v.length_squared();
  const float most = params().get_float(max_cover_to_target_distance, 30.0f, nullptr);
  const float least = params().get_float(min_cover_to_target_distance, 5.0f, nullptr);
  if (d2 < least * least || d2 > most * most) return false;
  // In front of the cover, strictly inside the arc; a wide arc never takes
  // in what lies behind.
  const float d = std::sqrt(d2);
  const matrix4x4& po = *marker->world_po;
  const float facing = d > 0.0f ? (v.x * po.m[2][0] + v.y * po.m[2][1] + v.z * po.m[2][2]) / d : 0.0f;
  const float arc = params().get_float(max_cover_to_target_angle, 1.0471976f, nullptr);
  if (facing < 0.0f || !(facing > std::cos(arc))) return false;
  const ai_core* core = get_owner();
  return core == nullptr || core->is_within_tether(at, tether_margin);
}

// ---- the search ----

bool ai_cover_inode::start_search_held() {
  if (search_cursor != 0) return false;
  best_cover = 0;
  const ai_cover_marker* head = ai_cover_markers().head;
  search_cursor = head != nullptr ? head->handle : 0u;
  return true;
}

bool ai_cover_inode::start_search() {
  cover_list_read held(ai_cover_markers());
  return start_search_held();
}

void ai_cover_inode::search_from(entity_base* threat_entity) {
  if (threat_entity != nullptr) {
    threat = threat_entity->handle;
    threat_position = position_of(*threat_entity);
  } else {
    threat = 0;
    threat_position = actor_position();
  }
  start_search();
}

void ai_cover_inode::stop_search() {
  if (search_cursor == 0) return;
  search_cursor = 0;
  best_cover = 0;
}

void ai_cover_inode::frame_advance(float) {
  if (cover != 0 && entity_base_from_handle(cover) == nullptr) cover = 0;
  if (threat != 0) {
    if (const entity_base* t = entity_base_from_handle(threat))
      threat_position = position_of(*t);
    else
      threat = 0;  // the last position it was seen at stays
  }
  if (search_cursor == 0) return;

  cover_marker_list& list = ai_cover_markers();
  cover_list_read held(list);
  ai_cover_marker* m = listed_marker(search_cursor, list);
  if (m == nullptr) {
    // The marker under the cursor went: start again from the head, against
    // the threat where there still is one.
    search_cursor = best_cover = 0;
    if (entity_base* t = entity_base_from_handle(threat)) {
      threat_position = position_of(*t);
    } else {
      threat = 0;
    }
    start_search_held();
    m = listed_marker(search_cursor, list);
  }

  const vector3d self = actor_position();
  const float reach = params().get_float(max_self_to_cover_distance, 75.0f, nullptr);
  float limit = reach * reach;
  bool found = false;
  if (const ai_cover_marker* best = listed_marker(best_cover, list);
      best != nullptr && is_cover_valid(best, threat_position, limit)) {
    found = true;
    limit = distance_squared(position_of(*best), self);
  }
  for (uint32_t walked = 0; walked < markers_per_frame && m != nullptr; ++walked) {
    if (m->handle != cover && is_cover_valid(m, threat_position, limit)) {
      best_cover = m->handle;
      found = true;
      limit = distance_squared(position_of(*m), self);
    }
    m = m->next;
  }
  search_cursor = m != nullptr ? m->handle : 0u;
  if (search_cursor != 0) return;  // on in the next frame

  if (found)
    cover = best_cover;
  else if (!is_cover_valid(get_cover_marker(), threat_position, kept_cover_limit))
    cover = 0;
  best_cover = 0;
}

ai_cover_inode* find_cover_module(const ai_core* core) {
  info_node* module = core != nullptr ? core->get_inode(cover_module_kind) : nullptr;
  return module != nullptr && module->is_a(ai_cover_inode::mash_class_hash) ? static_cast<ai_cover_inode*>(module)
                                                                            : nullptr;
}

void bind_cover_mash_classes() { mash_bind_class<ai_cover_inode>(); }
