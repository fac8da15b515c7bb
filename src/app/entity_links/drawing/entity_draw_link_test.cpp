#include "app/entity_links/drawing/entity_draw_link.h"

#include <gtest/gtest.h>

#include <optional>

#include "ai/traffic/vehicle_model_depot.h"
#include "ai/traffic/pool/traffic_pool.h"
#include "core/strings/string_hash.h"
#include "entity/kinds/vehicle.h"
#include "interfaces/vehicle/vehicle_test_support.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "entity/model/services/game_state.h"
#include "interfaces/player/player_interface.h"
#include "render/entity_draw/draw_common.h"
#include "render/render_game_services.h"
#include "ui/front_end.h"
#include "ui/zoommap/igo_zoom_map.h"
#include "app/game/game_render.h"

namespace {

// The renderer asks the user interface whether the zoom map covers the
// world: it does while the map is open or in its transition, and not
// without a map.
TEST(EntityDrawLink, TheZoomMapShowsWhileItIsOpenOrInTransition) {
  IGO3DZoomMap* const saved = g_ui_zoom_map;
  std::optional<scoped_install<render_game_services>> answers;
  answers.emplace(render_game, [] {
    render_game_services s = render_game();
    camera_render_answers(s);
    return s;
  }());
  IGO3DZoomMap map;
  const struct {
    IGO3DZoomMap* member;
    bool open, in_transition, showing;
  } rows[] = {{nullptr, false, false, false}, {&map, false, false, false}, {&map, true, false, true},
              {&map, false, true, true}, {&map, true, true, true}};
  for (const auto& r : rows) {
    map.open = r.open;
    map.in_transition = r.in_transition;
    g_ui_zoom_map = r.member;
    EXPECT_EQ(zoom_map_showing(), r.showing) << r.open << " " << r.in_transition;
  }
  g_ui_zoom_map = saved;
  answers.reset();
  EXPECT_FALSE(zoom_map_showing());
}

// A hero's interface with its lock-on and combat targets, senses and suit
// set by the test, as the hero's own interface keeps them.
class answering_player : public player_interface {
 public:
  entity_handle current = 0, combat = 0;
  bool senses_on = false, black = false;
  float reach = 0.0f, left = 0.0f, total = 0.0f;
  entity_handle get_current_target() const override { return current; }
  entity_handle* get_combat_target(entity_handle* out) const override {
    *out = combat;
    return out;
  }
  bool get_senses_reach(float& r) const override {
    r = reach;
    return senses_on;
  }
  bool is_in_black_mode() const override { return black; }
  float get_suit_change_time_left() const override { return left; }
  float get_suit_change_time() const override { return total; }
};

entity* link_hero = nullptr;

// The game's drawing answers over the table in force.
render_game_services link_drawing_answers() {
  render_game_services s = render_game();
  entity_draw_answers(s);
  return s;
}

// Drawing asks the hero's own player interface about the target it locks
// on, the one it fights (left out of the highlight range), the senses'
// reach and the suit; without a hero every answer is "none".
TEST(EntityDrawLink, TheHerosInterfaceAnswersWhatDrawingHighlights) {
  std::optional<scoped_install<render_game_services>> drawing;
  drawing.emplace(render_game, link_drawing_answers());
  EXPECT_EQ(render_game().hero_target(), 0u);
  EXPECT_FALSE(render_game().hero_highlight_all());
  EXPECT_EQ(render_game().time_of_day(), 0) << "no mission manager, midnight";
  EXPECT_FALSE(render_game().camera_is_game_camera()) << "no game, no game camera";

  entity hero(string_hash("link_hero"), 0u);
  auto* pi = static_cast<answering_player*>(interface_table_get_or_create(
      &hero, interface_type_player, [] { return static_cast<generic_interface*>(new answering_player()); }));
  ASSERT_NE(pi, nullptr);
  link_hero = &hero;
  {
    game_state_record context = g_game_state;
    context.hero = link_hero;
    scoped_game_state with_hero{context};
    pi->current = 41;
    pi->combat = 42;
    pi->senses_on = true;
    pi->reach = 12.5f;
    pi->state_id = hero_state_crawl;
    EXPECT_EQ(render_game().hero_target(), 41u);
    EXPECT_EQ(render_game().hero_excluded(), 42u);
    EXPECT_TRUE(render_game().hero_highlight_all());
    EXPECT_EQ(render_game().hero_highlight_radius(), 12.5f);
    EXPECT_EQ(render_game().hero_state_word(), 2u);
    pi->senses_on = false;
    EXPECT_FALSE(render_game().hero_highlight_all());
    EXPECT_EQ(render_game().hero_highlight_radius(), 0.0f);

    pi->black = true;
    pi->left = 0.25f;
    pi->total = 1.0f;
    bool black = false;
    float left = 0.0f, total = 0.0f;
    ASSERT_TRUE(render_game().hero_suit(&hero, &black, &left, &total));
    EXPECT_TRUE(black);
    EXPECT_EQ(left, 0.25f);
    EXPECT_EQ(total, 1.0f);
    entity other(string_hash("link_other"), 0u);
    EXPECT_FALSE(render_game().hero_suit(&other, &black, &left, &total)) << "no player interface, no suit";
  }
  link_hero = nullptr;
  drawing.reset();
  EXPECT_EQ(render_game().hero_target, render_game.defaults().hero_target);
}

}  // namespace

