#include "hero/progression/meter_data_file.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/strings/string_hash.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/entities/meters_writer.h"
#include "hero/progression/meters_test_support.h"
#include "resources/handlers/mashable_resource_handler.h"
#include "resources/packs/pack_format.h"

namespace {

using meters_test::set_range;

// An image loaded and released through the resource handler's paths.
template <class T>
struct loaded {
  fixture_buffer buffer;
  resource_entry entry{};
  T* object = nullptr;

  loaded(const std::vector<uint8_t>& bytes, uint32_t type) : buffer(bytes) {
    entry.name = compute_string_hash("hero_meters");
    entry.type = type;
    entry.size = static_cast<uint32_t>(buffer.size());
    entry.data = buffer.data();
    entry.object = buffer.data() + 16;
    object = unmash_resource<T>(&entry);
  }
  ~loaded() { release(); }
  void release() {
    if (object != nullptr) release_resource<T>(&entry);
    object = nullptr;
  }
};

std::vector<meter_desc> two_meters() {
  meter_desc quell;
  quell.class_name = "quell_meter";
  quell.value = 40;
  quell.max_value = 100;
  quell.extra_words = {meter_word(2.0f)};
  quell.list = {7, 8};
  quell.has_behavior = true;
  quell.behavior = {"black_quell_meter_behavior", {0, meter_word(3.0f), meter_word(0.5f)}};
  meter_desc xp;
  xp.class_name = "dual_xp_meter";
  xp.max_value = 1000;
  xp.extra_words = {meter_word(1.0f), 0, 4};
  xp.has_behavior = true;
  xp.behavior = {"dual_xp_meter_behavior", {4}};
  return {quell, xp};
}

using MeterDataFile = meters_test::meters_fixture;

TEST_F(MeterDataFile, LoadingRegistersTheMetersWithTheirBehavioursAndReleaseEmptiesTheManager) {
  loaded<meter_data_file> file(meter_data_image(two_meters()), meter_data_file_type);
  ASSERT_NE(file.object, nullptr);
  ASSERT_EQ(manager.meter_count(), 2u);
  EXPECT_EQ(manager.get_data_file(), file.object);
  auto* quell = static_cast<quell_meter*>(manager.find_meter(meter_type_quell));
  ASSERT_NE(quell, nullptr);
  EXPECT_TRUE(quell->is_a(quell_meter::mash_class_hash));
  EXPECT_FLOAT_EQ(quell->value, 40);
  EXPECT_FLOAT_EQ(quell->rate_scale, 2.0f);
  ASSERT_EQ(quell->list.size(), 2u);
  EXPECT_EQ(quell->list[1], 8u);
  ASSERT_NE(quell->active_behavior, nullptr);
  EXPECT_EQ(quell->active_behavior, quell->behavior);
  EXPECT_TRUE(quell->behavior->is_a(black_quell_meter_behavior::mash_class_hash));
  EXPECT_EQ(quell->behavior->meter, quell);
  EXPECT_FLOAT_EQ(static_cast<black_quell_meter_behavior*>(quell->behavior)->fill_factor, 0.5f);
  game_meter_base* xp = manager.find_meter(meter_type_red_xp);
  ASSERT_NE(xp, nullptr) << "a dual meter under the type in its data";
  EXPECT_EQ(xp->behavior->get_meter_type(), meter_type_red_xp);

  // A frame with the hero: the black quell behaviour fills from his hit.
  manager.set_owner(owner);
  damage->flags = damage_interface::flag_damaged_this_frame;
  damage->last_damage.damage = 10;
  manager.frame_advance(0.1f);
  EXPECT_FLOAT_EQ(quell->value, 45);
  manager.set_owner(nullptr);

  meter_behavior* behavior = quell->behavior;
  file.release();
  EXPECT_EQ(manager.meter_count(), 0u);
  EXPECT_EQ(manager.find_meter(meter_type_quell), nullptr);
  EXPECT_EQ(behavior->meter, nullptr) << "detached as the meter went";
}

TEST_F(MeterDataFile, AMeterWithoutABehaviourLoadsWithNone) {
  meter_desc dvx;
  dvx.class_name = "dvx_meter";
  dvx.max_value = 10;
  loaded<meter_data_file> file(meter_data_image({dvx}), meter_data_file_type);
  ASSERT_NE(file.object, nullptr);
  game_meter_base* m = manager.find_meter(meter_type_dvx);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->behavior, nullptr);
  EXPECT_EQ(m->active_behavior, nullptr);
}

