// The collectible orbs over a quest manager's list: the fifteen nearest
// uncollected positions shown, the 3-unit pick-up with its ORB_COLLECTED,
// the gates that hide every orb, the list's bound and the manager's frame.

#include "entity/model/services/game_state.h"
#include "world/peds/spawn_tables/collectible_orbs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/service_table.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/events/event.h"
#include "entity/events/event_registry.h"
#include "entity/handles/entity_handle.h"
#include "entity/scene_entity_container.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"
#include "entity/model/services/entity_world_services.h"
#include "fixtures/entities/entity_image_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/support/debug_capture.h"
#include "script/events/script_event_raise.h"
#include "world/missions/cutscenes/cut_scene_player.h"
#include "world/missions/quests/quest_manager.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"

namespace {

entity*& g_orb_hero = g_game_state.hero;  // the record's, while a test runs
// The event callback is a plain function and cannot reach the fixture, so it records through this
// pointer, which SetUp aims at the fixture's vector and TearDown clears.
std::vector<vector3d>* g_collected_events = nullptr;

// Recipient 0 is what a raise at the global callbacks passes, so the check fails if the event is
// addressed to an entity instead.
void note_orb_collected(event* e, uint32_t recipient, uint32_t) {
  script_event_parameter_bytes p = script_event_parameters(e);
  vector3d at(0, 0, 0);
  // The event's parameter bytes start with the taken position. A payload too short for a vector is
  // not read and records the origin, which the position checks below would then reject.
  if (p.bytes != nullptr && p.size >= sizeof(vector3d)) std::memcpy(&at, p.bytes, sizeof(vector3d));
  EXPECT_EQ(recipient, 0u);
  g_collected_events->push_back(at);
}

// Holds the hero, the quest manager and fifteen actors whose raw pointers fill the orb slots, so a
// test can swap a slot for something else without changing who owns the actors.
class CollectibleOrbs : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handle table comes before the first entity and is freed after the last one is destroyed;
    // TearDown keeps the reverse order.
    entity_handle_table_init();
    event_registry_setup();
    add_global_event_callback(compute_string_hash("ORB_COLLECTED"), note_orb_collected, 0, false);
    g_collected_events = &events;
    hero = std::make_unique<entity>(string_hash("orb_hero"), 0);
    hooks = std::make_unique<scoped_game_state>(g_game_state);
    // Written after the scoped record is in place. TearDown drops that record before destroying
    // the hero, so the hero outlives the state that points at it.
    g_orb_hero = hero.get();
    for (uint32_t i = 0; i < collectible_orb_count; ++i) {
      // The orbs have to be actors: a plain entity in a slot stays hidden, as a test below checks.
      owned.push_back(std::make_unique<actor>(string_hash("orb"), 0));
      orbs[i] = owned.back().get();
    }
    g_quest_manager = &quests;
  }
  void TearDown() override {
    g_quest_manager = nullptr;
    g_cut_scene_player = nullptr;
    owned.clear();
    hooks.reset();
    hero.reset();
    g_collected_events = nullptr;
    event_registry_shutdown();
    entity_handle_table_free();
  }

  void hero_at(const vector3d& at) { hero->set_abs_position(at); }
  void update(bool disabled = false) { update_collectible_orbs(orbs, disabled); }
  // Counts from the visibility flag itself and tolerates null slots, since one test empties a
  // slot.
  uint32_t visible_orbs() const {
    uint32_t n = 0;
    for (entity* orb : orbs)
      if (orb != nullptr && (orb->flags & entity_base::flag_visible) != 0) ++n;
    return n;
  }
  static vector3d where(const entity* e) {
    vector3d at;
    e->get_abs_position(at);
    return at;
  }

  quest_manager quests;
  std::vector<vector3d> events;
  std::unique_ptr<entity> hero;
  std::unique_ptr<scoped_game_state> hooks;
  std::vector<std::unique_ptr<entity>> owned;
  entity* orbs[collectible_orb_count] = {};
};

