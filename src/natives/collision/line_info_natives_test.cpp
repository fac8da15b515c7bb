/*
 * Runs the line natives through their table entries against a test city, with two script instances
 * owning lines. Checks that answer in one call go through the fixture's call helper, with
 * arguments passed as raw words. Waiting checks instead keep a test thread and call the same
 * function body again after line_check_queue_work_off has run part of the queue. The release hook
 * has to be in place before lines are made and stay until both instances have released theirs.
 */
#include "natives/collision/line_info_natives.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/containers/ring_queue32.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity.h"
#include "natives/native_call_test_support.h"
#include "physics/collision/queries/line_info.h"
#include "physics/collision/queries/query_test_support.h"
#include "script/library/script_native_frame.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/instances/vm_pools.h"

namespace {

// Makes a fresh function object that the caller owns. The waiting tests need it in hand so that
// they can call it repeatedly on one thread. An unknown name records a failure and returns null.
std::unique_ptr<script_library_function> body(const char* name) {
  for (const script_core_native& e : line_info_natives())
    if (std::string(e.name) == name) return std::unique_ptr<script_library_function>(e.make(nullptr));
  ADD_FAILURE() << name;
  return nullptr;
}

// The query city and its stand-ins, and two script instances to own lines.
class LineInfoNatives : public query_test::query_fixture {
 protected:
  void SetUp() override {
    query_fixture::SetUp();
    // The pools must be set up before an instance is taken from one.
    vm_pools_setup();
    for (script_instance*& i : instances) {
      // The pool can return null, so the result is checked before construct writes to it.
      i = static_cast<script_instance*>(script_instance_pool.take());
      ASSERT_NE(i, nullptr);
      i->construct(0x164, 0, 0);
    }
    install_line_info_release_hook();
  }
  // Each instance releases its lines while the hook is still installed, since the hook is what
  // deletes them, and before it goes back to the pool. The base fixture is torn down last.
  void TearDown() override {
    for (script_instance* i : instances) {
      i->release_owned();
      script_instance_pool.give_back(i);
    }
    set_script_owned_release_hook(script_owned_kind_line_infos, nullptr);
    query_fixture::TearDown();
  }

  // The owner index picks the calling instance, which decides the lines the call can see.
  std::vector<uint32_t> call(const char* name, std::vector<uint32_t> args, int owner = 0) {
    return call_listed_native(line_info_natives(), name, std::span<const uint32_t>(args), instances[owner]);
  }
  // Returns 0, the word for no line, if the native pushes nothing.
  uint32_t make(const vector3d& from, const vector3d& to, int owner = 0) {
    const std::vector<uint32_t> out = call("slf__create_line_info__vector3d__vector3d__t",
                                           {float_word(from.x), float_word(from.y), float_word(from.z),
                                            float_word(to.x), float_word(to.y), float_word(to.z)},
                                           owner);
    EXPECT_EQ(out.size(), 1u);
    return out.empty() ? 0 : out[0];
  }
  // A vertical line through a stand-in, from 10 over it to 10 under.
  uint32_t through(const actor* a) {
    vector3d p;
    a->get_abs_position(p);
    return make(vector3d(p.x, p.y + 10, p.z), vector3d(p.x, p.y - 10, p.z));
  }
  // Passes a wait flag of 0.0, so the check runs within the call. The fallback of -1 cannot be
  // mistaken for a real answer of 0 or 1.
  float check_now(uint32_t line, float kind) {
    const std::vector<uint32_t> out =
        call("slf__line_info__check_collision__num__num__t", {line, float_word(kind), float_word(0.0f)});
    EXPECT_EQ(out.size(), 1u);
    return out.empty() ? -1.0f : word_float(out[0]);
  }
  uint32_t hit_entity(uint32_t line) { return call("slf__line_info__get_hit_entity__t", {line}).at(0); }
  // A missing line reads as the zero vector, so the ownership tests use lines with nonzero start
  // coordinates to tell the two apart.
  vector3d start_of(uint32_t line) {
    const std::vector<uint32_t> w = call("slf__line_info__get_start_pos__t", {line});
    return vector3d(word_float(w.at(0)), word_float(w.at(1)), word_float(w.at(2)));
  }

