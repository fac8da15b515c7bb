/*
 * Runs the tentacle natives the way a script would and checks what they change on an entity, its
 * tentacle interface and its polytubes. A native is found by name in the list from
 * tentacle_natives, its arguments go onto a test thread's stack in call order, and the test then
 * looks at both the effect and the words left on the stack. The fixture gives each test one entity
 * with two tentacles. Where a native reaches for effects or the suit, the test swaps one entry of
 * a service table for a recording or scripted lambda within its own scope.
 */
#include "natives/player/tentacle_natives.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "entity/model/services/entity_interface_services.h"
#include "entity/polytube/polytube.h"
#include "fixtures/support/debug_capture.h"
#include "interfaces/effects/ise_effect_services.h"
#include "interfaces/tentacle_interface.h"
#include "natives/native_call_test_support.h"
#include "script/library/script_native_test_support.h"

namespace {

// A name missing from the list gives null, so a misspelt or unregistered native fails the caller's
// assertion instead of being called.
std::unique_ptr<script_library_function> make_native(const char* name) {
  for (const script_core_native& native : tentacle_natives())
    if (std::string(native.name) == name) return std::unique_ptr<script_library_function>(native.make(nullptr));
  return nullptr;
}

class TentacleNatives : public entity_test::world_fixture {
 protected:
  // The base fixture goes up first and, in TearDown, comes down last, so the entity lives wholly
  // inside the world.
  void SetUp() override {
    world_fixture::SetUp();
    owner_ = std::make_unique<entity>(string_hash("creature"), 0u);
    ifc_ = static_cast<tentacle_interface*>(interface_table_get_or_create(
        owner_.get(), interface_type_tentacle, []() -> generic_interface* { return new tentacle_interface(); }));
    // Both tentacles start with the same 10.0, so a stray write to either one shows. The width 0.3
    // is the value the web test later expects to find as the tube's radius.
    for (int i = 0; i < 2; ++i) {
      auto* info = new tentacle_interface::tentacle_info();
      info->default_pct = info->target_pct = info->start_pct = 10.0f;
      info->start_width = 0.3f;
      ifc_->add_tentacle(info);
    }
    ifc_->set_owner(owner_.get());
  }
  void TearDown() override {
    owner_.reset();
    world_fixture::TearDown();
  }

  // The member call on an entity handle: (entity, index, value); the stack
  // after it holds only the marker below the arguments.
  void call(const char* name, uint32_t handle, uint32_t index, uint32_t value) {
    auto native = make_native(name);
    ASSERT_NE(native, nullptr) << name;
    native_test_thread t;
    // The marker lies under the arguments. A native that pops too much takes it away and one that
    // pops too little leaves arguments above it, so comparing with this single word catches both.
    t.word(0x5A5A5A5A).word(handle).word(index).word(value);
    EXPECT_TRUE(t.call(native.get()));
    EXPECT_EQ(t.words(), std::vector<uint32_t>{0x5A5A5A5A}) << name;
  }

  std::unique_ptr<entity> owner_;
  tentacle_interface* ifc_ = nullptr;
};

TEST_F(TentacleNatives, SettersReachTheTentacleByIndex) {
  call("slf__entity__set_tentacle_end_target__uint__entity__t", owner_->handle, 1, 77);
  EXPECT_EQ(ifc_->end_target(1), 77u);
  // One call moves two fields, the default and the current target, both from 10 to 35.
  call("slf__entity__set_tentacle_default_pct__uint__num__t", owner_->handle, 0, float_word(35.0f));
  EXPECT_FLOAT_EQ(ifc_->info(0)->default_pct, 35.0f);
  EXPECT_FLOAT_EQ(ifc_->info(0)->target_pct, 35.0f);
  const char* effect = "tentacle_drip";
  // A string argument is the address of its text in one 32-bit word, so the literal's address has
  // to fit in 32 bits for the native to read the same text.
  call("slf__entity__set_tentacle_effect__uint__str__t", owner_->handle, 1,
       static_cast<uint32_t>(reinterpret_cast<uintptr_t>(effect)));
  EXPECT_EQ(ifc_->info(1)->effect_name, string_hash("tentacle_drip").value);
}

// A gone entity, an entity without tentacles and an index past the last
// tentacle change nothing.
TEST_F(TentacleNatives, NothingHappensWithoutATentacle) {
  auto plain = std::make_unique<entity>(string_hash("plain"), 0u);
  call("slf__entity__set_tentacle_end_target__uint__entity__t", plain->handle, 0, 77);
  call("slf__entity__set_tentacle_end_target__uint__entity__t", 0xDEAD, 0, 77);
  call("slf__entity__set_tentacle_end_target__uint__entity__t", owner_->handle, 9, 77);
  // With two tentacles, 2 is the first index past the end, which would expose a bound that is off
  // by one; the 9 above is far outside.
  call("slf__entity__set_tentacle_default_pct__uint__num__t", owner_->handle, 2, float_word(1.0f));
  EXPECT_EQ(ifc_->end_target(0), 0u);
  EXPECT_EQ(ifc_->end_target(1), 0u);
  EXPECT_FLOAT_EQ(ifc_->info(1)->default_pct, 10.0f);
}

// The effect starts on the tube of that tentacle, never on another's; an
// index past the last starts none; the named lookup finds no tentacle.
std::vector<std::pair<const entity_base*, uint32_t>> g_started;

TEST_F(TentacleNatives, PlayingAnEffectReachesOnlyThatTentaclesTube) {
  entity_interface_services fx = entity_interfaces();
  // The table starts as a copy of the installed one, so just the request entry differs. The lambda
  // captures nothing, which is why it records into a variable at file level.
  fx.ise_request = [](entity_base* e, const ise_effect_request& r) -> uint32_t {
    g_started.emplace_back(e, r.name.value);
    return 1u;
  };
  scoped_install<entity_interface_services> installed(entity_interfaces, fx);
  g_started.clear();
  const char* effect = "tentacle_spark";
  const uint32_t name = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(effect));
  // A null tube here would make the later comparison of the started entity meaningless.
  ASSERT_NE(ifc_->tube(1), nullptr);
  // The bad index goes first, while the record is still empty, so a wrongly started effect cannot
  // be mistaken for the valid one.
  call("slf__entity__play_tentacle_effect__uint__str__t", owner_->handle, 9, name);
  EXPECT_TRUE(g_started.empty());
  call("slf__entity__play_tentacle_effect__uint__str__t", owner_->handle, 1, name);
  ASSERT_EQ(g_started.size(), 1u);
  EXPECT_EQ(g_started[0].first, ifc_->tube(1));
  EXPECT_EQ(g_started[0].second, string_hash("tentacle_spark").value);

