#include "natives/entity/entity_motion_natives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/base/service_table.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/frame/simple_rotators.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/scripts/script_machine.h"
#include "hero/cameras/scripted/tavik_camera.h"
#include "interfaces/time_interface.h"
#include "natives/native_call_test_support.h"
#include "natives/native_case_table_test_support.h"
#include "script/library/script_native_frame.h"
#include "script/script_manager.h"
#include "script/script_controller.h"

namespace {

vector3d row(const matrix4x4& m, int r) { return vector3d(m.m[r][0], m.m[r][1], m.m[r][2]); }

class EntityMotionNatives : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    entity_test::world_fixture::SetUp();
    machine = std::make_unique<script_machine>();
    machine->load_master_vars();
  }
  void TearDown() override {
    machine.reset();
    entity_test::world_fixture::TearDown();
  }

  // The script frame time every later call steps by.
  void frame_time(float seconds) {
    script_machine::frames(1, seconds);
    ASSERT_EQ(g_script_manager->get_last_frame_time(), seconds);
  }

  std::unique_ptr<script_library_function> native(const char* name) {
    for (const script_core_native& entry : entity_motion_natives())
      if (std::string(entry.name) == name) return std::unique_ptr<script_library_function>(entry.make(nullptr));
    ADD_FAILURE() << name;
    return nullptr;
  }

  // Calls the native as the machine does, once a frame, until it finishes
  // (at most `limit` calls); `each` runs after every call. The number of
  // calls made, the first one included; the stack must end as it began.
  template <typename each_call>
  int run(const char* name, native_test_thread& t, int limit, each_call each) {
    auto body = native(name);
    if (!body) return 0;
    int calls = 0;
    bool finished = false;
    while (!finished && calls < limit) {
      finished = t.call(body.get());
      ++calls;
      each();
    }
    EXPECT_TRUE(finished) << name;
    // Only the marker word the tests push first stays.
    EXPECT_EQ(script_stack_depth(&t.thread.stack), 4u) << name;
    return calls;
  }
  int run(const char* name, native_test_thread& t, int limit) {
    return run(name, t, limit, [] {});
  }

  std::unique_ptr<script_machine> machine;
};

native_test_thread& with_marker(native_test_thread& t) { return t.word(0x5A5A5A5A); }

// (10, 0, 0) over 1 s: ten 0.1-s steps of about 1 unit after the first
// call; at 0.3-s steps the fourth moving call is cut to the last 0.1 s and
// lands on the end exactly; at half the time scale twice the calls.
TEST_F(EntityMotionNatives, TranslatingStepsByTheEntitysShareOfTheFrame) {
  const struct {
    float step;
    float base_scale;  // 0: no time interface
    int calls;
  } rows[] = {{0.1f, 0.0f, 11}, {0.3f, 0.0f, 5}, {0.1f, 0.5f, 21}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "step " << r.step << " scale " << r.base_scale);
    frame_time(r.step);
    entity e(string_hash("motion_mover"), 0);
    if (r.base_scale != 0.0f) create_time_interface_on_demand(&e)->set_base_scale(r.base_scale);
    native_test_thread t;
    with_marker(t).word(e.handle).vector(vector3d(10, 0, 0)).num(1.0f);
    std::vector<float> xs;
    const int calls = run("slf__entity__wait_translate__vector3d__num__t", t, 40,
                          [&] { xs.push_back(e.world_po->m[3][0]); });
    EXPECT_EQ(calls, r.calls);
    EXPECT_EQ(xs.front(), 0.0f) << "no move on the first call";
    EXPECT_NEAR(xs.back(), 10.0f, 1e-4f);
    const float per_call = 10.0f * r.step * (r.base_scale != 0.0f ? r.base_scale : 1.0f);
    for (size_t i = 1; i + 1 < xs.size(); ++i) EXPECT_NEAR(xs[i] - xs[i - 1], per_call, 1e-3f) << "call " << i;
  }
}

