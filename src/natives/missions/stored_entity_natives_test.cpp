// The stored entity script functions: what they queue with the manager, and
// that nothing happens without one.

#include "natives/missions/stored_entity_natives.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/strings/string_hash.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"
#include "natives/native_call_test_support.h"
#include "world/peds/stored_entities.h"

namespace {

uint32_t num(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

constexpr const char* convert = "slf__convert_stored_entity_to_type__entity__str__t";
constexpr const char* destroy = "slf__destroy_stored_entity__entity__num__t";

class StoredEntityNatives : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    g_stored_entity_manager = new stored_entity_manager();
  }
  void TearDown() override {
    delete g_stored_entity_manager;
    g_stored_entity_manager = nullptr;
    world_fixture::TearDown();
  }
  std::vector<uint32_t> call(const char* name, std::initializer_list<uint32_t> args) {
    return call_listed_native(stored_entity_natives(), name, args);
  }
};

TEST_F(StoredEntityNatives, AConversionIsQueuedOnlyForAStoredEntityThatExists) {
  entity stored(string_hash("thug_1"), 0), loose(string_hash("thug_2"), 0);
  g_stored_entity_manager->register_stored_entity(stored.handle, 0xE1, 0x1234);
  EXPECT_TRUE(call(convert, {loose.handle, text_word("brute")}).empty());
  EXPECT_EQ(g_stored_entity_manager->pending_conversions(), 0u);
  call(convert, {0x7FFF, text_word("brute")});  // resolves to nothing
  EXPECT_EQ(g_stored_entity_manager->pending_conversions(), 0u);
  call(convert, {stored.handle, text_word("brute")});
  EXPECT_EQ(g_stored_entity_manager->pending_conversions(), 1u);
}

TEST_F(StoredEntityNatives, ADestroyIsAlwaysQueued) {
  EXPECT_TRUE(call(destroy, {0x7FFF, num(2.0f)}).empty());
  call(destroy, {0, num(0.0f)});
  EXPECT_EQ(g_stored_entity_manager->pending_destroys(), 2u);
}

TEST_F(StoredEntityNatives, WithoutTheManagerNothingHappens) {
  delete g_stored_entity_manager;
  g_stored_entity_manager = nullptr;
  entity e(string_hash("thug_3"), 0);
  EXPECT_TRUE(call(convert, {e.handle, text_word("brute")}).empty());
  EXPECT_TRUE(call(destroy, {e.handle, num(0.0f)}).empty());
}

}  // namespace