  auto native = make_native("slf__entity__get_tentacle__str__t");
  ASSERT_NE(native, nullptr);
  native_test_thread t;
  t.word(0x5A5A5A5A).word(owner_->handle).word(name);
  EXPECT_TRUE(t.call(native.get()));
  // The lookup takes just the handle and the name, and pushes its result, so the 0 for no tentacle
  // sits above the marker.
  EXPECT_EQ(t.words(), (std::vector<uint32_t>{0x5A5A5A5A, 0u}));
}

// (polytube, entity, choice, radius): an entity that is not the hero dresses
// the tube like its styling tentacle; the hero does so only in the black suit
// with choice 0; a receiver that is no polytube is left alone.
TEST_F(TentacleNatives, WebSetUpDressesThePolytubeLikeTheEntitysTentacle) {
  // Static so that the lambda without captures can read it. It outlives the test body, hence the
  // assignment on the next line.
  static bool black_suit = false;
  black_suit = false;
  player_interface_setup_services game = player_interface_setup();
  game.in_black_suit = [](entity_base*) { return black_suit; };
  scoped_install<player_interface_setup_services> suit(player_interface_setup, game);
  const char* name = "slf__polytube__tentacle_web_set_up__entity__uint__num__t";
  // This native takes four arguments, one more than the fixture's call helper pushes.
  auto web = [&](uint32_t tube, uint32_t choice, float radius) {
    auto native = make_native(name);
    ASSERT_NE(native, nullptr);
    native_test_thread t;
    t.word(0x5A5A5A5A).word(tube).word(owner_->handle).word(choice).word(float_word(radius));
    EXPECT_TRUE(t.call(native.get()));
    EXPECT_EQ(t.words(), std::vector<uint32_t>{0x5A5A5A5A});
  };
  polytube tube(string_hash("web"), 0u);
  tube.tube_radius = 0.5f;
  // The choice is 1 and still has no influence, since the entity is not the hero. The radius -1
  // asks for the tentacle's own width, so 0.5 becomes 0.3.
  web(tube.handle, 1, -1.0f);
  EXPECT_FLOAT_EQ(tube.tube_radius, 0.3f);

  owner_->flags2 |= entity_base::flags2_hero;
  tube.tube_radius = 0.5f;
  web(tube.handle, 0, -1.0f);
  EXPECT_FLOAT_EQ(tube.tube_radius, 0.5f) << "red suit: the hero's own styling";
  black_suit = true;
  web(tube.handle, 1, -1.0f);
  EXPECT_FLOAT_EQ(tube.tube_radius, 0.5f) << "black suit, choice 1: the hero's own styling";
  // A positive radius wins over the tentacle's width: 0.25, not 0.3.
  web(tube.handle, 0, 0.25f);
  EXPECT_FLOAT_EQ(tube.tube_radius, 0.25f);
  // Without the hero flag the choice no longer matters, so the calls below can be turned away just
  // because of their receiver.
  owner_->flags2 &= ~entity_base::flags2_hero;

  entity not_a_tube(string_hash("plain"), 0u);
  web(not_a_tube.handle, 0, 0.9f);
  web(0xDEAD, 0, 0.9f);
}

// The list is emptied and marked changed whatever the count; a count no
// tube holds is reported and reserves nothing; anything but a polytube is
// left alone.
TEST_F(TentacleNatives, ReservingEmptiesThePointList) {
  const char* name = "slf__polytube__reserve_control_pts__num__t";
  polytube tube(string_hash("tube"), 0u);
  // 6.9 is a usable count with a fraction; the other two are refused. Each pass adds a point and
  // clears the mark again, because the pass before emptied the list and set it.
  for (float count : {6.9f, -1.0f, 1e9f}) {
    tube.add_control_pt(vector3d(1, 2, 3));
    tube.geometry.shape_changed = 0;
    debug_capture capture;
    call_listed_native(tentacle_natives(), name, {tube.handle, float_word(count)});
    EXPECT_EQ(tube.point_count(), 0u) << count;
    EXPECT_EQ(tube.geometry.shape_changed, 1) << count;
    // The bound of 100 merely separates 6.9 from 1e9 in this list; it is not the limit of a tube.
    EXPECT_EQ(capture.count(), count > 0.0f && count < 100.0f ? 0u : 1u) << count;
  }
  call_listed_native(tentacle_natives(), name, {owner_->handle, float_word(3.0f)});
  call_listed_native(tentacle_natives(), name, {0xDEAD, float_word(3.0f)});
}

}  // namespace
