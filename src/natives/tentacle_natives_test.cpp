/*
 * Calls the tentacle natives through a script thread and reads the effect straight from the
 * interface's fields. The fixture gives one entity two tentacles, so 0 and 1 are the valid
 * indices. A helper finds a native by name, runs it on a fresh thread and checks the stack
 * afterwards, leaving the tests to compare tentacle state.
 */
#include "natives/tentacle_natives.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/tentacle_interface.h"
#include "script/library/script_native_test_support.h"

namespace {

std::unique_ptr<script_library_function> make_native(const char* name) {
  // A null owner is enough because the bodies do not use their owning class.
  for (const script_core_native& native : tentacle_natives())
    if (std::string(native.name) == name) return std::unique_ptr<script_library_function>(native.make(nullptr));
  return nullptr;
}

class TentacleNatives : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    owner_ = std::make_unique<entity>(string_hash("creature"), 0u);
    // The entity's interface table holds the interface; ifc_ is a borrowed pointer, not to be used
    // once owner_ is reset.
    ifc_ = static_cast<tentacle_interface*>(interface_table_get_or_create(
        owner_.get(), interface_type_tentacle, []() -> generic_interface* { return new tentacle_interface(); }));
    ifc_->add_tentacle(nullptr, {}, 10.0f);
    ifc_->add_tentacle(nullptr, {}, 10.0f);
  }
  void TearDown() override {
    // The entity must go before the base fixture takes down the world it was created in.
    owner_.reset();
    world_fixture::TearDown();
  }

  // The member call on an entity handle: (entity, index, value); the stack
  // after it holds only the marker below the arguments.
  void call(const char* name, uint32_t handle, uint32_t index, uint32_t value) {
    auto native = make_native(name);
    ASSERT_NE(native, nullptr) << name;
    native_test_thread t;
    // Popping two slots would leave a word above the marker, and popping four would take the
    // marker too; either fails the comparison below.
    t.word(0x5A5A5A5A).word(handle).word(index).word(value);
    EXPECT_TRUE(t.call(native.get()));
    EXPECT_EQ(t.words(), std::vector<uint32_t>{0x5A5A5A5A}) << name;
  }

  std::unique_ptr<entity> owner_;
  tentacle_interface* ifc_ = nullptr;
};

TEST_F(TentacleNatives, SettersReachTheTentacleByIndex) {
  call("slf__entity__set_tentacle_end_target__uint__entity__t", owner_->handle, 1, 77);
  EXPECT_EQ(ifc_->end_targets[1], 77u);
  call("slf__entity__set_tentacle_default_pct__uint__num__t", owner_->handle, 0, float_word(35.0f));
  EXPECT_FLOAT_EQ(ifc_->infos[0].default_pct, 35.0f);
  EXPECT_FLOAT_EQ(ifc_->infos[0].target_pct, 35.0f);
  const char* effect = "tentacle_drip";
  call("slf__entity__set_tentacle_effect__uint__str__t", owner_->handle, 1,
       static_cast<uint32_t>(reinterpret_cast<uintptr_t>(effect)));
  EXPECT_EQ(ifc_->infos[1].effect_name.value, string_hash("tentacle_drip").value);
}

// A gone entity, an entity without tentacles and an index past the last
// tentacle change nothing.
TEST_F(TentacleNatives, NothingHappensWithoutATentacle) {
  auto plain = std::make_unique<entity>(string_hash("plain"), 0u);
  call("slf__entity__set_tentacle_end_target__uint__entity__t", plain->handle, 0, 77);
  call("slf__entity__set_tentacle_end_target__uint__entity__t", 0xDEAD, 0, 77);
  call("slf__entity__set_tentacle_end_target__uint__entity__t", owner_->handle, 9, 77);
  // Index 2 is the first one past the end, which catches an off-by-one check that index 9 would
  // miss.
  call("slf__entity__set_tentacle_default_pct__uint__num__t", owner_->handle, 2, float_word(1.0f));
  EXPECT_EQ(ifc_->end_targets, (std::vector<uint32_t>{0, 0}));
  EXPECT_FLOAT_EQ(ifc_->infos[1].default_pct, 10.0f);
}

}  // namespace
