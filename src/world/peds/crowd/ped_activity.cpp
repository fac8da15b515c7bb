#include "world/peds/crowd/ped_activity.h"

#include <cmath>
#include <cstdlib>

#include "ai/civilian/wander/wander_module.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/civilian/car/ai_car_inode.h"
#include "crt/crt.h"
#include "entity/actor/actor.h"
#include "entity/model/entity.h"
#include "world/peds/crowd/ped_manager.h"
#include "world/peds/placement/ped_spawn.h"

ped_activity_counts g_ped_activity_counts = {0, 0, 0};
ped_activity_tunables g_ped_activity_tunables = {40.0f, 100.0f, 1.0f, 50.0f, 30.0f, 15.0f, 2000, 1};

namespace {

float k2(float d) { return d * d; }

// A pooled ped is an entity of the ped list; the job hands it over as a ped.
entity* as_entity(ped* p) { return reinterpret_cast<entity*>(p); }

uint32_t* wander_flag_word(ped* p) {
  ai_wander_inode* w = ped_wander_module(as_entity(p));
  return w != nullptr ? &w->state : nullptr;
}

bool sits_in_car(ped* p) {
  const entity* e = as_entity(p);
  const ai_core* core = e->is_actor() ? static_cast<const actor*>(e)->get_ai_core() : nullptr;
  const auto* car = core != nullptr ? static_cast<const ai_car_inode*>(core->get_inode(7)) : nullptr;
  return car != nullptr && car->in_car != 0;
}

// TODO(world): which record the wander module's attachment is (the module
// keeps none), what the interface of kind 15 in a ped's table is, and which
// entity virtual the link test is, are not known; none of them asks for
// anything.
constexpr ped_activity_ops pooled_peds = {
    [](ped* p) { return as_entity(p)->is_visible_now(); },
    wander_flag_word,
    [](ped*) { return false; },
    sits_in_car,
    [](ped* p, vector3d& out) { as_entity(p)->get_abs_position(out); },
    [](ped* p, const vector3d& camera, const vector3d& axis, bool anew, bool check_distance) {
      return ped_respawn(as_entity(p), camera, axis, anew, check_distance);
    },
    [](ped* p) { ped_reset(as_entity(p)); },
    [](ped* p) { return ped_is_removable(as_entity(p)); },
    [](ped* p, bool on, bool avoidance) { ped_set_collisions(as_entity(p), on, avoidance); },
    [](ped* p, bool detail_on, bool update_on) { ped_set_animation_active(as_entity(p), detail_on, update_on); },
    [](ped*) -> uint32_t* { return nullptr; },
    [](ped*) { return false; },
};

// Reduced detail: collisions and avoidance as the ped wants them there; the
// animation's update and detail both off exactly when it asks for reduced
// animation.
bool keep_reduced(ped* p, uint32_t* flags, uint32_t* interface_15, bool mark, const ped_activity_ops& ops) {
  bool collide = (*flags & ped_wander_collisions_at_reduced) != 0;
  bool full_animation = (*flags & ped_wander_animation_reduced) == 0;
  ops.set_collisions(p, collide, collide);
  ops.set_animation_detail(p, full_animation, full_animation);
  if (mark) {
    *flags |= ped_wander_kept_reduced;
    if (interface_15 != nullptr) *interface_15 |= 1u;
  }
  return false;
}

bool cull(ped* p, const ped_activity_ops& ops) {
  InterlockedDecrement(&g_ped_activity_counts.active);
  ops.reset(p);
  return true;
}

// Far (or linked) peds stay at reduced detail while under the cap, within
// the far distance and, with the camera below ground, near its height;
// otherwise they go back to the pool when they may.
bool far_ped(ped* p, uint32_t* flags, uint32_t* interface_15, float dxz2, float dy, const ped_activity_view& view,
             LONG cap, bool mark, const ped_activity_ops& ops) {
  const ped_activity_tunables& t = g_ped_activity_tunables;
  bool keep = g_ped_activity_counts.active <= cap && dxz2 <= k2(t.far_distance * t.far_scale) &&
              !(view.camera.y < 0.0f && dy > t.height_limit);
  if (keep || !ops.may_be_culled(p)) return keep_reduced(p, flags, interface_15, mark, ops);
  return cull(p, ops);
}

}  // namespace