namespace {

class EntityDrawPaint : public vehicle_test::car_fixture {
 protected:
  void SetUp() override {
    car_fixture::SetUp();
    drawing.emplace(render_game, link_drawing_answers());
  }
  void TearDown() override {
    drawing.reset();
    car_fixture::TearDown();
  }
  std::optional<scoped_install<render_game_services>> drawing;
};

// A vehicle is painted its model's tint (red, green, blue bytes); one
// readied as no model, or an entity that is no vehicle, has no paint.
TEST_F(EntityDrawPaint, AVehicleIsPaintedItsModelsTint) {
  vehicle* car = load_car();
  ASSERT_NE(car, nullptr);
  uint8_t rgb[3] = {1, 2, 3};
  EXPECT_FALSE(render_game().vehicle_paint(car, rgb));
  vehicle_model model{};
  model.tint = 0x7F00FF40u;  // red 0x40, green 0xFF, blue 0x00
  car->model = &model;
  ASSERT_TRUE(render_game().vehicle_paint(car, rgb));
  EXPECT_EQ(rgb[0], 0x40);
  EXPECT_EQ(rgb[1], 0xFF);
  EXPECT_EQ(rgb[2], 0x00);
  entity plain(string_hash("not_a_car"), 0u);
  EXPECT_FALSE(render_game().vehicle_paint(&plain, rgb));
  car->model = nullptr;
}

// A traffic vehicle (a light entity filed in the traffic table) is coloured
// its record's model tint, as an opaque colour32 word; the colour goes with
// the entity's place in the table.
TEST_F(EntityDrawPaint, ATrafficVehicleIsColouredItsRecordsModelTint) {
  entity light(string_hash("light_car"), 0u);
  vehicle_model model{};
  model.tint = 0x00FF8040u;  // red 0x40, green 0x80, blue 0xFF
  traffic_vehicle record;
  record.vehicle_type = &model;
  const uint32_t key = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(static_cast<entity_base*>(&light)));
  uint32_t colour = 0;
  EXPECT_FALSE(render_game().traffic_color(light.handle, &colour));
  ASSERT_NE(g_traffic_vehicle_table.insert(key, &record), nullptr);
  ASSERT_TRUE(render_game().traffic_color(light.handle, &colour));
  EXPECT_EQ(colour, 0xFF4080FFu);
  EXPECT_FALSE(render_game().traffic_color(0, &colour));
  g_traffic_vehicle_table.erase(key);
  EXPECT_FALSE(render_game().traffic_color(light.handle, &colour));
}

}  // namespace
