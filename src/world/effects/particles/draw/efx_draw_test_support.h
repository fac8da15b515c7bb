#pragma once
// A drawing fixture for the trail, disc, tube, mesh and light tests: the
// runtime started, this frame's buffers pointed at arrays of the test, and
// one element with two visual samples (one interval) whose colours, sizes
// and depth a test sets. Randomness is pinned by the element's fixed random
// index, with every random range 0 unless a test sets one.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "world/effects/particles/draw/efx_draw.h"
#include "world/effects/particles/efx_test_support.h"

class efx_draw_shape_test : public efx_runtime_test {
 protected:
  void SetUp() override {
    efx_runtime_test::SetUp();
    efx_render& g = efx_render_data();
    saved_render = g;
    vertices.assign(1024, efx_vertex{});
    indices.assign(4096, 0);
    g.vertex_data = vertices.data();
    g.index_data = indices.data();
    g.vertices_used = 0;
    g.indices_used = 0;
    g.vertex_limit = static_cast<uint32_t>(vertices.size());
    g.index_limit = static_cast<uint32_t>(indices.size());
    efx_batch_reset(&state->draw_batch);
    std::memset(&instance, 0, sizeof instance);
    instance.definition = &effect.effect;
    instance.trail_list = efx_no_link;
    FxElement& e = element();
    e.flags = fx_element_flags::fixed_random_index;
    e.visual_count = 1;
    e.visuals.pointer = material_word();
    e.visual_interval_count = 1;
    e.visual_samples = &samples[0][0];
    e.atlas_frame_count = 1;
    e.life_min = 1000;
    colours(0xFF0000FFu, 0xFF0000FFu);
    size(1.0f, 1.0f);
    std::memset(&draw, 0, sizeof draw);
    draw.state = state;
    draw.instance = &instance;
    draw.element = &e;
    draw.view = &state->pending_view;
    state->pending_view.valid = 0;
    state->pending_view.camera.set_identity();
    state->time_ms = 0;
  }
  void TearDown() override {
    efx_render_data() = saved_render;
    efx_runtime_test::TearDown();
  }

  FxElement& element() { return effect.elements[0]; }
  static void* material_word() { return reinterpret_cast<void*>(static_cast<uintptr_t>(0x5EED0)); }
  // Colour A of sample 0 and of sample 1 (red high, alpha low); colour B
  // the same, so the blend entry does not matter.
  void colours(uint32_t first, uint32_t second) {
    std::memcpy(&samples[0][0], &first, 4);
    std::memcpy(&samples[0][6], &first, 4);
    std::memcpy(&samples[1][0], &second, 4);
    std::memcpy(&samples[1][6], &second, 4);
  }
  void size(float width, float depth) {
    for (auto& s : samples) {
      s[3] = width;
      s[4] = width;
      s[5] = depth;
    }
  }
  // The particle's draw state at the current time, through the dispatch's
  // own evaluation.
  void evaluate(int32_t birth_ms, const float* position) {
    draw.particle = &particle;
    particle.birth_ms = birth_ms;
    float t = 0.0f;
    efx_particle_state(&draw, particle.emission, birth_ms, position, &t);
  }
  uint32_t vertices_used() const { return efx_render_data().vertices_used; }
  uint32_t indices_used() const { return efx_render_data().indices_used; }

  efx_test_effect effect{1000};
  float samples[2][12] = {};
  FxInstance instance;
  FxParticle particle{};
  FxDrawState draw;
  std::vector<efx_vertex> vertices;
  std::vector<uint16_t> indices;
  efx_render saved_render;
};
