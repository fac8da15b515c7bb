/*
 * Keeps a strand's engines by id, its control points and a linear fade. The state owns the engines
 * it is given: release_members deletes them all but keeps the points, while release_all drops
 * both. The anchor has to be set before create_line, which lays the points from it; afterwards
 * update_anchor moves only the first point.
 */
#include "ai/civilians/tentacle_state.h"

#include <cmath>

#include "ai/civilians/ai_tentacle_engine.h"
#include "entity/model/entity_base.h"

tentacle_state::tentacle_state()
    : flags(0),
      owner(0),
      tube(nullptr),
      render_mode(0),
      next_engine_id(1),
      code_blend(0.0f),
      blend_target(0.0f),
      blend_rate(0.0f),
      visible(0),
      anchor(0.0f, 0.0f, 0.0f),
      end_position(0.0f, 0.0f, 0.0f),
      rest_length(0.0f),
      frames(0) {}

tentacle_state::~tentacle_state() { release_members(); }

void tentacle_state::post_unmash() {
  release_members();
  code_blend = blend_target = blend_rate = 0.0f;
  visible = 0;
}

void tentacle_state::release_members() {
  for (engine_slot& s : engines) delete s.engine;
  // A state inside loaded data is never destroyed: its list's storage goes
  // back here too, not only its engines.
  std::vector<engine_slot>().swap(engines);
}

void tentacle_state::release_all() {
  release_members();
  std::vector<vector3d>().swap(points);
}

void tentacle_state::attach_to_entity(entity_base* e) { owner = e != nullptr ? e->handle : 0; }

uint32_t tentacle_state::add_engine(ai_tentacle_engine* engine) {
  if (engine == nullptr) return 0;
  const uint32_t id = next_engine_id++;
  // After id 4294967295 the counter wraps to 0, which means no engine, so it moves on to 1.
  if (next_engine_id == 0) next_engine_id = 1;
  engines.push_back({id, engine});
  return id;
}

bool tentacle_state::kill_engine(uint32_t id) {
  for (auto it = engines.begin(); it != engines.end(); ++it) {
    if (it->id != id) continue;
    delete it->engine;
    engines.erase(it);
    return true;
  }
  return false;
}

ai_tentacle_engine* tentacle_state::find_engine(uint32_t id) const {
  if (id == 0) return nullptr;
  for (const engine_slot& s : engines)
    if (s.id == id) return s.engine;
  return nullptr;
}

void tentacle_state::set_code_blend(float blend, float time) {
  blend_target = blend;
  if (time <= 0.0f) {
    code_blend = blend;
    blend_rate = 0.0f;
  } else {
    // The rate has no sign; update_anchor finds the direction. From 1 to 0 over 2 seconds it is
    // 0.5.
    blend_rate = std::fabs(blend - code_blend) / time;
  }
}

void tentacle_state::create_line(const vector3d& end) {
  points.resize(line_points);
  for (uint32_t i = 0; i < line_points; ++i) {
    // Dividing by 7, not 8, puts the last point exactly on the end: from x 0 to 14 the points lie
    // at 0, 2, 4 and so on to 14.
    const float t = static_cast<float>(i) / static_cast<float>(line_points - 1);
    points[i] = vector3d(anchor.x + (end.x - anchor.x) * t, anchor.y + (end.y - anchor.y) * t,
                         anchor.z + (end.z - anchor.z) * t);
  }
}

vector3d tentacle_state::first_point() const { return points.empty() ? anchor : points.front(); }
vector3d tentacle_state::last_point() const { return points.empty() ? anchor : points.back(); }

void tentacle_state::fade_out(float time) {
  release_members();
  set_code_blend(0.0f, time < 0.01f ? 0.0f : time);
}

void tentacle_state::update_anchor(float dt) {
  if (!points.empty()) points.front() = anchor;
  if (blend_rate > 0.0f) {
    const float step = blend_rate * dt;
    // Landing on the target when the step covers the rest prevents overshoot: with 0.1 left and a
    // step of 0.125 the blend settles and the rate drops to 0.
    if (std::fabs(blend_target - code_blend) <= step) {
      code_blend = blend_target;
      blend_rate = 0.0f;
    } else {
      code_blend += code_blend < blend_target ? step : -step;
    }
  }
}
