// The list searches: the two ways of choosing, the search frame and its
// overrides, the exclusions, the filter's value, and the AI core lists.

#include "hero/player_interface/searches/target_list_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/behaviours/target_search/ai_actor_list_test_support.h"
#include "ai/behaviours/target_search/target_search.h"
#include "entity/actor/actor_services.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"
#include "hero/player_interface/player_interface_setup.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/damage/damage_services.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/runtime/entity_interface_test_support.h"
#include "resources/classes/register_mash_classes.h"

namespace {

using entity_test::test_interface;

// Entities with one interface each, at the positions given.
class TargetListSearch : public entity_test::world_fixture {
 protected:
  test_interface* add(const vector3d& at) {
    owners.push_back(std::make_unique<entity>());
    owners.back()->set_abs_position(at);
    items.push_back(std::make_unique<test_interface>(3u));
    items.back()->set_owner(owners.back().get());
    list.push_back(items.back().get());
    return items.back().get();
  }
  void TearDown() override {
    list.clear();
    items.clear();
    owners.clear();
    world_fixture::TearDown();
  }
  // Straight ahead along +z from the origin, any height within 5.
  static target_list_search_args ahead(float max_distance, uint32_t flags = 0) {
    target_list_search_args a{};
    a.min_distance = 0.0f;
    a.max_distance = max_distance;
    a.min_height = -5.0f;
    a.max_height = 5.0f;
    a.cone_cosine = 0.5f;
    a.elevation_limit = -1.1f;
    a.flags = flags;
    a.last = 20.0f;
    return a;
  }

