#include "interfaces/manip/manip_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "entity/actor/actor.h"
#include "entity/model/entity_test_support.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/services/game_state.h"
#include "interfaces/base/interfaces_ui.h"
#include "interfaces/manip/manip_obj_interface.h"
#include "interfaces/player/player_interface.h"
#include "render/entity_draw/camera_render_globals.h"

namespace {

struct search_answer {
  bool found;
  target_hit_info hit;
};
// Entry 1 answers for manip_list_prompted, entry 0 for whichever other list is asked.
search_answer g_answers[2];
manip_search_frame g_frame;
uint32_t g_flag_word;
std::vector<std::string> g_glyph_log;
entity*& g_hero = g_game_state.hero;  // put back by the fixture's scope
bool g_wall;
uint32_t g_may_grab;
int32_t g_next_glyph;
float g_alpha;
float g_pos[2];

interfaces_game_services services() {
  interfaces_game_services s{};
  s.search = [](uint32_t list, entity_base*, const manip_search_frame& frame, float, float, float, float, float,
                float, uint32_t flag_word, const void*, target_hit_info* out) {
    // Each search overwrites the frame and flag word, so after manip_find_best they hold what the
    // last search was given.
    g_frame = frame;
    g_flag_word = flag_word;
    // The record is written even when found is false, so a caller has to go by the returned bool:
    // in the row where neither list finds anything, the records still carry handles 11 and 22, yet
    // the answer must be 0.
    const search_answer& a = g_answers[list == manip_list_prompted ? 1 : 0];
    *out = a.hit;
    return a.found;
  };
  s.can_be_taken = [](const manip_prompt_object*) { return true; };
  s.line_blocked = [](const vector3d&, const vector3d&) { return g_wall; };
  s.hero_may_grab = [] { return g_may_grab; };
  return s;
}

// The pick-up glyph's part of the HUD.
interfaces_ui_services glyphs() {
  // Starts from the table in force, so the HUD entries not replaced below keep their behaviour.
  interfaces_ui_services s = interfaces_ui();
  s.show_timed_glyph = [](uint32_t type, float) {
    g_glyph_log.push_back("show " + std::to_string(type));
    // Ids count up from the 3 set in SetUp: the first glyph a test shows is 3, the next 4.
    return g_next_glyph++;
  };
  s.remove_game_button = [](int32_t g) { g_glyph_log.push_back("remove " + std::to_string(g)); };
  s.is_game_button_shown = [](int32_t) { return true; };
  s.set_game_button_alpha = [](int32_t, float a) { g_alpha = a; };
  s.set_game_button_pos = [](int32_t, float x, float y) {
    g_pos[0] = x;
    g_pos[1] = y;
  };
  return s;
}

class ManipSearch : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    g_answers[0] = g_answers[1] = {};
    g_glyph_log.clear();
    g_wall = false;
    g_may_grab = 0;
    g_next_glyph = 3;
    interfaces_game.install(services());
    glyphs_.emplace(interfaces_ui, glyphs());
    // Saves the game state before g_hero, a reference into it, is pointed at this test's hero.
    // TearDown restores it before hero_ is freed, so the global doesn't outlive the actor it
    // names.
    game_.emplace(g_game_state);
    camera_globals_reset();
    hero_ = std::make_unique<actor>(string_hash("hero"), 0);
    prop_ = std::make_unique<actor>(string_hash("prop"), 0);
    set_at(*hero_, 0);
    g_hero = hero_.get();
    prop_->set_culled(false);  // seen this render frame
    // Free, offered by distance and without a glyph; tests change only the fields they are about.
    object_ = {prop_.get(), manip_list_first, 1u << 10, nullptr, -1};
  }
  void TearDown() override {
    interfaces_game.reset();
    glyphs_.reset();
    game_.reset();
    hero_.reset();
    prop_.reset();
    world_fixture::TearDown();
  }
  // Row 3 of the matrix holds the translation. With the hero at 0, the prop's x is its distance
  // from him.
  static void set_at(actor& a, float x) {
    matrix4x4 po;
    po.set_identity();
    po.m[3][0] = x;
    a.set_abs_po(po);
  }
  std::unique_ptr<actor> hero_, prop_;
  manip_prompt_object object_{};
  std::optional<scoped_install<interfaces_ui_services>> glyphs_;
  std::optional<scoped_game_state> game_;
};

