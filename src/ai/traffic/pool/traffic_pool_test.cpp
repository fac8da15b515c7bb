#include "ai/traffic/pool/traffic_pool.h"

#include <gtest/gtest.h>

#include "ai/traffic/pool/fixed_hash_map.h"
#include "audio/sound_test_support.h"
#include "audio/sounds/vehicle_sound.h"
#include "common/game_clock.h"

namespace {

TEST(FixedHashMap, BucketsByMagnitudeAndRefusesAPresentKey) {
  fixed_hash_map<int, 4, 7> map;
  // |key| as a signed word: 0xfffffff9 is -7, bucket 0; 10 is bucket 3.
  EXPECT_EQ(map.bucket_of(10), 3u);
  EXPECT_EQ(map.bucket_of(0xfffffff9u), 0u);
  EXPECT_EQ(map.bucket_of(0x80000000u), 0x80000000u % 7u);
  ASSERT_NE(map.insert(10, 1), nullptr);
  EXPECT_EQ(map.insert(10, 2), nullptr);
  EXPECT_EQ(*map.find(10), 1);
  // 3 and 17 share bucket 3 with 10: the chain keeps all three.
  ASSERT_NE(map.insert(3, 30), nullptr);
  ASSERT_NE(map.insert(17, 170), nullptr);
  EXPECT_EQ(map.nodes[map.buckets[3]].key, 10u);
  EXPECT_EQ(*map.find(17), 170);
  ASSERT_NE(map.insert(4, 40), nullptr);
  EXPECT_EQ(map.insert(5, 50), nullptr) << "full";
  EXPECT_TRUE(map.erase(3));
  EXPECT_FALSE(map.erase(3));
  EXPECT_EQ(map.find(3), nullptr);
  EXPECT_EQ(*map.find(17), 170);
  // The freed slot is the lowest and is taken again.
  int* slot = map.insert(5, 50);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot, &map.values[1]);
  EXPECT_EQ(map.count, 4u);
  map.clear();
  EXPECT_EQ(map.count, 0u);
  EXPECT_EQ(map.find(10), nullptr);
}

TEST(TrafficHandles, GenerationAndIndexAndStaleHandlesNeverResolve) {
  static traffic_handle_table table;
  table.reset();
  traffic_vehicle a, b;
  const uint32_t h = table.take(&a);
  EXPECT_EQ(h, (1u << 13) | 0u);
  EXPECT_EQ(table.take(&b), (1u << 13) | 1u);
  EXPECT_EQ(table.resolve(h), &a);
  table.release(h);
  EXPECT_EQ(table.resolve(h), nullptr);
  // The slot comes back with the next generation; the old handle stays dead.
  const uint32_t again = table.take(&b);
  EXPECT_EQ(again, (2u << 13) | 0u);
  EXPECT_EQ(table.resolve(h), nullptr);
  EXPECT_EQ(table.resolve(again), &b);
  // Releasing a stale handle leaves the slot alone.
  table.release(h);
  EXPECT_EQ(table.resolve(again), &b);
  EXPECT_EQ(table.resolve(0), nullptr);
  EXPECT_EQ(table.resolve((1u << 13) | 3000u), nullptr);
}

TEST(TrafficHandles, TheGenerationWrapsWithinNineteenBitsAndSkipsZero) {
  static traffic_handle_table table;
  table.reset();
  traffic_vehicle a;
  table.slots[0].generation = traffic_generation_limit - 1;
  const uint32_t last = table.take(&a);
  EXPECT_EQ(last >> 13, traffic_generation_limit - 1);
  table.release(last);
  const uint32_t wrapped = table.take(&a);
  EXPECT_EQ(wrapped, (1u << 13) | 0u);
  EXPECT_NE(wrapped, 0u);
}