  std::vector<std::unique_ptr<entity>> owners;
  std::vector<std::unique_ptr<test_interface>> items;
  std::vector<test_interface*> list;
};

TEST_F(TargetListSearch, BothFormsTakeTheBestScoreAndCopyItsRecord) {
  add({0, 0, 6});
  test_interface* nearest = add({0, 0, 2});
  add({0, 0, 4});
  add({0, 0, -2});  // behind: outside the cone
  for (uint32_t flags : {0x0u, 0x40u, 0x80u, 0x100140u}) {
    target_hit_info out{0, 0, 0, 0};
    target_list_search_args a = ahead(8.0f, flags);
    a.out = &out;
    EXPECT_EQ(find_best_entity_in_list(nullptr, list, a), nearest) << flags;
    EXPECT_EQ(out.handle, nearest->get_owner()->handle) << flags;
    EXPECT_GT(out.score, 0.0f) << flags;
  }
}

TEST_F(TargetListSearch, NothingInTheRegionOrAnEmptyListFindsNullAndLeavesTheOutput) {
  add({0, 0, 9});     // beyond the band
  add({0, 7, 2});     // above the height band
  add({3, 0, 0.5f});  // outside the cone
  for (uint32_t flags : {0x0u, 0x44u}) {
    target_hit_info out{77, 1.0f, 2.0f, 3};
    target_list_search_args a = ahead(8.0f, flags);
    a.out = &out;
    EXPECT_EQ(find_best_entity_in_list(nullptr, list, a), nullptr) << flags;
    EXPECT_EQ(out.handle, 77u) << flags;
    const std::vector<test_interface*> none;
    EXPECT_EQ(find_best_entity_in_list(nullptr, none, a), nullptr) << flags;
  }
}

TEST_F(TargetListSearch, WithoutTheCollectorTheFirstOfEqualScoresWins) {
  test_interface* first = add({0, 0, 3});
  add({0, 0, 3});
  EXPECT_EQ(find_best_entity_in_list(nullptr, list, ahead(8.0f)), first);
}

// The item filter, asked of the third candidate, frees the first one's
// owner after the collector has taken it.
std::unique_ptr<entity>* first_owner = nullptr;
test_interface* first_item = nullptr;
bool free_the_first_at_four(const generic_interface*, float value) {
  if (value == 4.0f && *first_owner != nullptr) {
    first_item->set_owner(nullptr);
    first_owner->reset();
  }
  return true;
}

TEST_F(TargetListSearch, TheCollectorChoosesTheBestStillThereFirstAmongEquals) {
  add({0, 0, 2});
  test_interface* second = add({0, 0, 3});
  add({0, 0, 3});
  add({0, 0, 4});
  first_owner = &owners[0];
  first_item = items[0].get();
  target_hit_info out{0, 0, 0, 0};
  target_list_search_args a = ahead(8.0f, 0x40);
  a.out = &out;
  a.filter = free_the_first_at_four;
  EXPECT_EQ(find_best_entity_in_list(nullptr, list, a), second);
  EXPECT_EQ(out.handle, second->get_owner()->handle);
  EXPECT_GT(out.score, 0.0f);
  EXPECT_EQ(out.value, out.score);
}

TEST_F(TargetListSearch, TheCollectorTakesOnlyItsFirstFortyCandidates) {
  for (uint32_t i = 1; i < target_search_results::capacity; ++i) add({0, 0, 5});
  test_interface* fortieth = add({0, 0, 2});
  test_interface* nearest = add({0, 0, 1});
  EXPECT_EQ(find_best_entity_in_list(nullptr, list, ahead(8.0f, 0x40)), fortieth);
  EXPECT_EQ(find_best_entity_in_list(nullptr, list, ahead(8.0f)), nearest);
}

TEST_F(TargetListSearch, ExcludedOwnersAndTheSearcherItselfAreNotCandidates) {
  test_interface* near = add({0, 0, 2});
  test_interface* far = add({0, 0, 5});
  const std::vector<entity_handle> exclusion{near->get_owner()->handle};
  for (uint32_t flags : {0x0u, 0x40u}) {
    target_list_search_args a = ahead(8.0f, flags);
    a.exclusion = &exclusion;
    EXPECT_EQ(find_best_entity_in_list(nullptr, list, a), far) << flags;
  }
  // Searching from the nearer owner: it does not find itself, and the frame
  // is its own (position, forward +z).
  EXPECT_EQ(find_best_entity_in_list(near->get_owner(), list, ahead(8.0f)), far);
}

TEST_F(TargetListSearch, TheOverridesReplaceTheSearchersFrame) {
  test_interface* behind = add({0, 0, -3});
  test_interface* beside = add({10, 0, 0});
  target_list_search_args a = ahead(4.0f);
  const vector3d back{0, 0, -1};
  a.facing = &back;
  EXPECT_EQ(find_best_entity_in_list(nullptr, list, a), behind);
  a.facing = nullptr;
  const vector3d from{10, 0, -2};
  a.position = &from;
  EXPECT_EQ(find_best_entity_in_list(nullptr, list, a), beside);
  // With x as up the height band is measured along x: the entity 10 along
  // x is out of it.
  const vector3d x_up{1, 0, 0};
  a.position = nullptr;
  a.up = &x_up;
  a.cone_cosine = -1.0f;
  a.max_distance = 20.0f;
  EXPECT_EQ(find_best_entity_in_list(nullptr, list, a), behind);
}

// The filter is handed the distance across the up axis.
std::vector<float> filter_values;
bool within_two(const generic_interface*, float value) {
  filter_values.push_back(value);
  return value <= 2.0f;
}

TEST_F(TargetListSearch, TheFilterIsHandedTheDistanceAndMayRefuse) {
  add({0, 3, 1.5f});
  test_interface* farther = add({0, 0, 2.0f});
  add({0, 0, 2.5f});
  filter_values.clear();
  target_list_search_args a = ahead(8.0f, 0x40);
  a.filter = within_two;
  // The first would score best but lies higher: its distance is 1.5, and
  // the height band refuses it after the filter passed it.
  a.max_height = 2.0f;
  EXPECT_EQ(find_best_interface_in_list(nullptr, list, a), farther);
  ASSERT_EQ(filter_values.size(), 3u);
  EXPECT_FLOAT_EQ(filter_values[0], 1.5f);
  EXPECT_FLOAT_EQ(filter_values[1], 2.0f);
  EXPECT_FLOAT_EQ(filter_values[2], 2.5f);
}

TEST_F(TargetListSearch, TheInstalledServiceAnswersForTheLowerAreas) {
  test_interface* only = add({0, 0, 2});
  const interface_list_view view = interface_list_view::of(list);
  EXPECT_EQ(player_interface_setup().find_best_entity_in_list(nullptr, view, ahead(8.0f)), nullptr);
  {
    scoped_install<player_interface_setup_services> hero{player_interface_setup, player_interface_setup_answers()};
    EXPECT_EQ(player_interface_setup().find_best_entity_in_list(nullptr, view, ahead(8.0f)), only);
  }
  EXPECT_EQ(player_interface_setup().find_best_entity_in_list(nullptr, view, ahead(8.0f)), nullptr);
}

// ---- over the AI core lists ---------------------------------------------------------------------

using ai_actor_list_test::fake_actor_list;

class FindBestAiInList : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    bind_interface_mash_classes();
    register_mash_classes();
    install_actor_ai_services();
    damage_interface_services_install();
  }
  void TearDown() override {
    actors.clear();
    actor_ai.reset();
    damage_interface_services_remove();
    world_fixture::TearDown();
  }
  fake_actor_list actors;
};

