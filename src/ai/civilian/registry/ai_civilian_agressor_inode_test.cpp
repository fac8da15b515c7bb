/*
 * Checks how an aggressor's module claims a victim search, scores and picks a victim, writes the
 * victim's record and lets the victim go again. The cases build aggressors and civilians from the
 * shared fixture, then either step a claimed search to its end or set the target by hand, and read
 * the outcome from the modules, the global lists and the spectacle table. One case walks two
 * searchers in lockstep to compare early rejection with full scoring; another searches on several
 * threads while civilians are created and deleted. The lists are global, so the cases that compare
 * their counts rely on no entries being left from elsewhere.
 */
#include "ai/civilian/registry/ai_civilian_agressor_inode.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "ai/civilian/registry/civilian_registry_fixture_test_support.h"

namespace {

using civilian_test::aggressor;
using civilian_test::civilian;
using civilian_test::known_states;

// The actor's parameters are keyed by the hash of their name, so the tether rows below pass their
// names through this.
uint32_t h(const char* s) { return string_hash(s).value; }

class CivilianAggressor : public civilian_test::fixture {};

// A claim in the running mode counts as success and changes the quota from 2 to 5 without a
// restart; a claim in another mode is refused and must leave the running crime as it was.
TEST_F(CivilianAggressor, TheSameModeRefreshesTheQuotaAndAnotherModeFails) {
  aggressor g;
  EXPECT_EQ(ai_aggressors.tail, g.module);
  ASSERT_TRUE(g.module->claim_victim_search(AGGRESSION_HOSTAGE, 2));
  EXPECT_TRUE(g.module->is_searching_in(AGGRESSION_HOSTAGE));
  EXPECT_EQ(g.module->search_kind, victim_search_flags);
  // The quota passed as `wanted` is kept in the search's `scan_interval`.
  EXPECT_EQ(g.module->scan_interval, 2);
  EXPECT_TRUE(g.module->claim_victim_search(AGGRESSION_HOSTAGE, 5));
  EXPECT_EQ(g.module->scan_interval, 5);
  EXPECT_FALSE(g.module->claim_victim_search(AGGRESSION_BEAT_UP, 2));
  EXPECT_EQ(g.module->mode, AGGRESSION_HOSTAGE);
  // A matching mode is not enough: the search must also have ended.
  EXPECT_FALSE(g.module->search_finished_in(AGGRESSION_HOSTAGE));
  // Stopping ends the search but keeps the mode, which is how a finished hostage search can still
  // be recognised. With no search running, the beat-up claim that was refused above now succeeds.
  g.module->stop_scan();
  EXPECT_TRUE(g.module->search_finished_in(AGGRESSION_HOSTAGE));
  EXPECT_TRUE(g.module->claim_victim_search(AGGRESSION_BEAT_UP, 2));
  EXPECT_TRUE(g.module->is_searching_in(AGGRESSION_BEAT_UP));
}

// A loaded module joins the aggressor list at its tail with no mode and no
// cursor, whatever its bytes held; a reset relinks it without a duplicate.
TEST_F(CivilianAggressor, ALoadedModuleJoinsAtTheTailAndAResetRelinksIt) {
  aggressor first("first"), loaded("loaded");
  // The module leaves the list first. Overwriting the links of a module that is still linked would
  // cut the list for its neighbours.
  loaded.module->release_members();
  // None of these addresses may be followed: post_unmash has to overwrite the links, the list
  // pointer and the cursor before anything reads them.
  loaded.module->next = reinterpret_cast<ai_civilian_agressor_inode*>(0x1234);
  loaded.module->list = reinterpret_cast<aggressor_list*>(0x5678);
  loaded.module->cursor = reinterpret_cast<ai_civilian_inode*>(0x9abc);
  loaded.module->mode = AGGRESSION_BEAT_UP;
  loaded.module->post_unmash();
  EXPECT_EQ(ai_aggressors.tail, loaded.module);
  EXPECT_EQ(loaded.module->prev, first.module);
  EXPECT_EQ(ai_aggressors.count, 2);
  EXPECT_EQ(loaded.module->cursor, nullptr);
  EXPECT_EQ(loaded.module->mode, AGGRESSION_NONE);

  // A claimed search gives the module a mode to lose, so the checks after the reset do not pass
  // merely because nothing had been set.
  ASSERT_TRUE(first.module->claim_victim_search(AGGRESSION_HOSTAGE, 2));
  first.module->reset();
  // The order turns from first, loaded to loaded, first, while the count stays 2: the reset took
  // the module out before linking it again.
  EXPECT_EQ(ai_aggressors.head, loaded.module);
  EXPECT_EQ(ai_aggressors.tail, first.module);
  EXPECT_EQ(ai_aggressors.count, 2);
  EXPECT_EQ(first.module->mode, AGGRESSION_NONE);
  EXPECT_EQ(first.module->cursor, nullptr);
}

// One aggressor at the origin facing +z, one civilian ahead of it.
TEST_F(CivilianAggressor, ScoringTable) {
  // Each set lists the animation states the victim's actor has. The scoring asks for the one state
  // that belongs to the crime, so a civilian without "cower" can still be taken hostage.
  known_states no_cower{"Hostage_Held", "Abductee_Held"};
  known_states only_abductee{"Abductee_Held"};
  known_states nothing{};
  struct row {
    const char* what;
    int32_t mode;
    float distance;
    known_states* states;
    int32_t victim_state;
    bool bound_to_self;
    float tether;  // radius, 0: off
    bool accepted;
  };
  // Most rows change one condition against the accepted first row. The range limit of 30 is
  // exclusive: 29.9 passes and 30.0 fails. With a tether radius of 10, 7.5 passes but 8.5 already
  // fails, so the usable radius is smaller than the one set. A null `states` gives the civilian
  // all the victim states.
  const row rows[] = {
      {"hostage in range", AGGRESSION_HOSTAGE, 5.0f, nullptr, CIV_FREE, false, 0.0f, true},
      {"wandering", AGGRESSION_BEAT_UP, 5.0f, nullptr, CIV_WANDERING, false, 0.0f, true},
      {"just inside the range", AGGRESSION_HOSTAGE, 29.9f, nullptr, CIV_FREE, false, 0.0f, true},
      {"at the range", AGGRESSION_HOSTAGE, 30.0f, nullptr, CIV_FREE, false, 0.0f, false},
      {"no crime", AGGRESSION_NONE, 5.0f, nullptr, CIV_FREE, false, 0.0f, false},
      {"mode 2", 2, 5.0f, nullptr, CIV_FREE, false, 0.0f, false},
      {"mode 6", 6, 5.0f, nullptr, CIV_FREE, false, 0.0f, false},
      {"beat-up without cower", AGGRESSION_BEAT_UP, 5.0f, &no_cower, CIV_FREE, false, 0.0f, false},
      {"hostage without cower", AGGRESSION_HOSTAGE, 5.0f, &no_cower, CIV_FREE, false, 0.0f, true},
      {"abduction", AGGRESSION_ABDUCTION, 5.0f, &only_abductee, CIV_FREE, false, 0.0f, true},
      {"harassment", AGGRESSION_HARASSMENT, 5.0f, &only_abductee, CIV_FREE, false, 0.0f, true},
      {"hostage, abductee only", AGGRESSION_HOSTAGE, 5.0f, &only_abductee, CIV_FREE, false, 0.0f, false},
      {"no animation state", AGGRESSION_ABDUCTION, 5.0f, &nothing, CIV_FREE, false, 0.0f, false},
      {"another's victim", AGGRESSION_HOSTAGE, 5.0f, nullptr, CIV_HOSTAGE_APPROACHED, false, 0.0f, false},
      {"own victim", AGGRESSION_HOSTAGE, 5.0f, nullptr, CIV_HOSTAGE_APPROACHED, true, 0.0f, true},
      {"inside the tether", AGGRESSION_HOSTAGE, 7.5f, nullptr, CIV_FREE, false, 10.0f, true},
      {"within the tether's margin", AGGRESSION_HOSTAGE, 8.5f, nullptr, CIV_FREE, false, 10.0f, false},
  };
  for (const row& r : rows) {
    // Both actors live for one row, so no state or binding carries over to the next.
    aggressor g;
    civilian c("civilian", r.states != nullptr ? r.states : &civilian_test::all_victim_states());
    c.at(vector3d(0.0f, 0.0f, r.distance));
    c.module->victim_state = r.victim_state;
    // 999 stands for some other actor's handle. It matters only once the civilian is taken: the
    // rows with a free civilian are accepted in spite of it.
    c.module->aggressor = r.bound_to_self ? g.a.handle : 999;
    if (r.tether > 0.0f) {
      g.a.core->params.set_int(h("TETHER_ACTIVE"), 1);
      g.a.core->params.set_float(h("TETHER_RADIUS"), r.tether);
    }
    // Every row claims as a hostage search and then overwrites the mode, so that the modes that
    // take no victim (0, 2 and 6) reach the scoring with the same search settings as the real
    // crimes.
    ASSERT_TRUE(g.module->claim_victim_search(AGGRESSION_HOSTAGE, 2));
    g.module->mode = r.mode;
    target_hit_info hit(c.a.handle);
    // Scoring is called directly with the module's own limits, without the registry walk, so a
    // rejection here comes from the scoring itself and not from the early test.
    const float score = g.module->score_candidate(
        hit, g.module->get_search_min_range(), g.module->get_search_max_range(), g.module->get_search_min_vert_range(),
        g.module->get_search_max_vert_range(), g.module->get_search_fov_cos(), g.module->get_search_vert_fov_cos(), 0);
    if (r.accepted)
      EXPECT_GT(score, 0.0f) << r.what;
    else
      EXPECT_EQ(score, -1.0f) << r.what;
    g.module->stop_scan();
    g.a.core->params.release();
  }
}

// Steps the search until it ends; the steps taken.
int run_search(aggressor& g) {
  int steps = 0;
  // The cap turns a search that never ends into a failed check in the caller instead of a hang.
  while (g.module->is_scanning() && steps < 1000) {
    g.module->scan_step(0.1f, false);
    ++steps;
  }
  return steps;
}

// The near civilian is at 3 but cannot cower, and the far one is at 40, past the range of 30, so
// the first search ends without a victim. Once moved to 20, the far one is chosen although the
// unsuitable one is still closer.
TEST_F(CivilianAggressor, ABeatUpNeverPicksACivilianThatCannotCower) {
  known_states no_cower{"Hostage_Held", "Abductee_Held"};
  aggressor g;
  civilian near("near", &no_cower), far("far");
  near.at(vector3d(0.0f, 0.0f, 3.0f));
  far.at(vector3d(0.0f, 0.0f, 40.0f));
  ASSERT_TRUE(g.module->claim_victim_search(AGGRESSION_BEAT_UP, 2));
  run_search(g);
  EXPECT_TRUE(g.module->search_finished_in(AGGRESSION_BEAT_UP));
  EXPECT_EQ(g.module->get_target_entity(), nullptr) << "the only one in range cannot cower";
  EXPECT_FALSE(g.module->victim_is_claimable());

  far.at(vector3d(0.0f, 0.0f, 20.0f));
  // The first search has ended, so this claim starts a new walk from the head of the registry
  // rather than just changing the quota.
  ASSERT_TRUE(g.module->claim_victim_search(AGGRESSION_BEAT_UP, 2));
  run_search(g);
  EXPECT_EQ(g.module->get_target_entity(), &far.a);
  EXPECT_TRUE(g.module->victim_is_claimable());
  EXPECT_EQ(g.module->get_victim_module(), far.module);
  EXPECT_EQ(g.module->get_victim_lock(), &far.module->lock);
}

// The victim search as it runs with every candidate scored in full.
class fully_scoring_aggressor : public ai_civilian_agressor_inode {
 public:
  // Only the early test is switched off; the walk, the quota and the scoring stay those of the
  // base class, so any difference between the two searchers comes from that test.
  bool candidate_fails_early(const target_scan_limits&) override { return false; }
};

// The step passes by the candidates that the scoring would reject on the
// mode or the range, and nothing else: two searchers side by side, one with
// the early test and one scoring everything, walk the same registry step by
// step while both move and their range changes, and must agree on every
// step's hits, their values, the cursor and the victim, in every crime
// mode and in modes that take no victim. The civilians lie round the
// range's edge (in 3-D: some beyond it only by their height), above and
// below the height band, behind the cone, and some are taken.
TEST_F(CivilianAggressor, TheEarlyRangeTestChangesNoStepOfTheSearch) {
  std::vector<std::unique_ptr<civilian>> people;
  // A fixed seed and unsigned arithmetic, which wraps by definition, give the same crowd on every
  // run, so a failing step can be repeated.
  uint32_t seed = 12345;
  auto draw = [&seed](float lo, float hi) {
    seed = seed * 1103515245u + 12345u;
    return lo + (hi - lo) * static_cast<float>((seed >> 8) & 0xFFFF) / 65535.0f;
  };
  for (int i = 0; i < 160; ++i) {
    people.push_back(std::make_unique<civilian>("resident"));
    people.back()->at(vector3d(draw(-40.0f, 40.0f), draw(-12.0f, 12.0f), draw(-40.0f, 40.0f)));
    // Takes civilians 4, 13, 22 and so on, 18 of the 160, without binding them to either searcher.
    // The early test leaves this condition to the scoring.
    if (i % 9 == 4) people.back()->module->victim_state = CIV_HOSTAGE_APPROACHED;
  }
  // On the edge of the range of 30 as the search stands at the start.
  people[3]->at(vector3d(0.0f, 0.0f, 30.0f));
  people[5]->at(vector3d(0.0f, 0.0f, 29.99f));
  people[7]->at(vector3d(0.0f, 8.0f, 29.0f));  // 29 away on the ground, 30.08 in 3-D
  // 28 away on the ground and about 28.64 in 3-D: raised, yet still within 30.
  people[11]->at(vector3d(0.0f, 6.0f, 28.0f));

  struct searcher {
    civilian_test::person p;
    ai_civilian_agressor_inode* module;
    explicit searcher(ai_civilian_agressor_inode* m) : p("searcher", 6) {
      module = static_cast<ai_civilian_agressor_inode*>(p.a.core->add_inode(m));
    }
  };
  searcher early(new ai_civilian_agressor_inode()), full(new fully_scoring_aggressor());
  const struct {
    int32_t mode;
    bool victim;
  } crimes[] = {{AGGRESSION_HOSTAGE, true},   {AGGRESSION_BEAT_UP, true}, {AGGRESSION_ABDUCTION, true},
                {AGGRESSION_HARASSMENT, true}, {AGGRESSION_NONE, false},  {2, false},
                {6, false}};
  for (const auto& crime : crimes) {
    vector3d at(0.0f, 0.0f, 0.0f);
    for (searcher* s : {&early, &full}) {
      // Clearing does nothing when the last mode found no target, so the explicit stop is needed
      // as well before the next claim.
      s->module->clear_target();
      s->module->stop_scan();
      // The previous mode may have ended on a short-range step: the modes without a victim end at
      // step 8, a multiple of 4, which leaves the range at 18.
      s->module->set_search_max_range(30.0f);
      s->p.at(at);
      ASSERT_TRUE(s->module->claim_victim_search(AGGRESSION_HOSTAGE, 2));
      s->module->mode = crime.mode;
    }
    int steps = 0;
    while (full.module->is_scanning() && steps < 100) {
      ++steps;
      // A searcher that walks on between frames, and a range that changes.
      at = vector3d_add(at, vector3d(1.5f, 0.0f, 0.5f));
      // On every fourth step the range drops to 18, so a limit remembered from an earlier step
      // would make the early test disagree with the scoring.
      const float range = steps % 4 == 0 ? 18.0f : 30.0f;
      for (searcher* s : {&early, &full}) {
        s->p.at(at);
        s->module->set_search_max_range(range);
      }
      // Both searchers step before anything is compared, so they stay level even when one finds a
      // victim.
      const bool early_found = early.module->scan_step(0.1f, false);
      const bool full_found = full.module->scan_step(0.1f, false);
      ASSERT_EQ(early_found, full_found) << "mode " << crime.mode << " step " << steps;
      ASSERT_EQ(early.module->is_scanning(), full.module->is_scanning()) << "mode " << crime.mode << " step " << steps;
      // Equal cursors show that both stopped at the same civilian, which also holds when a step
      // ends early on its quota.
      ASSERT_EQ(early.module->cursor, full.module->cursor) << "mode " << crime.mode << " step " << steps;
      // The sizes must match before the loop below indexes both arrays by the length of one.
      ASSERT_EQ(early.module->candidates->size(), full.module->candidates->size())
          << "mode " << crime.mode << " step " << steps;
      for (size_t i = 0; i < full.module->candidates->size(); ++i) {
        EXPECT_EQ((*early.module->candidates)[i].handle, (*full.module->candidates)[i].handle);
        EXPECT_EQ((*early.module->candidates)[i].value, (*full.module->candidates)[i].value);
      }
    }
    // Also fails when the loop ended at its cap of 100 steps with the search still running.
    EXPECT_FALSE(early.module->is_scanning()) << "mode " << crime.mode;
    EXPECT_EQ(early.module->get_target_entity(), full.module->get_target_entity()) << "mode " << crime.mode;
    EXPECT_EQ(early.module->get_target()->value, full.module->get_target()->value) << "mode " << crime.mode;
    if (crime.victim) {
      // A full walk without hits takes 160 / 20 = 8 steps. Hits that fill the quota end a step
      // before its 20 candidates are done, so a search with victims needs more.
      EXPECT_GT(steps, 8) << "quota stops on the way: mode " << crime.mode;
      EXPECT_NE(full.module->get_target_entity(), nullptr) << "a victim in range: mode " << crime.mode;
    } else {
      // Every civilian passed by, and the walk still takes its frames.
      EXPECT_EQ(steps, 8) << "160 civilians, 20 a step: mode " << crime.mode;
      EXPECT_EQ(full.module->get_target_entity(), nullptr) << "mode " << crime.mode;
    }
  }
  for (searcher* s : {&early, &full}) s->module->stop_scan();
}

// Collects the kinds present as one bit each, which requires kinds below 32. The lock is held over
// the whole loop so that the table cannot change between reading the highest slot and reading the
// points; slots below the highest may be empty.
uint32_t spectacle_kinds() {
  recursive_lock_guard hold(&spectacle_lock);
  uint32_t kinds = 0;
  for (int32_t i = 0; i <= spectacle_highest_slot(); ++i)
    if (const spectacle_point* p = spectacle_point_at(i)) kinds |= 1u << p->kind;
  return kinds;
}

// Counts points rather than kinds: a second point of the same kind would not show in the bit mask
// above but does show here.
int spectacle_count() {
  recursive_lock_guard hold(&spectacle_lock);
  int n = 0;
  for (int32_t i = 0; i <= spectacle_highest_slot(); ++i) n += spectacle_point_at(i) != nullptr ? 1 : 0;
  return n;
}

TEST_F(CivilianAggressor, VictimRecordWritersAndTests) {
  using writer = void (ai_civilian_agressor_inode::*)();
  using test = bool (ai_civilian_agressor_inode::*)();
  struct row {
    const char* what;
    writer write;
    test is;
    int32_t state;
    bool binds, spectacle;
  };
  using A = ai_civilian_agressor_inode;
  // The states are written as plain numbers, so a renumbered state fails here. The approach rows
  // bind the victim and the held rows do not; the two beat-up rows are the ones without a
  // spectacle.
  const row rows[] = {
      {"hostage approached", &A::mark_victim_hostage_approached, &A::victim_is_hostage_approached, 3, true, true},
      {"hostage held", &A::mark_victim_hostage_held, &A::victim_is_hostage_held, 4, false, true},
      {"beat-up approached", &A::mark_victim_beat_up_approached, &A::victim_is_beat_up_approached, 6, true, false},
      {"beaten", &A::mark_victim_beaten, &A::victim_is_beaten, 7, false, false},
      {"abduction approached", &A::mark_victim_abduction_approached, &A::victim_is_abduction_approached, 8, true,
       true},
      {"abducted", &A::mark_victim_abducted, &A::victim_is_abducted, 9, false, true},
      {"harassment approached", &A::mark_victim_harassment_approached, &A::victim_is_harassment_approached, 10, true,
       true},
      {"harassed", &A::mark_victim_harassed, &A::victim_is_harassed, 11, false, true},
  };
  for (const row& r : rows) {
    // Points outlive the aggressor that made them, so each row has to start from an empty table
    // for its count to mean anything.
    spectacle_table_clear();
    aggressor g, other("other");
    civilian c;
    // Without a victim a writer does nothing and a test answers false.
    (g.module->*r.write)();
    EXPECT_EQ(spectacle_count(), 0) << r.what;
    EXPECT_FALSE((g.module->*r.is)()) << r.what;

    // The target is set by hand, so the writers are tested without a search and without the victim
    // having to suit the crime.
    g.module->set_target(target_hit_info(c.a.handle));
    // A held state keeps the handle the approach stored.
    c.module->aggressor = r.binds ? other.a.handle : g.a.handle;
    (g.module->*r.write)();
    EXPECT_EQ(c.module->victim_state, r.state) << r.what;
    // An approach row started with the other aggressor's handle, so a match proves that the writer
    // stored its own. A held row started with the right one and must not have lost it.
    EXPECT_EQ(c.module->aggressor, g.a.handle) << r.what;
    EXPECT_EQ(spectacle_count(), r.spectacle ? 3 : 0) << r.what;
    // The flag is compared in both directions: it must be set for the beaten victim and stay clear
    // for the other seven states.
    EXPECT_EQ((c.damage->flags & 0x200) != 0, r.state == CIV_BEATEN) << r.what;
    EXPECT_TRUE((g.module->*r.is)()) << r.what;
    for (const row& o : rows)
      if (&o != &r) {
        EXPECT_FALSE((g.module->*o.is)()) << r.what << " is not " << o.what;
      }
    // The state is unchanged and only the binding differs, so the test must check the handle as
    // well as the state.
    c.module->aggressor = other.a.handle;
    EXPECT_FALSE((g.module->*r.is)()) << r.what << ": bound to another";
  }
}

// The three points follow the aggressor and fade after 30, 45 and 60 s (the
// cheer's rate is 25/45 rounded, so it goes within a frame of 45 s); a
// second spectacle refreshes them.
TEST_F(CivilianAggressor, TheSpectacleFadesAfterThirtyFortyFiveAndSixtySeconds) {
  aggressor g;
  g.module->make_spectacle();
  g.module->make_spectacle();
  EXPECT_EQ(spectacle_count(), 3);
  EXPECT_EQ(g.fear->morale, 0.0f) << "the scare leaves the morale alone";
  const uint32_t violence = 1u << spectacle_violence, cheer = 1u << spectacle_cheer,
                 look = 1u << spectacle_look_at_me;
  struct mark {
    int second;
    uint32_t kinds;
  };
  // The marks must be in ascending order, since the clock runs on from one to the next. No mark
  // stands at 45 s, where rounding decides whether the cheer is still there; 44 and 46 lie on
  // either side.
  const mark marks[] = {{1, violence | cheer | look}, {29, violence | cheer | look}, {30, cheer | look},
                        {44, cheer | look},           {46, look},                    {59, look},
                        {60, 0}};
  int t = 0;
  for (const mark& m : marks) {
    // `t` is not reset between marks: going from 1 to 29 advances 28 frames of one second.
    for (; t < m.second; ++t) spectacle_frame_advance(1.0f);
    EXPECT_EQ(spectacle_kinds(), m.kinds) << "after " << m.second << " s";
  }
}

TEST_F(CivilianAggressor, ClearingKeepsAHeldHostageAndReleasesAnyOtherVictim) {
  aggressor g;
  civilian c;
  c.at(vector3d(0.0f, 0.0f, 4.0f));
  ASSERT_TRUE(g.module->claim_victim_search(AGGRESSION_HOSTAGE, 2));
  run_search(g);
  ASSERT_EQ(g.module->get_target_entity(), &c.a);
  // The approach has to come first because it stores the aggressor's handle; the held writer
  // changes the state but does not bind.
  g.module->mark_victim_hostage_approached();
  g.module->mark_victim_hostage_held();
  // The flag is set by hand because the hostage hold, which normally sets it on the actor, does
  // not run here.
  c.a.core->flags |= ai_core_held_hostage;
  // A search is started again while the target is kept, so the checks below can show that a
  // refused clear leaves the search running too.
  ASSERT_TRUE(g.module->claim_victim_search(AGGRESSION_HOSTAGE, 2));

  g.module->clear_target();
  EXPECT_EQ(g.module->get_target_entity(), &c.a);
  EXPECT_EQ(g.module->mode, AGGRESSION_HOSTAGE);
  EXPECT_TRUE(g.module->is_scanning());
  EXPECT_EQ(c.module->victim_state, CIV_HOSTAGE_HELD);

  // Only the actor's flag is taken away; the victim's record still says held. The clear now goes
  // through, so it is the flag that protects the hostage, not the recorded state.
  c.a.core->flags &= ~ai_core_held_hostage;
  g.module->clear_target();
  EXPECT_EQ(g.module->get_target_entity(), nullptr);
  EXPECT_EQ(g.module->mode, AGGRESSION_NONE);
  EXPECT_FALSE(g.module->is_scanning());
  EXPECT_EQ(c.module->victim_state, CIV_FREE);
  EXPECT_EQ(c.module->aggressor, 0u);
}

// A release needs both conditions: the victim is bound to this aggressor and is not in a medical
// emergency.
TEST_F(CivilianAggressor, ReleaseSparesAnEmergencyAndAnotherAggressorsVictim) {
  struct row {
    const char* what;
    int32_t state;
    bool bound_to_self;
    bool released;
  };
  const row rows[] = {
      {"own hostage", CIV_HOSTAGE_HELD, true, true},
      {"own beaten victim", CIV_BEATEN, true, true},
      {"another's hostage", CIV_HOSTAGE_HELD, false, false},
      {"own emergency", CIV_MEDICAL_EMERGENCY, true, false},
      {"free", CIV_FREE, true, false},
  };
  for (const row& r : rows) {
    aggressor g, other("other");
    civilian c;
    g.module->set_target(target_hit_info(c.a.handle));
    c.module->victim_state = r.state;
    c.module->aggressor = r.bound_to_self ? g.a.handle : other.a.handle;
    g.module->release_victim();
    // A civilian that was free from the start does not count as released, which is why the last
    // row expects false.
    EXPECT_EQ(c.module->victim_state == CIV_FREE && r.state != CIV_FREE, r.released) << r.what;
  }
}

TEST_F(CivilianAggressor, KillingTheVictimTakesItsHitPoints) {
  aggressor g;
  civilian c;
  // Without a target the call must do nothing: the civilian exists but has not been chosen, and
  // keeps its 100 points.
  g.module->kill_victim();
  EXPECT_EQ(c.damage->hit_points.current, 100);
  g.module->set_target(target_hit_info(c.a.handle));
  g.module->kill_victim();
  EXPECT_EQ(c.damage->hit_points.current, 0);
}

// 32 aggressors search the registry on 4 threads while two others keep
// adding and removing civilians. Removal holds the registry's write side
// and then the aggressor list's lock; a search holds its own lock and then
// the read side. Taking each aggressor's lock inside the removal would hang
// this run; the watchdog ends it with a message instead.
TEST_F(CivilianAggressor, ChurnWithThirtyTwoSearchersNeitherHangsNorLosesACursor) {
  constexpr int searcher_count = 32, worker_count = 4, rounds = 2000;
  std::vector<std::unique_ptr<civilian>> people;
  for (int i = 0; i < 24; ++i) {
    people.push_back(std::make_unique<civilian>("resident"));
    // A grid of 6 by 4 in front of the searchers, x from -3 to 2 and z from 2 to 5, well inside
    // the range, so that searches keep finding victims, ending and being claimed again.
    people.back()->at(vector3d(static_cast<float>(i % 6) - 3.0f, 0.0f, 2.0f + static_cast<float>(i / 6)));
  }
  std::vector<std::unique_ptr<aggressor>> searchers;
  for (int i = 0; i < searcher_count; ++i) searchers.push_back(std::make_unique<aggressor>("searcher"));

  std::mutex m;
  std::condition_variable done;
  bool finished = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(m);
    // Far past a normal run (seconds, with the sanitizers), so a host loaded
    // many times over still finishes; a hang waits here, not forever.
    if (!done.wait_for(lock, std::chrono::seconds(300), [&] { return finished; })) {
      std::fprintf(stderr, "the civilian registry churn did not finish within 300 s\n");
      // Ends the process at once, without destructors or joins, since joining threads that are
      // stuck would hang as well.
      std::_Exit(2);
    }
  });

  std::atomic<bool> stop{false};
  std::vector<std::thread> workers;
  for (int w = 0; w < worker_count; ++w)
    workers.emplace_back([&, w] {
      uint32_t turn = 0;
      while (!stop.load()) {
        // Worker w takes every fourth searcher from w on, eight each, so no module is stepped by
        // two workers. What they contend for is the registry, the victims and the cursors that a
        // removal moves.
        for (int i = w; i < searcher_count; i += worker_count) {
          ai_civilian_agressor_inode* g = searchers[i]->module;
          if (!g->is_scanning()) {
            // Every third restart on a worker clears the old target first; the others claim with
            // it still set, so both ways into a new search run during the churn.
            if (++turn % 3 == 0) g->clear_target();
            g->claim_victim_search(AGGRESSION_HOSTAGE, 2);
          }
          g->scan_step(0.016f, false);
        }
      }
    });

  // The churn, on two threads so that one's removal meets the other's
  // waiting write side: registry entries that stand for residents come and go.
  auto churn = [&](int first_round, std::vector<ai_civilian_inode*>& extras) {
    for (int r = first_round; r < first_round + rounds; ++r) {
      for (int k = 0; k < 8; ++k) {
        auto* e = new ai_civilian_inode();
        // The entry borrows a resident's core, so a search that reaches it finds a living actor.
        // Several entries may stand for the same resident, and the residents outlive them all.
        e->owner = people[(r + k) % people.size()]->a.core;
        extras.push_back(e);
      }
      // Deletes every second entry, from index 0 in even rounds and 1 in odd ones, so entries also
      // go from between others that stay. With 8 added per round, the number left settles at 8: 16
      // before the deletion, 8 after.
      for (size_t k = r % 2; k < extras.size(); k += 2) {
        delete extras[k];
        extras[k] = nullptr;
      }
      std::erase(extras, nullptr);
    }
  };
  std::vector<ai_civilian_inode*> extras, other_extras;
  // Each churn thread fills a vector of its own, so only the registry is shared. This one is read
  // after the join.
  std::thread second_churn([&] { churn(1, other_extras); });
  churn(0, extras);
  second_churn.join();
  extras.insert(extras.end(), other_extras.begin(), other_extras.end());
  // The workers stop only after both churns are done, so removals meet running searches
  // throughout. The watchdog is released after these joins and therefore also covers a worker that
  // hangs.
  stop = true;
  for (std::thread& t : workers) t.join();
  {
    std::lock_guard<std::mutex> lock(m);
    // Set under the mutex that the watchdog's wait uses, so the wake-up cannot slip in between its
    // check and its sleep.
    finished = true;
  }
  done.notify_one();
  watchdog.join();

  // The list is whole, and every cursor stands on a registered civilian.
  std::set<ai_civilian_inode*> registered;
  // The walk takes no lock because all the threads that touched the registry have been joined.
  ai_civilian_inode* previous = nullptr;
  for (ai_civilian_inode* c = ai_civilians.head; c != nullptr; c = c->next) {
    EXPECT_EQ(c->prev, previous);
    registered.insert(c);
    previous = c;
  }
  EXPECT_EQ(ai_civilians.tail, previous);
  EXPECT_EQ(static_cast<size_t>(ai_civilians.count), registered.size());
  EXPECT_EQ(registered.size(), people.size() + extras.size());
  for (auto& s : searchers)
    if (s->module->cursor != nullptr) {
      // Looks the pointer up without following it, so a cursor left on a deleted civilian is
      // reported rather than read. A null cursor is skipped, as it stands on nobody.
      EXPECT_EQ(registered.count(s->module->cursor), 1u);
    }
  // Some searches may still be running with a cursor on one of these entries; deleting an entry
  // moves such cursors on, so the stops can follow afterwards.
  for (ai_civilian_inode* e : extras) delete e;
  for (auto& s : searchers) s->module->stop_scan();
}

}  // namespace
