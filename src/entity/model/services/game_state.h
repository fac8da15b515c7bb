// The running game's own facts, held once: the hero, the camera that renders,
// the pause flags, the world's clock and entity list, and whether a cut scene
// plays. The game and the world keep their members of these
// names as references to this record, so every write they make is a write
// here and a reader anywhere sees the value of the moment, never a copy taken
// earlier in the frame. Only the app writes it; every area reads it through
// the functions below.
//
// It is constant-initialised so static initialisers and tests that make no
// game read the answers of a process with no game: no hero, no camera, not
// paused.
#pragma once

#include <cstdint>

class entity;
class entity_base;
struct matrix4x4;
struct world_clock;
struct world_entity_list;

struct game_state_record {
  entity* hero = nullptr;             // the world's hero; null before he is made
  // The camera that renders, held as the entity it is, so the areas below
  // the camera class read it as any entity; the game sees it as its camera.
  entity* current_camera = nullptr;
  bool paused = false;                // the game's pause flag
  bool paused_by_dilation = false;    // the pause is the time dilation's, not the player's
  // The world's own clock and entity list, from the world's construction to
  // the end of its destruction; null without a world. The clock carries the
  // frame count and the factors of the game's time scale.
  world_clock* clock = nullptr;
  world_entity_list* world_entities = nullptr;
  // The clock's frame count, beside the clock for the areas below the one
  // that defines the clock's layout; null without a world.
  const uint32_t* frame_count = nullptr;
  // A cut scene plays: from its start until its end fade completes. The cut
  // scene player writes it at each change of what it is derived from.
  bool cut_scene_playing = false;
};

extern constinit game_state_record g_game_state;

// Puts the record at the values a test gives and back at what was in force
// when it goes, so a test states the game it runs in without making one.
class scoped_game_state {
 public:
  explicit scoped_game_state(const game_state_record& state) : saved_(g_game_state) { g_game_state = state; }
  ~scoped_game_state() { g_game_state = saved_; }
  scoped_game_state(const scoped_game_state&) = delete;
  scoped_game_state& operator=(const scoped_game_state&) = delete;

 private:
  game_state_record saved_;
};

// The questions every area asks of the running game: the world's hero (null
// before he is made and without a world), the camera that renders (null
// without a game), the game's pause flag (false without a game), the world's
// clock (null without a world) and its frame count (0 without a world, the
// stamp of raised events).
entity_base* game_hero();
entity_base* game_current_camera();
bool game_paused();
const world_clock* game_clock();
uint32_t game_frame();

// The hero as the entity he is, for callers that use entity's own members.
entity* game_hero_entity();
// The world transform of the camera that renders; null without a camera.
const matrix4x4* game_camera_transform();