TEST(TrafficOccupancy, EntriesAreMadeOnFirstInsertAndFreedWhenEmpty) {
  static intersection_occupancy_index index;
  index.clear();
  traffic_vehicle a, b;
  index.insert(&a, 1000);
  index.insert(&b, 1000 + 127);  // the same bucket
  ASSERT_NE(a.occupancy_entry, nullptr);
  EXPECT_NE(a.occupancy_entry, b.occupancy_entry);
  EXPECT_EQ(index.find(1127), b.occupancy_entry);
  // Moving to another key leaves the first entry, which empties and goes.
  intersection_occupancy_entry* first = a.occupancy_entry;
  index.insert(&a, 1127);
  EXPECT_EQ(a.occupancy_entry, b.occupancy_entry);
  EXPECT_EQ(a.occupancy_entry->records.size(), 2u);
  EXPECT_FALSE(index.used(static_cast<uint32_t>(first - index.entries)));
  EXPECT_EQ(index.find(1000), nullptr);
  index.remove(&a);
  index.remove(&b);
  EXPECT_EQ(index.find(1127), nullptr);
}

TEST(TrafficRecords, SegmentParameterAndBezier) {
  EXPECT_FLOAT_EQ(segment_parameter({0, 0, 0, 1}, {10, 0, 0, 1}, {2.5f, 3, 0, 1}), 0.25f);
  EXPECT_FLOAT_EQ(segment_parameter({0, 0, 0, 1}, {10, 0, 0, 1}, {-4, 0, 0, 1}), 0.0f);
  EXPECT_FLOAT_EQ(segment_parameter({0, 0, 0, 1}, {10, 0, 0, 1}, {14, 0, 0, 1}), 1.0f);
  // A piece of no length gives its start.
  EXPECT_FLOAT_EQ(segment_parameter({1, 1, 1, 1}, {1, 1, 1, 1}, {5, 0, 0, 1}), 0.0f);
  const vector4 p[4] = {{0, 0, 0, 1}, {0, 0, 4, 0}, {4, 0, 8, 0}, {8, 0, 8, 0}};
  const vector4 mid = bezier_point4(p, 0.5f);
  EXPECT_FLOAT_EQ(mid.x, 2.5f);
  EXPECT_FLOAT_EQ(mid.z, 5.5f);
  EXPECT_FLOAT_EQ(mid.w, 0.125f);
}

TEST(TrafficRecords, OrderTestOnLanesAndTurnCurves) {
  traffic_vehicle a, b;
  a.segment_to = vector4(100, 0, 0, 0);
  a.transform.m[3][0] = 10;
  b.transform.m[3][0] = 20;
  EXPECT_TRUE(traffic_vehicle_is_behind(&a, &b));
  b.transform.m[3][0] = 5;
  EXPECT_FALSE(traffic_vehicle_is_behind(&a, &b));
  // A record on a turn curve is behind one on the lane, whatever the places.
  a.drive_mode = 1;
  EXPECT_TRUE(traffic_vehicle_is_behind(&a, &b));
  EXPECT_FALSE(traffic_vehicle_is_behind(&b, &a));
  // Both turning: the one farther from the new lane's start (a's, at 0)
  // is behind, though a lies nearer a's piece end.
  b.drive_mode = 1;
  a.lane_start = vector4(0, 0, 0, 0);
  EXPECT_TRUE(traffic_vehicle_is_behind(&a, &b));
  EXPECT_FALSE(traffic_vehicle_is_behind(&b, &a));
}

// The near records with a light entity take the 32 engine sound slots, the
// thirty-third none; a record that leaves the camera's neighbourhood gives
// its slot back, and the next near record takes it.
TEST(TrafficRecords, NearRecordsTakeTheThirtyTwoEngineSoundSlots) {
  static traffic_vehicle records[34];
  for (traffic_vehicle& r : records) {
    r = traffic_vehicle();
    r.light_entity = reinterpret_cast<entity_base*>(&r);
    r.flags |= traffic_flag_near;
  }
  const uint32_t before = traffic_engine_sounds_in_use();
  ASSERT_EQ(before, 0u);
  for (uint32_t i = 0; i < 33; ++i) traffic_speed_control(&records[i], 0.1f);
  EXPECT_EQ(traffic_engine_sounds_in_use(), traffic_engine_sound_capacity);
  EXPECT_EQ(records[32].engine_sound, nullptr);
  records[5].flags &= ~traffic_flag_near;
  traffic_speed_control(&records[5], 0.1f);
  EXPECT_EQ(records[5].engine_sound, nullptr);
  EXPECT_EQ(traffic_engine_sounds_in_use(), traffic_engine_sound_capacity - 1);
  traffic_speed_control(&records[33], 0.1f);
  EXPECT_NE(records[33].engine_sound, nullptr);
  EXPECT_EQ(traffic_engine_sounds_in_use(), traffic_engine_sound_capacity);
  // Without a light entity a near record takes none.
  traffic_vehicle plain;
  plain.flags |= traffic_flag_near;
  traffic_release_engine_sound(&records[33]);
  traffic_speed_control(&plain, 0.1f);
  EXPECT_EQ(plain.engine_sound, nullptr);
  for (traffic_vehicle& r : records) traffic_release_engine_sound(&r);
  EXPECT_EQ(traffic_engine_sounds_in_use(), 0u);
}

