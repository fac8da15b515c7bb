#pragma once
// The zombie crowd's per-frame step: near the camera a pool of real zombie
// entities, farther out up to 25 impostor slots (flat pictures placed on the
// sidewalks) that fade in, turn into real zombies when the camera comes
// close and looks at them, and fade out behind the view or far away. Real
// zombies that wander off turn back into impostors.
//
// The placement of a new impostor, the entity side of retiring a zombie
// (zombie_impostors.h) and the making of a real zombie (the zombie manager's
// crowd) are called directly; what the areas above answer (the pause, the
// camera, the hero, the ped zones, the world's entity list, the pack locks
// and the mini map) the crowd asks through world_game_services.

#include <cstdint>
#include <vector>

#include "world/world_game.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "core/strings/mstring.h"

class entity_base;
struct world_entity_list;

// One impostor slot: its transform (rows: axes 0, 1, 2, position) and its
// fade state.
// The zombies' pack is the first slot of partition 9.
inline constexpr uint32_t zombie_partition = 9;

struct zombie_impostor {
  static constexpr int8_t fade_in = 32;
  static constexpr int8_t fade_out_step = -32;  // the byte 0xE0

  matrix4x4 transform;
  uint8_t life;              // 0: empty; 255: fully shown
  int8_t fade_step;          // added to life at each advance
  uint8_t orientation_mask;  // views seen this frame: bit 0 side, 1 front, 2 top
  uint8_t seen;              // inside the view cone this frame

  bool empty() const { return life == 0; }
  // life += fade_step; at or below 0 the slot empties, above 255 it stays at
  // 255, and either end stops the fade.
  void advance();
  void fade_out() { fade_step = fade_out_step; }
};
static_assert(sizeof(zombie_impostor) == 68);

// What it asks of the game is world_game's (world/world_game.h).

class zombie_crowd {
 public:
  static constexpr uint32_t pool_size = 9;
  static constexpr uint32_t slot_count = 25;
  static constexpr float frame_time = 0.13333334f;
  static constexpr float hand_back_distance_sq = 4225.0f;  // 65
  static constexpr float fade_distance_sq = 40000.0f;      // 200
  static constexpr float real_distance_sq = 3600.0f;       // 60
  static constexpr float real_height = 90.0f;
  static constexpr uint32_t placed_per_frame = 2;
  static constexpr uint32_t behind_fades_per_frame = 3;

  std::vector<uint32_t> zombies;        // handles of the real zombies
  std::vector<zombie_impostor> slots;
  uint32_t frame = 0;
  float frame_timer = 0.0f;
  uint32_t frame_count = 4;   // per view
  uint32_t angle_count = 4;
  uint8_t active = 0;
  uint8_t blocked = 0;        // no new impostors while set
  uint32_t placed_this_frame = 0;
  // The pictures' atlas textures by view (side, front, top) and their size
  // along each transform axis (x, y, z).
  mString view_textures[3] = {"s1_zombie_anim_side", "s1_zombie_anim_front", "s1_zombie_anim_top"};
  float view_size[3] = {2.3f, 2.3f, 2.3f};

  void frame_advance(float dt);
  // Draws the impostor slots into the current scene (zombie_impostors_render).
  void draw_impostors();
  // Creates zombies until the pool holds 9, stopping at the first failure or
  // at a new entity that is not an actor; each new one is hidden and off the
  // mini map.
  void fill_pool();
  // Takes the zombie out of play; with hand_back its transform goes into the
  // first empty slot (life 32, fading in).
  void despawn_zombie(entity_base* zombie, bool hand_back);
  // Destroys every pooled zombie that still exists and empties the pool.
  void clear_pool();
  // The camera at p looking along d has come near the slot: the slot starts
  // fading out and a pooled zombie takes its place (zombie_activate). A
  // hidden or suspended zombie is taken at once; else the farthest one
  // (horizontally) outside the view cone. A stale handle is dropped and then
  // no zombie is taken this time.
  void spawn_from_pool(zombie_impostor* slot, const vector3d& p, const vector3d& d);
};
