#include "hero/cameras/camera_effects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>

namespace {

TEST(CameraEffectRecord, ConstructionZeroesEveryField) {
  alignas(camera_effect_record) unsigned char bytes[sizeof(camera_effect_record)];
  memset(bytes, 0xAB, sizeof(bytes));
  new (bytes) camera_effect_record();
  for (unsigned char b : bytes) ASSERT_EQ(b, 0);
}

TEST(CameraEffectManager, RecordsStepUntilTheirDurationHasPassed) {
  camera_effect_manager m;
  camera_effect_record& endless = m.records[0];
  camera_effect_record& timed = m.records[1];
  camera_effect_record& idle = m.records[2];
  endless.key = 1;
  endless.duration = 0.0f;  // runs until removed
  timed.key = 2;
  timed.duration = 0.3f;

  struct {
    uint32_t endless_key;
    uint32_t timed_key;
    float timed_elapsed;  // after the frame
  } frames[] = {
      {1, 2, 0.2f},
      {1, 2, 0.4f},  // passed the duration while being applied
      {1, 0, 0.6f},  // switched off, and applied once more on this step
      {1, 0, 0.6f},  // no longer applied
  };
  for (const auto& f : frames) {
    m.frame(nullptr, 0.2f);
    EXPECT_EQ(endless.key, f.endless_key);
    EXPECT_EQ(timed.key, f.timed_key);
    EXPECT_NEAR(timed.elapsed, f.timed_elapsed, 1e-6f);
  }
  EXPECT_NEAR(endless.elapsed, 0.8f, 1e-6f);
  EXPECT_FLOAT_EQ(idle.elapsed, 0.0f) << "a free record is left alone";
  EXPECT_EQ(m.lock.owner, 0u) << "the lock is left free";
  EXPECT_EQ(m.key_counter, 0u);
}

TEST(CameraEffectManager, ARecordAtExactlyItsDurationStaysActive) {
  camera_effect_manager m;
  m.records[3].key = 9;
  m.records[3].duration = 1.0f;
  m.records[3].elapsed = 1.0f;
  m.frame(nullptr, 0.0f);
  EXPECT_EQ(m.records[3].key, 9u);
}

}  // namespace