// Every cut of a good image is refused with the loader's report; none is
// registered and nothing is read past the cut.
TEST_F(MeterDataFile, ATruncatedFileIsRefusedWithAClearError) {
  const std::vector<uint8_t> good = meter_data_image(two_meters());
  const uint32_t end_of_data = byte_writer{good}.read_u32(8);
  // The data's padding is under 16 bytes: every cut before it loses data.
  for (uint32_t cut = 20; cut + 16 < end_of_data; cut += 4) {
    SCOPED_TRACE(cut);
    std::vector<uint8_t> bytes(good.begin(), good.begin() + cut);
    // The prefix stream still follows the cut data stream.
    bytes.insert(bytes.end(), good.begin() + end_of_data, good.end());
    byte_writer patched{bytes};
    patched.patch_u32(8, cut);
    debug_capture capture;
    loaded<meter_data_file> file(patched.bytes, meter_data_file_type);
    EXPECT_EQ(file.object, nullptr);
    EXPECT_TRUE(capture.contains("it is left out")) << capture.text();
    EXPECT_EQ(manager.meter_count(), 0u);
  }
}

// Laid out by hand: the header; the root at 16 (word, then the vector:
// extent, count, slots, capacity, owns byte 1); one slot at 40; the dvx
// meter at 44 (class word, list, initial value 5, behaviour word, value 2,
// min 0, max 10, the rest 0) up to 104; its behaviour right behind it at
// 104 (class word, meter word, rate 0.25); the data padded to 128. The
// prefix stream: the meter count 1, the list's count 0, the presence byte.
TEST(MetersWriter, AMeterDataFileAsLaidOutByHand) {
  byte_writer b;
  b.u32(0);
  b.u32(16);
  b.u32(128);
  b.u32(0);
  b.u32(0);
  b.zeros(16);
  b.u8(1);
  b.zeros(3);
  b.u32(0);  // the slot
  b.u32(compute_string_hash("dvx_meter"));
  b.zeros(16);  // list
  b.f32(5);
  b.u32(0);
  b.f32(2);
  b.f32(0);
  b.f32(10);
  b.zeros(8 + 12);
  b.u32(compute_string_hash("dvx_meter_behavior"));
  b.u32(0);
  b.f32(0.25f);
  b.zeros(128 - 116);
  b.u32(1);
  b.u32(0);
  b.u8(0xAF);
  meter_desc d;
  d.class_name = "dvx_meter";
  d.initial_value = 5;
  d.value = 2;
  d.max_value = 10;
  d.has_behavior = true;
  d.behavior = {"dvx_meter_behavior", {meter_word(0.25f)}};
  EXPECT_EQ(meter_data_image({d}), b.bytes);
}

// A behaviour file: the root, two slots at 40, the two behaviours back to
// back at 48 and 56, the data padded to 80; the prefix stream the count.
TEST(MetersWriter, ABehaviourFileAsLaidOutByHand) {
  byte_writer b;
  b.u32(0);
  b.u32(16);
  b.u32(80);
  b.u32(0);
  b.u32(0);
  b.zeros(16);
  b.u8(1);
  b.zeros(3);
  b.zeros(8);  // the slots
  b.u32(compute_string_hash("red_health_meter_behavior"));
  b.u32(0);
  b.u32(compute_string_hash("dual_xp_meter_behavior"));
  b.u32(0);
  b.u32(5);
  b.zeros(80 - 68);
  b.u32(2);
  EXPECT_EQ(meter_behavior_file_image({{"red_health_meter_behavior", {}}, {"dual_xp_meter_behavior", {5}}}), b.bytes);
}

TEST_F(MeterDataFile, ABehaviourFileLoadsItsBehavioursUnattached) {
  loaded<meter_behavior_file> file(
      meter_behavior_file_image({{"red_health_meter_behavior", {}}, {"dual_xp_meter_behavior", {5}}}),
      meter_behavior_file_type);
  ASSERT_NE(file.object, nullptr);
  ASSERT_EQ(file.object->behaviors.size(), 2u);
  auto* second = static_cast<meter_behavior*>(file.object->behaviors[1]);
  ASSERT_TRUE(second->is_a(dual_xp_meter_behavior::mash_class_hash));
  EXPECT_EQ(second->get_meter_type(), meter_type_black_xp);
  EXPECT_EQ(second->meter, nullptr);
}

}  // namespace