TEST_F(FindBestAiInList, AnswersTheCoreOfTheBestActorOfTheList) {
  auto* hero = actors.add({0, 0, 0});
  actors.add({0, 0, 12});
  auto* near = actors.add({0, 0, 4});
  actors.add({0, 0, 40});
  target_list_search_args a{};
  a.min_distance = 0.5f;
  a.max_distance = 30.0f;
  a.min_height = -30.0f;
  a.max_height = 30.0f;
  a.cone_cosine = -1.0f;
  a.elevation_limit = -1.0f;
  a.last = 20.0f;
  for (uint32_t flags : {0x10051u, 0x44u}) {
    a.flags = flags;
    EXPECT_EQ(find_best_ai_in_list(hero, 0, a), near->core.get()) << flags;
    // The cores are all in the first list.
    EXPECT_EQ(find_best_ai_in_list(hero, 1, a), nullptr) << flags;
    EXPECT_EQ(find_best_ai_in_list(hero, 2, a), nullptr) << flags;
  }
  const std::vector<entity_handle> skip{near->handle};
  a.exclusion = &skip;
  EXPECT_NE(find_best_ai_in_list(hero, 0, a), near->core.get());
}

TEST_F(FindBestAiInList, RunsUnderTheListsLockWhichItGivesBack) {
  auto* hero = actors.add({0, 0, 0});
  actors.add({0, 0, 3});
  target_list_search_args a{};
  a.max_distance = 10.0f;
  a.min_height = -10.0f;
  a.max_height = 10.0f;
  a.cone_cosine = -1.0f;
  a.elevation_limit = -1.0f;
  a.last = 20.0f;
  // Re-entered by a caller that already holds it.
  recursive_lock_enter(ai_global_lock());
  EXPECT_NE(find_best_ai_in_list(hero, 0, a), nullptr);
  recursive_lock_release(ai_global_lock());
  // Free again: another thread can take it.
  bool taken = false;
  std::thread other([&] {
    recursive_lock_enter(ai_global_lock());
    taken = true;
    recursive_lock_release(ai_global_lock());
  });
  other.join();
  EXPECT_TRUE(taken);
}

// ---- the best-target query ----

entity_base* g_refused = nullptr;
bool refuse_one(entity_base*, entity_base* candidate) { return candidate != g_refused; }
bool throw_on_any(entity_base*, entity_base*) { throw std::runtime_error("filter"); }

TEST_F(FindBestAiInList, TheBestTargetQueryFiltersByTheFilterAndTheTeam) {
  auto* hero = actors.add({0, 0, 0});
  auto* near = actors.add({0, 0, 4});
  auto* far = actors.add({0, 0, 9});
  far->core->team = 3;
  target_list_search_args a{};
  a.max_distance = 10.0f;
  a.min_height = -10.0f;
  a.max_height = 10.0f;
  a.cone_cosine = -1.0f;
  const vector3d at{0, 0, 0};
  const vector3d ahead{0, 0, 1};
  EXPECT_EQ(find_best_target(hero, a, nullptr, at, ahead, 20), near->core.get()) << "team 20: any team";
  g_refused = near;
  EXPECT_EQ(find_best_target(hero, a, refuse_one, at, ahead, 20), far->core.get());
  g_refused = nullptr;
  EXPECT_EQ(find_best_target(hero, a, nullptr, at, ahead, 3), far->core.get()) << "only team 3";
  // From another place, the other way.
  EXPECT_EQ(find_best_target(hero, a, nullptr, vector3d{0, 0, 10}, vector3d{0, 0, -1}, 20), far->core.get());
}

