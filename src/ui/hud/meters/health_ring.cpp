/*
 * Keeps one ring record per owner handle and, on each health update, sets the ring entity's
 * visibility, colours, scale, place and meter share. The services hook takes a snapshot of the
 * hero's targets and hands it to the owner's record. Records come either from attaching an
 * existing entity or from following a target, which creates one and marks it as made; only made
 * entities are released here. The map is shared between threads under the UI lock, while creating
 * and releasing entities happens outside this code's own hold on it. Handles are resolved anew at
 * each use, so a vanished entity is skipped.
 */
#include "ui/hud/meters/health_ring.h"

#include <atomic>
#include <cmath>
#include <vector>
#include <map>

#include "core/locks/recursive_lock.h"
#include "core/math/matrix4x4.h"
#include "core/math/records/color32.h"
#include "core/math/scalar/fast_math.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/model/entity.h"
#include "entity/model/services/game_state.h"
#include "hero/cameras/targets/combat_target_list.h"
#include "hero/cameras/targets/combat_target_record.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "interfaces/base/interfaces_ui.h"
#include "interfaces/damage/damage_interface.h"
#include "ui/hud/hud_support.h"
#include "entity/scene_entity_container.h"
#include "entity/handles/entity_id.h"
#include "interfaces/occupant_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing_interface.h"
#include "ui/root/ui_game_links.h"
#include "ui/root/ui_front_end.h"