TEST_F(CollectibleOrbs, TheFifteenNearestUncollectedAreShownNearestFirst) {
  // 20 positions along x at 10, 12, ..., 48, listed out of order; the
  // nearest (10) is already taken.
  std::vector<vector3d> list;
  // Counting down puts x = 48 at index 0 and x = 10 at index 19, so list order is the opposite of
  // nearness and an update that did not sort would fail.
  for (int i = 19; i >= 0; --i) list.emplace_back(10.0f + 2.0f * static_cast<float>(i), 0.0f, 0.0f);
  quests.set_collectible_positions(list);
  quests.take_collectible(19, 1);  // x = 10
  hero_at({0, 0, 0});
  update();

  EXPECT_EQ(visible_orbs(), 15u);
  // With 10 taken, 19 positions are left. Orb 0 stands at 12 and orb 14 at 12 + 2 * 14 = 40; the
  // four at 42 to 48 get no orb.
  for (uint32_t j = 0; j < collectible_orb_count; ++j) {
    SCOPED_TRACE(j);
    EXPECT_FLOAT_EQ(where(orbs[j]).x, 12.0f + 2.0f * static_cast<float>(j));
    EXPECT_NE(orbs[j]->flags2 & 0x40u, 0u);
  }
  EXPECT_TRUE(events.empty());

  // The hero walks to the far end: the nearest are now the far ones.
  hero_at({60, 0, 0});
  // The closest position, 48, is 12 units from the hero, so nothing is picked up. The order now
  // runs downwards: orb 14 stands at 48 - 2 * 14 = 20.
  update();
  EXPECT_FLOAT_EQ(where(orbs[0]).x, 48.0f);
  EXPECT_FLOAT_EQ(where(orbs[14]).x, 20.0f);
}

TEST_F(CollectibleOrbs, AnOrbThatIsNoActorUsesUpItsCandidateAndNullSlotsAreSkipped) {
  entity plain(string_hash("plain_orb"), 0);
  // Candidates pair with slots by index. Slot 0 uses up x = 10 and the null slot 1 uses up x = 20,
  // so slots 2 and 3 get 30 and 40.
  orbs[0] = &plain;
  orbs[1] = nullptr;
  quests.set_collectible_positions({{10, 0, 0}, {20, 0, 0}, {30, 0, 0}, {40, 0, 0}});
  hero_at({0, 0, 0});
  update();

  EXPECT_EQ(plain.flags & entity_base::flag_visible, 0u);
  EXPECT_FLOAT_EQ(where(orbs[2]).x, 30.0f);
  EXPECT_FLOAT_EQ(where(orbs[3]).x, 40.0f);
  // Fewer candidates than orbs: the rest stay hidden.
  EXPECT_EQ(visible_orbs(), 2u);
}

TEST_F(CollectibleOrbs, APositionIsTakenOnlyNearerThanThreeUnitsInThreeDimensions) {
  struct {
    vector3d offset;
    bool taken;
  } cases[] = {
      {{0.0f, 0.0f, 2.99f}, true},
      {{3.0f, 0.0f, 0.0f}, false},   // exactly 3 units: not nearer
      {{0.0f, 0.0f, -3.01f}, false},
      {{0.0f, 2.5f, 1.5f}, true},    // 8.5 squared
      {{0.0f, 2.9f, 0.9f}, false},   // 0.9 on the ground, but 9.22 squared with the height
  };
  // Away from the origin, so the test depends on the difference between the two positions. The
  // offset of 3 still gives exactly 103 in floating point, which keeps the boundary case exact.
  const vector3d hero_position(100.0f, 5.0f, -40.0f);
  for (const auto& c : cases) {
    // Folds the offset into one number that tells the cases apart in a failure message: 299, 3,
    // -301, 175 and 119.
    SCOPED_TRACE(c.offset.x + 10.0f * c.offset.y + 100.0f * c.offset.z);
    const vector3d at(hero_position.x + c.offset.x, hero_position.y + c.offset.y, hero_position.z + c.offset.z);
    quests.set_collectible_positions({at});
    // Reset by hand so that the expected count is 0 or 1 in every case. Setting the list again
    // must also clear the collected byte: index 0 is taken in the first case and expected
    // uncollected in the second.
    quests.collected_count = 0;
    events.clear();
    hero_at(hero_position);
    update();
    EXPECT_EQ(quests.is_collected(0), c.taken ? 1 : 0);
    EXPECT_EQ(quests.collected_count, c.taken ? 1 : 0);
    EXPECT_EQ(events.size(), c.taken ? 1u : 0u);
    // A taken position is no candidate; one not taken is shown.
    EXPECT_EQ(visible_orbs(), c.taken ? 0u : 1u);
  }
}

