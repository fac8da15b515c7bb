// The music intensity and the modulators over a fresh stand-in kit, with
// entities faked through the layer's handle calls.
#include "audio/sounds/sound_music.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "audio/sound_test_support.h"
#include "wwise/wwise_control.h"

namespace {

uint32_t h(const char* text) { return compute_string_hash(text); }

class SoundMusic : public ::testing::Test {
 protected:
  sound_test_index index{{sound_test_entry("state", "music_intensity", 40), sound_test_entry("state", "low", 41),
                          sound_test_entry("state", "mid", 42), sound_test_entry("state", "high", 43)}};
  void SetUp() override {
    sound_test_start(index);
    sound_object_calls_clear();
  }
  void TearDown() override { sound_test_stop(); }

  // The states set since the last look.
  std::vector<uint32_t> states() {
    std::vector<uint32_t> out;
    for (const sound_object_call& c : sound_object_calls())
      if (c.kind == sound_object_call::set_state && c.name == h("music_intensity")) out.push_back(c.state);
    sound_object_calls_clear();
    return out;
  }
};

sound_music_inputs fight(float combo, float targets, float health) {
  sound_music_inputs in;
  in.have = true;
  in.combo_counter = combo;
  in.combat_targets = targets;
  in.health_fraction = health;
  return in;
}

TEST_F(SoundMusic, StartsInModeEightWithTheInputsAtTen) {
  music_state& m = sound_music();
  EXPECT_EQ(m.mode, 8u);
  EXPECT_EQ(sound_music_mode(), 8);
  EXPECT_EQ(m.intensity_state, h("invalid"));
  EXPECT_FLOAT_EQ(m.chase_distance, 120.0f);
  EXPECT_FLOAT_EQ(m.gain, 1.0f);
  EXPECT_FLOAT_EQ(m.input[6], 10.0f);
}

TEST_F(SoundMusic, GainZeroAndBiasFiveMakeEveryInputFifteenAndTheStateLow) {
  sound_set_music_intensity_gain(0.0f);
  sound_set_music_intensity_bias(5.0f);
  sound_music().frame_advance(0.1f, fight(30, 9, 0.1f));
  for (float v : sound_music().input) EXPECT_FLOAT_EQ(v, 15.0f);
  for (float v : sound_music().mix) EXPECT_NEAR(v, 15.0f, 1e-5f);
  EXPECT_EQ(states(), std::vector<uint32_t>{h("low")});
  EXPECT_EQ(wwise_control_state(40), 41u);
}

TEST_F(SoundMusic, TheBoundariesOfMidAndHigh) {
  struct row {
    float value;
    const char* state;
  } rows[] = {{16.0f, "low"}, {16.01f, "mid"}, {21.0f, "mid"}, {21.01f, "high"}};
  for (const row& r : rows) {
    sound_music().intensity_state = h("invalid");
    sound_music().set_intensity(r.value);
    EXPECT_EQ(sound_music().intensity_state, h(r.state)) << r.value;
  }
}

TEST_F(SoundMusic, ANewStateIsHeldFiveSeconds) {
  // Mode 8: 0.35 f0 + 0.35 f1 + 0.3 f2. Full health, no fight: all 10, low.
  sound_music().frame_advance(0.1f, fight(0, 0, 1.0f));
  EXPECT_EQ(states(), std::vector<uint32_t>{h("low")});
  // A big fight at once: held while 5 s have not gone by.
  for (int i = 0; i < 49; ++i) sound_music().frame_advance(0.1f, fight(20, 10, 0.0f));
  EXPECT_TRUE(states().empty());
  sound_music().frame_advance(0.11f, fight(20, 10, 0.0f));
  EXPECT_EQ(states(), std::vector<uint32_t>{h("high")});
  // The same state again is sent no more, and the timer stays run out.
  sound_music().frame_advance(0.1f, fight(20, 10, 0.0f));
  EXPECT_TRUE(states().empty());
}

TEST_F(SoundMusic, SettingTheModeResetsBiasGainAndTheState) {
  sound_set_music_intensity_bias(3.0f);
  sound_set_music_intensity_gain(2.0f);
  sound_music().frame_advance(0.1f, fight(0, 0, 1.0f));
  sound_set_music_mode(1);
  EXPECT_FLOAT_EQ(sound_music().bias, 0.0f);
  EXPECT_FLOAT_EQ(sound_music().gain, 1.0f);
  EXPECT_FLOAT_EQ(sound_get_music_mode(), 1.0f);
  EXPECT_EQ(sound_music().intensity_state, h("invalid"));
}

TEST_F(SoundMusic, WithoutTheHerosFightNothingMoves) {
  sound_music().frame_advance(0.1f, sound_music_inputs{});
  EXPECT_TRUE(states().empty());
}

// ---- modulators ----

class SoundModulators : public SoundMusic {
 protected:
  sound_fake_entities entities;
  void SetUp() override {
    SoundMusic::SetUp();
    entities.add(7);
  }
};

TEST_F(SoundModulators, AllocationTakesTheFirstFreeSlotAndLinksTheEntity) {
  const uint32_t a = sound_alloc_modulator(7, h("wobble"), -0.5f);
  EXPECT_EQ(a, 0u);
  const sound_modulator* m = sound_modulator_at(a);
  EXPECT_EQ(m->active, 1);
  EXPECT_FLOAT_EQ(m->frequency, 2.0f);
  EXPECT_EQ(m->waveform, 2u);
  EXPECT_EQ(entities[7].links, std::vector<uint32_t>{1});
  EXPECT_EQ(sound_alloc_modulator(7, h("wobble"), 1.0f), 1u);
  sound_free_modulator(a);
  EXPECT_TRUE(entities[7].links == std::vector<uint32_t>{2});
  // The freed slot is where the search starts next.
  EXPECT_EQ(sound_alloc_modulator(7, h("wobble"), 1.0f), 0u);
}

// An entity without a sound interface, or one gone, gets no slot: were the
// free slot's index handed out, a later allocation could take that slot and
// the first caller's free or settings would reach the other's modulator.
TEST_F(SoundModulators, AnEntityWithoutASoundInterfaceGetsNoSlot) {
  entities.add(9, sound_handle_no_interface);
  for (uint32_t entity : {9u, 12345u}) EXPECT_EQ(sound_alloc_modulator(entity, h("wobble"), 1.0f), sound_no_modulator);
  // Every slot is still free, the search still starts at slot 0.
  for (uint32_t i = 0; i < sound_modulator_count; ++i) ASSERT_EQ(sound_alloc_modulator(7, h("p"), 1.0f), i);
  sound_free_modulator(sound_no_modulator);
  sound_set_modulator_waveform(sound_no_modulator, 4);
  EXPECT_EQ(sound_modulator_at(0)->active, 1);
  EXPECT_EQ(sound_modulator_at(0)->waveform, 2u);
  EXPECT_EQ(entities[7].links.size(), sound_modulator_count);
}

TEST_F(SoundModulators, TheSixtyFifthAnswersNone) {
  for (uint32_t i = 0; i < sound_modulator_count; ++i) ASSERT_EQ(sound_alloc_modulator(7, h("p"), 1.0f), i);
  EXPECT_EQ(sound_alloc_modulator(7, h("p"), 1.0f), sound_no_modulator);
}

TEST_F(SoundModulators, IndexesPastThePoolAreIgnored) {
  const uint32_t a = sound_alloc_modulator(7, h("p"), 1.0f);
  for (uint32_t bad : {64u, 65u, 0xFFFFFFFFu}) {
    sound_set_modulator_period(bad, 0.25f);
    sound_set_modulator_waveform(bad, 4);
    sound_free_modulator(bad);
  }
  EXPECT_EQ(sound_modulator_at(64), nullptr);
  EXPECT_FLOAT_EQ(sound_modulator_at(a)->frequency, 1.0f);
  EXPECT_EQ(sound_modulator_at(a)->active, 1);
  EXPECT_EQ(entities[7].links.size(), 1u);
}

TEST_F(SoundModulators, AZeroPeriodIsRefusedAndAHugeStepWrapsAtOnce) {
  const uint32_t a = sound_alloc_modulator(7, h("p"), 0.5f);
  sound_set_modulator_period(a, 0.0f);
  sound_set_modulator_period(a, -0.0f);
  EXPECT_FLOAT_EQ(sound_modulator_at(a)->frequency, 2.0f);
  sound_alloc_modulator(7, h("q"), 0.0f);  // refused at allocation too
  EXPECT_FLOAT_EQ(sound_modulator_at(1)->frequency, 2.0f);
  // 1e-30 s: a frequency of 1e30 for a frame of 0.25 s.
  sound_set_modulator_period(a, 1e-30f);
  sound_modulators_advance(0.25f);
  const float phase = sound_modulator_at(a)->phase;
  EXPECT_TRUE(phase >= 0.0f && phase < 1.0f) << phase;
  ASSERT_FALSE(entities[7].rtpcs.empty());
  EXPECT_TRUE(std::isfinite(entities[7].rtpcs.back().second));
}

TEST_F(SoundModulators, TheEightWaveformsAndTheOutputRange) {
  // At phase 0.25 after one step of a 1 Hz modulator: amplitude 50, offset 50.
  struct row {
    uint32_t waveform;
    float value;
  } rows[] = {{0, 1.0f}, {1, 0.0f}, {2, -0.5f}, {3, 0.5f}, {4, 1.0f}, {8, 0.0f}};
  for (const row& r : rows) {
    sound_modulators_reset(false);
    entities[7].rtpcs.clear();
    const uint32_t a = sound_alloc_modulator(7, h("p"), 1.0f);
    sound_set_modulator_waveform(a, r.waveform);
    sound_modulators_advance(0.25f);
    ASSERT_EQ(entities[7].rtpcs.size(), 1u);
    EXPECT_EQ(entities[7].rtpcs[0].first, h("p"));
    EXPECT_NEAR(entities[7].rtpcs[0].second, 50.0f * r.value + 50.0f, 1e-3f) << r.waveform;
  }
  // Noise: a new value in 0..100 every frame.
  sound_modulators_reset(false);
  entities[7].rtpcs.clear();
  sound_set_modulator_waveform(sound_alloc_modulator(7, h("p"), 1.0f), 5);
  for (int i = 0; i < 20; ++i) sound_modulators_advance(0.01f);
  for (const auto& [name, v] : entities[7].rtpcs) EXPECT_TRUE(v >= 0.0f && v <= 100.0f) << v;
}

TEST_F(SoundModulators, SampleAndHoldChangesOnlyOnWrapAndSmoothedRandomGlides) {
  const uint32_t a = sound_alloc_modulator(7, h("p"), 1.0f);
  sound_set_modulator_waveform(a, 6);
  srand(5);
  for (int i = 0; i < 3; ++i) sound_modulators_advance(0.3f);  // 0.3, 0.6, 0.9: no wrap
  for (const auto& [name, v] : entities[7].rtpcs) EXPECT_FLOAT_EQ(v, 50.0f);
  sound_modulators_advance(0.3f);  // 1.2: wraps, a new value
  const float held = entities[7].rtpcs.back().second;
  sound_modulators_advance(0.3f);
  EXPECT_FLOAT_EQ(entities[7].rtpcs.back().second, held);

  sound_set_modulator_waveform(a, 7);
  entities[7].rtpcs.clear();
  sound_modulators_advance(0.3f);  // no wrap: previous 0, current the held draw
  const sound_modulator* m = sound_modulator_at(a);
  EXPECT_NEAR(m->phase, 0.8f, 1e-5f);
  EXPECT_NEAR(entities[7].rtpcs.back().second, 50.0f * (m->random_current * m->phase) + 50.0f, 1e-3f);
}

TEST_F(SoundModulators, AModulatorWhoseEntityIsGoneRunsAndSetsNothing) {
  const uint32_t a = sound_alloc_modulator(7, h("p"), 1.0f);
  entities[7].state = sound_handle_gone;
  entities[7].rtpcs.clear();
  sound_modulators_advance(0.1f);
  EXPECT_TRUE(entities[7].rtpcs.empty());
  EXPECT_NEAR(sound_modulator_at(a)->phase, 0.1f, 1e-6f);
}

TEST_F(SoundModulators, ShutDownUnlinksEveryActiveModulator) {
  sound_alloc_modulator(7, h("p"), 1.0f);
  sound_alloc_modulator(7, h("q"), 1.0f);
  sound_modulators_reset(true);
  EXPECT_TRUE(entities[7].links.empty());
  EXPECT_EQ(sound_modulator_at(0)->active, 0);
}

}  // namespace