// A near record's engine sound plays on the voice of the light entity that
// shows it and follows the record's engine load and speed; the record's
// leaving the camera's neighbourhood stops it. A light entity without a
// voice plays nothing, and nothing is counted.
TEST(TrafficRecords, ANearRecordsEngineSoundPlaysOnItsLightEntity) {
  sound_fake_entities entities;
  constexpr uint32_t light = 77, mute = 78;
  entities.add(light);
  entities.add(mute, sound_handle_no_interface);
  platform::game_clock_set_driven(true);
  traffic_vehicle r;
  r.light_entity = reinterpret_cast<entity_base*>(&r);
  r.light_entity_handle = light;
  r.flags |= traffic_flag_near;
  r.target_speed = 8.0f;
  const uint32_t played = vehicle_sound_loops_started();
  for (int k = 0; k < 4; ++k) {
    platform::game_clock_advance_ms(100.0);
    r.transform.m[3][2] += 0.8f;
    traffic_speed_control(&r, 0.1f);
  }
  ASSERT_NE(r.engine_sound, nullptr);
  EXPECT_EQ(entities[light].posts, std::vector<uint32_t>{compute_string_hash("play_vehicle")}) << "started once";
  EXPECT_EQ(vehicle_sound_loops_started(), played + 1);
  auto last = [&](const char* name) {
    float value = -1.0f;
    for (const auto& [key, v] : entities[light].rtpcs)
      if (key == compute_string_hash(name)) value = v;
    return value;
  };
  EXPECT_GT(last("acceleration"), 0.0f) << "the engine pulls while the record speeds up";
  EXPECT_GT(last("speed"), 0.0f);

  r.flags &= ~traffic_flag_near;
  traffic_speed_control(&r, 0.1f);
  EXPECT_EQ(r.engine_sound, nullptr);
  EXPECT_EQ(entities[light].posts.back(), compute_string_hash("stop_vehicle"));

  traffic_vehicle quiet;
  quiet.light_entity = reinterpret_cast<entity_base*>(&quiet);
  quiet.light_entity_handle = mute;
  quiet.flags |= traffic_flag_near;
  quiet.target_speed = 8.0f;
  for (int k = 0; k < 4; ++k) traffic_speed_control(&quiet, 0.1f);
  EXPECT_TRUE(entities[mute].posts.empty());
  EXPECT_EQ(vehicle_sound_loops_started(), played + 1);
  traffic_release_engine_sound(&quiet);
  platform::game_clock_set_driven(false);
}

TEST(TrafficRecords, TheHundredAndTwentySeventhLightEntityRecordStandsStill) {
  g_traffic_moved_entities = 0;
  static traffic_vehicle records[127];
  for (traffic_vehicle& r : records) {
    r = traffic_vehicle();
    r.light_entity = reinterpret_cast<entity_base*>(&r);
    r.speed = 10.0f;
  }
  for (traffic_vehicle& r : records) traffic_vehicle_advance(&r, 0.1f, 3.0f);
  EXPECT_FLOAT_EQ(records[125].transform.m[3][2], 1.0f);
  EXPECT_EQ(records[125].last_moved, 3.0f);
  EXPECT_NE(records[125].flags & traffic_flag_moved, 0u);
  EXPECT_EQ(records[126].speed, 0.0f);
  EXPECT_EQ(records[126].transform.m[3][2], 0.0f);
  EXPECT_EQ(records[126].flags & traffic_flag_moved, 0u);
  // A record without a light entity is not counted.
  traffic_vehicle plain;
  plain.speed = 10.0f;
  traffic_vehicle_advance(&plain, 0.1f, 3.0f);
  EXPECT_FLOAT_EQ(plain.transform.m[3][2], 1.0f);
  g_traffic_moved_entities = 0;
}

}  // namespace