  script_instance* instances[2] = {};
};

// Bit 0 of the kind does not count; exactly 64 is the capsule kind.
TEST_F(LineInfoNatives, TheKindChoosesWhatTheLineMayHit) {
  // Kind 3 masks to 2 and still hits the capsule. Kind 65 masks to 64, which has no case, so it
  // gets the no-capsule filters and misses. Kind 16386 has no case either and gets the same
  // filters: the hull is hit and the capsule is not.
  struct row {
    float kind;
    actor* query_test::stand_ins::*through;
    bool hits;
  } rows[] = {
      {0, &query_test::stand_ins::capsule_actor, false}, {1, &query_test::stand_ins::hull_actor, false},
      {2, &query_test::stand_ins::capsule_actor, true},  {3, &query_test::stand_ins::capsule_actor, true},
      {64, &query_test::stand_ins::capsule_actor, true}, {64, &query_test::stand_ins::hull_actor, false},
      {65, &query_test::stand_ins::capsule_actor, false}, {16386, &query_test::stand_ins::hull_actor, true},
      {16386, &query_test::stand_ins::capsule_actor, false},
  };
  for (const row& r : rows) {
    const actor* a = (*ents).*(r.through);
    // A new line for each row keeps one row's result from passing for the next one's.
    const uint32_t line = through(a);
    SCOPED_TRACE(testing::Message() << "kind " << r.kind << (a == ents->capsule_actor ? " capsule" : " hull"));
    EXPECT_EQ(check_now(line, r.kind), r.hits ? 1.0f : 0.0f);
    EXPECT_EQ(hit_entity(line), r.hits ? a->handle : 0u);
    EXPECT_EQ(word_float(call("slf__line_info__did_collide__t", {line}).at(0)), r.hits ? 1.0f : 0.0f);
  }
}

// A waiting check is queued and answers on the call after a pending pass
// has run it: 32 lines wait, and four a pass leaves the last for the
// eighth.
TEST_F(LineInfoNatives, AWaitingCheckFinishesAfterALaterPendingPass) {
  // One function object serves all 32 threads, because the progress of a wait is kept on the
  // thread and the line, not in the function.
  auto check = body("slf__line_info__check_collision__num__num__t");
  std::vector<std::unique_ptr<native_test_thread>> threads;
  for (int i = 0; i < 32; ++i) {
    const uint32_t line = through(ents->hull_actor);
    auto t = std::make_unique<native_test_thread>();
    t->thread.instance = instances[0];
    // Pushed in the order the native reads them: line, kind, wait flag.
    t->word(line).num(16386).num(1.0f);
    EXPECT_FALSE(t->call(check.get())) << "queued, not finished";
    threads.push_back(std::move(t));
  }
  EXPECT_EQ(line_check_queue_ring().count, 32u);
  std::vector<bool> done(32, false);
  for (int pass = 1; pass <= 8; ++pass) {
    line_check_queue_work_off(4);
    for (int i = 0; i < 32; ++i) {
      if (done[i]) continue;
      const bool ran = i < pass * 4;
      // Checks both directions: a line whose turn has come must finish, and a later one must still
      // be waiting.
      ASSERT_EQ(threads[i]->call(check.get()), ran) << "line " << i << " after pass " << pass;
      if (ran) {
        EXPECT_EQ(threads[i]->nums().back(), 1.0f) << "the hull is hit";
      }
      done[i] = ran;
    }
  }
  EXPECT_EQ(line_check_queue_ring().count, 0u);
}

// The capsule kind queues without waiting: 0.0 now, the hit read later.
TEST_F(LineInfoNatives, TheCapsuleKindQueuesAndAnswersAtOnce) {
  const uint32_t line = through(ents->capsule_actor);
  // This 0.0 is not the outcome of the check, which has not run yet; the same line reports a hit
  // after the pass below.
  EXPECT_EQ(word_float(call("slf__line_info__check_collision__num__num__t",
                            {line, float_word(64), float_word(1.0f)}).at(0)),
            0.0f);
  EXPECT_EQ(line_check_queue_ring().count, 1u);
  line_check_queue_work_off(4);
  EXPECT_EQ(word_float(call("slf__line_info__did_collide__t", {line}).at(0)), 1.0f);
  EXPECT_EQ(hit_entity(line), ents->capsule_actor->handle);
}

// A line is looked up in its owner's list on every call: once destroyed,
// or never made, or made by another instance, it reads as no line and
// nothing is touched.
TEST_F(LineInfoNatives, ALineNotOwnedByTheCallerReadsAsNone) {
  const uint32_t line = make(vector3d(1, 2, 3), vector3d(4, 5, 6));
  EXPECT_EQ(start_of(line).y, 2.0f);
  // Owned by instance 1 but read as instance 0. Its start y is 8, so a lookup that ignored the
  // owner would not give 0.
  const uint32_t other = make(vector3d(7, 8, 9), vector3d(0, 0, 0), 1);
  EXPECT_EQ(start_of(other).y, 0.0f) << "the other instance's line";
  // A live object that is in no instance's list, so a lookup that let it through would read 1
  // rather than 0.
  line_info never(vector3d(1, 1, 1), vector3d(2, 2, 2));
  const uint32_t stray = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&never));
  EXPECT_EQ(start_of(stray).x, 0.0f);
  call("slf__line_info__set_start_pos__vector3d__t", {stray, float_word(5), float_word(5), float_word(5)});
  EXPECT_EQ(never.start.x, 1.0f) << "a stray word writes nothing";

  call("slf__destroy_line_info__line_info__t", {line});
  EXPECT_EQ(start_of(line).y, 0.0f);
  // The wait flag is set, yet the answer comes on the first call, because the missing line is
  // noticed before anything is queued.
  EXPECT_EQ(word_float(call("slf__line_info__check_collision__num__num__t",
                            {line, float_word(0), float_word(1.0f)}).at(0)),
            0.0f)
      << "no wait for a line that is gone";
  EXPECT_EQ(word_float(call("slf__line_info__did_collide__t", {line}).at(0)), 0.0f);
  call("slf__destroy_line_info__line_info__t", {line});  // a second destroy does nothing
  // The other line is in instance 1's list and does not count here.
  EXPECT_EQ(instances[0]->owned->kinds[script_owned_kind_line_infos].count, 0);
}

