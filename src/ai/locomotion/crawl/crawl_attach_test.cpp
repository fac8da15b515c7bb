#include "ai/locomotion/crawl/crawl_attach.h"

#include <gtest/gtest.h>

#include <memory>

#include "ai/locomotion/crawl/crawl_kit_test_support.h"
#include "ai/names/state_exit_code.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "interfaces/player/player_interface.h"
#include "physics/collision/queries/line_info.h"

namespace {

using crawl_kit_test::expect_near;

constexpr float frame_time = 1.0f / 30.0f;
const vector3d world_up(0, 1, 0);

line_info hit_at(const vector3d& point, const vector3d& normal) {
  line_info line;
  line.set_hit(point, normal, 0);
  return line;
}

class CrawlAttach : public crawl_kit_test::crawl_fixture {
 protected:
  void SetUp() override {
    crawl_fixture::SetUp();
    make();
  }
  bool on_wall() const { return (kit->standing->flags & standing_interface::flag_adv_standing) != 0; }
};

// The actor is put 0.5 off the surface hit, up along its normal (floors
// count as level), facing as asked unless that lies along the normal; with
// nothing to stand on there it is stood upright instead. Gravity only off a
// wall or ceiling; the goto in progress is planned again.
TEST_F(CrawlAttach, AttachingPutsTheActorOnTheSurfaceHit) {
  const vector3d wall(0, 0, -1);
  struct row {
    const char* what;
    vector3d forward_before;
    vector3d point, normal, facing;
    bool footing;
    vector3d at, up, forward;
  } rows[] = {
      {"a ceiling, facing kept", vector3d(0, 0, 1), vector3d(0, 5, 0), vector3d(0, -1, 0), vector3d(1, 0, 0), true,
       vector3d(0, 4.5f, 0), vector3d(0, -1, 0), vector3d(1, 0, 0)},
      {"a tilted floor counts as level", vector3d(0, 0, 1), vector3d(2, 0, 0), vector3d(0.1f, 0.99f, 0),
       vector3d(0, 0, 1), true, vector3d(2, 0.5f, 0), world_up, vector3d(0, 0, 1)},
      {"facing along the wall's normal: the actor's forward", vector3d(1, 0, 0), vector3d(0, 3, 4), wall,
       vector3d(0, 0, -2), true, vector3d(0, 3, 3.5f), wall, vector3d(1, 0, 0)},
      {"forward along the normal too: the actor's up", vector3d(0, 0, 1), vector3d(0, 3, 4), wall,
       vector3d(0, 0, 1), true, vector3d(0, 3, 3.5f), wall, world_up},
      {"no facing: the actor's forward", vector3d(1, 0, 0), vector3d(0, 3, 4), wall, vector3d(0, 0, 0), true,
       vector3d(0, 3, 3.5f), wall, vector3d(1, 0, 0)},
      {"nothing to stand on: upright where it was put", vector3d(1, 0, 0), vector3d(0, 3, 4), wall,
       vector3d(1, 0, 0), false, vector3d(0, 3, 3.5f), world_up, vector3d(1, 0, 0)},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    kit->pose(vector3d(0, 1, 0), world_up, r.forward_before);
    kit->standing_on(r.footing);
    kit->crawl->goto_reset_pending = 0;
    kit->crawl->attach_to_surface(hit_at(r.point, r.normal), r.facing);
    expect_near(kit->position(), r.at);
    expect_near(kit->axis(1), r.up);
    expect_near(kit->axis(2), r.forward);
    const bool upright = r.up.y > 0.7f;
    EXPECT_EQ(on_wall(), !upright);
    EXPECT_EQ(kit->gravity(), upright);
    EXPECT_EQ(kit->crawl->goto_reset_pending, 1);
  }
}

TEST_F(CrawlAttach, ALineWithoutAHitAttachesNothing) {
  kit->pose(vector3d(0, 1, 0), world_up, vector3d(0, 0, 1));
  line_info missed(vector3d(0, 1, 0), vector3d(0, 10, 0));
  kit->crawl->attach_to_surface(missed, vector3d(1, 0, 0));
  expect_near(kit->position(), vector3d(0, 1, 0));
  expect_near(kit->axis(2), vector3d(0, 0, 1));
  EXPECT_EQ(kit->crawl->goto_reset_pending, 0);
}

// A wall-crawler released with facing +x stands upright facing +x where it
// was, and gravity returns; a goto in progress goes on.
TEST_F(CrawlAttach, ReleasingStandsTheActorUpright) {
  kit->pose(vector3d(0, 3, 3.5f), vector3d(0, 0, -1), world_up);
  kit->standing->set_bit(standing_interface::flag_adv_standing, true);
  kit->physical->set_gravity_enabled(false);
  kit->crawl->release_from_surface(vector3d(1, 0, 0));
  expect_near(kit->position(), vector3d(0, 3, 3.5f));
  expect_near(kit->axis(1), world_up);
  expect_near(kit->axis(2), vector3d(1, 0, 0));
  EXPECT_FALSE(on_wall());
  EXPECT_TRUE(kit->gravity());
  EXPECT_EQ(kit->crawl->goto_reset_pending, 0);
}

// Scripts reach the layer only while it is the actor's active layer (the
// hero may also be released while he crawls); an attach during a crawl goto
// sends the layer machine back to planning in the next frame.
TEST_F(CrawlAttach, ScriptsReachOnlyTheActiveCrawlLayer) {
  const line_info wall = hit_at(vector3d(0, 3, 4), vector3d(0, 0, -1));
  kit->core->locomotion_layer = kit->biped;
  kit->pose(vector3d(0, 1, 0), world_up, vector3d(1, 0, 0));
  EXPECT_FALSE(crawl_script_attach(&kit->actor, wall, vector3d(1, 0, 0)));
  EXPECT_FALSE(crawl_script_release(&kit->actor, vector3d(0, 0, 1)));
  expect_near(kit->position(), vector3d(0, 1, 0));
  expect_near(kit->axis(2), vector3d(1, 0, 0));

  auto* player = new player_interface();
  interface_table_insert(kit->actor.interfaces, player);
  player->state_id = hero_state_crawl;
  EXPECT_TRUE(crawl_script_release(&kit->actor, vector3d(0, 0, 1))) << "the hero while he crawls";
  expect_near(kit->axis(2), vector3d(0, 0, 1));

  kit->core->locomotion_layer = kit->crawl;
  kit->standing_on(true);
  kit->goal_on(vector3d(0, 0, 20), world_up);
  ASSERT_NE(kit->enter("crawl_goto"), nullptr);
  kit->crawl->loco_inode::set_destination(vector3d(0, 0.25f, 20));
  EXPECT_TRUE(crawl_script_attach(&kit->actor, wall, vector3d(1, 0, 0)));
  expect_near(kit->position(), vector3d(0, 3, 3.5f));
  kit->core->frame_advance(frame_time);
  EXPECT_EQ(kit->node(), compute_string_hash("calculate"));
}

}  // namespace
