#pragma once
// A tentacle state: the control points of a tube that tentacle engines
// animate (strikes, slack ropes, curls), its anchor, its blend between code
// and animation, and whether it shows. Web lines and dangles keep their
// strands as tentacle states, drawn by a polytube (the tube entity).
//
// TODO(ai): provisional. The engines' own steps over the points, the point
// physics, the blend's effect on drawing, the mash fix-up and the polytube
// binding are the civilian AI's; what is here keeps the engines by id, the
// flags, the anchor, the line of points and the fades that the web objects
// drive.

#include <cstdint>
#include <vector>

#include "core/math/vector3d.h"
#include "entity/handles/entity_handle.h"

class ai_tentacle_engine;
class entity;
class entity_base;

struct tentacle_state {
  // Flag bits the web objects set or clear.
  static constexpr uint32_t flag_2 = 1u << 2;
  static constexpr uint32_t flag_29 = 1u << 29;
  static constexpr uint32_t flag_30 = 1u << 30;
  static constexpr uint32_t line_points = 8;

  tentacle_state();
  ~tentacle_state();
  tentacle_state(const tentacle_state&) = delete;
  tentacle_state& operator=(const tentacle_state&) = delete;

  // Engines killed, blend 0, hidden, points kept.
  void post_unmash();
  // Frees the engines.
  void release_members();
  // Frees the engines and gives back the line's storage too: a state inside
  // loaded data is released, never destroyed, so nothing of it may stay.
  void release_all();

  void attach_to_entity(entity_base* e);
  void set_render_mode(uint32_t mode) { render_mode = mode; }
  // Takes the engine (heap-allocated with new); its id, never 0.
  uint32_t add_engine(ai_tentacle_engine* engine);
  // Frees the engine of that id; false when there is none.
  bool kill_engine(uint32_t id);
  ai_tentacle_engine* find_engine(uint32_t id) const;
  uint32_t engine_count() const { return static_cast<uint32_t>(engines.size()); }
  // Blends towards `blend` over `time` seconds (at once for time 0).
  void set_code_blend(float blend, float time);
  void set_visible(bool on) { visible = on ? 1 : 0; }
  bool is_visible() const { return visible != 0; }
  void set_anchor_point(const vector3d& p) { anchor = p; }
  void set_end_position(const vector3d& p) { end_position = p; }
  // The control points evenly on the line from the anchor to the end.
  void create_line(const vector3d& end);
  vector3d first_point() const;
  vector3d last_point() const;
  void set_rest_length(float length) { rest_length = length; }
  // Kills the current engines and fades the blend to 0 over the time; at
  // once below 0.01 s.
  void fade_out(float time);
  // The first point follows the anchor; the blend moves on by dt.
  void update_anchor(float dt);
  // TODO(ai): the engines' step over the points.
  void frame_advance() { ++frames; }

  struct engine_slot {
    uint32_t id;
    ai_tentacle_engine* engine;
  };

  uint32_t flags;
  entity_handle owner;
  entity* tube;  // the polytube that draws it, null until set up
  uint32_t render_mode;
  std::vector<engine_slot> engines;
  uint32_t next_engine_id;
  float code_blend;
  float blend_target;
  float blend_rate;  // per second, 0 when settled
  uint8_t visible;
  vector3d anchor;
  vector3d end_position;
  std::vector<vector3d> points;
  float rest_length;
  uint32_t frames;
};
