/*
 * Puts a group of entities to sleep when none is in view or near the camera for a while, and wakes
 * them when one is. Each fakir keeps its members as pooled nodes holding handles, which are
 * resolved again at each use because a member can die at any time. The world frame walks the
 * process-wide list under its lock, and each fakir drops dead nodes, tests the rest and changes
 * mode. Each fakir's node lock guards its own list and is taken inside the list lock during that
 * walk.
 */
#include "entity/kinds/fakir.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/base/stub_log.h"
#include "core/math/matrix4x4.h"
#include "entity/model/entity_math.h"
#include "entity/model/entity_pool.h"
#include "entity/model/services/entity_world_services.h"
#include "entity/model/services/game_state.h"

namespace {

// The flag that asks the renderer's culling for the view and the occluders.
constexpr uint32_t cull_with_occluders = 1;
constexpr uint32_t fade_faded_out = 1;

constinit entity_pool node_pool("fakir_node", sizeof(fakir_node), 64, true);

// The process-wide list of fakirs; the world frame walks it under its lock.
recursive_lock fakirs_lock{};
// Created by the first fakir to join and deleted when the last one leaves, so null means there are
// none. Read and written only under fakirs_lock.
std::vector<fakir*>* fakirs = nullptr;

// Holds a lock until the end of the enclosing block, so early returns release it too.
struct scope {
  explicit scope(recursive_lock* l) : lock(l) { recursive_lock_enter(lock); }
  ~scope() { recursive_lock_release(lock); }
  recursive_lock* lock;
};

// Resolves a handle to an entity. Null covers both a handle that finds nothing and one that finds
// an object that is not an entity.
entity* live_member(uint32_t handle) {
  keld_base* k = entity_from_handle(handle);
  return k != nullptr && k->is_entity() ? static_cast<entity*>(k) : nullptr;
}

vector3d world_position(const entity_base& e) {
  vector3d p;
  e.get_abs_position(p);
  return p;
}

// A point of the fakir's local frame in world space, and back.
vector3d to_world(const entity_base& f, const vector3d& p) {
  return f.world_po != nullptr ? po_transform_point(*f.world_po, p) : p;
}
vector3d to_local(const entity_base& f, const vector3d& p) {
  // Without a world transform the local frame is taken as the world's own, in both directions.
  if (f.world_po == nullptr) return p;
  matrix4x4 inverse;
  // This inverse holds only for a transform made of rotation and translation, without scale.
  matrix4x4_orthonormal_inverse(inverse, *f.world_po);
  return po_transform_point(inverse, p);
}

}  // namespace


fakir::~fakir() { release_nodes(); }

void fakir::post_unmash() {
  entity::post_unmash();
  // The lock's words come from the pack image, so they are zeroed before anything takes the lock.
  std::memset(&node_lock, 0, sizeof(node_lock));
  init();
}

void fakir::release_members() {
  release_nodes();
  entity::release_members();
}

void fakir::init() {
  nodes = nullptr;
  mode = mode_new;
  unseen_time = 0.0f;
  scope s(&fakirs_lock);
  if (fakirs == nullptr) fakirs = new std::vector<fakir*>();
  fakirs->push_back(this);
}

void fakir::release_nodes() {
  {
    // The list lock is dropped at the end of this block, before the node lock is taken. Leaving
    // the list first also means the frame walk can no longer reach this fakir while its nodes go
    // back to the pool.
    scope s(&fakirs_lock);
    if (fakirs != nullptr) {
      auto it = std::find(fakirs->begin(), fakirs->end(), this);
      // The destructor calls this again after release_members, so a fakir already gone from the
      // list is no error. Its node list is then empty too.
      if (it != fakirs->end()) fakirs->erase(it);
      if (fakirs->empty()) {
        delete fakirs;
        fakirs = nullptr;
      }
    }
  }
  scope s(&node_lock);
  while (nodes != nullptr) {
    fakir_node* n = nodes;
    nodes = n->next;
    node_pool.give_back(n);
  }
}

void fakir::add_entity(uint32_t member) {
  entity* e = live_member(member);
  if (e == nullptr) return;
  auto* n = static_cast<fakir_node*>(node_pool.take());
  // When the pool has no node to give, the member is silently not added.
  if (n == nullptr) return;
  std::memset(n, 0, sizeof(*n));
  n->handle = member;
  n->centre = world_position(*e);
  n->centre_w = 0.0f;
  // The radius is read once here, so later changes to the member's size do not reach the view and
  // distance tests.
  n->radius = e->get_visual_radius();
  scope s(&node_lock);
  n->next = nodes;
  nodes = n;
}

void fakir::remove_entity(uint32_t member) {
  scope s(&node_lock);
  // link points at the pointer that leads to the current node, be it the head or the previous
  // node's next, so taking out the first node needs no special case.
  for (fakir_node** link = &nodes; *link != nullptr; link = &(*link)->next) {
    if ((*link)->handle != member) continue;
    fakir_node* n = *link;
    *link = n->next;
    node_pool.give_back(n);
    return;
  }
}

void fakir::drop_dead_nodes() {
  scope s(&node_lock);
  // link moves on only past a node that stays. After a removal it already leads to the next node,
  // so two dead nodes in a row are both dropped.
  for (fakir_node** link = &nodes; *link != nullptr;) {
    fakir_node* n = *link;
    if (live_member(n->handle) != nullptr) {
      link = &n->next;
      continue;
    }
    *link = n->next;
    node_pool.give_back(n);
  }
}

