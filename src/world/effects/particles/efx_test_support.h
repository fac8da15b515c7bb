/*
 * Lets a test build an effect definition, spawn it, step the clock and read back what the runtime
 * produced. The efx_test_effect helpers write element fields and point them at arrays inside the
 * same object, so it must stay in place while its instances run. The fixture passes that
 * definition to the spawn call, and frame sets the time before updating every instance. The
 * particles, births and points helpers then follow the pool links and change nothing.
 */
#pragma once
// Small particle definitions built in the test's memory and a fixture that
// starts the runtime, for the emission and simulation tests.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/locks/spin_recursive_lock.h"
#include "world/effects/particles/efx.h"
#include "world/effects/particles/loading/efx_definition.h"
#include "world/effects/particles/simulation/efx_emission.h"
#include "world/effects/particles/simulation/efx_geometry.h"
#include "world/effects/particles/efx_instances.h"
#include "world/effects/particles/loading/efx_resource_dictionary.h"
#include "world/effects/particles/simulation/efx_simulation.h"
#include "world/effects/particles/efx_state.h"

// A definition of up to four elements; every element starts as a type-0
// sprite in world space with the given life and no motion.
struct efx_test_effect {
  FxEffect effect;
  FxElement elements[4];
  float samples[4][2][24];  // two velocity samples (one interval) per element
  // One trail definition per trail element; trail() fills words 1 and 2, and word 0 stays 0.
  int32_t trail_words[4][3];

  // The groups' sum is the element count, so group_a + group_b must not exceed the four elements
  // held here.
  explicit efx_test_effect(int32_t duration_ms, uint32_t group_a = 1, uint32_t group_b = 0) {
    std::memset(this, 0, sizeof *this);
    effect.name = "test_effect";
    effect.hash = 0x5151u;
    effect.duration_ms = duration_ms;
    effect.group_a = group_a;
    effect.group_b = group_b;
    // Points into this very object, so a copy would still refer to the original's elements.
    effect.elements = elements;
  }
  // Takes a byte offset so that tests can also set fields FxElement leaves unnamed; offset + 4
  // must stay within the element's 332 bytes.
  void put_float(int element, uint32_t offset, float value) {
    std::memcpy(reinterpret_cast<uint8_t*>(&elements[element]) + offset, &value, 4);
  }
  void put_int(int element, uint32_t offset, int32_t value) {
    std::memcpy(reinterpret_cast<uint8_t*>(&elements[element]) + offset, &value, 4);
  }
  // life_range keeps its 0 from the constructor, so no random part is added.
  void life(int element, int32_t ms) { put_int(element, fx_element_field::life_min, ms); }
  // One interval whose two samples have these world-space bases.
  void world_velocity(int element, const float* v0, const float* v1) {
    elements[element].flags |= fx_element_flags::world_space_velocity;
    elements[element].velocity_interval_count = 1;
    elements[element].velocity_samples = samples[element];
    for (int k = 0; k < 3; ++k) {
      // Only floats 12 to 14 of each sample are written; the other 21 stay 0.
      samples[element][0][12 + k] = v0[k];
      samples[element][1][12 + k] = v1[k];
    }
  }
  // A trail element whose points are laid every spacing_hundredths / 100.
  void trail(int element, int32_t spacing_hundredths) {
    elements[element].type = fx_element_trail;
    trail_words[element][1] = 100;
    // The spacing is this word over the 100 before it: 250 gives 2.5.
    trail_words[element][2] = spacing_hundredths;
    int32_t* words = trail_words[element];
    // Stores the address of the three words, not the words themselves.
    std::memcpy(reinterpret_cast<uint8_t*>(&elements[element]) + fx_element_field::trail_definition, &words,
                sizeof words);
  }
};

inline matrix4x4 efx_test_at(float x, float y, float z) {
  matrix4x4 m;
  m.set_identity();
  // Row 3 of the matrix holds the translation.
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

class efx_runtime_test : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before efx_init, because starting the runtime draws from this generator; TearDown puts
    // the values back after the shutdown.
    saved_bits = efx_resource_dictionary.random_bits;
    saved_pairs = efx_resource_dictionary.pairs_left;
    efx_init();
    state = efx_get_state();
    ASSERT_NE(state, nullptr);
    state->current_view.camera.set_identity();
  }
  void TearDown() override {
    efx_shutdown();
    efx_resource_dictionary.random_bits = saved_bits;
    efx_resource_dictionary.pairs_left = saved_pairs;
  }

  FxInstance* spawn(efx_test_effect& e, double start_ms = 0.0, const matrix4x4& at = efx_test_at(0, 0, 0)) {
    return efx_spawn_instance(state, &e.effect, start_ms, at, efx_no_parent);
  }
  void frame(int32_t time_ms) {
    // The time is absolute: frame(100) followed by frame(150) advances 50 ms.
    state->time_ms = time_ms;
    ++state->frame_number;
    efx_update_all();
  }
  // The particles of both lists, head first.
  std::vector<FxParticle*> particles(const FxInstance* instance) {
    std::vector<FxParticle*> out;
    // Sprites come first, then the other list. The pointers refer to pool records, which a later
    // frame may recycle.
    for (uint16_t head : {instance->sprite_list, instance->other_list})
      for (FxParticle* p = efx_particle_at(state, head); p != nullptr; p = efx_particle_at(state, p->next))
        out.push_back(p);
    return out;
  }
  std::vector<int32_t> births(const FxInstance* instance) {
    std::vector<int32_t> out;
    // Inserting at the front reverses the walk: births met as 30, 20, 10 come out as 10, 20, 30,
    // with the other list's ahead of the sprites'.
    for (FxParticle* p : particles(instance)) out.insert(out.begin(), p->birth_ms);
    return out;
  }
  std::vector<FxTrailPoint*> points(const FxTrail* trail) {
    std::vector<FxTrailPoint*> out;
    // Follows every linked point, whatever its sim_state says.
    for (FxTrailPoint* p = efx_trail_point_at(state, trail->first_point); p != nullptr;
         p = efx_trail_point_at(state, p->next))
      out.push_back(p);
    return out;
  }

  // Scope guard for tests that call the pools themselves; unlike SetUp in the state tests, this
  // fixture does not hold the lock.
  struct global_lock {
    global_lock() { global_spin_lock_enter(); }
    ~global_lock() { global_spin_lock_leave(); }
  };

  efx_state* state = nullptr;
  uint32_t saved_bits = 0;
  uint32_t saved_pairs = 0;
};
