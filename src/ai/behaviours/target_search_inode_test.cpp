/*
 * Drives the target search through small subclasses: one reports a chosen number of engagers, the
 * other walks a fixed list of handles with fixed ratings. The fixture gives each test a live
 * searcher on the hero team. The tests then check the threat rating, the scan from start to chosen
 * target, the clearing on death and the search parameters.
 */
#include "ai/behaviours/target_search_inode.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ai/core/ai_actor_test_support.h"
#include "ai/core/module_kinds.h"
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
  // The hash is that of another class name on purpose: code that looks at the class hash takes
  // this module for a fighter's combat target and so asks it for its engagers.
  static constexpr uint32_t hash = mash_name_hash("combat_target_inode");
  uint32_t get_class_hash() const override { return hash; }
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
  void start_candidates() override {
    at = 0;
    ++starts;
  }
  void next_candidate() override { ++at; }
  bool candidates_done() override { return at >= handles.size(); }
  // Answers 0 past the end, so a read after the last candidate yields the empty handle instead of
  // running off the vector.
  uint32_t current_candidate() override { return at < handles.size() ? handles[at] : 0u; }
  bool candidate_is_self() override { return get_actor() != nullptr && current_candidate() == get_actor()->handle; }
  // Moves the cursor to the end, so candidates_done holds until start_candidates rewinds it.
  void end_candidates() override { at = handles.size(); }
  // Finds the rating by the hit's handle, not by the cursor, so it does not depend on when the
  // scan advances. The hit itself is left unwritten; only the returned number and the call count
  // matter. A handle outside the list rates -1.
  float score_candidate(target_hit_info& hit, float, float, float, float, float, float, uint32_t) override {
    ++rated;
    for (size_t i = 0; i < handles.size(); ++i)
      if (handles[i] == hit.handle) return values[i];
    return -1.0f;
  }
  std::vector<uint32_t> handles;
  // Runs parallel to handles: a test must fill both to the same length, since score_candidate
  // indexes one with a position found in the other.
  std::vector<float> values;
  size_t at = 0;
  int starts = 0;
  int rated = 0;
};

class TargetSearchModule : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    install_actor_ai_services();
    ai_team_relations_init();
    searcher = std::make_unique<ai_test::ai_actor>("searcher", hero_team);
    searcher->core->alive = 1;
    searcher->core->owner = searcher.get();  // as a real actor's core names its actor
  }
  // The searcher goes first, while the services and the world that its core was set up in still
  // exist.
  void TearDown() override {
    searcher.reset();
    actor_ai.reset();
    world_fixture::TearDown();
  }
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
  // The lookup goes by kind: the same core answers for 29 and gives null for 30, although it does
  // hold a search module.
  EXPECT_EQ(ai_target_search_of(searcher->core, 29), s);
  EXPECT_EQ(ai_target_search_of(searcher->core, 30), nullptr);
  const target_hit_info* t = s->get_target();
  EXPECT_EQ(t->handle, 0u);
  EXPECT_FLOAT_EQ(t->value, -1.0f);
  EXPECT_FLOAT_EQ(t->score, -10000.0f);
}

TEST_F(TargetSearchModule, ThreatIsRatedByTeamAndCrowdedTargetsRateLess) {
  auto* s = add(*searcher, new target_search_inode());
  struct row {
    const char* what;
    uint32_t searcher_team;
    uint32_t candidate_team;
    uint32_t engagers;
    float score;
  };
  // The team weight w becomes (w - 1) * 2.5 + 1.1. For 0.75 that is -0.625 + 1.1 = 0.475, for 0.1
  // it is -2.25 + 1.1 = -1.15.
  const float police = (0.75f - 1.0f) * 2.5f + 1.1f;     // 0.475
  const float civilian = (0.1f - 1.0f) * 2.5f + 1.1f;    // -1.15
  const float unrated = (-10000.0f - 1.0f) * 2.5f + 1.1f;  // only the searcher has a team
  // The crowd factor is engagers + 1, and it makes a target less attractive on either side of
  // zero: with two engagers 0.475 is divided to about 0.158, while -1.15 is multiplied to -3.45.
  // Dividing a negative rating would raise it instead.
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
    // Near -25001.4 neighbouring floats lie about 0.002 apart, so for the unrated rows this
    // tolerance accepts only the identical float.
    EXPECT_NEAR(s->rate_threat(hit), r.score, 1e-4f) << r.what;
    EXPECT_NEAR(hit.score, r.score, 1e-4f) << r.what << ": stored in the hit";
  }
  searcher->core->team = hero_team;
  // The searcher's team is put back first, so the result comes from the hit being the searcher and
  // not from a missing team.
  target_hit_info self(searcher->handle);
  EXPECT_NEAR(s->rate_threat(self), unrated, 1e-4f) << "the searcher itself is never rated";
}