namespace {

// The value is 4/3 of pi, so a cosine of time multiplied by it repeats every 1.5 s.
constexpr float two_thirds_pi = 4.1887903f;

entity_base* resolve(entity_handle h) {
  keld_base* k = h != 0 ? entity_from_handle(h) : nullptr;
  // The kind is checked before the cast; handle 0, a dead handle and an object of another kind all
  // give null.
  return k != nullptr && k->is_entity_base() ? static_cast<entity_base*>(k) : nullptr;
}

bool ai_flagged(const entity_base* e) {
  return e != nullptr && e->is_actor() && static_cast<const actor*>(e)->get_ai_core() != nullptr;
}

// Gives back the handle, not the entity, so that the result can be compared with a ring's owner; 0
// matches no ring.
entity_handle actor_or_none(entity_handle h) {
  entity_base* e = resolve(h);
  return e != nullptr && e->is_actor() ? h : 0;
}

// A vehicle's driver's seat, read as one word without the occupant lock:
// the damage jobs run under the UI lock, which the seat operations never
// wait for, and a handle read as a seat empties resolves to nothing.
entity_handle first_occupant(const entity_base* vehicle) {
  const occupant_interface* seats = vehicle != nullptr ? occupant_interface_of(vehicle) : nullptr;
  return seats != nullptr ? __atomic_load_n(&seats->seats[0], __ATOMIC_RELAXED) : 0;
}

// The current target as the ring compares it: its lock-on record decides,
// read under the record list's lock, since scripts and the frame drop
// records while the damage jobs run.
entity_handle first_target(entity_handle h) {
  if (h == 0) return 0;
  combat_target_list& list = combat_target_list::instance();
  // Held until return, as the record is read through a pointer into the list. Ring updates arrive
  // here already holding the UI lock, so code holding this lock must not wait for the UI lock.
  recursive_lock_guard hold(&list.lock);
  const combat_target_record* r = list.find(h);
  if (r == nullptr) return actor_or_none(h);
  // A targeted vehicle stands for its driver: the driver's ring is the one picked out.
  if (r->kind == combat_target_kind::vehicle) return first_occupant(resolve(h));
  return actor_or_none(r->entity);
}

color32 colour_of(int32_t r, int32_t g, int32_t b, int32_t a) {
  // Clamps each channel before narrowing: 300 becomes 255 and -5 becomes 0 instead of wrapping.
  auto c = [](int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  return color32(c(r), c(g), c(b), c(a));
}

uint32_t packed_argb(const color32& c) {
  // Alpha goes in the top byte: red 0, green 0, blue 255 with alpha 200 packs to 0xC80000FF.
  return (static_cast<uint32_t>(c.a) << 24) | (static_cast<uint32_t>(c.r) << 16) | (static_cast<uint32_t>(c.g) << 8) |
         c.b;
}

void set_entity_colour(entity_base* e, const color32& c) {
  if (e != nullptr && e->is_entity()) static_cast<entity*>(e)->set_render_color(packed_argb(c));
}

// Swings between 1.7 and 1.1: at 0 the cosine is 1, giving 0.6 + 1.1; at 0.75 s it is -1, leaving
// 1.1.
float small_pulse(float v) { return (std::cos(v * two_thirds_pi) + 1.0f) * 0.5f * 0.6f + 1.1f; }

// Hold ui_lock() for every use of the map and of the references and iterators taken from it.
std::map<entity_handle, health_ring>& rings() {
  static std::map<entity_handle, health_ring> m;
  return m;
}

recursive_lock& ui_lock() { return UIFrontEnd::widget_list_lock(); }

// Plain tallies that order no other data, so relaxed access is enough.
std::atomic<uint32_t> g_ring_frames{0};
std::atomic<uint32_t> g_ring_pulse_frames{0};

}  // namespace

health_ring_view health_ring_view_now() {
  health_ring_view v;
  entity_base* hero = game_hero();
  if (hero == nullptr) return v;
  v.targeting = ui_game_links().hero_fighting();
  if (player_interface* pi = player_interface_of(hero)) {
    v.target = pi->get_current_target();
    // Filled only in the throw state; in other states the view keeps its default.
    if (pi->state_id == hero_state_prop_throw) pi->get_object_target(v.state_target);
    // The hero's own interface keeps the second target (held for a moment
    // after a move names it, then let go) and the time the current target
    // has been locked on, which restarts at each new target: the pulse
    // starts at its widest on the target just chosen.
    if (const quellan_dvx_player_interface* hero_pi = quellan_dvx_cast(pi)) {
      v.second_target = hero_pi->get_secondary_target();
      v.pulse_clock = hero_pi->get_zlock_time();
    }
  }
  return v;
}

void health_ring::update(int32_t current, int32_t low, int32_t high, const health_ring_view& v) {
  entity_base* ring = resolve(ring_entity);
  if (ring == nullptr) return;
  g_ring_frames.fetch_add(1, std::memory_order_relaxed);
  entity_base* own = resolve(owner);
  const int32_t range = high - low;
  // The share in percent: 5 in a range of 0 to 20 gives 25. An empty or reversed range gives 0,
  // which avoids the division and hides the ring.
  const float p = range > 0 ? static_cast<float>(current - low) / static_cast<float>(range) * 100.0f : 0.0f;
  // Full and empty rings are both hidden; the current target's branch below overrides this, so a
  // target at full health still shows its ring.
  ring->set_visible(p > 0.0f && p < 100.0f, false);

  const float old_scale = scale;
  float s = scale;
  bool on_target = false;
  // Outside targeting, the scale and colours stay as the last targeting update left them.
  if (v.targeting) {
    const entity_handle t1 = first_target(v.target);
    const entity_handle t2 = actor_or_none(v.state_target);
    const entity_handle t3 = actor_or_none(v.second_target);
    // The order settles overlaps: an owner that is both the current and the second target is
    // coloured as the current one.
    if (owner != 0 && owner == t1) {
      // An AI owner's ring swings from 3.25 at clock 0 down to 2.5 one second later, and back by
      // two seconds.
      s = ai_flagged(own) ? (std::cos(v.pulse_clock * pi) + 1.0f) * 0.5f * 0.75f + 2.5f : small_pulse(v.pulse_clock);
      ring->set_visible(true, false);
      set_colours(0, 0, 255, 200, 255, 128, 128, 255);
    } else if (owner != 0 && owner == t2) {
      s = small_pulse(v.pulse_clock);
      set_colours(200, 0, 0, 200, 255, 128, 128, 255);
    } else if (owner != 0 && owner == t3) {
      s = small_pulse(v.pulse_clock);
      set_colours(220, 0, 220, 200, 255, 128, 128, 255);
    } else {
      set_colours(255, 255, 255, 255, 255, 128, 128, 255);
      s = own != nullptr && own->is_vehicle() ? 2.5f : 1.0f;
    }
    on_target = owner != 0 && (owner == t1 || owner == t2 || owner == t3);
    scale = s;
  }

  if (own != nullptr) {
    if (own->is_vehicle()) {
      // A parented ring moves with the vehicle, whereas other owners have their transform copied
      // in each update.
      ring->set_parent(own);
    } else if (own->world_po != nullptr) {
      matrix4x4 po = *own->world_po;
      // TODO(ui): an AI owner's attached sub-object, whose transform raised
      // by 1.0 would place the ring, is not known: actors keep no second
      // transform.
      if (find_standing_interface(own) != nullptr) po.m[3][1] += 0.025f;
      ring->set_abs_po(po);
      entity_mark_moved(ring->handle);
    }
  }

  // The meter's shader shows the share through the render value.
  meter_value = static_cast<int32_t>(p);
  if (ring->is_conglomerate())
    static_cast<conglomerate*>(ring)->set_member_render_variant(static_cast<uint32_t>(meter_value));
  else if (ring->is_actor())
    static_cast<actor*>(ring)->set_render_variant(static_cast<uint32_t>(meter_value));

  // A steady ring is not rescaled each frame; the pulse count therefore covers only target frames
  // in which the size really changed.
  if (std::fabs(old_scale - scale) > 0.0001f && ring->is_entity()) {
    static_cast<entity*>(ring)->set_render_scale(vector3d(scale, scale, scale));
    if (on_target) g_ring_pulse_frames.fetch_add(1, std::memory_order_relaxed);
  }
}

void health_ring::set_colours(int32_t br, int32_t bg, int32_t bb, int32_t ba, int32_t mr, int32_t mg, int32_t mb,
                              int32_t ma) {
  entity_base* ring = resolve(ring_entity);
  if (ring == nullptr) return;
  const color32 base = colour_of(br, bg, bb, ba), meter = colour_of(mr, mg, mb, ma);
  if (ring->is_conglomerate()) {
    conglomerate* c = static_cast<conglomerate*>(ring);
    // A member that is not there gives a negative index and is skipped, so either part may be
    // absent.
    const int16_t b = c->find_member_index(compute_string_hash("BASE"));
    const int16_t m = c->find_member_index(compute_string_hash("METER"));
    if (b >= 0) set_entity_colour(c->get_member(b), base);
    if (m >= 0) set_entity_colour(c->get_member(m), meter);
    return;
  }
  // A ring without members has a single colour, the base one; the meter colour has no use here.
  set_entity_colour(ring, base);
}

void health_ring_attach(entity_handle owner, entity_handle ring_entity) {
  recursive_lock_guard hold(&ui_lock());
  // Replaces any earlier record for the owner, without releasing the ring entity that record
  // named.
  rings().insert_or_assign(owner, health_ring(ring_entity, owner));
}

void health_ring_detach(entity_handle owner) {
  recursive_lock_guard hold(&ui_lock());
  rings().erase(owner);
}

void health_ring_update_owner(entity_base* owner, int32_t current, int32_t low, int32_t high,
                              const health_ring_view& v) {
  if (owner == nullptr) return;
  recursive_lock_guard hold(&ui_lock());
  auto it = rings().find(owner->handle);
  // The lock stays held through the update, so another thread cannot erase the record while it is
  // in use.
  if (it != rings().end()) it->second.update(current, low, high, v);
}

bool health_ring_find(entity_handle owner, health_ring* out) {
  recursive_lock_guard hold(&ui_lock());
  auto it = rings().find(owner);
  if (it == rings().end()) return false;
  *out = it->second;
  return true;
}

void health_ring_clear() {
  // Forgets records without releasing entities. Made rings are found through this map, so
  // health_ring_release_made has to run before it if they are to be released.
  recursive_lock_guard hold(&ui_lock());
  rings().clear();
}

void health_ring_follow_target(entity_handle target) {
  // The rings of owners that are gone go with their entities; the lock is
  // not held while the world destroys them.
  std::vector<entity_handle> gone;
  bool wanted = false;
  {
    recursive_lock_guard hold(&ui_lock());
    for (auto it = rings().begin(); it != rings().end();) {
      if (resolve(it->first) == nullptr) {
        // An attached ring belongs to someone else: its record is dropped, but its entity is left
        // alone.
        if (it->second.made) gone.push_back(it->second.ring_entity);
        it = rings().erase(it);
      } else {
        ++it;
      }
    }
    entity_base* e = resolve(target);
    // Decided under the lock but acted on after it, and only for a live target that can take
    // damage and has no ring yet.
    wanted = e != nullptr && rings().find(target) == rings().end() && damage_interface_of(e) != nullptr;
  }
  for (entity_handle h : gone) release_held_entity(&h);
  if (!wanted) return;
  world_entity_list* list = g_game_state.world_entities;
  entity_base* ring = list != nullptr ? world_create_entity_by_name(list, compute_string_hash(health_ring_entity_name), 0)
                                      : nullptr;
  // Nothing was recorded, so the next call with this target tries again.
  if (ring == nullptr) return;
  // Hidden until the owner's first update decides whether the ring should show.
  ring->set_visible(false, false);
  recursive_lock_guard hold(&ui_lock());
  health_ring made(ring->handle, target);
  // Without this mark, neither clean-up pass would release the entity.
  made.made = true;
  rings().insert_or_assign(target, made);
}

void health_ring_release_made() {
  std::vector<entity_handle> made;
  {
    recursive_lock_guard hold(&ui_lock());
    for (auto it = rings().begin(); it != rings().end();) {
      if (it->second.made) {
        // Collected under the lock and released after it, the same order as for owners that are
        // gone.
        made.push_back(it->second.ring_entity);
        it = rings().erase(it);
      } else {
        ++it;
      }
    }
  }
  for (entity_handle h : made) release_held_entity(&h);
}

uint32_t health_ring_frames() { return g_ring_frames.load(std::memory_order_relaxed); }
uint32_t health_ring_pulse_frames() { return g_ring_pulse_frames.load(std::memory_order_relaxed); }

void health_ring_answers(interfaces_ui_services& s) {
  s.health_ring_update = [](entity_base* owner, int32_t current, int32_t low, int32_t high) {
    // Cheap way out for the many damaged entities that have no ring.
    {
      recursive_lock_guard hold(&ui_lock());
      if (owner == nullptr || rings().find(owner->handle) == rings().end()) return;
    }
    // Looks the record up again, since it may have been detached after the check above let go of
    // its hold.
    health_ring_update_owner(owner, current, low, high, health_ring_view_now());
  };
}