const ped_activity_ops& ped_activity_ped_ops() { return pooled_peds; }

void ped_activity_frame_begin(const vector3d& camera) {
  InterlockedExchange(&g_ped_activity_counts.active, 0);
  InterlockedExchange(&g_ped_activity_counts.in_cars, 0);
  g_ped_activity_tunables.far_scale = camera.y >= 0.0f ? 1.0f : 0.5f;
}

void ped_activity_mode_changed() { InterlockedExchange(&g_ped_activity_counts.brought_back, 1); }

bool ped_activity_step(ped* p, const ped_activity_view& view, const ped_activity_ops& ops) {
  const ped_activity_tunables& t = g_ped_activity_tunables;
  uint32_t no_module = 0;
  uint32_t* flags = ops.wander_flags(p);
  if (flags == nullptr) flags = &no_module;

  if (!ops.is_active(p)) {
    if (*flags & ped_wander_placed) {
      if (*flags & ped_wander_locked_full) return true;
      ops.reset(p);
      return false;
    }
    // Offered a return in about one frame of four.
    if (rand() % 4 != 0) return true;
    if (g_ped_activity_counts.active >= t.ped_cap - 10) return true;
    InterlockedIncrement(&g_ped_activity_counts.brought_back);
    InterlockedIncrement(&g_ped_activity_counts.active);
    if (!ops.place(p, view.camera, view.camera_axis, true, true)) {
      InterlockedDecrement(&g_ped_activity_counts.brought_back);
      InterlockedDecrement(&g_ped_activity_counts.active);
    }
    return g_ped_activity_counts.brought_back >= t.first_activation;
  }

  if (!(*flags & ped_wander_placed)) {
    ops.place(p, view.camera, view.camera_axis, false, false);
    *flags |= ped_wander_placed;
  }

  vector3d at;
  ops.position(p, at);
  const float dx = at.x - view.camera.x, dz = at.z - view.camera.z;
  const float dxz2 = dx * dx + dz * dz;
  const float fx = at.x - view.focus.x, fy = at.y - view.focus.y, fz = at.z - view.focus.z;
  const float d32 = fx * fx + fy * fy + fz * fz;
  const float dy = std::fabs(view.camera.y - at.y);
  if (ops.in_car(p))
    InterlockedIncrement(&g_ped_activity_counts.in_cars);
  else
    InterlockedIncrement(&g_ped_activity_counts.active);

  const bool animation_reduced = (*flags & ped_wander_animation_reduced) != 0;
  uint32_t* interface_15 = ops.interface_15_flags(p);
  if (interface_15 != nullptr) *interface_15 &= ~1u;
  *flags &= ~ped_wander_kept_reduced;
  const bool collide = (*flags & ped_wander_collisions_at_reduced) != 0;

  if (*flags & ped_wander_locked_full) {
    ops.set_animation_detail(p, true, true);
    return false;
  }
  if (ops.attachment_forces_full_detail(p)) {
    ops.set_animation_detail(p, true, true);
    ops.set_collisions(p, true, true);
    return false;
  }
  if (dxz2 > k2(t.keep_distance) && d32 > k2(t.keep_distance))
    return far_ped(p, flags, interface_15, dxz2, dy, view, t.ped_cap, true, ops);
  if (ops.link_test(p)) return far_ped(p, flags, interface_15, dxz2, dy, view, t.ped_cap - 5, false, ops);

  if (dxz2 > k2(t.near_band) && d32 > k2(t.near_band)) {
    ops.set_collisions(p, collide, collide);
    ops.set_animation_detail(p, !animation_reduced, true);
  } else if (dxz2 > k2(t.close_band) && d32 > k2(t.close_band)) {
    ops.set_collisions(p, collide, collide);
    ops.set_animation_detail(p, true, true);
  } else {
    ops.set_collisions(p, true, (*flags & ped_wander_no_close_avoidance) == 0);
    ops.set_animation_detail(p, true, true);
  }
  return false;
}