TEST_F(CollectibleOrbs, TwoPositionsInReachAreBothTakenWithAnEventEachAndOnlyOnce) {
  // The position out of reach sits between the two in reach, so taking index 0 must not stop the
  // scan or mark index 1.
  quests.set_collectible_positions({{1, 0, 0}, {50, 0, 0}, {0, 0, -2}});
  hero_at({0, 0, 0});
  update();

  ASSERT_EQ(events.size(), 2u);
  EXPECT_FLOAT_EQ(events[0].x, 1.0f);
  EXPECT_FLOAT_EQ(events[1].z, -2.0f);
  EXPECT_EQ(quests.collected_count, 2);
  EXPECT_EQ(quests.is_collected(1), 0);
  EXPECT_EQ(visible_orbs(), 1u);
  // The remaining position is at list index 1 but is shown by orb 0: slots follow the order of
  // nearness, not the list index.
  EXPECT_FLOAT_EQ(where(orbs[0]).x, 50.0f);

  update();  // taken is taken: no second event
  EXPECT_EQ(events.size(), 2u);
  EXPECT_EQ(quests.collected_count, 2);
}

TEST_F(CollectibleOrbs, WithoutAHeroDisabledOrInACutSceneEveryOrbHidesAndNothingIsTaken) {
  // Starts out not playing and published as such, so the cut scene gate is closed for the other
  // three passes.
  cut_scene_player player;
  player.playing = false;
  player.publish_playing();
  enum gate { no_hero, disabled, cut_scene, no_quest_manager };
  for (gate g : {no_hero, disabled, cut_scene, no_quest_manager}) {
    SCOPED_TRACE(static_cast<int>(g));
    // One position in pick-up range and one beyond it: a gate that failed to hold would both take
    // the first and show an orb at the second.
    quests.set_collectible_positions({{0.5f, 0, 0}, {20, 0, 0}});
    quests.collected_count = 0;
    hero_at({0, 0, 0});
    // Made visible first, so that finding none visible afterwards proves the update hid them
    // before it stopped at the gate.
    for (entity* orb : orbs) orb->set_visible(true, false);  // as the last frame left them
    if (g == no_hero) g_orb_hero = nullptr;
    if (g == cut_scene) {
      player.playing = true;
      g_cut_scene_player = &player;
      player.publish_playing();
    }
    if (g == no_quest_manager) g_quest_manager = nullptr;
    update(g == disabled);
    EXPECT_EQ(visible_orbs(), 0u);
    EXPECT_EQ(quests.is_collected(0), 0);
    EXPECT_EQ(quests.collected_count, 0);
    EXPECT_TRUE(events.empty());
    // Everything is put back after each pass so the next gate is tested alone. The player is a
    // local of this test, so the global must not keep pointing at it.
    g_orb_hero = hero.get();
    player.playing = false;
    player.publish_playing();
    g_cut_scene_player = nullptr;
    g_quest_manager = &quests;
  }
}

TEST_F(CollectibleOrbs, ALongerListIsCutToTheCandidateBufferWithOneReport) {
  struct {
    uint32_t listed;
    uint32_t kept;
    size_t reports;
  } cases[] = {{2160, 2160, 0}, {2161, 2160, 1}, {5000, 2160, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.listed);
    std::vector<vector3d> list;
    for (uint32_t i = 0; i < c.listed; ++i) list.emplace_back(10.0f + static_cast<float>(i), 0.0f, 0.0f);
    // Made anew in each pass, so its count covers this list alone.
    debug_capture capture;
    quests.set_collectible_positions(list);
    EXPECT_EQ(capture.count(), c.reports);
    EXPECT_EQ(capture.contains("only the first 2160"), c.reports != 0);
    EXPECT_EQ(quests.collectible_count(), c.kept);
    EXPECT_EQ(quests.total_collectibles, static_cast<int32_t>(c.kept));
    // The cut list is read whole: the last kept one is taken, none past it.
    hero_at({10.0f + static_cast<float>(c.kept - 1), 0, 0});
    events.clear();
    update();
    EXPECT_EQ(quests.is_collected(c.kept - 1), 1);
    EXPECT_EQ(quests.is_collected(c.kept), 0);  // outside the list
    // The hero stands on the last kept position. Those 1 and 2 units below are in reach, while the
    // one 3 units below gives 9 squared and is not. Reading past the cut would add a fourth event
    // for 2161 and a fifth for 5000.
    EXPECT_EQ(events.size(), 3u);  // the last kept one and the two below it
    EXPECT_EQ(visible_orbs(), 15u);
  }
}