// Time 0: the plain translate finishes at once where it stands; the
// absolute one reaches its target on its second call. A dead entity
// finishes at once and a killed thread leaves nothing behind: the entity
// that dies mid-move ends the wait on the next call.
TEST_F(EntityMotionNatives, ZeroTimesAndDeadEntitiesFinishTheWait) {
  frame_time(0.1f);
  entity e(string_hash("motion_mover"), 0);
  {
    native_test_thread t;
    with_marker(t).word(e.handle).vector(vector3d(10, 0, 0)).num(0.0f);
    EXPECT_EQ(run("slf__entity__wait_translate__vector3d__num__t", t, 5), 1);
    EXPECT_EQ(e.world_po->m[3][0], 0.0f);
  }
  {
    native_test_thread t;
    with_marker(t).word(e.handle).vector(vector3d(4, 5, 6)).num(0.0f);
    EXPECT_EQ(run("slf__entity__wait_translate_abs__vector3d__num__t", t, 5), 2);
    EXPECT_NEAR(row(*e.world_po, 3).x, 4.0f, 1e-5f);
    EXPECT_NEAR(row(*e.world_po, 3).y, 5.0f, 1e-5f);
    EXPECT_NEAR(row(*e.world_po, 3).z, 6.0f, 1e-5f);
  }
  {
    auto doomed = std::make_unique<entity>(string_hash("motion_doomed"), 0);
    native_test_thread t;
    with_marker(t).word(doomed->handle).vector(vector3d(10, 0, 0)).num(1.0f);
    int calls = 0;
    run("slf__entity__wait_translate__vector3d__num__t", t, 20, [&] {
      if (++calls == 3) doomed.reset();
    });
    EXPECT_EQ(calls, 4);
  }
}

// Turning about the world y axis through a pivot 5 units away keeps the
// entity on the circle of radius 5 and turns its axes by the same angle; a
// zero axis turns nothing (no squashed matrix) but the wait still runs its
// time; wait_rotate with time 0 turns at once.
TEST_F(EntityMotionNatives, RotatingTurnsAboutTheAxisAndAZeroAxisTurnsNothing) {
  frame_time(0.1f);
  const float quarter = 1.5707963f;
  {
    entity e(string_hash("motion_orbiter"), 0);
    e.set_rel_position(vector3d(6, 0, 1));
    native_test_thread t;
    with_marker(t).word(e.handle).vector(vector3d(1, 0, 1)).vector(vector3d(0, 1, 0)).num(quarter).num(1.0f);
    std::vector<float> radii;
    run("slf__entity__wait_rotate_WCS__vector3d__vector3d__num__num__t", t, 40, [&] {
      const vector3d p = row(*e.world_po, 3);
      radii.push_back(std::hypot(p.x - 1.0f, p.z - 1.0f));
    });
    EXPECT_EQ(radii.size(), 11u);
    for (float r : radii) EXPECT_NEAR(r, 5.0f, 1e-3f);
    // A quarter turn takes +x to +z or -z about y, and the axes with it.
    const vector3d p = row(*e.world_po, 3);
    EXPECT_NEAR(p.x, 1.0f, 1e-3f);
    EXPECT_NEAR(std::fabs(p.z - 1.0f), 5.0f, 1e-3f);
    EXPECT_NEAR(std::fabs(row(*e.world_po, 0).z), 1.0f, 1e-3f);
    EXPECT_NEAR(row(*e.world_po, 0).z * (p.z - 1.0f), 5.0f, 1e-2f) << "axes turn the same way as the position";
  }
  for (const char* name : {"slf__entity__wait_rotate__vector3d__num__num__t",
                           "slf__entity__wait_rotate_WCS__vector3d__vector3d__num__num__t"}) {
    entity e(string_hash("motion_zero_axis"), 0);
    e.set_rel_position(vector3d(2, 0, 0));
    native_test_thread t;
    with_marker(t).word(e.handle);
    if (std::string(name).find("WCS") != std::string::npos) t.vector(vector3d(0, 0, 0));
    t.vector(vector3d(0, 0, 0)).num(1.0f).num(0.5f);
    EXPECT_EQ(run(name, t, 20), 6) << name;
    for (int r = 0; r < 3; ++r) EXPECT_NEAR(row(*e.world_po, r).length(), 1.0f, 1e-5f) << name;
    EXPECT_NEAR(e.world_po->m[0][0], 1.0f, 1e-5f) << name;
    EXPECT_NEAR(row(*e.world_po, 3).x, 2.0f, 1e-5f) << name;
  }
  {
    entity e(string_hash("motion_snap"), 0);
    native_test_thread t;
    with_marker(t).word(e.handle).vector(vector3d(0, 2, 0)).num(quarter).num(0.0f);
    EXPECT_EQ(run("slf__entity__wait_rotate__vector3d__num__num__t", t, 5), 1);
    EXPECT_NEAR(std::fabs(row(*e.world_po, 2).x), 1.0f, 1e-5f);
  }
}