uint32_t fakir::node_count() {
  scope s(&node_lock);
  uint32_t count = 0;
  for (fakir_node* n = nodes; n != nullptr; n = n->next) ++count;
  return count;
}

vector3d fakir::node_position(const fakir_node& n, entity_base* member) const {
  // Asleep, the kept centre follows the fakir's transform, so the group can be tested where the
  // fakir is now without asking the suspended member.
  return mode == mode_asleep ? to_world(*this, n.centre) : world_position(*member);
}

bool fakir::any_node_in_view() {
  const entity_world_services& view = entity_world();
  scope s(&node_lock);
  for (fakir_node* n = nodes; n != nullptr; n = n->next) {
    entity* e = live_member(n->handle);
    if (e == nullptr) continue;
    const vector3d p = node_position(*n, e);
    // A conglomerate the hero has in focus shows through occluders: only the
    // view frustum counts for it.
    const bool seen = e->is_conglomerate() && view.hero_focus_near(n->handle, p)
                          ? view.is_sphere_in_view(p, n->radius)
                          : !view.is_sphere_culled(p, n->radius, cull_with_occluders);
    if (seen && view.entity_fade_query(e, p, n->radius) != fade_faded_out) return true;
  }
  return false;
}

bool fakir::any_node_near() {
  // Nearness is to the camera that renders; without one nothing is near.
  const entity_base* view = game_current_camera();
  if (view == nullptr) return false;
  vector3d camera;
  view->get_abs_position(camera);
  scope s(&node_lock);
  for (fakir_node* n = nodes; n != nullptr; n = n->next) {
    entity* e = live_member(n->handle);
    if (e == nullptr) continue;
    const float d2 = v3_sub(node_position(*n, e), camera).length_squared();
    if (d2 - n->radius * n->radius < near_distance * near_distance) return true;
  }
  return false;
}

void fakir::frame_advance(float dt) {
  unseen_time += dt;
  drop_dead_nodes();
  // The distance test runs only when no member is in view.
  const bool matters = any_node_in_view() || any_node_near();
  uint32_t new_mode;
  if (matters) {
    new_mode = mode_awake;
    unseen_time = 0.0f;
  } else {
    // At 1.9 seconds unseen a step of 0.05 gives 1.95 and the members stay awake; another gives
    // 2.0 and they sleep. A new fakir that nobody sees is therefore awake first.
    new_mode = unseen_time >= sleep_after ? mode_asleep : mode_awake;
  }
  if (new_mode != mode) set_mode(new_mode);
}

void fakir::set_mode(uint32_t new_mode) {
  if (new_mode == mode) return;
  if (new_mode == mode_asleep)
    sleep();
  else if (new_mode == mode_awake)
    wake();
  // Set only after the members have been switched, so node_position does not read the kept centres
  // as local before sleep has stored them.
  mode = new_mode;
}

void fakir::sleep() {
  scope s(&node_lock);
  for (fakir_node* n = nodes; n != nullptr; n = n->next) {
    entity* e = live_member(n->handle);
    if (e == nullptr) continue;
    e->set_suspended(true);
    vector3d centre;
    e->get_visual_centre(centre);
    n->centre = to_local(*this, centre);
  }
}

void fakir::wake() {
  scope s(&node_lock);
  for (fakir_node* n = nodes; n != nullptr; n = n->next)
    if (entity* e = live_member(n->handle)) e->set_suspended(false);
}

void fakir::get_visual_centre(vector3d& out) {
  scope s(&node_lock);
  vector3d sum(0, 0, 0);
  uint32_t count = 0;
  for (fakir_node* n = nodes; n != nullptr; n = n->next) {
    if (live_member(n->handle) == nullptr) continue;
    sum = v3_add(sum, to_world(*this, n->centre));
    ++count;
  }
  // With no live member the fakir's own position is the answer, which also keeps the division
  // below from dividing by zero.
  if (count == 0) {
    get_abs_position(out);
    return;
  }
  out = v3_scale(sum, 1.0f / static_cast<float>(count));
}

float fakir::get_visual_radius() {
  vector3d centre;
  get_visual_centre(centre);
  const vector3d c = to_local(*this, centre);
  scope s(&node_lock);
  float farthest = 0.0f;
  float largest = 0.0f;
  for (fakir_node* n = nodes; n != nullptr; n = n->next) {
    if (live_member(n->handle) == nullptr) continue;
    farthest = std::max(farthest, v3_sub(n->centre, c).length_squared());
    largest = std::max(largest, n->radius);
  }
  // farthest is still squared here. The sum covers each member but can be larger than needed, as
  // the two maxima may come from different nodes: a farthest centre at 5 and a largest radius of 3
  // give 8.
  return farthest == 0.0f ? largest : std::sqrt(farthest) + largest;
}

void fakir_frame_advance(float dt) {
  frame_trace("fakir_frame_advance", dt);
  // Held for the whole walk. It has to be recursive, since a fakir that comes to life during the
  // walk takes it again in init on the same thread.
  scope s(&fakirs_lock);
  if (fakirs == nullptr) return;
  // By index: a member's wake may bring a fakir to life that joins the list.
  for (size_t i = 0; i < fakirs->size(); ++i) (*fakirs)[i]->frame_advance(dt);
}

uint32_t fakir_list_count() {
  scope s(&fakirs_lock);
  return fakirs != nullptr ? static_cast<uint32_t>(fakirs->size()) : 0;
}