// A search leaning up looks where it points: the band is measured about
// its direction.
TEST_F(FindBestAiInList, TheBestTargetQueryMeasuresAboutALeaningDirection) {
  auto* hero = actors.add({0, 0, 0});
  auto* above = actors.add({0, 8, 8});
  actors.add({0, 0, 8});
  target_list_search_args a{};
  a.min_distance = 5.0f;
  a.max_distance = 20.0f;
  a.min_height = -2.0f;
  a.max_height = 2.0f;
  a.cone_cosine = 0.766f;
  const float h = 0.70710678f;
  EXPECT_EQ(find_best_target(hero, a, nullptr, vector3d{0, 0, 0}, vector3d{0, h, h}, 20), above->core.get());
}

TEST_F(FindBestAiInList, TheBestTargetQueryLetsGoOfTheLockWhenItsFilterThrows) {
  auto* hero = actors.add({0, 0, 0});
  actors.add({0, 0, 3});
  target_list_search_args a{};
  a.max_distance = 10.0f;
  a.min_height = -10.0f;
  a.max_height = 10.0f;
  a.cone_cosine = -1.0f;
  EXPECT_THROW(find_best_target(hero, a, throw_on_any, vector3d{0, 0, 0}, vector3d{0, 0, 1}, 20),
               std::runtime_error);
  bool taken = false;
  std::thread other([&] {
    recursive_lock_enter(ai_global_lock());
    taken = true;
    recursive_lock_release(ai_global_lock());
  });
  other.join();
  EXPECT_TRUE(taken);
}

// A frame's searches share one walk of the list: inside a scope both query
// forms answer from one copy of it, the lock is held until the scope ends
// (a throw included), and the next scope takes the list afresh.
TEST_F(FindBestAiInList, ASnapshotScopeSharesOneWalkAndTheNextScopeTakesTheListAgain) {
  auto* hero = actors.add({0, 0, 0});
  auto* near = actors.add({0, 0, 4});
  auto* far = actors.add({0, 0, 9});
  target_list_search_args a{};
  a.max_distance = 10.0f;
  a.min_height = -10.0f;
  a.max_height = 10.0f;
  a.cone_cosine = -1.0f;
  a.elevation_limit = -1.0f;
  const vector3d at{0, 0, 0};
  const vector3d ahead{0, 0, 1};
  auto lock_is_free = [] {
    bool taken = false;
    std::thread other([&] {
      recursive_lock_enter(ai_global_lock());
      taken = true;
      recursive_lock_release(ai_global_lock());
    });
    other.join();
    return taken;
  };
  {
    ai_actor_snapshot_scope frame;
    EXPECT_EQ(find_best_target(hero, a, nullptr, at, ahead, 20), near->core.get());
    a.flags = 0x10051;
    EXPECT_EQ(find_best_ai_in_list(hero, 0, a), near->core.get());
    a.flags = 0;
    {
      ai_actor_snapshot_scope inner;
      EXPECT_EQ(find_best_target(hero, a, nullptr, vector3d{0, 0, 10}, vector3d{0, 0, -1}, 20), far->core.get());
    }
  }
  EXPECT_TRUE(lock_is_free());
  near->set_abs_position({0, 0, 40});
  {
    ai_actor_snapshot_scope next_frame;
    EXPECT_EQ(find_best_target(hero, a, nullptr, at, ahead, 20), far->core.get()) << "where the actors are now";
  }
  EXPECT_THROW(
      {
        ai_actor_snapshot_scope frame;
        find_best_target(hero, a, throw_on_any, at, ahead, 20);
      },
      std::runtime_error);
  EXPECT_TRUE(lock_is_free());
}