const void* g_camera = nullptr;

// The camera held by another thread does not move, yet the wait runs its
// time out as usual; its target and roll natives are refused the same way.
TEST_F(EntityMotionNatives, ADebugCameraHeldElsewhereWaitsWithoutMoving) {
  frame_time(0.25f);
  tavik_camera camera(string_hash("motion_camera"));
  camera.set_rel_position(vector3d(1, 2, 3));
  script_hero_services services = script_hero();
  services.debug_camera_entity = [] { return g_camera; };
  services.debug_camera_held_stamp = [] { return 7.0f; };
  scoped_install<script_hero_services> installed{script_hero, services};
  g_camera = static_cast<entity_base*>(&camera);
  native_test_thread t;
  with_marker(t).word(camera.handle).vector(vector3d(10, 0, 0)).num(1.0f);
  EXPECT_EQ(run("slf__entity__wait_translate__vector3d__num__t", t, 20), 5);
  EXPECT_NEAR(row(*camera.world_po, 3).x, 1.0f, 1e-6f);

  camera.look_target = vector3d(4, 4, 4);
  EXPECT_EQ(call_listed_native(entity_motion_natives(), "slf__entity__camera_get_target__t", {camera.handle}),
            (std::vector<uint32_t>{0, 0, 0}));
  const float roll = camera.roll;
  call_listed_native(entity_motion_natives(), "slf__entity__camera_set_roll__num__t",
                     {camera.handle, float_word(1.0f)});
  EXPECT_EQ(camera.roll, roll);
}

// The roll moves linearly from its value at the first call to the target;
// any thread may roll the camera; another entity is left alone.
TEST_F(EntityMotionNatives, TheCameraRollMovesLinearlyOverTheTime) {
  frame_time(0.25f);
  tavik_camera camera(string_hash("motion_camera"));
  camera.roll = 0.0f;
  native_test_thread t;
  with_marker(t).word(camera.handle).num(1.0f).num(1.0f);
  std::vector<float> rolls;
  EXPECT_EQ(run("slf__entity__wait_camera_set_roll__num__num__t", t, 10, [&] { rolls.push_back(camera.roll); }), 5);
  ASSERT_EQ(rolls.size(), 5u);
  for (size_t i = 0; i < rolls.size(); ++i) EXPECT_NEAR(rolls[i], 0.25f * static_cast<float>(i), 1e-5f);

  entity plain(string_hash("motion_plain"), 0);
  native_test_thread u;
  with_marker(u).word(plain.handle).num(1.0f).num(1.0f);
  EXPECT_EQ(run("slf__entity__wait_camera_set_roll__num__num__t", u, 10), 1);
}

