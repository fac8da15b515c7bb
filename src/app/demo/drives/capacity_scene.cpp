#include "app/demo/drives/capacity_scene.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "ai/traffic/spawn/traffic_spawn.h"
#include "app/world_frame/world.h"
#include "core/debug/debug.h"
#include "core/strings/string_hash.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity.h"
#include "physics/game/phys_records.h"
#include "physics/game/physics_world.h"
#include "ui/trackers/entity_tracker.h"
#include "ui/trackers/entity_tracker_links.h"
#include "world/effects/particles/loading/efx_directory.h"
#include "world/effects/particles/efx_frame.h"
#include "world/effects/particles/efx_instances.h"
#include "world/effects/particles/efx_state.h"

namespace {

bool g_active = false;
bool g_density_set = false;
capacity_scene_plan g_plan;
uint32_t g_spawned = 0;
uint32_t g_ring_index = 0;
uint32_t g_next_prop = 0;
uint32_t g_props_started = 0;
uint32_t g_trackers_made = 0;
uint32_t g_next_tracked = 0;

constexpr const char* header = "ruvade capacity scene 1";

bool number_word(std::istringstream& in, double low, double high, double& out) {
  std::string word;
  if (!(in >> word)) return false;
  char* end = nullptr;
  out = strtod(word.c_str(), &end);
  return end != word.c_str() && *end == '\0' && std::isfinite(out) && out >= low && out <= high;
}

// An instance the scene spawned and still holds: it moves on a small
// circle round where it was spawned (so its trail lays points), and the
// scene lets it go after capacity_scene_hold_frames.
struct held_instance {
  FxInstance* instance = nullptr;
  vector3d centre;
  float angle = 0.0f;
  uint32_t frames_left = 0;
};
held_instance g_held[efx_instance_capacity];

constexpr float circle_radius = 1.5f;
constexpr float circle_step = 0.12f;  // radians a frame

matrix4x4 frame_at(const vector3d& centre, float angle) {
  matrix4x4 m;
  m.set_identity();
  m.m[3][0] = centre.x + circle_radius * std::cos(angle);
  m.m[3][1] = centre.y;
  m.m[3][2] = centre.z + circle_radius * std::sin(angle);
  return m;
}

// Where the next instance goes: a ring of 24 places 6 to 30 m round the
// hero, a metre up, turning on with each spawn.
vector3d spawn_centre(const vector3d& hero) {
  const uint32_t i = g_ring_index++;
  const float angle = static_cast<float>(i % 24) * (6.2831853f / 24.0f);
  const float radius = 6.0f + static_cast<float>((i / 24) % 5) * 6.0f;
  return vector3d(hero.x + radius * std::cos(angle), hero.y + 1.0f, hero.z + radius * std::sin(angle));
}

// The held instances move on, and those held long enough are let go (their
// own reference keeps them while their definition still plays).
void move_held() {
  for (held_instance& h : g_held) {
    if (h.instance == nullptr) continue;
    if (--h.frames_left == 0) {
      efx_instance_unref(h.instance);
      h = held_instance{};
      continue;
    }
    h.angle += circle_step;
    efx_instance_set_target_transform(h.instance, frame_at(h.centre, h.angle));
  }
}

void keep_effects_full(const vector3d& hero) {
  efx_state* s = efx_get_state();
  if (s == nullptr || g_plan.effect_instances == 0) return;
  move_held();
  FxEffectDirectoryEntry* entry = efx_directory_find_entry(compute_string_hash(g_plan.effect_name.c_str()));
  if (entry == nullptr) return;
  uint32_t live = s->ring_published - s->ring_tail;
  uint32_t slot = 0;
  for (uint32_t n = 0; n < capacity_scene_spawns_per_frame && live < g_plan.effect_instances; ++n) {
    while (slot < efx_instance_capacity && g_held[slot].instance != nullptr) ++slot;
    if (slot == efx_instance_capacity) break;
    const vector3d centre = spawn_centre(hero);
    FxInstance* instance = efx_spawn(entry, static_cast<double>(efx_get_time_ms()), frame_at(centre, 0.0f));
    if (instance == nullptr) break;  // the ring is full, or the spawn test culled it
    g_held[slot] = held_instance{instance, centre, 0.0f, capacity_scene_hold_frames};
    ++g_spawned;
    ++live;
  }
}

entity_base* prop(uint32_t i) {
  char name[64];
  snprintf(name, sizeof name, "%s_%03u", g_plan.prop_prefix.c_str(), i);
  const uint32_t id = compute_string_hash(name);
  return find_entity_any_flavor(&id);
}

// The props' physics, started as a thrown prop's (no velocity) that stays
// in the pool at rest: at most capacity_scene_prop_starts_per_frame a frame,
// and none while the physics entity pool is full, so the scene never asks
// the pool for more than it holds (the props past it stay as they stand).
void start_props() {
  for (uint32_t n = 0; n < capacity_scene_prop_starts_per_frame && g_next_prop < g_plan.props; ++n) {
    if (g_phys_entity_records.full()) return;
    entity_base* e = prop(g_next_prop);
    if (e == nullptr) return;  // its district has not loaded yet
    ++g_next_prop;
    const vector4 still(0, 0, 0, 0);
    if (phys_entity_start(e, 0, &still, 0.0f, nullptr) != nullptr) ++g_props_started;
  }
}

// HUD trackers shown on the mini-map for the props in turn, while the scene
// asks for more and the tracker table has room: the scene never asks a full
// table for one.
void track_props() {
  entity_tracker_table* table = ui_entity_trackers();
  if (table == nullptr) return;
  while (g_trackers_made < g_plan.prop_trackers && g_next_tracked < g_plan.props &&
         table->count() < entity_tracker_table::capacity) {
    entity_base* e = prop(g_next_tracked);
    if (e == nullptr) return;
    ++g_next_tracked;
    bool made = false;
    const uint32_t handle = table->create_tracker(e->handle, &made);
    if (!made) continue;
    ++g_trackers_made;
    if (entity_tracker* t = table->lookup(handle)) t->set_mini_map_active(true);
  }
}

void release_held() {
  for (held_instance& h : g_held) {
    if (h.instance != nullptr && efx_get_state() != nullptr) efx_instance_unref(h.instance);
    h = held_instance{};
  }
}

}  // namespace

