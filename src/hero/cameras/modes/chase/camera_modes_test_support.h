#pragma once
// The scene of the chase-derived modes' tests: the combat target list's
// scene (the kit hero at the origin facing +z, three hostile fighters and a
// friendly on the arena floor) with the hero camera behind the hero, the
// renderer's view set from that camera so the screen framing sees what the
// camera sees, and the game's time dilation recorded.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/base/service_table.h"
#include "entity/model/entity_math.h"
#include "hero/cameras/camera.h"
#include "hero/cameras/modes/camera_mode_services.h"
#include "hero/cameras/targets/combat_target_test_support.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "render/city/passes/world_view_setup.h"
#include "render/city/view/world_view.h"

namespace camera_modes_test {

inline std::vector<float> g_dilations;

class scene : public combat_target_test::scene {
 protected:
  void SetUp() override {
    combat_target_test::scene::SetUp();
    g_dilations.clear();
    hero_world_services s = hero_world();
    s.world_running = [] { return true; };
    s.set_game_time_scale = [](float v) { g_dilations.push_back(v); };
    // Nothing stands in a line of sight.
    s.camera_line_blocked = [](const vector3d&, const vector3d&, vector3d*, vector3d*) { return false; };
    services = std::make_unique<scoped_install<hero_world_services>>(hero_world, s);
    saved_view = g_world_view;
    g_world_view.aspect = 0.75f;
    g_world_view.near_plane = 0.3f;
    g_world_view.far_plane = 1000.0f;
    hero_cam = std::make_unique<quellan_camera>(string_hash("HERO_CAM"), hero->entity);
    view_from(vector3d{0.0f, 2.0f, -6.0f}, vector3d{0.0f, 1.0f, 0.0f});
    combat_target_list::instance().tracked_point = vector3d{0.0f, 1.0f, 0.0f};
  }
  void TearDown() override {
    combat_target_list::instance().clear();
    hero_cam.reset();
    g_world_view = saved_view;
    services.reset();
    combat_target_test::scene::TearDown();
  }

  // The hero camera at eye looking at target, and the renderer's view with it.
  void view_from(const vector3d& eye, const vector3d& target) {
    matrix4x4 m;
    m.set_from_facing_up(vector3d_unit(vector3d_sub(target, eye)), vector3d{0.0f, 1.0f, 0.0f}, eye);
    hero_cam->set_abs_po(m);
    world_view_setup(eye, target, vector3d{0.0f, 1.0f, 0.0f});
  }
  // Where the renderer shows a world point on the virtual screen.
  static vector3d on_screen(const vector3d& p) {
    const vector4 s = vector4_transform(vector4(p.x, p.y, p.z, 1.0f), g_world_view.world_to_screen);
    return vector3d(s.x / s.w, s.y / s.w, s.w);
  }
  // A kind 1 record of the hostile in the camera modes' list, scored 1.
  combat_target_record* enemy(int i) {
    auto* r = new combat_target_record(hostile(i)->handle);
    r->set_kind(1, true);
    combat_target_list::instance().add(r);
    r->snap_score(1.0f);
    return r;
  }
  template <class mode_t>
  mode_t* mode(int32_t id) {
    return static_cast<mode_t*>(hero_cam->mode(id));
  }
  quellan_dvx_player_interface* pi() const { return hero->player; }

  std::unique_ptr<quellan_camera> hero_cam;
  std::unique_ptr<scoped_install<hero_world_services>> services;
  world_view saved_view;
};

}  // namespace camera_modes_test
