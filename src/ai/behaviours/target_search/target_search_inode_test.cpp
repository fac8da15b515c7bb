/*
 * Exercises the target search module on a live actor, from threat rating and scan steps to
 * parameters. The scan tests use a subclass that walks a fixed list of handles and answers a
 * preset value for each, so a result depends on list order and numbers alone. A scan goes from
 * start_scan through scan_step to the adopted target, and the counters kept by the subclass show
 * how many candidates were rated and how often the walk began. The fixture's actor must stay alive
 * for the scans, and the entities behind the handles must outlive the scans that are meant to find
 * them.
 */
#include "ai/behaviours/target_search/target_search_inode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/actor_core/module_kinds.h"
#include "ai/teams/ai_team_relations.h"
#include "entity/actor/actor_services.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"

namespace {

constexpr uint32_t hero_team = 0;
constexpr uint32_t police_team = 1;
constexpr uint32_t civilian_team = 3;

// A fighter's combat target with a number of engagers on it.
class crowded_target : public target_search_inode {
 public:
  // The name hash of the combat target gives this class that module's kind, so a lookup for a
  // fighter's combat target finds it.
  static constexpr uint32_t hash = mash_name_hash("combat_target_inode");
  uint32_t get_class_hash() const override { return hash; }
  // The base class's own hash is accepted too, so a check that the module is a target search
  // passes before anyone casts it.
  bool derives_from(uint32_t h) const override {
    return h == target_search_inode::mash_class_hash || target_search_inode::derives_from(h);
  }
  uint32_t get_size() const override { return sizeof(crowded_target); }
  uint32_t threat_engager_count() override { return engagers; }
  uint32_t engagers = 0;
};

// A search over a fixed list of handles.
class list_search : public target_search_inode {
 public:
  // Rewinds the cursor. The count of starts lets a test tell a walk begun again from one that only
  // took a new pace.
  void start_candidates() override {
    at = 0;
    ++starts;
  }
  void next_candidate() override { ++at; }
  bool candidates_done() override { return at >= handles.size(); }
  // Past the end the answer is 0, the handle of no entity, so a read after the last candidate
  // stays inside the vector.
  uint32_t current_candidate() override { return at < handles.size() ? handles[at] : 0u; }
  bool candidate_is_self() override { return get_actor() != nullptr && current_candidate() == get_actor()->handle; }
  // The cursor goes to the end, so a stopped walk reads as done until the next start rewinds it.
  void end_candidates() override { at = handles.size(); }
  // Looks the handle up and answers the value at the same index. The counters rise before the
  // lookup, so failed candidates count as rated too. A handle not in the list fails with -1, and
  // the hit's flags are touched only where a bits entry exists for that index.
  float score_candidate(target_hit_info& hit, float, float, float, float, float, float, uint32_t) override {
    ++rated;
    ++rated_by_handle[hit.handle];
    for (size_t i = 0; i < handles.size(); ++i)
      if (handles[i] == hit.handle) {
        if (i < bits.size()) hit.flags = bits[i];
        return values[i];
      }
    return -1.0f;
  }
  std::vector<uint32_t> handles;
  std::vector<float> values;
  std::vector<uint32_t> bits;  // the result bits each rating leaves in the hit
  std::map<uint32_t, int> rated_by_handle;
  size_t at = 0;
  int starts = 0;
  int rated = 0;
};

class TargetSearchModule : public entity_test::world_fixture {
 protected:
  // The world comes first, then the AI services and team relations, and the actor last, since its
  // core and modules are built on all of them.
  void SetUp() override {
    world_fixture::SetUp();
    install_actor_ai_services();
    ai_team_relations_init();
    searcher = std::make_unique<ai_test::ai_actor>("searcher", hero_team);
    // A dead actor's scan is stopped and its target cleared on the next frame, so the tests need a
    // live one to begin with.
    searcher->core->alive = 1;
    searcher->core->owner = searcher.get();  // as a real actor's core names its actor
  }
  // Taken down in reverse: the actor goes while the services and the world it was made in still
  // stand.
  void TearDown() override {
    searcher.reset();
    actor_ai.reset();
    world_fixture::TearDown();
  }
  // Hands the module to the actor's core and gives the pointer back in its own type; the tests
  // never delete it themselves.
  template <class T>
  T* add(ai_test::ai_actor& a, T* module) {
    return static_cast<T*>(a.core->add_inode(module));
  }
  std::unique_ptr<ai_test::ai_actor> searcher;
};

TEST_F(TargetSearchModule, IsTheModuleKindOfItsName) {
  EXPECT_EQ(kind_from_class_hash(target_search_inode::mash_class_hash), 29u);
  auto* s = add(*searcher, new target_search_inode());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(ai_target_search_of(searcher->core, 29), s);
  // The lookup goes by kind: a plain search sits at 29, and nothing was added at 30.
  EXPECT_EQ(ai_target_search_of(searcher->core, 30), nullptr);
  const target_hit_info* t = s->get_target();
  // The values of a cleared target: handle 0, value -1 and score -10000.
  EXPECT_EQ(t->handle, 0u);
  EXPECT_FLOAT_EQ(t->value, -1.0f);
  EXPECT_FLOAT_EQ(t->score, -10000.0f);
}

// With a team of its own, the searcher shifts the weight w to (w - 1) x 2.5 + 1.1, then weighs in
// the n engagers: a positive rating is divided by n + 1, a negative one multiplied by it. Two
// engagers turn 0.475 into 0.158 and -1.15 into -3.45, so a crowd lowers the rating either way.
TEST_F(TargetSearchModule, ThreatIsRatedByTeamAndCrowdedTargetsRateLess) {
  auto* s = add(*searcher, new target_search_inode());
  struct row {
    const char* what;
    uint32_t searcher_team;
    uint32_t candidate_team;
    uint32_t engagers;
    float score;
  };
  const float police = (0.75f - 1.0f) * 2.5f + 1.1f;     // 0.475
  const float civilian = (0.1f - 1.0f) * 2.5f + 1.1f;    // -1.15
  // About -25001.4. Floats of that size lie some 0.002 apart, so the tolerance of 1e-4 accepts
  // only the very same float, and the expression has to round exactly as the module's does.
  const float unrated = (-10000.0f - 1.0f) * 2.5f + 1.1f;  // only the searcher has a team
  const row rows[] = {
      {"police seen by the hero's team", hero_team, police_team, 0, police},
      {"police with two engagers on it", hero_team, police_team, 2, police / 3.0f},
      {"a civilian: negative ratings grow with the crowd", hero_team, civilian_team, 2, civilian * 3.0f},
      {"a candidate without a team is still shifted", hero_team, ai_team_none, 0, unrated},
      {"a searcher without a team takes the weight as it is", ai_team_none, police_team, 2, 0.75f},
      {"neither has a team", ai_team_none, ai_team_none, 0, -10000.0f},
  };
  for (const row& r : rows) {
    searcher->core->team = r.searcher_team;
    ai_test::ai_actor candidate("candidate", r.candidate_team);
    add(candidate, new crowded_target())->engagers = r.engagers;
    target_hit_info hit(candidate.handle);
    EXPECT_NEAR(s->rate_threat(hit), r.score, 1e-4f) << r.what;
    EXPECT_NEAR(hit.score, r.score, 1e-4f) << r.what << ": stored in the hit";
  }
  // The last row left the searcher without a team, which would give the unshifted -10000 below
  // instead of the shifted value.
  searcher->core->team = hero_team;
  target_hit_info self(searcher->handle);
  EXPECT_NEAR(s->rate_threat(self), unrated, 1e-4f) << "the searcher itself is never rated";
}

TEST_F(TargetSearchModule, SetTargetStopsTheScanAndADeadActorClearsItsTarget) {
  auto* s = add(*searcher, new list_search());
  entity foe;
  s->handles = {foe.handle};
  s->values = {1.0f};
  s->start_scan(5, 0x1);
  EXPECT_TRUE(s->is_scanning());
  EXPECT_TRUE(s->wants_frame(0));
  // A set frame byte refuses the frame even while a scan is running.
  EXPECT_FALSE(s->wants_frame(1));

  // No step has run yet: the target is given from outside, and that alone ends the scan.
  s->set_target(target_hit_info(foe.handle));
  EXPECT_FALSE(s->is_scanning());
  EXPECT_EQ(s->target_changed, 1);
  EXPECT_EQ(s->target_stored, 1);
  EXPECT_TRUE(s->has_target());
  EXPECT_EQ(s->get_target_entity(), &foe);
  EXPECT_FALSE(s->wants_frame(0)) << "a live actor that does not scan";

  searcher->core->alive = 0;
  EXPECT_TRUE(s->wants_frame(0)) << "a dead actor with a target asks for its frame";
  // The frame clears the target, which removes the dead actor's only reason to ask for another
  // one.
  s->frame_advance(0.033f);
  EXPECT_FALSE(s->has_target());
  EXPECT_FALSE(s->wants_frame(0));
}

TEST_F(TargetSearchModule, AScanRatesItsCandidatesAndAdoptsTheBest) {
  auto* s = add(*searcher, new list_search());
  entity a, b, c;
  s->handles = {a.handle, searcher->handle, b.handle, c.handle};
  // The searcher's 50 is the highest value of all, so it would win if the walk failed to skip it.
  s->values = {2.0f, 50.0f, 7.0f, -1.0f};
  s->start_scan(1, 0x40);
  // Interval 1: a step ends once it kept one candidate.
  EXPECT_FALSE(s->scan_step(0.033f, false));
  EXPECT_FALSE(s->scan_step(0.033f, false)) << "the searcher itself is skipped, b is kept";
  EXPECT_TRUE(s->is_scanning());
  EXPECT_TRUE(s->scan_step(0.033f, false)) << "c fails and ends the list";
  EXPECT_FALSE(s->is_scanning());
  EXPECT_EQ(s->get_target()->handle, b.handle);
  // Only a and b were kept; c failed with -1 and never entered the list.
  ASSERT_EQ(s->previous->size(), 2u);
  EXPECT_EQ((*s->previous)[1].handle, a.handle) << "best first";
  EXPECT_EQ(s->rated, 3) << "the searcher is never rated";

  // The same best again: nothing new is stored.
  s->start_scan(1, 0x40);
  // The scan just started has the same kind, so this call continues it and forces it to the end. b
  // wins again with 7, and since it is the current target already the answer is false.
  EXPECT_FALSE(s->scan_now(0x40, 0));
  EXPECT_EQ(s->get_target()->handle, b.handle);
}

TEST_F(TargetSearchModule, ScanNowRestartsARunningScanOfAnotherKind) {
  auto* s = add(*searcher, new list_search());
  entity a, b;
  s->handles = {a.handle, b.handle};
  s->values = {3.0f, 4.0f};
  s->start_scan(1, 0x1);
  EXPECT_FALSE(s->scan_step(0.033f, false));
  const int rated_before = s->rated;
  // A restart argument of 0 keeps a running walk only when the kind matches. Here 0x2 replaces
  // 0x1, so a is rated a second time and the walk covers both entities.
  EXPECT_TRUE(s->scan_now(0x2, 0));
  EXPECT_EQ(s->starts, 2) << "restarted with the new kind";
  EXPECT_EQ(s->search_kind, 0x2u);
  EXPECT_EQ(s->rated - rated_before, 2) << "the whole list in one forced step";
  EXPECT_EQ(s->get_target()->handle, b.handle);
}

// The lost entity holds 9 against 1, so it would be chosen if it were still in the list when the
// list is sorted.
TEST_F(TargetSearchModule, VanishedCandidatesAreDroppedBeforeTheChoice) {
  auto* s = add(*searcher, new list_search());
  auto gone = std::make_unique<entity>();
  entity kept;
  s->handles = {gone->handle, kept.handle};
  s->values = {9.0f, 1.0f};
  s->start_scan(10, 0);
  s->next_candidate();  // rate `gone` by hand first: it is kept, then it goes
  target_hit_info early(gone->handle);
  early.value = 9.0f;
  s->candidates->push_back(early);
  // The entity goes while its hit is already kept, which leaves a handle in the list that no
  // longer resolves.
  gone.reset();
  EXPECT_TRUE(s->scan_step(0.033f, true));
  EXPECT_EQ(s->get_target()->handle, kept.handle);
  EXPECT_EQ(s->previous->size(), 1u);
}


// A list of live entities for the scans below.
struct entity_pool {
  // Each entity is held by pointer, so growing the vector does not move it, and its handle stays
  // good as long as the pool lives.
  explicit entity_pool(size_t n) {
    for (size_t i = 0; i < n; ++i) items.push_back(std::make_unique<entity>());
  }
  std::vector<uint32_t> handles() const {
    std::vector<uint32_t> out;
    for (const auto& e : items) out.push_back(e->handle);
    return out;
  }
  std::vector<std::unique_ptr<entity>> items;
};

TEST_F(TargetSearchModule, AStepRatesAtMostItsBudgetAndStopsAtItsQuota) {
  entity_pool pool(100);
  // A step ends at its quota of hits or at its budget of ratings, whichever comes first. The
  // budget is 20 up to a quota of 10 and the quota plus 20 above it: 10 gives 20, but 11 gives 31.
  // The pool of 100 is larger than any of these, so no step reaches the end of the list.
  const struct {
    int32_t quota;
    float value;  // of every candidate
    int rated;
  } rows[] = {
      {5, -1.0f, 20},   // nothing met: the budget of 20
      {15, -1.0f, 35},  // a quota above 10 adds 20
      {10, -1.0f, 20},
      {11, -1.0f, 31},
      {5, 0.5f, 5},     // five hits fill the quota
      {0, 0.5f, 1},     // a quota is at least 1
  };
  auto* s = add(*searcher, new list_search());
  s->handles = pool.handles();
  for (const auto& r : rows) {
    // Without the stop, the next start of the same kind 0 would keep the cursor and hits of the
    // row before.
    s->stop_scan();
    s->rated = 0;
    s->values.assign(pool.items.size(), r.value);
    s->start_scan(r.quota, 0);
    EXPECT_FALSE(s->scan_step(0.033f, false));
    EXPECT_EQ(s->rated, r.rated) << "quota " << r.quota;
    EXPECT_TRUE(s->is_scanning());
  }
}

TEST_F(TargetSearchModule, ACandidateInTheVolumeButOutOfSightSpendsTheQuota) {
  entity_pool pool(10);
  auto* s = add(*searcher, new list_search());
  s->handles = pool.handles();
  s->values.assign(10, -1.0f);
  // Every test up to the elevation cone passed, the line of sight did not.
  s->bits.assign(10, 0x1F);
  s->start_scan(3, 0);
  s->scan_step(0.033f, false);
  // 0x1F has bits 0 to 4 set. Each such candidate uses up one of the quota of 3 although its value
  // is -1, so the step ends after three.
  EXPECT_EQ(s->rated, 3);
  EXPECT_TRUE(s->candidates->empty()) << "not kept";
  // Failing the elevation cone (bit 4 clear) spends nothing.
  s->bits.assign(10, 0x0F);
  s->rated = 0;
  // The same scan goes on at the fourth candidate. With nothing spent the quota never fills, and
  // the remaining 7 fit into the budget of 20.
  s->scan_step(0.033f, false);
  EXPECT_EQ(s->rated, 7) << "the rest of the list";
}

TEST_F(TargetSearchModule, AWalkOverFramesVisitsEachCandidateOnceAndTheStepsChoose) {
  entity_pool pool(47);
  auto* s = add(*searcher, new list_search());
  s->handles = pool.handles();
  s->handles.insert(s->handles.begin() + 10, searcher->handle);  // the searcher among them: skipped
  // The values run from 0.01 to 0.13 and repeat every 13 places, so the highest occurs at indices
  // 12, 25 and 38 and the ranking has ties to deal with.
  for (size_t i = 0; i < s->handles.size(); ++i) s->values.push_back(0.01f * static_cast<float>(i % 13) + 0.01f);
  s->start_scan(4, 0x1);
  int frames = 0;
  // The limit of 100 turns a scan that never ends into a failed count instead of a hang.
  while (s->is_scanning() && frames < 100) {
    s->scan_step(0.033f, false);
    ++frames;
  }
  // Eleven steps keep 4 each, which makes 44; the twelfth takes the last 3, reaches the end and
  // chooses.
  EXPECT_EQ(frames, 12) << "47 candidates at 4 a frame";
  EXPECT_EQ(s->rated, 47);
  EXPECT_EQ(s->rated_by_handle.size(), 47u);
  for (const auto& [handle, n] : s->rated_by_handle) EXPECT_EQ(n, 1) << handle;
  EXPECT_EQ(s->rated_by_handle.count(searcher->handle), 0u);
  // The best: the first of the highest value (0.13), ranked by value.
  ASSERT_EQ(s->previous->size(), 47u);
  EXPECT_FLOAT_EQ(s->get_target()->value, 0.13f);
  for (size_t i = 1; i < s->previous->size(); ++i) EXPECT_GE((*s->previous)[i - 1].value, (*s->previous)[i].value);
}

TEST_F(TargetSearchModule, TheSameFlagsOnlyChangeTheQuotaAndARestartBeginsAgain) {
  entity_pool pool(30);
  auto* s = add(*searcher, new list_search());
  s->handles = pool.handles();
  s->values.assign(30, 0.5f);
  s->start_scan(5, 0x40);
  s->scan_step(0.033f, false);
  ASSERT_EQ(s->candidates->size(), 5u);
  // The scan is still running with the same kind, so only the pace changes: the next step adds 8
  // hits to the 5 already kept.
  s->start_scan(8, 0x40);
  EXPECT_EQ(s->scan_interval, 8);
  EXPECT_EQ(s->starts, 1) << "the cursor is kept";
  EXPECT_EQ(s->candidates->size(), 5u) << "and the hits so far";
  s->scan_step(0.033f, false);
  EXPECT_EQ(s->candidates->size(), 13u);
  // scan_now without a restart finishes the running walk; with one it starts over.
  EXPECT_TRUE(s->scan_now(0x40, 0));
  EXPECT_EQ(s->starts, 1);
  EXPECT_EQ(s->rated, 30);
  // The forced step above ended the scan, so this start is a new walk, the second one.
  s->start_scan(5, 0x40);
  s->scan_step(0.033f, false);
  s->scan_now(0x40, 1);
  EXPECT_EQ(s->starts, 3);
  // The first walk rated 30, the second was cut off after 5, and the restarted third rated all 30
  // again.
  EXPECT_EQ(s->rated, 30 + 5 + 30);
}

TEST_F(TargetSearchModule, TheDoubleBufferKeepsTheLastRankingWhenASearchFindsNothing) {
  entity_pool pool(3);
  auto* s = add(*searcher, new list_search());
  s->handles = pool.handles();
  s->values = {0.2f, 0.6f, 0.4f};
  EXPECT_TRUE(s->scan_now(0, 0));
  // This keeps the address of the list and not a copy, so later checks can tell whether the two
  // lists changed places.
  const std::vector<target_hit_info>* ranked = s->previous;
  ASSERT_EQ(ranked->size(), 3u);
  EXPECT_EQ(s->get_target()->handle, pool.items[1]->handle);
  // The same best again: no new target, but the ranking is replaced.
  s->values = {0.5f, 0.6f, -1.0f};
  EXPECT_FALSE(s->scan_now(0, 0));
  EXPECT_NE(s->previous, ranked) << "the lists swapped";
  EXPECT_EQ(s->previous->size(), 2u);
  // All fail: nothing chosen, the last ranking stays.
  s->values = {-1.0f, -1.0f, -1.0f};
  const std::vector<target_hit_info>* kept = s->previous;
  // With no candidate kept there is no swap, so both the target and the ranking of two from the
  // search before remain.
  EXPECT_FALSE(s->scan_now(0, 0));
  EXPECT_EQ(s->previous, kept);
  EXPECT_EQ(s->previous->size(), 2u);
  EXPECT_EQ(s->get_target()->handle, pool.items[1]->handle);
}

TEST_F(TargetSearchModule, SortingIsStableAndPutsValuesThatAreNoNumberLast) {
  auto* s = add(*searcher, new target_search_inode());
  // A NaN compares false with everything, so a plain larger-first comparison would not be a valid
  // ordering for a sort.
  const float nan_f = std::numeric_limits<float>::quiet_NaN();
  const float values[] = {0.3f, nan_f, 0.7f, 0.3f, 0.7f, nan_f};
  // The handle is the starting position plus one. The expected order reads 0.7 (3, 5), 0.3 (1, 4)
  // and NaN (2, 6), with equals in the order they came.
  for (uint32_t i = 0; i < 6; ++i) s->candidates->push_back(target_hit_info(i + 1, values[i], -10000.0f, 0));
  s->sort_candidates();
  std::vector<uint32_t> order;
  for (const target_hit_info& h : *s->candidates) order.push_back(h.handle);
  EXPECT_EQ(order, (std::vector<uint32_t>{3, 5, 1, 4, 2, 6}));
}

TEST_F(TargetSearchModule, ParametersHaveTheirDefaultsAndSetters) {
  auto* s = add(*searcher, new target_search_inode());
  EXPECT_FLOAT_EQ(s->get_search_min_range(), -2.0f);
  EXPECT_FLOAT_EQ(s->get_search_max_range(), 30.0f);
  // The cosine is taken of half the angle: 0.7071 is cos 45, so the default cone is 90 degrees
  // wide, and the 180 set below gives cos 90 = 0.
  EXPECT_NEAR(s->get_search_fov_cos(), 0.70710678f, 1e-6f);
  EXPECT_EQ(s->get_auto_scan(), 10);
  s->set_search_fov(180.0f);
  s->set_search_max_range(12.0f);
  EXPECT_NEAR(s->get_search_fov_cos(), 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(s->get_search_max_range(), 12.0f);
  // Each call draws a new random number, so repeated draws are held to a range and not to one
  // value.
  for (int i = 0; i < 20; ++i) {
    const float t = s->get_target_sticky_time();
    EXPECT_GE(t, 2.0f);
    EXPECT_LE(t, 10.0f);
  }
}

// Each step reads both cones; searches with other cones read in turn on one
// thread each get their own.
TEST_F(TargetSearchModule, EachSearchReadsItsOwnCones) {
  auto* wide = add(*searcher, new target_search_inode());
  ai_test::ai_actor other("other", police_team);
  auto* narrow = add(other, new target_search_inode());
  wide->set_search_fov(120.0f);
  narrow->set_search_fov(60.0f);
  narrow->set_search_vert_fov(20.0f);
  // The searches are read in turn, twice over, so a cosine remembered from one would show up in
  // the other. The half angles are 60 and the default 45 for the wide one, 30 and 10 for the
  // narrow one.
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(wide->get_search_fov_cos(), 0.5f, 1e-6f);
    EXPECT_NEAR(wide->get_search_vert_fov_cos(), 0.70710678f, 1e-6f);
    EXPECT_NEAR(narrow->get_search_fov_cos(), 0.8660254f, 1e-6f);
    EXPECT_NEAR(narrow->get_search_vert_fov_cos(), 0.98480775f, 1e-6f);
  }
  // A changed angle must show at the next read, even after the old one has been read twice.
  narrow->set_search_fov(120.0f);
  EXPECT_NEAR(narrow->get_search_fov_cos(), 0.5f, 1e-6f);
}

}  // namespace