// The instance's end frees what it still holds, queued lines leaving the
// queue first.
TEST_F(LineInfoNatives, TheOwnersEndFreesItsLinesAndEmptiesTheQueue) {
  // One line will be queued and the other merely owned, so the release has to deal with both
  // states.
  const uint32_t line = through(ents->hull_actor);
  through(ents->capsule_actor);
  auto check = body("slf__line_info__check_collision__num__num__t");
  native_test_thread t;
  t.thread.instance = instances[0];
  t.word(line).num(0).num(1.0f);
  EXPECT_FALSE(t.call(check.get()));
  EXPECT_EQ(line_check_queue_ring().count, 1u);
  instances[0]->release_owned();
  // No pending pass has run, so the count can have dropped from 1 to 0 only through the release.
  EXPECT_EQ(line_check_queue_ring().count, 0u);
  EXPECT_EQ(instances[0]->owned, nullptr);
}

TEST_F(LineInfoNatives, ASphereCheckKeepsItsHitOnTheLineAndAMissClearsIt) {
  const uint32_t line = make(vector3d(0, 0, 0), vector3d(1, 0, 0));
  const city_building& b = city->building(city->centre_region(), 0);
  // The height of the building's top face: its centre plus half its height.
  const float roof = b.centre[1] + b.half_extents[1];
  const char* name = "slf__line_info__check_sphere_collision__vector3d__num__num__t";
  // The radius is 2, so a centre 1 above the roof reaches 1 below it, while a centre 50 above
  // stays 48 clear.
  auto sphere = [&](float y, float kind) {
    return word_float(call(name, {line, float_word(b.centre[0]), float_word(y), float_word(b.centre[2]),
                                  float_word(2.0f), float_word(kind)}).at(0));
  };
  EXPECT_EQ(sphere(roof + 1.0f, 0), 1.0f) << "the roof, entities left out";
  EXPECT_EQ(word_float(call("slf__line_info__did_collide__t", {line}).at(0)), 1.0f);
  const std::vector<uint32_t> normal = call("slf__line_info__get_hit_normal__t", {line});
  // A normal with y near 1 points straight up, as expected of a flat roof.
  EXPECT_NEAR(word_float(normal.at(1)), 1.0f, 1e-3f);
  // Kind 0 rejects entities, so the hit is static geometry and carries no handle.
  EXPECT_EQ(hit_entity(line), 0u);
  // The same sphere as before with only the kind changed. The line still holds the roof hit here,
  // which lets the next check show that a miss wipes it.
  EXPECT_EQ(sphere(roof + 1.0f, 64), 0.0f) << "the capsule kind leaves static geometry out";
  EXPECT_EQ(word_float(call("slf__line_info__did_collide__t", {line}).at(0)), 0.0f) << "a miss clears the line";
  EXPECT_EQ(sphere(roof + 50.0f, 0), 0.0f);
  EXPECT_EQ(start_of(line).x, 0.0f) << "the line's own ends are untouched";
}

// The hit entity is answered only while it exists.
TEST_F(LineInfoNatives, AGoneHitEntityReadsAsNone) {
  const uint32_t word = make(vector3d(0, 0, 0), vector3d(1, 0, 0));
  // Casts the script's word back to the object so that the test can plant a handle without running
  // a check. The instance still owns the line, and TearDown frees it.
  line_info* line = reinterpret_cast<line_info*>(static_cast<uintptr_t>(word));
  {
    // The inner scope ends the entity's life while the line keeps its nonzero handle. The getter
    // must then find that the handle no longer resolves and answer 0.
    entity e(string_hash("line_target"), 0);
    line->hit_entity = e.handle;
    EXPECT_EQ(hit_entity(word), e.handle);
  }
  EXPECT_EQ(hit_entity(word), 0u);
}

}  // namespace