// A frame's locked spells read the copy its first spell took, and the lock
// is free between them: an actor moved in a gap is judged where it stood,
// one added is not seen, and one freed or whose core has left the active
// list is neither offered to the filter nor chosen. Outside the spells and
// in the next frame the list is read as it is.
std::vector<entity_base*>* g_offered = nullptr;
bool note_offered(entity_base*, entity_base* candidate) {
  g_offered->push_back(candidate);
  return true;
}

TEST_F(FindBestAiInList, ASnapshotFrameKeepsOneCopyAcrossItsUnlockedGaps) {
  auto* hero = actors.add({0, 0, 0});
  auto* moved = actors.add({0, 0, 9});
  auto* parted = actors.add({0, 0, 7});
  actors.add({0, 0, 4});  // the newest, freed in the gap
  target_list_search_args a{};
  a.max_distance = 10.0f;
  a.min_height = -10.0f;
  a.max_height = 10.0f;
  a.cone_cosine = -1.0f;
  a.elevation_limit = -1.0f;
  const vector3d at{0, 0, 0};
  const vector3d ahead{0, 0, 1};
  auto lock_is_free = [] {
    bool taken = false;
    std::thread other([&] {
      recursive_lock_enter(ai_global_lock());
      taken = true;
      recursive_lock_release(ai_global_lock());
    });
    other.join();
    return taken;
  };
  std::vector<entity_base*> offered;
  g_offered = &offered;
  ai_actor_list_test::fake_actor* added = nullptr;
  {
    ai_actor_snapshot_frame frame;
    {
      ai_actor_snapshot_scope spell;
      EXPECT_NE(find_best_target(hero, a, nullptr, at, ahead, 20), nullptr);
    }
    EXPECT_TRUE(lock_is_free());
    actors.remove_last();
    {
      recursive_lock_guard hold(ai_global_lock());
      ai_active_list.remove(parted->core->link);
      ai_light_list.push_back(parted->core->link);
    }
    moved->set_abs_position({0, 0, 2});
    added = actors.add({0, 0, 1});
    {
      ai_actor_snapshot_scope spell;
      EXPECT_EQ(find_best_target(hero, a, note_offered, at, ahead, 20), moved->core.get());
      EXPECT_EQ(offered, std::vector<entity_base*>{moved});
      a.min_distance = 8.5f;
      EXPECT_EQ(find_best_ai_in_list(hero, 0, a), moved->core.get()) << "where it stood";
      a.min_distance = 0.0f;
    }
    EXPECT_EQ(find_best_target(hero, a, nullptr, at, ahead, 20), added->core.get()) << "outside a spell";
  }
  {
    ai_actor_snapshot_scope next_frame;
    EXPECT_EQ(find_best_target(hero, a, nullptr, at, ahead, 20), added->core.get());
  }
  EXPECT_TRUE(lock_is_free());
  g_offered = nullptr;
}

