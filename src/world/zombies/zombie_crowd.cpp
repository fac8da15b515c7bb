/*
 * Keeps a crowd made of cheap impostor slots and a small pool of real zombies, and trades one for
 * the other by distance from the camera. frame_advance drives it: it fills the pool, retires real
 * zombies that are too far off and hands their place to a slot, then ages, places and fades the
 * slots. A near, fully faded-in slot in view goes through make_real_zombie to spawn_from_pool,
 * which moves a pooled zombie to the slot's transform. The pool holds handles, not pointers, so
 * they are resolved again at each use.
 */
#include "world/zombies/zombie_crowd.h"

#include <cmath>

#include "core/strings/string_hash.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_math.h"
#include "entity/model/services/game_state.h"
#include "render/ngl/frame/ngl_record.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "resources/packs/partitions/resource_partition.h"
#include "resources/packs/resource_context.h"
#include "world/missions/mission_state.h"
#include "world/streaming/pack_entity_list.h"
#include "world/zombies/zombie_impostors.h"
#include "world/zombies/zombie_manager.h"

namespace {

// A new zombie from the template "s1_zombie".
entity_base* create_zombie() {
  world_entity_list* list = g_game_state.world_entities;
  return list != nullptr ? world_create_entity_by_name(list, compute_string_hash("s1_zombie"), 0) : nullptr;
}

// The slot turned into a real zombie of the zombie manager's pool.
void make_real_zombie(zombie_impostor* slot, const vector3d& reference, const vector3d& view) {
  // Without a manager the slot is left unchanged, so it stays an impostor and is tried again next
  // frame.
  if (g_zombie_manager != nullptr) g_zombie_manager->crowd.spawn_from_pool(slot, reference, view);
}

// A despawn zone retires real zombies and fades slots; a fade zone only fades slots.
constexpr uint32_t zone_despawn = 7;
constexpr uint32_t zone_fade = 8;
constexpr float view_test = 0.7f;

// cos 35°.
const float view_cone = static_cast<float>(std::cos(0.6108652353286743));

float dot(const vector3d& a, const vector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

bool visible(const entity_base* e) {
  if (e->is_entity()) return static_cast<const entity*>(e)->is_visible_now();
  return (e->flags & entity_base::flag_visible) != 0 && (e->flags2 & entity_base::flags2_suspended) == 0;
}

void transform_of(const entity_base* e, matrix4x4* out) {
  // Without a world transform the result is unrotated, with the position in row 3.
  if (e->world_po != nullptr) {
    *out = *e->world_po;
    return;
  }
  vector3d at;
  e->get_abs_position(at);
  out->set_identity();
  out->m[3][0] = at.x;
  out->m[3][1] = at.y;
  out->m[3][2] = at.z;
}

}  // namespace

// What a ped zone is and where the game keeps them is not known, so no
// position lies in one.
const service_default_declared zombie_crowd_world_in_zone_declared{
    world_game, "in_zone", "what a ped zone is and where it is kept is not known"};

// The camera and the hero come from the game state record, and the pack locks
// and context from the resources below: the defaults are the game's answers.
const service_default_declared zombie_crowd_camera_declared{world_game, "camera",
                                                            "the game state record's camera answers"};
const service_default_declared zombie_crowd_hero_declared{world_game, "hero_axis2",
                                                          "the game state record's hero answers"};
const service_default_declared zombie_crowd_begin_declared{world_game, "begin_pool_creation",
                                                           "the pack system's locks answer"};
const service_default_declared zombie_crowd_end_declared{world_game, "end_pool_creation",
                                                         "the pack system's locks answer"};


void zombie_impostor::advance() {
  if (fade_step == 0) return;
  // The sum is made in int because life is a byte: life 250 with a step of 10 gives 260, which is
  // clamped to 255 and ends the fade instead of wrapping to 4.
  int s = static_cast<int>(life) + fade_step;
  if (s <= 0) {
    life = 0;
    fade_step = 0;
  } else if (s > 255) {
    life = 255;
    fade_step = 0;
  } else {
    life = static_cast<uint8_t>(s);
  }
}

// Tops the pool up with hidden zombies. A failed creation leaves it short, and frame_advance calls
// again next frame because the size still differs from pool_size.
void zombie_crowd::fill_pool() {
  world_game().begin_pool_creation();
  // Zombies made in the zombies' pack context belong to that pack: the first
  // one lives in its template's bytes and the others resolve their resources
  // there, so the pack's unload walk must destroy them (their handles then
  // stop resolving and the pool drops them) before the pack's memory goes.
  worldly_pack_slot* home = resource_partition_first_slot(zombie_partition);
  void* home_list = home != nullptr && resource_context_current() == home ? home->get_entity_list() : nullptr;
  // Failures leave by break, not return, so that end_pool_creation still releases the locks and
  // pops the context.
  while (zombies.size() < pool_size) {
    entity_base* e = create_zombie();
    if (e == nullptr) break;
    pack_entity_list_add(home_list, e);
    if (!e->is_actor()) break;
    // Being hidden is what marks a pooled zombie as free for spawn_from_pool.
    e->set_visible(false, false);
    world_game().set_mini_map_active(e, false);
    zombies.push_back(e->handle);
  }
  world_game().end_pool_creation();
}

// With hand_back the first empty slot takes over the zombie's transform and fades in from life 32.
// When no slot is empty the zombie is retired without a replacement.
void zombie_crowd::despawn_zombie(entity_base* zombie, bool hand_back) {
  if (zombie == nullptr) return;
  if (hand_back) {
    for (zombie_impostor& s : slots) {
      if (!s.empty()) continue;
      transform_of(zombie, &s.transform);
      s.life = 32;
      s.fade_step = zombie_impostor::fade_in;
      s.orientation_mask = 0;
      s.seen = 0;
      break;
    }
  }
  zombie_retire_entity(zombie);
}

void zombie_crowd::clear_pool() {
  while (!zombies.empty()) {
    if (entity_base* e = entity_base_from_handle(zombies.front())) {
      // Out of its pack's list first: the unload walk must not find it.
      pack_entity_list_forget(e);
      world_destroy_entity(g_game_state.world_entities, e);
    }
    // Erased even when the handle no longer resolves, otherwise the loop would not end.
    zombies.erase(zombies.begin());
  }
}

void zombie_crowd::spawn_from_pool(zombie_impostor* slot, const vector3d& p, const vector3d& d) {
  if (slot == nullptr) return;
  slot->fade_out();
  bool erased = false;
  uint32_t best = 0;
  // Starts below zero so that a zombie at horizontal distance 0 can still be chosen.
  float best_distance = -1.0f;
  for (size_t i = 0; i < zombies.size();) {
    entity_base* z = entity_base_from_handle(zombies[i]);
    if (z == nullptr) {
      zombies.erase(zombies.begin() + static_cast<std::ptrdiff_t>(i));
      erased = true;
      continue;
    }
    // A hidden or suspended zombie is free and is taken at once; the search for the farthest one
    // matters only when none is free.
    if ((z->flags & entity_base::flag_visible) == 0 || (z->flags2 & entity_base::flags2_suspended) != 0) {
      zombie_activate(z, slot->transform);
      return;
    }
    vector3d at;
    z->get_abs_position(at);
    const vector3d v(at.x - p.x, at.y - p.y, at.z - p.z);
    if (view_cone > dot(d, v)) {
      const float h = v.x * v.x + v.z * v.z;
      if (h > best_distance) {
        best_distance = h;
        best = zombies[i];
      }
    }
    ++i;
  }
  // Dropped handles mean the pool is short, so no zombie in use is moved now; the next
  // frame_advance refills the pool with hidden ones.
  if (erased || best == 0) return;
  if (entity_base* z = entity_base_from_handle(best)) zombie_activate(z, slot->transform);
}

void zombie_crowd::frame_advance(float dt) {
  if (world_game().paused()) return;

  if (!active || mission_crowd_blocked()) {
    if (!slots.empty()) slots.clear();
    if (!zombies.empty()) clear_pool();
    return;
  }

  vector3d reference, camera_axis;
  if (!world_game().camera(&reference, &camera_axis)) return;
  vector3d view(camera_axis.x, 0.0f, camera_axis.z);
  // A camera looking straight up or down has no horizontal direction left, so the hero's axis
  // stands in.
  if (view.x == 0.0f && view.y == 0.0f && view.z == 0.0f) {
    if (!world_game().hero_axis2(&view)) view = vector3d(0.0f, 0.0f, 0.0f);
  }
  view.normalize();

  frame_timer += dt;
  if (frame_timer >= frame_time) {
    ++frame;
    if (frame >= frame_count * angle_count) frame = 0;
    // Reset to zero rather than reduced by frame_time, so a long dt advances the animation by one
    // frame only.
    frame_timer = 0.0f;
  }

  if (slots.size() != slot_count) slots.resize(slot_count, zombie_impostor{{}, 0, 0, 0, 0});
  if (zombies.size() != pool_size) fill_pool();

  placed_this_frame = 0;
  uint32_t nearby = 0;
  uint32_t passed_over = 0;
  uint32_t faded_behind = 0;

  for (size_t i = 0; i < zombies.size(); ++i) {
    entity_base* z = entity_base_from_handle(zombies[i]);
    if (z == nullptr || !visible(z)) continue;
    vector3d at;
    z->get_abs_position(at);
    if (world_game().in_zone(at, zone_despawn)) {
      despawn_zombie(z, false);
      continue;
    }
    float dx = at.x - reference.x, dz = at.z - reference.z;
    if (dx * dx + dz * dz > hand_back_distance_sq)
      despawn_zombie(z, true);
    else
      ++nearby;
  }

  for (zombie_impostor& s : slots) {
    if (s.empty()) {
      // The first nearby + 1 empty slots are passed over, so more real zombies mean fewer new
      // impostors. With nearby at 3, four empty slots stay empty and the fifth may be filled.
      if (passed_over > nearby) {
        if (placed_this_frame < placed_per_frame && !blocked && zombie_impostor_place(&s, reference, view))
          ++placed_this_frame;
      } else {
        ++passed_over;
      }
      continue;
    }

    s.advance();
    vector3d position = po_axis(s.transform, 3);
    if (world_game().in_zone(position, zone_despawn) || world_game().in_zone(position, zone_fade)) {
      s.fade_out();
      continue;
    }

    vector3d d(position.x - reference.x, position.y - reference.y, position.z - reference.z);
    float d_sq = d.x * d.x + d.z * d.z;
    vector3d unit = d;
    unit.normalize();
    // The view is flat but unit keeps its height, so height narrows the cone: a slot 3 ahead and 4
    // up gives 0.6, below the cone's 0.82, and counts as out of view.
    float c = dot(unit, view);

    if (d_sq > fade_distance_sq) {
      s.fade_out();
    } else if (std::fabs(reference.y - position.y) < real_height && d_sq < real_distance_sq) {
      // A slot still fading or outside the cone is too near to remain an impostor but is not
      // replaced by a real zombie.
      if (s.fade_step != 0 || c <= view_cone)
        s.fade_out();
      else
        make_real_zombie(&s, reference, view);
    }

    // A second step, taken after the distance tests so a fade begun there shows this frame. Slots
    // in view take a third below, so they fade fastest.
    s.advance();

    if (c > view_cone) {
      s.seen = 1;
      s.advance();
      // The bits accumulate over frames. The first two are set when the axis is more than about
      // 45° off the line of sight, the last when it is less; fabs makes both directions along an
      // axis count alike.
      if (std::fabs(dot(po_axis(s.transform, 2), unit)) < view_test) s.orientation_mask |= 1;
      if (std::fabs(dot(po_axis(s.transform, 0), unit)) < view_test) s.orientation_mask |= 2;
      if (std::fabs(dot(po_axis(s.transform, 1), unit)) > view_test) s.orientation_mask |= 4;
    } else if (c > -1.0f && faded_behind < behind_fades_per_frame) {
      s.fade_out();
      ++faded_behind;
    }
  }
}

void zombie_crowd::draw_impostors() {
  ngl_record_call("zombie_crowd::draw_impostors");
  zombie_impostors_render(*this);
}