TEST_F(CollectibleOrbs, TheSpawnTableManagersFrameUpdatesTheOrbsFirst) {
  quests.set_collectible_positions({{0, 0, 1}, {25, 0, 0}});
  hero_at({0, 0, 0});
  spawn_table_manager manager;
  // The manager gets the same pointers the fixture holds, so visible_orbs() and where() see what
  // its frame did.
  for (uint32_t i = 0; i < collectible_orb_count; ++i) manager.selection.orb_entities[i] = orbs[i];
  manager.frame_advance(1.0f / 30.0f);
  EXPECT_EQ(events.size(), 1u);
  EXPECT_TRUE(orbs[0]->flags & entity_base::flag_visible);
  EXPECT_FLOAT_EQ(where(orbs[0]).x, 25.0f);

  manager.collectibles_disabled = 1;
  manager.frame_advance(1.0f / 30.0f);
  EXPECT_EQ(visible_orbs(), 0u);
  // The orbs are the test's; the selection must not destroy them.
  for (entity*& orb : manager.selection.orb_entities) orb = nullptr;
}

// The orbs made from their template into the world's list, hidden, and
// destroyed through the world with the selection that holds them.
struct orb_world {
  // The template's image, handed out by the lookup below; while null, the lookup fails.
  std::unique_ptr<fixture_buffer> image;
  world_entity_list list;
  std::vector<entity_base*> destroyed;
} *g_orb_world = nullptr;

// Replaces the template lookup and the world's destroy operation with ones that work on the test's
// own store. The lambdas capture nothing, so they reach it through g_orb_world.
class CollectibleOrbCreation : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    g_orb_world = &store;
    entity_image_contents c;
    c.id = compute_string_hash("orb_template");
    store.image = std::make_unique<fixture_buffer>(entity_image_write(c));
    // Starts from the services the base fixture installed and replaces the template lookup alone.
    entity_world_services s = entity_world();
    s.find_entity_template = [](uint32_t name, uint8_t** image, uint32_t* size, void** slot) {
      if (name != compute_string_hash("ui_game_collectible") || g_orb_world->image == nullptr) return false;
      *image = g_orb_world->image->data();
      *size = static_cast<uint32_t>(g_orb_world->image->size());
      *slot = nullptr;
      return true;
    };
    entity_world.install(s);  // the fixture's tear-down resets it
    scene_entity_world_services w{};
    // Notes the address before the entity is destroyed. The noted pointers dangle afterwards and
    // may be compared but not followed.
    w.destroy_entity = [](entity_base* e) {
      g_orb_world->destroyed.push_back(e);
      world_destroy_entity(&g_orb_world->list, e);
    };
    world.emplace(scene_entity_world, w);
    world_record_.emplace(game_state_record{.world_entities = &g_orb_world->list});
  }
  // Entities a failed test left behind are destroyed while the record and services are still
  // installed; g_orb_world is cleared after both are gone.
  void TearDown() override {
    while (!store.list.entities.empty()) world_destroy_entity(&store.list, store.list.entities.back());
    world_record_.reset();
    world.reset();
    g_orb_world = nullptr;
    world_fixture::TearDown();
  }
  orb_world store;
  std::optional<scoped_install<scene_entity_world_services>> world;
  std::optional<scoped_game_state> world_record_;  // the world list of the tests
};

TEST_F(CollectibleOrbCreation, FifteenHiddenOrbsAreMadeAndGoWithTheSelection) {
  // Declared outside the block so the addresses survive the selection, whose destruction at the
  // closing brace is what destroys the orbs.
  std::vector<entity_base*> made;
  {
    spawn_table_selection selection;
    create_collectible_orbs(selection.orb_entities);
    for (entity* orb : selection.orb_entities) {
      ASSERT_NE(orb, nullptr);
      EXPECT_EQ(orb->flags & entity_base::flag_visible, 0u);
      made.push_back(orb);
    }
    EXPECT_EQ(store.list.entities.size(), collectible_orb_count);
  }
  // Compares order as well as content: the orbs must be destroyed once each, in slot order.
  EXPECT_EQ(store.destroyed, made);
  EXPECT_TRUE(store.list.entities.empty());
}

TEST_F(CollectibleOrbCreation, AnUnknownTemplateLeavesTheSlotsNull) {
  // Without an image the lookup returns false for the right name too, so no orb can be made.
  store.image.reset();
  entity* orbs[collectible_orb_count] = {};
  create_collectible_orbs(orbs);
  for (entity* orb : orbs) EXPECT_EQ(orb, nullptr);
  destroy_collectible_orbs(orbs);  // null slots: nothing to destroy
  EXPECT_TRUE(store.destroyed.empty());
}

}  // namespace