TEST_F(ManipSearch, BestOfTheTwoListsByValue) {
  struct row {
    bool first_found;
    float first_value;
    bool second_found;
    float second_value;
    uint32_t best;
  };
  const row rows[] = {
      {true, 2.0f, false, 0, 11},
      {false, 0, true, 1.0f, 22},
      {true, 2.0f, true, 1.0f, 11},
      {true, 1.0f, true, 1.0f, 22},  // ties go to the second
      {false, 0, false, 0, 0},
  };
  for (const row& r : rows) {
    g_answers[0] = {r.first_found, {11, r.first_value, 0.5f, 0}};
    g_answers[1] = {r.second_found, {22, r.second_value, 0.25f, 0}};
    target_hit_info out{};
    EXPECT_EQ(manip_find_best(nullptr, vector3d(0, 0, 0), vector3d(0, 0, 1), 10, 5, -100, 100, 0.5f, 0.5f, nullptr,
                              &out),
              r.best);
    if (r.best != 0) {
      EXPECT_EQ(out.handle, r.best);
    }
  }
  EXPECT_EQ(g_flag_word, 0x20C0u);
  // (0,0,1) × (0,1,0) has x = 0·0 − 1·1 = −1, so swapping the operands would flip the sign and
  // fail here.
  EXPECT_FLOAT_EQ(g_frame.side.x, -1.0f);  // forward × up
  // Straight up the cross product vanishes: the default side axis.
  manip_find_best(nullptr, vector3d(0, 0, 0), vector3d(0, 1, 0), 10, 5, -100, 100, 0.5f, 0.5f, nullptr, nullptr);
  EXPECT_FLOAT_EQ(g_frame.side.x, 1.0f);
}

TEST_F(ManipSearch, PromptByDistanceAndTheHerosState) {
  struct row {
    float distance;
    uint32_t may_grab;
    bool shown;
  };
  // The rows fix the behaviour on either side of two limits, not the limits themselves: one lies
  // between 2 and 10, where the hero's state starts to matter, the other between 10 and 16, where
  // even a willing state no longer helps.
  const row rows[] = {
      {2.0f, 0, true},    // near: without asking the hero's state
      {10.0f, 0, false},
      {10.0f, 1, true},
      {16.0f, 1, false},
  };
  for (const row& r : rows) {
    // Without this a glyph shown for the previous row would still be on the object, and the row
    // would test keeping a glyph instead of showing one.
    object_.glyph = -1;
    set_at(*prop_, r.distance);
    g_may_grab = r.may_grab;
    manip_update_prompt(&object_, 0.033f);
    EXPECT_EQ(object_.glyph >= 0, r.shown) << r.distance;
  }
  // A shown glyph 16 away goes.
  set_at(*prop_, 2.0f);
  manip_update_prompt(&object_, 0.033f);
  ASSERT_GE(object_.glyph, 0);
  EXPECT_FLOAT_EQ(g_alpha, 1.0f);
  EXPECT_FLOAT_EQ(g_pos[0], 2.0f);  // identity view and projection
  prop_->set_culled(true);
  manip_update_prompt(&object_, 0.033f);
  EXPECT_FLOAT_EQ(g_alpha, 0.0f);  // kept, but not seen
  prop_->set_culled(false);
  set_at(*prop_, 16.0f);
  manip_update_prompt(&object_, 0.033f);
  EXPECT_EQ(object_.glyph, -1);
  // rfind from position 0 is a prefix test: the last entry must start with "remove", whatever id
  // follows.
  EXPECT_EQ(g_glyph_log.back().rfind("remove", 0), 0u);
}

// The table's own answer: the hero's interface's state query lets the prompt
// show at 10 only while his state is 2 (crawling); no interface, no prompt.
TEST_F(ManipSearch, AtTenTheHerosOwnStateQueryDecidesThePrompt) {
  // The fixture's stub has to go first; otherwise the read of hero_may_grab two lines down would
  // copy the stub back instead of the table's default.
  interfaces_game.reset();
  interfaces_game_services s = services();
  s.hero_may_grab = interfaces_game().hero_may_grab;
  interfaces_game.install(s);
  constexpr int32_t no_interface = -1;
  struct row {
    int32_t state;
    bool shown;
  };
  const row rows[] = {
      {hero_state_crawl, true},
      {hero_state_standing, false},
      {hero_state_swing, false},
      {no_interface, false},
  };
  for (const row& r : rows) {
    // A new hero for each row, so no interface table is carried over. g_hero must be set again
    // because the old actor is destroyed by the assignment.
    hero_ = std::make_unique<actor>(string_hash("hero"), 0);
    set_at(*hero_, 0);
    g_hero = hero_.get();
    if (r.state != no_interface) {
      hero_->interfaces = new entity_interface_table();
      auto* player = new player_interface();
      player->state_id = r.state;
      interface_table_insert(hero_->interfaces, player);
    }
    object_.glyph = -1;
    set_at(*prop_, 10.0f);
    manip_update_prompt(&object_, 0.033f);
    EXPECT_EQ(object_.glyph >= 0, r.shown) << r.state;
  }
}

TEST_F(ManipSearch, WallBetweenHeroAndObjectRemovesTheGlyph) {
  // At 2 the glyph shows on distance alone, so its later removal can only come from the wall.
  set_at(*prop_, 2.0f);
  manip_update_prompt(&object_, 0.033f);
  ASSERT_GE(object_.glyph, 0);
  g_wall = true;
  manip_update_prompt(&object_, 0.033f);
  EXPECT_EQ(object_.glyph, -1);
}