// The rotator table: an entry made, replaced in place, removed by speed 0.
TEST_F(EntityMotionNatives, ContinuousRotationFillsTheRotatorTable) {
  simple_rotators_clear();
  entity e(string_hash("motion_spinner"), 0);
  const char* name = "slf__entity__apply_continuous_rotation__vector3d__num__num__t";
  auto table_rate = [] {
    uint32_t count = 0;
    const simple_rotator* table = simple_rotators_table(count);
    return count == 1 ? table[0].rate[1] : -1.0f;
  };
  call_listed_native(entity_motion_natives(), name, {e.handle, 0, float_word(1.0f), 0, float_word(2.0f), 0});
  EXPECT_EQ(table_rate(), 2.0f);
  call_listed_native(entity_motion_natives(), name, {e.handle, 0, float_word(1.0f), 0, float_word(3.0f), 0});
  EXPECT_EQ(table_rate(), 3.0f);
  call_listed_native(entity_motion_natives(), name, {e.handle, 0, float_word(1.0f), 0, 0, 0});
  uint32_t count = 7;
  simple_rotators_table(count);
  EXPECT_EQ(count, 0u);
  simple_rotators_clear();
}

}  // namespace

namespace {

// Through the script machine, which hands a waiting native its own slots
// back each frame: the frame it finishes on and where actor0 ends.
constexpr const char* motion_rows = R"(
entity__wait_translate__vector3d__num | actor0 vec 10 0 0 num 1 | one_actor | none | frames=11 actor0_x=10.000 | 20 @0.1
entity__wait_translate__vector3d__num | actor0 vec 10 0 0 num 1 | one_actor | none | frames=5 actor0_x=10.000  | 20 @0.3
entity__wait_translate__vector3d__num | actor0 vec 10 0 0 num 0 | one_actor | none | frames=1 actor0_x=0.000   | 20 @0.1
entity__wait_translate__vector3d__num | dead vec 10 0 0 num 1   | one_actor | none | frames=1                  | 20 @0.1
entity__wait_translate_with_compute_sector__vector3d__num | actor0 vec -4 0 0 num 0.5 | one_actor | none | frames=6 actor0_x=-4.000 | 20 @0.1
entity__wait_translate_abs__vector3d__num | actor0 vec 3 0 0 num 0 | one_actor | none | frames=2 actor0_x=3.000 | 20 @0.1
entity__wait_rotate__vector3d__num__num | actor0 vec 0 0 0 num 1 num 0.3 | one_actor | none | frames=4 actor0_x=0.000 | 20 @0.1
entity__wait_rotate_WCS__vector3d__vector3d__num__num | actor0 vec -5 0 0 vec 0 1 0 num 3.1415927 num 1 | one_actor | none | frames=11 actor0_x=-10.000 | 20 @0.1
entity__wait_rotate_WCS__vector3d__vector3d__num__num | dead vec -5 0 0 vec 0 1 0 num 1 num 1 | one_actor | none | frames=1 | 20 @0.1
entity__wait_camera_set_roll__num__num | actor0 num 1 num 1 | one_actor | none | frames=1 | 20 @0.1
entity__apply_continuous_rotation__vector3d__num__num | dead vec 0 1 0 num 1 num 0 | one_actor | none | frames=1 | 1
entity__camera_set_target__vector3d | actor0 vec 1 2 3 | one_actor | none | frames=1 | 1
entity__camera_get_target | actor0 | one_actor | vec 0 0 0 | - | 1
entity__camera_set_roll__num | actor0 num 1 | one_actor | none | frames=1 | 1
entity__camera_orbit__vector3d__num__num__num | actor0 vec 0 0 0 num 5 num 1 num 1 | one_actor | none | frames=1 | 1
)";

TEST(EntityMotionNativeRows, EachNativeAnswersItsRows) {
  native_case_probes()["actor0_x"] = [](const native_case_world& w, const native_case_outcome&) {
    const entity_base* e = entity_base_from_handle(w.handles.at("actor0"));
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", e != nullptr && e->world_po != nullptr ? e->world_po->m[3][0] : -999.0f);
    return std::string(text);
  };
  native_case_run_table(motion_rows, entity_motion_natives());
  native_case_probes().erase("actor0_x");
}

}  // namespace