TEST_F(TargetSearchModule, SetTargetStopsTheScanAndADeadActorClearsItsTarget) {
  auto* s = add(*searcher, new list_search());
  entity foe;
  s->handles = {foe.handle};
  s->values = {1.0f};
  // Starting only opens the scan; no step is run here, so the scan is still open when set_target
  // has to stop it.
  s->start_scan(5, 0x1);
  EXPECT_TRUE(s->is_scanning());
  EXPECT_TRUE(s->wants_frame(0));
  EXPECT_FALSE(s->wants_frame(1));

  s->set_target(target_hit_info(foe.handle));
  EXPECT_FALSE(s->is_scanning());
  EXPECT_EQ(s->target_changed, 1);
  EXPECT_EQ(s->target_stored, 1);
  EXPECT_TRUE(s->has_target());
  EXPECT_EQ(s->get_target_entity(), &foe);
  EXPECT_FALSE(s->wants_frame(0)) << "a live actor that does not scan";

  searcher->core->alive = 0;
  EXPECT_TRUE(s->wants_frame(0)) << "a dead actor with a target asks for its frame";
  s->frame_advance(0.033f);
  EXPECT_FALSE(s->has_target());
  // The frame has removed the target, so the dead actor has nothing left to clear and stops asking
  // for frames.
  EXPECT_FALSE(s->wants_frame(0));
}

TEST_F(TargetSearchModule, AScanRatesItsCandidatesAndAdoptsTheBest) {
  auto* s = add(*searcher, new list_search());
  entity a, b, c;
  s->handles = {a.handle, searcher->handle, b.handle, c.handle};
  // The searcher carries the highest number, 50, so it would win the scan if the self check were
  // ever lost. Of the others b leads with 7, a follows with 2, and c's -1 is a failed rating.
  s->values = {2.0f, 50.0f, 7.0f, -1.0f};
  s->start_scan(1, 0x40);
  // Interval 1: a step ends once it kept one candidate.
  EXPECT_FALSE(s->scan_step(0.033f, false));
  EXPECT_FALSE(s->scan_step(0.033f, false)) << "the searcher itself is skipped, b is kept";
  EXPECT_TRUE(s->is_scanning());
  EXPECT_TRUE(s->scan_step(0.033f, false)) << "c fails and ends the list";
  EXPECT_FALSE(s->is_scanning());
  EXPECT_EQ(s->get_target()->handle, b.handle);
  // Two hits were kept, a and b; the searcher was skipped and c failed, so neither is in the
  // finished list.
  ASSERT_EQ(s->previous->size(), 2u);
  EXPECT_EQ((*s->previous)[1].handle, a.handle) << "best first";
  EXPECT_EQ(s->rated, 3) << "the searcher is never rated";

  // The same best again: nothing new is stored.
  s->start_scan(1, 0x40);
  // The false answer means that no new target was adopted, not that the scan found nobody: b wins
  // again and is already the target.
  EXPECT_FALSE(s->scan_now(0x40, 0));
  EXPECT_EQ(s->get_target()->handle, b.handle);
}

TEST_F(TargetSearchModule, ScanNowRestartsARunningScanOfAnotherKind) {
  auto* s = add(*searcher, new list_search());
  entity a, b;
  s->handles = {a.handle, b.handle};
  s->values = {3.0f, 4.0f};
  s->start_scan(1, 0x1);
  // This step keeps a and ends there, so the scan of kind 1 is still open, with b unrated, when
  // the next call asks for kind 2.
  EXPECT_FALSE(s->scan_step(0.033f, false));
  const int rated_before = s->rated;
  EXPECT_TRUE(s->scan_now(0x2, 0));
  EXPECT_EQ(s->starts, 2) << "restarted with the new kind";
  EXPECT_EQ(s->search_kind, 0x2u);
  // The restart throws away the earlier progress: a is rated a second time and b for the first,
  // which makes two.
  EXPECT_EQ(s->rated - rated_before, 2) << "the whole list in one forced step";
  EXPECT_EQ(s->get_target()->handle, b.handle);
}

TEST_F(TargetSearchModule, VanishedCandidatesAreDroppedBeforeTheChoice) {
  auto* s = add(*searcher, new list_search());
  auto gone = std::make_unique<entity>();
  entity kept;
  s->handles = {gone->handle, kept.handle};
  s->values = {9.0f, 1.0f};
  s->start_scan(10, 0);
  s->next_candidate();  // rate `gone` by hand first: it is kept, then it goes
  target_hit_info early(gone->handle);
  // With 9 against 1 the vanished candidate would be chosen if it stayed in the list, so picking
  // the other one proves that it was dropped.
  early.value = 9.0f;
  s->candidates->push_back(early);
  // Destroying the entity is what makes its handle stop resolving; the hit in the list still
  // carries that handle.
  gone.reset();
  EXPECT_TRUE(s->scan_step(0.033f, true));
  EXPECT_EQ(s->get_target()->handle, kept.handle);
  EXPECT_EQ(s->previous->size(), 1u);
}

TEST_F(TargetSearchModule, ParametersHaveTheirDefaultsAndSetters) {
  auto* s = add(*searcher, new target_search_inode());
  EXPECT_FLOAT_EQ(s->get_search_min_range(), -2.0f);
  EXPECT_FLOAT_EQ(s->get_search_max_range(), 30.0f);
  // This is cos 45 degrees, the cosine of half a 90 degree field of view. The setter below takes
  // the full angle too: 180 gives cos 90 degrees, which is 0.
  EXPECT_NEAR(s->get_search_fov_cos(), 0.70710678f, 1e-6f);
  EXPECT_EQ(s->get_auto_scan(), 10);
  s->set_search_fov(180.0f);
  s->set_search_max_range(12.0f);
  EXPECT_NEAR(s->get_search_fov_cos(), 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(s->get_search_max_range(), 12.0f);
  // The time may differ from call to call, so several are drawn and only the bounds are checked.
  for (int i = 0; i < 20; ++i) {
    const float t = s->get_target_sticky_time();
    EXPECT_GE(t, 2.0f);
    EXPECT_LE(t, 10.0f);
  }
}

}  // namespace