// Bit 10 stays set throughout, which shows that being offered by distance counts for nothing once
// there is a holder; bit 11 alone turns the glyph on and off.
TEST_F(ManipSearch, HeldObjectShowsItsGlyphOnlyWhileForced) {
  object_.holder = hero_.get();
  manip_update_prompt(&object_, 0.033f);
  EXPECT_EQ(object_.glyph, -1);
  object_.flags |= 1u << 11;
  manip_update_prompt(&object_, 0.033f);
  EXPECT_GE(object_.glyph, 0);
  object_.flags &= ~(1u << 11);
  manip_update_prompt(&object_, 0.033f);
  EXPECT_EQ(object_.glyph, -1);
}

}  // namespace

namespace {

// The world frame's pass: only resting objects offered by distance are
// updated, and the glyph an update shows stays with the object.
TEST_F(ManipSearch, TheFramePassUpdatesObjectsOfferedByDistance) {
  set_at(*prop_, 2.0f);
  prop_->flags |= entity_base::flag_visible;
  actor plain(string_hash("plain"), 0);
  plain.flags |= entity_base::flag_visible;
  set_at(plain, 2.0f);
  auto offered = std::make_unique<manip_obj_interface>();
  // Bit 10 is the difference under test: both owners are visible and stand at 2, within reach of
  // the prompt.
  offered->manip_flags |= 1u << 10;
  offered->set_owner(prop_.get());
  auto other = std::make_unique<manip_obj_interface>();
  other->manip_flags &= ~(1u << 10);
  other->set_owner(&plain);

  manip_objects_frame_update(0.016f);
  EXPECT_EQ(offered->indicator_id, 3);
  EXPECT_EQ(other->indicator_id, -1);

  // A destroyed object leaves the pass, its glyph with it.
  offered.reset();
  EXPECT_EQ(g_glyph_log.back(), "remove 3");
  // Emptied so that the next pass would leave a trace if it still updated the destroyed object.
  g_glyph_log.clear();
  manip_objects_frame_update(0.016f);
  EXPECT_TRUE(g_glyph_log.empty());
  // Goes while its owner, the local actor plain, is still alive.
  other.reset();
}

// A record made for a handle starts unset whatever its storage held before;
// re-initialising one drops what a search wrote into it.
TEST(TargetHitInfoOrder, ARecordForAHandleStartsUnset) {
  alignas(target_hit_info) unsigned char storage[sizeof(target_hit_info)];
  // A non-zero pattern makes a field the constructor forgot show up, where zeroed storage would
  // hide a missing flags = 0.
  std::memset(storage, 0xAB, sizeof storage);
  const target_hit_info* made = new (storage) target_hit_info(42u);
  EXPECT_EQ(made->handle, 42u);
  EXPECT_EQ(made->value, -1.0f);
  EXPECT_EQ(made->score, -10000.0f);
  EXPECT_EQ(made->flags, 0u);
  target_hit_info used{7, 0.5f, 3.0f, 0x11};
  used.init(9);
  EXPECT_EQ(used.handle, 9u);
  EXPECT_EQ(used.value, -1.0f);
  EXPECT_EQ(used.score, -10000.0f);
  EXPECT_EQ(used.flags, 0u);
}

// The searches' comparator answers 1, -1, 0 so that a C sort by it, and a
// standard sort by its predicate, both put the highest value first.
TEST(TargetHitInfoOrder, HighestValueFirst) {
  // same differs from low in score (9 against 0) but not in value, so the 0 expected below proves
  // the score plays no part in the order.
  const target_hit_info low{1, 0.25f, 0.0f, 0}, high{2, 0.75f, 0.0f, 0}, same{3, 0.25f, 9.0f, 0};
  EXPECT_EQ(compare_target_hit_info_by_value(low, high), 1);
  EXPECT_EQ(compare_target_hit_info_by_value(high, low), -1);
  EXPECT_EQ(compare_target_hit_info_by_value(low, same), 0);
  target_hit_info c_sorted[] = {low, high, {4, -1.0f, 0.0f, 0}, {5, 0.5f, 0.0f, 0}};
  std::qsort(c_sorted, 4, sizeof(target_hit_info), [](const void* a, const void* b) {
    return compare_target_hit_info_by_value(*static_cast<const target_hit_info*>(a),
                                            *static_cast<const target_hit_info*>(b));
  });
  // The four values are distinct on purpose: neither qsort nor std::sort keeps equal elements in
  // place, so a tie would leave the expected order undefined.
  std::vector<target_hit_info> sorted = {low, high, {4, -1.0f, 0.0f, 0}, {5, 0.5f, 0.0f, 0}};
  std::sort(sorted.begin(), sorted.end(), target_hit_info_ranks_before);
  // Handles by falling value: 0.75, 0.5, 0.25, then −1, the unset value, which sinks below real
  // hits.
  const uint32_t order[] = {2, 5, 1, 4};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(c_sorted[i].handle, order[i]) << i;
    EXPECT_EQ(sorted[i].handle, order[i]) << i;
  }
}

}  // namespace