// The copy answers each query as the list itself does, to the same actor:
// the same figures to the bit and, among equals, the same first one found.
// Random layouts (203 actors: the walk's last few go singly), some actors
// sharing a place, both kinds of query, best-only and collecting, from
// several positions in one scope.
// Positions without a measure (NaN, infinite) pass the band tests as the
// evaluation lets them; the copy's walk, which passes over whole blocks and
// the entries that cannot beat the best, must keep them as the list does,
// to the same answer and the same record.
TEST_F(FindBestAiInList, TheCopyKeepsUnmeasurablePlacesAsTheListDoes) {
  const float nan = std::nanf("");
  const float inf = INFINITY;
  auto* hero = actors.add({0, 0, 0});
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-30.0f, 30.0f);
  // With the hero, blocks of four from here: three near ones (the first
  // straight ahead of the search, the best placed of all), then four blocks
  // whose only entry within reach has no place, then the rest.
  actors.add({1.0f, 0.0f, 2.0f});
  for (int i = 0; i < 2; ++i) actors.add({u(rng), 0.0f, u(rng)});
  for (int b = 0; b < 4; ++b)
    for (int k = 0; k < 4; ++k)
      actors.add(k == 2 ? vector3d{b % 2 == 0 ? nan : 1.0f, b == 1 ? nan : 0.0f, 3.0f}
                        : vector3d{0.0f, 0.0f, 36.0f + static_cast<float>(k)});
  for (int i = 0; i < 40; ++i) actors.add({u(rng), 0.1f * u(rng), i % 13 == 8 ? inf : u(rng)});
  const vector3d from{1.0f, 0.0f, -2.0f};
  const vector3d along{0.0f, 0.0f, 1.0f};
  struct query {
    float near_end, far_end, cone, elevation;
    uint32_t flags;
  };
  const query queries[] = {
      {0.0f, 40.0f, -1.0f, -1.1f, 0x0u},    {5.0f, 25.0f, 0.3f, -1.1f, 0x0u},
      {0.0f, 30.0f, 0.0f, 0.5f, 0x0u},      {2.0f, 30.0f, -1.0f, -1.1f, 0x40u},
      {0.0f, inf, 0.2f, -1.1f, 0x0u},       {0.0f, 40.0f, 0.5f, 0.8f, 0x80u},
      {0.0f, 30.0f, -1.0f, -1.1f, 0x40u},
  };
  for (const query& q : queries) {
    SCOPED_TRACE(q.near_end + q.far_end + q.cone + q.elevation);
    target_list_search_args a{};
    a.min_distance = q.near_end;
    a.max_distance = q.far_end;
    a.min_height = -5.0f;
    a.max_height = 5.0f;
    a.cone_cosine = q.cone;
    a.elevation_limit = q.elevation;
    a.flags = q.flags;
    target_hit_info listed{0, 0, 0, 0}, copied{0, 0, 0, 0};
    a.out = &listed;
    ai_core* const from_list = find_best_target(hero, a, nullptr, from, along, 20);
    ai_actor_snapshot_scope spell;
    a.out = &copied;
    EXPECT_EQ(find_best_target(hero, a, nullptr, from, along, 20), from_list);
    EXPECT_EQ(copied.handle, listed.handle);
    EXPECT_EQ(std::memcmp(&copied, &listed, sizeof listed), 0);
  }
}

TEST_F(FindBestAiInList, TheCopyAnswersEachQueryAsTheListDoes) {
  std::mt19937 rng(50);
  std::uniform_real_distribution<float> u(-40.0f, 40.0f);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  auto* hero = actors.add({0, 0, 0});
  std::vector<vector3d> places;
  for (int i = 0; i < 203; ++i) {
    const vector3d at = i % 7 == 3 ? places[static_cast<size_t>(i / 2)] : vector3d{u(rng), 0.2f * u(rng), u(rng)};
    places.push_back(at);
    actors.add(at);
  }
  int answered = 0;
  for (int q = 0; q < 80; ++q) {
    SCOPED_TRACE(q);
    target_list_search_args a{};
    a.min_distance = q % 11 == 0 ? -2.0f : (q % 5 == 0 ? 0.0f : 0.3f * std::fabs(u(rng)));
    a.max_distance = std::fabs(a.min_distance) + std::fabs(u(rng));
    a.min_height = -0.3f * std::fabs(u(rng));
    a.max_height = 0.3f * std::fabs(u(rng));
    a.cone_cosine = unit(rng);
    a.elevation_limit = q % 3 == 0 ? unit(rng) : -1.0f;
    a.flags = q % 2 == 0 ? 0x10051u : 0u;
    const vector3d from{0.5f * u(rng), 0.0f, 0.5f * u(rng)};
    const vector3d along = vector3d_unit_or_zero(vector3d{unit(rng), 0.3f * unit(rng), unit(rng)}, 1e-6f);
    ai_core* const best_target = find_best_target(hero, a, nullptr, from, along, 20);
    ai_core* const best_listed = find_best_ai_in_list(hero, 0, a);
    answered += (best_target != nullptr) + (best_listed != nullptr);
    ai_actor_snapshot_scope spell;
    EXPECT_EQ(find_best_ai_in_list(hero, 0, a), best_listed);
    EXPECT_EQ(find_best_target(hero, a, nullptr, from, along, 20), best_target);
    EXPECT_EQ(find_best_ai_in_list(hero, 0, a), best_listed);
  }
  EXPECT_GT(answered, 60);
}

}  // namespace
