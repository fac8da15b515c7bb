#include "app/demo/reports/city/world_objects_report.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "entity/entity_image.h"
#include "entity/kinds/door.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/entities/conglomerate_image_writer.h"
#include "fixtures/entities/entity_image_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "world/objects/triggers/trigger.h"
#include "world/objects/triggers/trigger_test_support.h"
#include "world/weapons/frame/door_play.h"
#include "world/objects/triggers/trigger_answers_test_support.h"

namespace {

// The doors' members of the world's game table back to their defaults,
// the rest as they are.
void report_door_answers_to_defaults() {
  world_game.reset(&world_game_services::raise_event);
  world_game.reset(&world_game_services::post_sound);
  world_game.reset(&world_game_services::start_script);
  world_game.reset(&world_game_services::hero_handle);
  world_game.reset(&world_game_services::resolves);
  world_game.reset(&world_game_services::find_triggers);
  world_game.reset(&world_game_services::view_trigger);
  world_game.reset(&world_game_services::trigger_contains_hero);
  world_game.reset(&world_game_services::set_trigger_enabled);
  world_game.reset(&world_game_services::set_camera_collision);
}


uint32_t g_hero = 0;

std::string line() {
  char out[256];
  world_objects_report_line(out, sizeof out);
  return out;
}

// The demo's gate as its writer makes it: a closed door whose two trigger
// members carry their boxes in the image, 10 either side of the door along
// x, each 2 across every way.
class WorldObjectsReport : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    trigger_manager_create_with_answers();
    report_door_answers_to_defaults();
    world_game_services s = world_game();
    s.hero_handle = [] { return g_hero; };
    world_game.install(s);
    world_objects_report_reset();
  }
  void TearDown() override {
    report_door_answers_to_defaults();
    g_hero = 0;
    if (gate_ != nullptr) gate_->release_members();
    trigger_manager_destroy_with_answers();
    world_objects_report_reset();
    world_fixture::TearDown();
  }
  door* load_gate() {
    const float at[3] = {0.0f, 0.0f, 0.0f};
    conglomerate_image_contents c =
        door_image_contents(compute_string_hash("demo_gate"), door_bits::closed, at, -10.0f, 10.0f);
    for (size_t i = 0; i < c.members.size(); ++i) {
      conglomerate_image_member& m = c.members[i];
      m.contents.flags |= entity_image_layout::flag_trigger_box;
      const float half[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
      std::memcpy(m.trigger_box, half, sizeof half);
      const bool enter = m.contents.id == compute_string_hash("trig_enter");
      c.member_world[i] = image_matrix_at(enter ? -10.0f : 10.0f, 0.0f, 0.0f);
    }
    image_ = std::make_unique<fixture_buffer>(conglomerate_image_write(c));
    fixture_buffer& b = *image_;
    entity_base* e = create_entity_from_image(0, &b[0], b.size(), nullptr, nullptr, 0);
    EXPECT_TRUE(e != nullptr && e->is_door());
    gate_ = static_cast<door*>(e);
    gate_->setup(0);
    return gate_;
  }
  static void frame(entity_base* hero) {
    g_trigger_manager->frame_advance(hero);
    moved_entity_list_process();
    world_objects_report_sample();
  }

  std::unique_ptr<fixture_buffer> image_;
  door* gate_ = nullptr;
};

// The hero walking through the gate's boxes is counted once per box he
// steps into (not again while he stands in one), and the gate once per
// time it starts to open, not again as the opening finishes.
TEST_F(WorldObjectsReport, CountsEachTriggerEntryAndEachTimeTheGateOpens) {
  trigger_test::character hero(vector3d(0, 0, 50), true);
  g_hero = hero.handle;
  frame(&hero);
  EXPECT_EQ(line(), "world objects: 0 triggers entered (0 of them), door demo_gate never loaded");

  door* gate = load_gate();
  frame(&hero);
  EXPECT_EQ(line(), "world objects: 0 triggers entered (0 of them), door demo_gate opened 0 times");

  hero.place(vector3d(-10, 0, 0));  // the enter box
  frame(&hero);
  frame(&hero);
  EXPECT_EQ(gate->door_flags, door_bits::opening);
  door_script_animation_completed(gate, 1);
  frame(&hero);
  EXPECT_EQ(gate->door_flags, door_bits::open);
  EXPECT_EQ(line(), "world objects: 1 trigger entered (1 of them), door demo_gate opened 1 time");

  hero.place(vector3d(10, 0, 0));  // through to the exit box, and out
  frame(&hero);
  hero.place(vector3d(0, 0, 50));
  frame(&hero);
  door_script_animation_completed(gate, 0);
  frame(&hero);
  EXPECT_EQ(gate->door_flags, door_bits::closed);

  hero.place(vector3d(-10, 0, 0));  // back in: the gate opens again
  frame(&hero);
  const world_objects_totals t = world_objects_report_get();
  EXPECT_EQ(t.trigger_entries, 3u);
  EXPECT_EQ(t.triggers_entered, 2u);
  EXPECT_EQ(t.door_openings, 2u);
  EXPECT_EQ(line(), "world objects: 3 triggers entered (2 of them), door demo_gate opened 2 times");
}

// A line cut short by a small buffer stays terminated and says how much
// it holds.
TEST_F(WorldObjectsReport, ALineCutShortStaysTerminated) {
  char out[12];
  std::memset(out, 'x', sizeof out);
  EXPECT_EQ(world_objects_report_line(out, sizeof out), 11);
  EXPECT_STREQ(out, "world objec");
  EXPECT_EQ(world_objects_report_line(out, 0), 0);
}

}  // namespace