bool capacity_scene_parse(const std::string& text, capacity_scene_plan& out) {
  out = capacity_scene_plan{};
  std::istringstream lines(text);
  std::string line;
  if (!std::getline(lines, line) || line != header) {
    debug_printf("capacity scene: the text does not begin \"%s\"", header);
    return false;
  }
  uint32_t number = 1;
  while (std::getline(lines, line)) {
    ++number;
    std::istringstream in(line);
    std::string word;
    if (!(in >> word) || word[0] == '#') continue;
    double value = 0.0;
    std::string rest;
    if (word == "traffic_density" && number_word(in, 0.0, 1.0, value)) {
      out.traffic = true;
      out.traffic_density = static_cast<float>(value);
    } else if (word == "effect_instances" && number_word(in, 1.0, efx_instance_capacity, value) &&
               in >> out.effect_name) {
      out.effect_instances = static_cast<uint32_t>(value);
    } else if (word == "props" && number_word(in, 1.0, 999.0, value) && in >> out.prop_prefix) {
      out.props = static_cast<uint32_t>(value);
    } else if (word == "prop_trackers" && number_word(in, 1.0, entity_tracker_table::capacity, value)) {
      out.prop_trackers = static_cast<uint32_t>(value);
    } else {
      debug_printf("capacity scene: line %u (\"%s\") is no fill this run knows", number, line.c_str());
      out = capacity_scene_plan{};
      return false;
    }
    if (in >> rest) {
      debug_printf("capacity scene: line %u (\"%s\") has words past its fill", number, line.c_str());
      out = capacity_scene_plan{};
      return false;
    }
  }
  return true;
}

bool capacity_scene_load(const std::string& path) {
  capacity_scene_clear();
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::stringstream text;
  text << file.rdbuf();
  capacity_scene_plan plan;
  if (!capacity_scene_parse(text.str(), plan)) {
    debug_printf("capacity scene: %s is not used", path.c_str());
    return false;
  }
  g_plan = plan;
  g_active = true;
  return true;
}

void capacity_scene_clear() {
  release_held();
  g_active = false;
  g_density_set = false;
  g_plan = capacity_scene_plan{};
  g_spawned = 0;
  g_ring_index = 0;
  g_next_prop = 0;
  g_props_started = 0;
  g_trackers_made = 0;
  g_next_tracked = 0;
}

void capacity_scene_step(world* w) {
  if (!g_active || w == nullptr || w->hero == nullptr) return;
  if (g_plan.traffic && !g_density_set) {
    set_traffic_density(g_plan.traffic_density);
    g_density_set = true;
  }
  vector3d hero;
  w->hero->get_abs_position(hero);
  capacity_scene_fill(hero);
}

void capacity_scene_fill(const vector3d& hero) {
  if (!g_active) return;
  keep_effects_full(hero);
  start_props();
  track_props();
}

uint32_t capacity_scene_props_started() { return g_props_started; }

uint32_t capacity_scene_spawned() { return g_spawned; }
