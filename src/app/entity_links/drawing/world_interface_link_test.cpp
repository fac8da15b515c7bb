#include "app/entity_links/drawing/world_interface_link.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"
#include "core/jobs/job_queue.h"
#include "entity/model/entity_test_support.h"
#include "render/city/world_render_update.h"
#include "render/render_game_services.h"
#include "world/weapons/grenades/grenade.h"
#include "world/weapons/weapon_fx_record.h"
#include "world/weapons/weapon_interface.h"

namespace {

// The app's managers over the renderer's game services in force.
void install_managers() {
  render_game_services s = render_game();
  world_interface_answers(s);
  render_game.install(s);
}

// With the app's managers installed, the world frame's interface step works
// off four queued line checks a frame.
TEST(world_interface_link, TheInterfaceStepWorksOffFourLineChecks) {
  std::vector<std::unique_ptr<line_info>> lines;
  for (int i = 0; i < 6; ++i) {
    lines.push_back(std::make_unique<line_info>(vector3d(0, 0, float(i)), vector3d(1, 0, float(i))));
    lines.back()->queue_check(local_collision::entfilter_reject_all(), local_collision::static_filter_reject_all());
  }
  install_managers();
  world_interface_frame_step(1.0f / 60);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(lines[i]->has_result, i < 4 ? 1 : 0) << i;
  world_interface_frame_step(1.0f / 60);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(lines[i]->has_result, 1) << i;
  EXPECT_EQ(lines[5]->entity_filter, local_collision::entfilter_reject_all()) << "the filters it was queued with";
  render_game.reset();
}

// The looping props that plays inside jobs left waiting are made by the
// interface step (here none comes of it: the template is unknown).
TEST(world_interface_link, TheInterfaceStepMakesTheLoopingPropsJobsAskedFor) {
  entity_test::world_start();
  weapon_fx_record flame;
  flame.effect_template = resource_key(compute_string_hash("flame"), 92);
  {
    jq_callback_scope in_a_job;
    flame.play(true, vector3d(), vector3d(0, 0, 1), nullptr, nullptr, nullptr, vector3d(), false, false, nullptr,
               -1.0f);
  }
  ASSERT_EQ(weapon_fx_records_pending_count(), 1u);
  install_managers();
  world_interface_frame_step(1.0f / 60);
  EXPECT_EQ(weapon_fx_records_pending_count(), 0u);
  render_game.reset();
  entity_test::world_stop();
}

// The interface step runs the grenade job: an active grenade outside every
// region clears itself on the fourth frame.
TEST(world_interface_link, TheInterfaceStepAdvancesTheActiveGrenades) {
  entity_test::world_start();
  {
    entity thrower(string_hash("thrower"), 0u);
    thrown_weapon_interface weapon;
    weapon.set_owner(&thrower);
    grenade g(string_hash("grenade"), 0x6060u);
    g.attach_to_weapon(&weapon);
    install_managers();
    for (int frame = 0; frame < 3; ++frame) world_interface_frame_step(1.0f / 60);
    EXPECT_EQ(g.frames_outside_region, 3u);
    EXPECT_FALSE(g.is_free);
    world_interface_frame_step(1.0f / 60);
    EXPECT_TRUE(g.is_free);
    render_game.reset();
  }
  entity_test::world_stop();
}

}  // namespace
