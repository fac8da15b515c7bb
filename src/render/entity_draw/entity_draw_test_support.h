// Shared by the entity drawing tests: the entity model's world, the drawing
// installed over the recording renderer, and recording stand-ins for the
// areas above it (the hero, the front end's highlight colour, the clock).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/model/entity_test_support.h"
#include "entity/model/services/game_state.h"
#include "render/entity_draw/camera_render_globals.h"
#include "render/entity_draw/props/arena_mesh.h"
#include "render/entity_draw/props/card_impostor.h"
#include "render/entity_draw/draw_common.h"
#include "render/entity_draw/entity_draw_install.h"
#include "render/render_game_services.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/entity_draw/pass_mesh_table.h"
#include "render/entity_draw/actors/target_highlight.h"
#include "render/ngl/frame/ngl_frame.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_mesh_test_support.h"
#include "render/ngl/frame/ngl_record.h"

namespace entity_draw_test {

struct world_state {
  int32_t time_of_day = 43200;
  uint32_t target = 0;
  bool highlight_all = false;
  float highlight_radius = 0.0f;
  uint32_t state_word = 0;
  bool game_camera = true;
  float highlight[4] = {1.0f, 0.5f, 0.25f, 1.0f};
  bool has_traffic = false;
  uint32_t traffic = 0;
};
inline world_state g_state;

inline render_game_services services() {
  render_game_services s = render_game();
  s.time_of_day = [] { return g_state.time_of_day; };
  s.hero_target = [] { return g_state.target; };
  s.hero_highlight_all = [] { return g_state.highlight_all; };
  s.hero_highlight_radius = [] { return g_state.highlight_radius; };
  s.hero_state_word = [] { return g_state.state_word; };
  s.camera_is_game_camera = [] { return g_state.game_camera; };
  s.highlight_color = [](uint32_t, float* rgba) {
    std::memcpy(rgba, g_state.highlight, sizeof g_state.highlight);
    return true;
  };
  s.traffic_color = [](uint32_t, uint32_t* c) {
    *c = g_state.traffic;
    return g_state.has_traffic;
  };
  return s;
}

// A mesh of the tests at the origin.
inline nglMesh make_mesh(const char* name, float radius = 1.0f) {
  nglMesh m{};
  m.name.text = const_cast<char*>(name);
  m.sphere = {0, 0, 0, radius};
  return m;
}

inline matrix4x4 at(float x, float y, float z) {
  matrix4x4 m;
  m.set_identity();
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

constexpr uint32_t drawable =
    entity_base::flag_visible | entity_base::flag_shown | entity_base::flag_spawn_passed;

// The parameter word of a recorded add (0 when absent) and its presence.
inline bool has_param(const ngl_mesh_add& add, uint32_t number) {
  if (add.params.size() < 2) return false;
  uint64_t mask = add.params[0] | (static_cast<uint64_t>(add.params[1]) << 32);
  return (mask >> number) & 1;
}
inline uint32_t param(const ngl_mesh_add& add, uint32_t number) {
  return has_param(add, number) ? add.params[2 + number] : 0;
}
inline const float* param_floats(const ngl_mesh_add& add, uint32_t number) {
  return reinterpret_cast<const float*>(static_cast<uintptr_t>(param(add, number)));
}

class draw_fixture : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    buffers_.make();  // the frame's dynamic buffers, for the built meshes
    g_state = world_state{};
    entity_draw_install();
    render_game.install(services());
    game_state_record no_hero = g_game_state;  // a test names the hero
    no_hero.hero = nullptr;
    game_.emplace(no_hero);
    camera_globals_reset();
    ngl_reset_frame();
    target_flare() = {};
    card_pending_clear();
    pass_mesh_clear();
  }
  void TearDown() override {
    ngl_reset_frame();
    ngl_release_all_scenes();  // the kept pass scenes of a test too
    render_game.reset();
    entity_draw_uninstall();
    buffers_.release();
    game_.reset();
    world_fixture::TearDown();
  }
  const std::vector<ngl_mesh_add>& meshes() const { return ngl_current_frame().meshes; }
  // The vertices of a built mesh's section.
  static std::vector<ngl_vertex16> vertices(const ngl_mesh_add& add, uint32_t section = 0) {
    return ngl_section_vertices<ngl_vertex16>(add.mesh->sections[section].section);
  }
  ngl_dynamic_buffers buffers_;
  std::optional<scoped_game_state> game_;
};

}  // namespace entity_draw_test
