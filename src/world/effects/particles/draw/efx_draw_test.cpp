#include "world/effects/particles/draw/efx_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "d3d9/d3d9.h"
#include "d3d9/d3d9_control.h"
#include "fixtures/support/debug_capture.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/dictionaries/ngl_resource_dictionaries.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/frame/ngl_view.h"
#include "core/strings/string_hash.h"
#include "render/ngl/meshes/ngl_instance_data.h"
#include "render/ngl/meshes/ngl_material.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_mesh_test_support.h"
#include "win32/user/user_control.h"
#include "world/effects/particles/loading/efx_directory.h"
#include "world/effects/particles/draw/efx_marks.h"
#include "world/effects/particles/efx_test_support.h"

namespace {

using namespace fx_element_flags;

constexpr float pi = 3.14159265f;

// Copies the bits of the packed colour into a float slot. An assignment would convert the number
// to a float value instead, and the colour bytes would be lost.
void put_colour(float* sample, int word, uint32_t rgba) { std::memcpy(&sample[word], &rgba, 4); }

// One element's drawing settings on top of efx_test_effect: one visual (a
// real material, so the renderer can look at it), two visual samples of one
// interval with the same width, height and colour, no random ranges.
struct sprite_effect : efx_test_effect {
  // Indexed by element, sample and word. There is room for four elements, so the constructor must
  // not be given more. Words 0 and 6 take colour, 1 and 2 rotation, 3 width, 4 height and 5 depth;
  // words 6 to 11 repeat the layout for the random range.
  float visual[4][2][12];
  // The elements keep pointers into this object's own `visual` array, so the object has to stay in
  // place for as long as its definition is drawn. One interval means two samples, its two ends.
  explicit sprite_effect(nglMaterial* material, uint32_t elements = 1) : efx_test_effect(0, 0, elements) {
    std::memset(visual, 0, sizeof visual);
    for (uint32_t i = 0; i < elements; ++i) {
      FxElement& e = this->elements[i];
      e.rate = 1;
      e.life_min = 1000;
      e.visual_count = 1;
      e.visuals.pointer = material;
      e.visual_interval_count = 1;
      e.visual_samples = visual[i][0];
      e.atlas_frame_count = 1;
      size(i, 1.0f, 2.0f);
      colour(i, 0xFF0000FFu);
    }
  }
  // Sizes are measured from the centre: 1 and 2 put the corners at x = -1 and 1 and y = -2 and 2.
  // The flag is needed for word 4 to count, since without it the height follows the width. The
  // range words 9 and 10 stay zero, which leaves the size without a random part.
  void size(uint32_t i, float width, float height) {
    elements[i].flags |= separate_height;
    for (auto& s : visual[i]) {
      s[3] = width;
      s[4] = height;
    }
  }
  // Both colour words are written because the drawn colour may lie between them. Equal words give
  // one colour whatever the particle's random index, whereas a zero in word 6 would open a range
  // down to transparent black.
  void colour(uint32_t i, uint32_t rgba) {
    for (auto& s : visual[i]) {
      put_colour(s, 0, rgba);
      put_colour(s, 6, rgba);
    }
  }
};

// The runtime with a stand-in device installed, so efx_init makes the
// buffers, and a scene to draw into whose frustum is the box |x|, |y|, |z|
// <= 1000. The camera is the identity at (0, 0, -10).
class EfxDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    user_control_reset();
    buffers_.make();
    if (HasFatalFailure()) return;
    // Counted after buffers_.make() because TearDown compares before buffers_.release(), so
    // anything those buffers add to the pool is on both sides of the comparison.
    managed_before_ = d3d9_control_live_in_pool(D3DPOOL_MANAGED);
    // Bound to no shader: the renderer adds the batches' meshes and makes
    // no nodes for them.
    material.shader = nullptr;
    other_material.shader = nullptr;
    new_frame();
  }
  // The frame's arena and record start again, with a new scene: the last
  // one lived in the arena.
  void new_frame() {
    // Clears the frame's mesh list as well, so a reference into entries() must not be used across
    // this call. Tests that count entries call it just before efx_draw to start from an empty
    // list.
    ngl_reset_frame();
    scene_ = nglListBeginScene(0);
    ASSERT_NE(scene_, nullptr);
    nglSetSceneName("efx");
    ngl_scene_refresh(scene_);
    const vector4 planes[6] = {{1, 0, 0, -1000}, {-1, 0, 0, -1000}, {0, 1, 0, -1000},
                               {0, -1, 0, -1000}, {0, 0, 1, -1000}, {0, 0, -1, -1000}};
    for (int i = 0; i < 6; ++i) scene_->frustum[i] = planes[i];
  }
  // Kept apart from SetUp so that a test can change the vertex or index limit first: efx_init
  // makes its buffers by the limits in force when it runs. A failed ASSERT in here leaves this
  // helper only, not the test that called it.
  void start() {
    // The start-up's directory draws from the dictionary's randomness,
    // which other tests pin.
    saved_bits_ = efx_resource_dictionary.random_bits;
    saved_pairs_ = efx_resource_dictionary.pairs_left;
    // Set before efx_init so that TearDown restores the random state even when the ASSERT below
    // fails.
    started_ = true;
    efx_init();
    state = efx_get_state();
    ASSERT_NE(state, nullptr);
    camera_at(0, 0, -10);
    state->time_ms = 0;
  }
  void TearDown() override {
    efx_shutdown();
    // The shut-down gave back every buffer the start-up made.
    EXPECT_EQ(d3d9_control_live_in_pool(D3DPOOL_MANAGED), managed_before_);
    if (started_) {
      efx_resource_dictionary.random_bits = saved_bits_;
      efx_resource_dictionary.pairs_left = saved_pairs_;
    }
    efx_set_vertex_limit(efx_default_vertex_limit);
    efx_set_index_limit(efx_default_index_limit);
    ngl_reset_frame();
    buffers_.release();
    user_control_reset();
  }
  // Writes both views, so code reading the pending or the current one finds the same camera at
  // once, without a frame in between to carry it over.
  void camera_at(float x, float y, float z) {
    for (efx_view* v : {&state->pending_view, &state->current_view}) {
      v->camera = efx_test_at(x, y, z);
      v->valid = 1;
    }
  }
  // The caller owns one reference to the result and gives it back through remove() or
  // efx_instance_release(). The definition inside `e` has to outlive the instance's use, as the
  // instance is drawn from it.
  FxInstance* spawn(efx_test_effect& e, const matrix4x4& at = efx_test_at(0, 0, 0)) {
    return efx_spawn_instance(state, &e.effect, 0.0, at, efx_no_parent);
  }
  // Follows the `next` links from the head until efx_particle_at gives null for the end mark. The
  // result keeps the list's order, which the sorting tests rely on, but it is a snapshot:
  // relinking or removing particles does not update it.
  std::vector<FxParticle*> sprites(const FxInstance* instance) {
    std::vector<FxParticle*> out;
    for (FxParticle* p = efx_particle_at(state, instance->sprite_list); p != nullptr;
         p = efx_particle_at(state, p->next))
      out.push_back(p);
    return out;
  }
  // The vertices and indices the last efx_draw wrote, read back from the
  // device's buffers of the slot it used.
  template <typename T, typename Buffer>
  static std::vector<T> read_back(Buffer* const* buffers, uint32_t next_slot, uint32_t count) {
    std::vector<T> out(count);
    void* data = nullptr;
    // Drawing moves the slot on when it is done, so the last one used is one behind. Adding the
    // count less one avoids an unsigned wrap below zero: with three slots and a next slot of 0, (0
    // + 3 - 1) % 3 gives 2.
    Buffer* buffer = buffers[(next_slot + efx_buffer_slots - 1) % efx_buffer_slots];
    // When the lock fails the result stays zeroed at full length, so the caller's comparison of
    // values reports it rather than a crash.
    if (!out.empty() && buffer->Lock(0, 0, &data, 0) == D3D_OK) {
      std::memcpy(out.data(), data, out.size() * sizeof(T));
      buffer->Unlock();
    }
    return out;
  }
  std::vector<efx_vertex> drawn_vertices() {
    const efx_render& rd = efx_render_data();
    return read_back<efx_vertex>(rd.vertex_buffers, rd.vertex_slot, rd.vertices_used);
  }
  std::vector<uint16_t> drawn_indices() {
    const efx_render& rd = efx_render_data();
    return read_back<uint16_t>(rd.index_buffers, rd.index_slot, rd.indices_used);
  }
  // Gone from the frame: its particles (each holds the instance) and the
  // caller's reference.
  void remove(FxInstance* instance) {
    // Clearing needs the global spin lock. The particles' holds go first, then the caller's
    // reference, and only then can the collection take the instance away; `instance` must not be
    // used afterwards. Tests that loop over rows call this so that one row's sprites do not appear
    // in the next row's frame.
    global_spin_lock_enter();
    efx_instance_clear(instance);
    global_spin_lock_leave();
    efx_instance_release(instance);
    efx_collect_instances(state);
  }
  const std::vector<ngl_mesh_add>& entries() { return ngl_current_frame().meshes; }
  static nglMeshSection* section_of(const ngl_mesh_add& add) { return add.mesh->sections[0].section; }

  efx_state* state = nullptr;
  nglMaterial material;
  nglMaterial other_material;

 private:
  ngl_dynamic_buffers buffers_;
  nglScene* scene_ = nullptr;
  // Tells TearDown whether the saved random state holds real values. TearDown also runs when SetUp
  // failed, and then start() was never reached.
  bool started_ = false;
  size_t managed_before_ = 0;
  uint32_t saved_bits_ = 0, saved_pairs_ = 0;
};

// A frame of our own for the allocation rules, without the device.
class EfxDrawAllocation : public ::testing::Test {
 protected:
  // Points the shared render data at vectors of exactly the default limits, so allocations are
  // checked against the real bounds while no buffer is locked. The old pointers are kept for
  // TearDown, as these would dangle once the fixture is destroyed.
  void SetUp() override {
    efx_render& rd = efx_render_data();
    saved_vertices = rd.vertex_data;
    saved_indices = rd.index_data;
    rd.vertex_data = vertices.data();
    rd.index_data = indices.data();
    rd.vertices_used = rd.indices_used = 0;
  }
  void TearDown() override {
    efx_render& rd = efx_render_data();
    rd.vertex_data = saved_vertices;
    rd.index_data = saved_indices;
    rd.vertices_used = rd.indices_used = 0;
  }
  // Asks for one sprite's worth, 4 vertices and 6 indices, and reports only whether both were
  // granted. The tests read the counters for the rest.
  bool quad() {
    efx_vertex* v;
    uint16_t* i;
    uint16_t fv, fi;
    return efx_alloc_geometry(4, &v, &fv, 6, &i, &fi);
  }
  std::vector<efx_vertex> vertices = std::vector<efx_vertex>(efx_default_vertex_limit);
  std::vector<uint16_t> indices = std::vector<uint16_t>(efx_default_index_limit);
  efx_vertex* saved_vertices = nullptr;
  uint16_t* saved_indices = nullptr;
};

TEST_F(EfxDrawAllocation, TheFrameHoldsFourThousandQuadsRefusesTheNextAndStillTakesASmallerRequest) {
  efx_render& rd = efx_render_data();
  // 4000 quads take 4000 * 4 = 16000 vertices, all there are, but only 24000 of the 48000 indices.
  // The refusal that follows is therefore due to the vertices, and it must leave both counters
  // untouched.
  for (int q = 0; q < 4000; ++q) ASSERT_TRUE(quad()) << "quad " << q;
  EXPECT_EQ(rd.vertices_used, 16000u);
  EXPECT_EQ(rd.indices_used, 24000u);
  EXPECT_FALSE(quad());
  EXPECT_EQ(rd.vertices_used, 16000u);
  EXPECT_EQ(rd.indices_used, 24000u);
  // Room for three vertices: a quad is refused, a request of two fits and
  // lands where the room starts.
  efx_free_vertices(3);
  EXPECT_FALSE(quad());
  efx_vertex* v = nullptr;
  uint16_t first = 0;
  ASSERT_TRUE(efx_alloc_vertices(2, &v, &first));
  // Freeing three took the counter from 16000 to 15997, and that is the index handed out. The two
  // vertices move it to 15999, with one still free.
  EXPECT_EQ(first, 15997u);
  EXPECT_EQ(v, rd.vertex_data + 15997);
  EXPECT_EQ(rd.vertices_used, 15999u);
}

TEST_F(EfxDrawAllocation, AnOddIndexCountNeedsOneMoreThanItTakes) {
  efx_render& rd = efx_render_data();
  // The limit is 48000 indices, and the check rounds an odd count up to even. 47997 + 3 would end
  // exactly at 48000 but needs 47997 + 4 = 48001, so it is refused; 47996 + 3 needs exactly 48000
  // and passes. The zero count succeeds with a pointer one past the end, which must not be written
  // through.
  struct row {
    uint32_t used, count;
    bool taken;
  } rows[] = {
      {47999, 1, false},  // would fill the room exactly: refused
      {47998, 1, true},   // leaves one over
      {47998, 2, true},   // an even count may fill it
      {47997, 3, false},
      {47996, 3, true},
      {48000, 0, true},  // nothing fits in nothing
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.used << " + " << r.count);
    rd.indices_used = r.used;
    uint16_t* at = nullptr;
    uint16_t first = 0;
    EXPECT_EQ(efx_alloc_indices(r.count, &at, &first), r.taken);
    // Taken counts grow by the count itself, not rounded up.
    EXPECT_EQ(rd.indices_used, r.taken ? r.used + r.count : r.used);
    if (r.taken) {
      EXPECT_EQ(at, rd.index_data + r.used);
    }
  }
}

TEST_F(EfxDrawAllocation, RefusedIndicesGiveTheVerticesBackAndOnlyWhatIsUsedCanBeFreed) {
  efx_render& rd = efx_render_data();
  // Leaves four indices where a quad needs six. The vertices are granted first and must be handed
  // back when the indices fail, or each refused quad would use up four of them for the rest of the
  // frame.
  rd.indices_used = 47996;
  EXPECT_FALSE(quad());
  EXPECT_EQ(rd.vertices_used, 0u);
  rd.vertices_used = 3;
  // The counter is unsigned: taking 4 from 3 would wrap to a huge value and make every later
  // request fail, so an excessive free is ignored.
  efx_free_vertices(4);  // more than is used: nothing
  EXPECT_EQ(rd.vertices_used, 3u);
  efx_free_geometry(3, 47996);
  EXPECT_EQ(rd.vertices_used, 0u);
  EXPECT_EQ(rd.indices_used, 0u);
}

TEST(EfxDrawFade, NearAndFarFadesTakeTheSmallerFactor) {
  FxElement element{};
  efx_view view{};
  view.camera = efx_test_at(0, 0, 0);
  FxDrawState draw{};
  draw.element = &element;
  draw.view = &view;
  // The near factor falls from 1 to 0 over its range and the far factor rises from 0 to 1. In the
  // last row, at 12.5, the near one is (20 - 12.5) / 10 = 0.75 and the far one (12.5 - 10) / 10 =
  // 0.25, so 0.25 wins. The small constant is added once if either range is set, so a faded result
  // can lie slightly above 1; with both ranges zero the fade stays exactly 1.
  struct row {
    float near_start, near_range, far_start, far_range, distance, fade;
  } rows[] = {
      {0, 0, 0, 0, 15, 1.0f},                     // no fade at all: exactly 1
      {10, 10, 0, 0, 15, 0.5f + 0.0019607844f},   // half way out
      {10, 10, 0, 0, 5, 1.0f + 0.0019607844f},    // before the near fade
      {10, 10, 0, 0, 25, 0.0019607844f},          // past it
      {0, 0, 10, 10, 12.5f, 0.25f + 0.0019607844f},  // fading in
      {0, 0, 10, 10, 5, 0.0019607844f},           // not yet visible
      {10, 10, 10, 10, 12.5f, 0.25f + 0.0019607844f},  // both: the smaller
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.near_start << " " << r.far_start << " at " << r.distance);
    element.near_fade_start = r.near_start;
    element.near_fade_range = r.near_range;
    element.far_fade_start = r.far_start;
    element.far_fade_range = r.far_range;
    draw.position[0] = 0;
    draw.position[1] = r.distance;
    draw.position[2] = 0;
    // Reset for each row so that the fade worked out for the row before cannot enter this one.
    draw.cursor.fade = 1.0f;
    efx_distance_fade(&draw);
    EXPECT_FLOAT_EQ(draw.cursor.fade, r.fade);
  }
}

TEST(EfxDrawTexture, AtlasFramesScrollAndFlips) {
  FxElement element{};
  FxParticle particle{};
  FxDrawState draw{};
  draw.element = &element;
  draw.particle = &particle;
  // The six results map a corner (s, t) to u = ou + du0 * s + du1 * t and v = ov + dv0 * s + dv1 *
  // t. Frame 5 with 2 column bits is column 5 & 3 = 1 and row 5 >> 2 = 1, hence offsets of 0.25
  // and 0.25. At 10 frames a second and an age of 250 ms, 2 frames have passed; with start frame 1
  // that is frame 3, the last of a 2 x 2 atlas.
  struct row {
    const char* name;
    uint32_t flags;
    // In atlas_flags, 2 takes the frame from the emission index, 4 spreads the frames over the
    // life and 8 makes the loop count apply. At 200 frames a second, 25 ms give frame 5, which
    // loops to 5 - 4 = 1; 40 ms give frame 8, the end of 2 cycles of 4, so frame 3 is held.
    uint8_t atlas_flags, start, fps, loops, column_bits, row_bits;
    int16_t frames;
    uint8_t flip_bits;
    float age, normalized_age;
    uint8_t emission;
    // A flipped mapping may leave the range 0 to 1: the quarter turn gives u = 1 + t and v = -s.
    // It still covers one whole tile, provided the texture repeats.
    float ou, du0, du1, ov, dv0, dv1;
  } rows[] = {
      {"single frame", 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1},
      {"frame 5 of 16 in 4 x 4", 0, 0, 5, 0, 0, 2, 2, 16, 0, 0, 0, 0, 0.25f, 0.25f, 0, 0.25f, 0, 0.25f},
      {"emission index picks the frame", 0, 2, 0, 0, 0, 2, 2, 16, 0, 0, 0, 6, 0.5f, 0.25f, 0, 0.25f, 0, 0.25f},
      {"play once over the life", 0, 4, 0, 0, 0, 2, 2, 16, 0, 0, 0.5f, 0, 0, 0.25f, 0, 0.5f, 0, 0.25f},
      {"frames per second", 0, 0, 1, 10, 0, 1, 1, 4, 0, 250, 0, 0, 0.5f, 0.5f, 0, 0.5f, 0, 0.5f},
      // Loop count 2 of 4 frames at 1 frame/ms: frame 5 still loops, frame 8
      // is past the second cycle and shows the last frame.
      {"second cycle", 0, 8, 0, 200, 2, 1, 1, 4, 0, 25, 0, 0, 0.5f, 0.5f, 0, 0, 0, 0.5f},
      {"past the second cycle", 0, 8, 0, 200, 2, 1, 1, 4, 0, 40, 0, 0, 0.5f, 0.5f, 0, 0.5f, 0, 0.5f},
      {"mirrored in u", texture_flip, 0, 0, 0, 0, 0, 0, 1, 0x18, 0, 0, 0, 1, -1, 0, 0, 0, 1},
      {"turned a quarter", texture_flip, 0, 0, 0, 0, 0, 0, 1, 0x42, 0, 0, 0, 1, 0, 1, 0, -1, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    element.flags = r.flags;
    element.atlas_flags = r.atlas_flags;
    element.atlas_start_frame = r.start;
    element.atlas_fps = r.fps;
    element.atlas_loop_count = r.loops;
    element.atlas_column_bits = r.column_bits;
    element.atlas_row_bits = r.row_bits;
    element.atlas_frame_count = r.frames;
    element.texture_flip_bits = r.flip_bits;
    draw.age = r.age;
    draw.normalized_age = r.normalized_age;
    particle.emission = r.emission;
    float ou, ov, du[2], dv[2];
    efx_texture_coords(&draw, &ou, du, &ov, dv);
    EXPECT_FLOAT_EQ(ou, r.ou);
    EXPECT_FLOAT_EQ(du[0], r.du0);
    EXPECT_FLOAT_EQ(du[1], r.du1);
    EXPECT_FLOAT_EQ(ov, r.ov);
    EXPECT_FLOAT_EQ(dv[0], r.dv0);
    EXPECT_FLOAT_EQ(dv[1], r.dv1);
  }
}

TEST(EfxDrawTexture, ScrollingOffsetsWrapAndScaleTheAxes) {
  FxElement element{};
  element.flags = texture_scrolling;
  element.atlas_frame_count = 1;
  // The u terms sit in words 0, 2 and 4 and the v terms six words later. Words not set here are
  // zero from the element's initialisation, so v has no offset and its sum is just 750 * -0.002 =
  // -1.5, of which -0.5 is kept.
  float* t = element.texture_scroll;
  t[0] = 2.0f;    // u scale
  t[2] = 0.5f;    // u offset
  t[4] = 0.001f;  // u speed per ms
  t[6] = 1.0f;    // v scale
  t[10] = -0.002f;
  FxDrawState draw{};
  draw.element = &element;
  // No particle is set in the draw state, so scrolling with a single frame has to work from the
  // element and the age alone.
  draw.age = 750.0f;
  float ou, ov, du[2], dv[2];
  efx_texture_coords(&draw, &ou, du, &ov, dv);
  EXPECT_FLOAT_EQ(ou, 0.25f);   // 0.75 + 0.5 wraps to its fraction
  EXPECT_FLOAT_EQ(ov, -0.5f);   // truncation keeps the sign
  EXPECT_FLOAT_EQ(du[0], 2.0f);
  EXPECT_FLOAT_EQ(dv[1], 1.0f);
}

TEST(EfxDrawColour, RedHighWordsBecomeAlphaHighAndBlendAcrossTheInterval) {
  FxElement element{};
  element.rotation_start = 1.0f;
  float samples[2][12] = {};
  element.visual_samples = samples[0];
  element.visual_interval_count = 1;
  // The samples hold red in the top byte and alpha in the lowest, while the device colour has
  // alpha on top: 0xFF0000FF turns into 0xFFFF0000. Results are cut, not rounded: half of 255 is
  // 127.5 and becomes 0x7F, for the faded alpha as well as for the blended red.
  struct row {
    uint32_t a, next;
    float fraction, fade;
    uint32_t d3d;
  } rows[] = {
      {0xFF0000FFu, 0xFF0000FFu, 0, 1, 0xFFFF0000u},    // red
      {0x00FF00FFu, 0x00FF00FFu, 0, 1, 0xFF00FF00u},    // green
      {0x0000FFFFu, 0x0000FFFFu, 0, 1, 0xFF0000FFu},    // blue
      {0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0.5f, 0x7FFFFFFFu}, // the fade scales alpha only
      {0xFF0000FFu, 0x000000FFu, 0.5f, 1, 0xFF7F0000u}, // half way to the next sample
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << r.a);
    put_colour(samples[0], 0, r.a);
    put_colour(samples[0], 6, r.a);
    put_colour(samples[1], 0, r.next);
    put_colour(samples[1], 6, r.next);
    efx_sample_cursor cursor{};
    efx_visual_sample_at(&element, 0, r.fraction, &cursor);
    cursor.fade = r.fade;
    efx_visual_state visual{};
    // With a life of 0 the speed terms vanish, so the rotation must be exactly rotation_start.
    efx_visual_colour(&cursor, 0.0f, &visual);
    EXPECT_EQ(visual.colour, r.d3d);
    EXPECT_FLOAT_EQ(visual.rotation, 1.0f);
  }
  // The rotation over the interval: speeds at both ends and the accumulated
  // turn, each times the life.
  samples[0][1] = 0.001f;
  samples[0][2] = 0.5f;
  samples[1][1] = 0.003f;
  efx_sample_cursor cursor{};
  efx_visual_sample_at(&element, 0, 0.5f, &cursor);
  efx_visual_state visual{};
  efx_visual_colour(&cursor, 1000.0f, &visual);
  // The speed goes linearly from one sample to the next, so the turn is its integral: at fraction
  // f = 0.5 the first speed weighs f - f * f / 2 = 0.375 and the second f * f / 2 = 0.125. In
  // numbers, 1 + 1000 * (0.000375 + 0.5 + 0.000375) = 501.75.
  EXPECT_FLOAT_EQ(visual.rotation, 1.0f + 1000.0f * (0.001f * 0.375f + 0.5f + 0.003f * 0.125f));
}

TEST(EfxDrawSamples, TheCursorStaysOnTheSamplesThereAre) {
  FxElement element{};
  float samples[3][12] = {};
  element.visual_samples = samples[0];
  element.visual_interval_count = 2;
  samples[0][3] = 1.0f;
  samples[1][3] = 3.0f;
  samples[2][3] = 7.0f;
  // `t` runs from 0 to 1 over both intervals: 0.75 * 2 = 1.5 is sample 1 and half way on, so the
  // width is (3 + 7) / 2 = 5. At 1 and above the cursor stands on the last sample with nothing
  // blended in, as there is no further sample to read; below 0 it stands on the first.
  struct row {
    float t, width;
    int sample;
  } rows[] = {{0, 1, 0}, {0.25f, 2, 0}, {0.5f, 3, 1}, {0.75f, 5, 1}, {1, 7, 2}, {1.5f, 7, 2}, {-1, 1, 0}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.t);
    efx_sample_cursor cursor{};
    efx_visual_sample_at(&element, 0, r.t, &cursor);
    EXPECT_EQ(cursor.sample, samples[r.sample]);
    efx_visual_state visual{};
    efx_visual_sizes(&cursor, &visual);
    EXPECT_FLOAT_EQ(visual.width, r.width);
    EXPECT_FLOAT_EQ(visual.height, r.width);  // no height curve: the width
  }
}

// The sprite kinds as the frame draws them: one particle of each setting,
// its four corners (position, texture) and colour as written to the device
// buffer. The camera is the identity at (0, 0, -10); the quad is 1 wide and
// 2 high about the particle, which sits at the origin.
TEST_F(EfxDraw, SpriteSettingsGiveTheirCornersAndTextureCoordinates) {
  start();
  struct corner {
    float x, y, z, u, v;
  };
  // Corners run bottom left, top left, top right, bottom right, with v growing downwards. A
  // rotation takes (x, y) to (-y, x) at a quarter turn, so (-1, -2) lands on (2, -1). The pivot
  // moves the quad back by pivot times size: 0.5 * 1 in x and 0.25 * 2 in y, which takes (-1, -2)
  // to (-1.5, -2.5). The streak has the full height, 2 * 2 = 4, behind the particle instead of
  // half on either side.
  struct row {
    const char* name;
    uint8_t type;
    uint32_t flags;
    void (*setup)(sprite_effect&);
    float rotation;
    corner corners[4];
  } rows[] = {
      {"camera-facing", 0, 0, nullptr, 0,
       {{-1, -2, 0, 0, 1}, {-1, 2, 0, 0, 0}, {1, 2, 0, 1, 0}, {1, -2, 0, 1, 1}}},
      {"turned a quarter", 0, 0, nullptr, pi / 2,
       {{2, -1, 0, 0, 1}, {-2, -1, 0, 0, 0}, {-2, 1, 0, 1, 0}, {2, 1, 0, 1, 1}}},
      {"pivot", 0, quad_pivot,
       [](sprite_effect& e) {
         e.elements[0].pivot_x = 0.5f;
         e.elements[0].pivot_y = 0.25f;
       },
       0, {{-1.5f, -2.5f, 0, 0, 1}, {-1.5f, 1.5f, 0, 0, 0}, {0.5f, 1.5f, 0, 1, 0}, {0.5f, -2.5f, 0, 1, 1}}},
      {"atlas frame 5 of 16", 0, 0,
       [](sprite_effect& e) {
         e.elements[0].atlas_frame_count = 16;
         e.elements[0].atlas_column_bits = 2;
         e.elements[0].atlas_row_bits = 2;
         e.elements[0].atlas_start_frame = 5;
       },
       0,
       {{-1, -2, 0, 0.25f, 0.5f}, {-1, 2, 0, 0.25f, 0.25f}, {1, 2, 0, 0.5f, 0.25f}, {1, -2, 0, 0.5f, 0.5f}}},
      {"mirrored texture", 0, texture_flip, [](sprite_effect& e) { e.elements[0].texture_flip_bits = 0x18; }, 0,
       {{-1, -2, 0, 1, 1}, {-1, 2, 0, 1, 0}, {1, 2, 0, 0, 0}, {1, -2, 0, 0, 1}}},
      // Facing along +y in the instance's frame at (5, 0, 0): the quad lies
      // in the x-z plane.
      {"oriented, facing up", 1, facing_turn | frame_transform,
       [](sprite_effect& e) { e.elements[0].facing_y = 1.0f; }, 0,
       {{4, 0, 2, 0, 1}, {4, 0, -2, 0, 0}, {6, 0, -2, 1, 0}, {6, 0, 2, 1, 1}}},
      // Moving up: the streak trails below the particle, its width across
      // the line to the camera.
      {"streak", 3, 0,
       [](sprite_effect& e) {
         const float up[3] = {0, 1, 0};
         e.world_velocity(0, up, up);
       },
       0, {{1, -4, 0, 0, 1}, {1, 0, 0, 0, 0}, {-1, 0, 0, 1, 0}, {-1, -4, 0, 1, 1}}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    sprite_effect e(&material);
    e.elements[0].type = r.type;
    // The flags are added, not assigned, because the constructor has already set separate_height;
    // dropping it would make the quad 1 high instead of 2. The row's own setup runs after this and
    // may replace the shared settings.
    e.elements[0].flags |= r.flags;
    e.elements[0].rotation_start = r.rotation;
    if (r.setup != nullptr) r.setup(e);
    // An element in the instance's frame gets an instance away from the origin, so the expected
    // corners around x = 5 prove that the instance's transform was applied to the particle's local
    // position of 0.
    const matrix4x4 at = efx_test_at((r.flags & frame_transform) ? 5.0f : 0.0f, 0, 0);
    FxInstance* instance = spawn(e, at);
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(sprites(instance).size(), 1u);
    FxParticle* p = sprites(instance)[0];
    // Pinned by hand so that the corners depend on the settings under test alone and not on where
    // the spawn put the particle.
    p->position[0] = p->position[1] = p->position[2] = 0.0f;
    new_frame();
    efx_draw();
    const std::vector<efx_vertex> v = drawn_vertices();
    ASSERT_EQ(v.size(), 4u);
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(v[i].position[0], r.corners[i].x, 1e-5f);
      EXPECT_NEAR(v[i].position[1], r.corners[i].y, 1e-5f);
      EXPECT_NEAR(v[i].position[2], r.corners[i].z, 1e-5f);
      EXPECT_FLOAT_EQ(v[i].u, r.corners[i].u);
      EXPECT_FLOAT_EQ(v[i].v, r.corners[i].v);
      EXPECT_EQ(v[i].colour, 0xFFFF0000u);  // red-high 0xFF0000FF as a device colour
    }
    // Two triangles share the diagonal from corner 0 to corner 2.
    EXPECT_EQ(drawn_indices(), (std::vector<uint16_t>{0, 1, 2, 2, 3, 0}));
    ASSERT_EQ(entries().size(), 1u);
    nglMeshSection* s = section_of(entries()[0]);
    EXPECT_EQ(s->index_count, 6u);
    EXPECT_EQ(s->index_offset, 0u);
    EXPECT_EQ(s->material, &material);
    // A vertex is 12 bytes of position, 4 of colour and 8 of texture coordinates.
    EXPECT_EQ(s->vertex_stride, 24u);
    // The section is given the whole buffer's vertex count, not the four vertices in use; the
    // index range is what selects the quad.
    EXPECT_EQ(s->vertex_count, efx_default_vertex_limit);
    EXPECT_EQ(s->primitive_type, 4u);
    remove(instance);
  }
}

TEST_F(EfxDraw, OneBatchPerMaterialAndLayerAndNeverAcrossInstances) {
  start();
  // Each element gives one particle, so one joined batch has 2 * 6 = 12 indices and a split gives
  // 6 and 6. A batch has to end where the material or the layer changes, because an entry carries
  // one material and one depth bias.
  struct row {
    const char* name;
    uint8_t second_layer;
    bool second_material;
    std::vector<uint32_t> counts;
  } rows[] = {
      {"same material and layer", 0, false, {12}},
      {"another layer", 3, false, {6, 6}},
      {"another material", 0, true, {6, 6}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    sprite_effect e(&material, 2);
    e.elements[1].sort_layer = r.second_layer;
    if (r.second_material) e.elements[1].visuals.pointer = &other_material;
    FxInstance* instance = spawn(e);
    ASSERT_NE(instance, nullptr);
    new_frame();
    efx_draw();
    std::vector<uint32_t> counts;
    for (const ngl_mesh_add& add : entries()) counts.push_back(section_of(add)->index_count);
    EXPECT_EQ(counts, r.counts);
    if (r.second_layer != 0) {
      ASSERT_EQ(entries().size(), 2u);
      EXPECT_EQ(entries()[0].record.flags, 0x80000001u);
      EXPECT_EQ(entries()[1].record.flags, 0x201u);
      EXPECT_FLOAT_EQ(entries()[1].record.depth_bias, 0.15f);
      // Six 16-bit indices come before it, 6 * 2 = 12 bytes.
      EXPECT_EQ(section_of(entries()[1])->index_offset, 12u);  // bytes: the second quad's indices
    }
    remove(instance);
  }
  // Two instances of one material: an entry each.
  sprite_effect e(&material);
  // Same definition, material and place, so nothing but the change of instance can split the batch
  // here.
  FxInstance* a = spawn(e);
  FxInstance* b = spawn(e);
  new_frame();
  efx_draw();
  EXPECT_EQ(entries().size(), 2u);
  remove(a);
  remove(b);
}

TEST_F(EfxDraw, AParticleWithNoAlphaOrOutsideTheViewLeavesNothing) {
  start();
  sprite_effect e(&material, 2);
  e.colour(0, 0xFF000000u);  // alpha 0
  FxInstance* instance = spawn(e);
  ASSERT_NE(instance, nullptr);
  // The second is far outside the planes.
  for (FxParticle* p : sprites(instance))
    if (p->element == 1) p->position[0] = 5000.0f;
  efx_draw();
  EXPECT_EQ(efx_render_data().vertices_used, 0u);
  EXPECT_EQ(efx_render_data().indices_used, 0u);
  EXPECT_TRUE(entries().empty());
  // A boxed definition skips the per-particle test: the outside one draws.
  e.effect.bounds_tag = 0x584F42u;  // "BOX"
  e.effect.bounds_flags = 1;
  new_frame();
  efx_draw();
  EXPECT_EQ(efx_render_data().vertices_used, 4u);
  efx_instance_release(instance);
}

// A visual loaded only by name: resolving the definition finds the
// renderer's material, and the batch drawn with it carries it.
TEST_F(EfxDraw, AMaterialResolvedByNameIsTheDrawnBatchsMaterial) {
  start();
  material.name.hash = string_hash(compute_string_hash("efx_draw_material"));
  // The hash is the dictionary's key and so has to be set before the insertion. The dictionary is
  // global while the material belongs to the fixture, which is why the entry is removed again at
  // the end of the test.
  nglSkipList& materials = ngl_resource_dictionaries[ngl_registry_materials];
  materials.insert<ngl_resource_name_key>(&material);
  sprite_effect e(nullptr);
  // Starts with no pointer, just the name's hash; resolving has to come before the spawn and the
  // draw so that a real material is there to be batched.
  e.elements[0].visuals = {nullptr, compute_string_hash("efx_draw_material")};
  efx_resolve_definition(&e.effect);
  FxInstance* instance = spawn(e);
  ASSERT_NE(instance, nullptr);
  new_frame();
  efx_draw();
  ASSERT_EQ(entries().size(), 1u);
  EXPECT_EQ(section_of(entries()[0])->material, &material);
  EXPECT_EQ(section_of(entries()[0])->index_count, 6u);
  remove(instance);
  materials.remove<ngl_resource_name_key>(&material);
}

TEST_F(EfxDraw, AFrameWithNothingLocksAndUnlocksAndSubmitsNothingAndTheSlotsTurnZeroOneTwoZero) {
  start();
  sprite_effect e(&material);
  std::vector<uint32_t> slots;
  std::vector<IDirect3DVertexBuffer9*> buffers;
  // The first frame has no instance, to show that an empty frame also moves the slot on. With
  // three slots the fourth frame is the first to come round to slot 0 again.
  for (int frame = 0; frame < 4; ++frame) {
    SCOPED_TRACE(frame);
    FxInstance* instance = frame == 0 ? nullptr : spawn(e);
    // Read before efx_draw, which moves the slot on; afterwards it would name the next frame's
    // buffers.
    slots.push_back(efx_render_data().vertex_slot);
    EXPECT_EQ(efx_render_data().index_slot, slots.back());
    new_frame();
    // Cleared after the spawn and the new frame so that the counts cover efx_draw alone: one lock
    // for the vertex buffer and one for the index buffer.
    d3d9_control_clear_log();
    efx_draw();
    EXPECT_EQ(d3d9_control_count("Lock"), 2u);
    EXPECT_EQ(d3d9_control_count("Unlock"), 2u);
    if (frame == 0) {
      EXPECT_TRUE(entries().empty());
    } else {
      ASSERT_EQ(entries().size(), 1u);
      buffers.push_back(section_of(entries()[0])->vertex_buffer);
      remove(instance);
    }
  }
  EXPECT_EQ(slots, (std::vector<uint32_t>{0, 1, 2, 0}));
  const efx_render& rd = efx_render_data();
  // Frames 1 to 3 are the ones with an entry, hence buffers 1, 2 and 0. Turning the slots keeps a
  // frame from writing into the buffer the previous one was drawn from.
  EXPECT_EQ(buffers, (std::vector<IDirect3DVertexBuffer9*>{rd.vertex_buffers[1], rd.vertex_buffers[2],
                                                           rd.vertex_buffers[0]}));
}

TEST_F(EfxDraw, ARefusedBufferLeavesDrawingOffWithoutACrashOrALeak) {
  const size_t before = d3d9_control_live_in_pool(D3DPOOL_MANAGED);
  // Far more than the device hands out: the vertex buffers are refused.
  efx_set_vertex_limit(0x7FFFFFFFu / 24);
  start();
  // A refusal does not undo the start-up: instances can still be spawned, and has_buffers alone
  // tells the drawing to stop before it locks anything.
  EXPECT_EQ(efx_render_data().initialised, 1);
  EXPECT_EQ(efx_render_data().has_buffers, 0);
  EXPECT_EQ(d3d9_control_live_in_pool(D3DPOOL_MANAGED), before);
  sprite_effect e(&material);
  FxInstance* instance = spawn(e);
  ASSERT_NE(instance, nullptr);
  d3d9_control_clear_log();
  efx_draw();
  EXPECT_EQ(d3d9_control_count("Lock"), 0u);
  EXPECT_TRUE(entries().empty());
  efx_instance_release(instance);
}

TEST_F(EfxDraw, InstancesDrawFarthestFirstAndKeepTheirOrderInsideTheBand) {
  start();
  sprite_effect e(&material);
  // No particles are wanted, as the test looks only at the order of the instances.
  e.elements[0].rate = 0;
  // Three instances along x, the camera at the origin.
  camera_at(0, 0, 0);
  FxInstance* near = spawn(e, efx_test_at(10, 0, 0));
  FxInstance* far = spawn(e, efx_test_at(30, 0, 0));
  FxInstance* middle = spawn(e, efx_test_at(20, 0, 0));
  auto order = [&] {
    std::vector<FxInstance*> out;
    // The ring's positions keep counting up and are reduced to a slot at the moment of use, so the
    // walk compares with != and also works across the point where the counter wraps.
    for (uint32_t p = state->ring_tail; p != state->ring_published; ++p)
      out.push_back(&state->instances[state->ring_slots[p % efx_instance_capacity]]);
    return out;
  };
  efx_sort_instances(state);
  EXPECT_EQ(order(), (std::vector<FxInstance*>{far, middle, near}));
  // Equal to within the band (0.005 % farther): no swap, frame after frame.
  near->target_transform = efx_test_at(20.0005f, 0, 0);
  for (int frame = 0; frame < 3; ++frame) {
    efx_sort_instances(state);
    EXPECT_EQ(order(), (std::vector<FxInstance*>{far, middle, near}));
  }
  // Past it (0.02 %): drawn before.
  near->target_transform = efx_test_at(20.002f, 0, 0);
  efx_sort_instances(state);
  EXPECT_EQ(order(), (std::vector<FxInstance*>{far, near, middle}));
  for (FxInstance* i : {near, far, middle}) efx_instance_release(i);
}

TEST_F(EfxDraw, SpriteListsSortByLayerPlusElementIndexThenNearestFirst) {
  start();
  // Layers 2, 0, 1, 0 for elements 0..3: groups (layer + element) 2, 1, 3
  // and 3. A comparison of the layer first would put element 0 last.
  sprite_effect e(&material, 4);
  const uint8_t layers[4] = {2, 0, 1, 0};
  for (int i = 0; i < 4; ++i) {
    e.elements[i].sort_layer = layers[i];
    // Exactly two particles for each element, to match the two keys each has in the table below.
    e.elements[i].rate = 2;
  }
  FxInstance* instance = spawn(e);
  ASSERT_NE(instance, nullptr);
  // Keys as distances: each element's two particles, and elements 2 and 3
  // interleaved inside their shared group.
  const int32_t keys[4][2] = {{50, 10}, {70, 20}, {40, 5}, {30, 8}};
  int seen[4] = {};
  // `seen` counts the particles met so far per element, so an element's first particle in the list
  // takes its first key and the next one its second. Smaller keys are nearer.
  for (FxParticle* p : sprites(instance)) p->sort_key = keys[p->element][seen[p->element]++];
  instance->sprite_cursor = efx_no_link;  // all of it is new
  efx_sort_new_particles(state, instance);
  std::vector<std::pair<int, int32_t>> got;
  for (FxParticle* p : sprites(instance)) got.push_back({p->element, p->sort_key});
  EXPECT_EQ(got, (std::vector<std::pair<int, int32_t>>{{1, 20}, {1, 70}, {0, 10}, {0, 50}, {2, 5}, {3, 8}, {3, 30},
                                                       {2, 40}}));
  // The links run both ways and the sorted part now starts at the head.
  FxParticle* previous = nullptr;
  // The head's `previous` has to resolve to null, and every later one to the particle just
  // visited.
  for (FxParticle* p : sprites(instance)) {
    EXPECT_EQ(efx_particle_at(state, p->previous), previous);
    previous = p;
  }
  EXPECT_EQ(instance->sprite_cursor, instance->sprite_list);
  efx_instance_release(instance);
}

TEST_F(EfxDraw, TheUpdateSortsParticlesAsTheyJoinTheList) {
  start();
  sprite_effect e(&material, 2);
  // Particles must arrive in several updates, so that new ones are merged into a part of the list
  // sorted earlier. The long life keeps any from dying within the 300 ms.
  e.effect.group_a = 2;  // emitted over time
  e.effect.group_b = 0;
  e.effect.duration_ms = 100000;
  for (int i = 0; i < 2; ++i) {
    e.elements[i].rate = 100;
    e.elements[i].count = 0x7FFFFFFF;
    e.elements[i].life_min = 100000;
  }
  e.elements[0].sort_layer = 1;  // group 1 as element 1's: by key only
  FxInstance* instance = spawn(e);
  ASSERT_NE(instance, nullptr);
  // Moving away from the camera, each frame's particles lie farther.
  for (int32_t t = 100; t <= 300; t += 100) {
    // The instance moves to z = 10, 20 and 30 with the camera at z = -10, so later particles get
    // larger keys and belong at the back of the list.
    efx_instance_set_target_transform(instance, efx_test_at(0, 0, static_cast<float>(t) / 10.0f));
    state->time_ms = t;
    ++state->frame_number;
    efx_update_all();
  }
  std::vector<FxParticle*> list = sprites(instance);
  ASSERT_GE(list.size(), 4u);
  for (size_t i = 1; i < list.size(); ++i) EXPECT_LE(list[i - 1]->sort_key, list[i]->sort_key);
  // Guards the check above: if every key were equal, it would pass without any sorting.
  EXPECT_LT(list.front()->sort_key, list.back()->sort_key);
  EXPECT_EQ(instance->sprite_cursor, instance->sprite_list);
  efx_instance_release(instance);
}

TEST_F(EfxDraw, MarksDrawLastAsDecalBoxesWithTheirProjection) {
  start();
  sprite_effect e(&material, 2);
  e.elements[1].type = 12;
  e.elements[1].visuals.pointer = &other_material;
  e.elements[1].life_min = 0;  // a static mark, fixed at its creation
  for (auto& s : e.visual[1]) s[5] = 4.0f;  // depth
  FxInstance* instance = spawn(e);
  ASSERT_NE(instance, nullptr);
  efx_draw();
  ASSERT_EQ(entries().size(), 2u);
  EXPECT_EQ(section_of(entries()[0])->material, &material);
  const ngl_mesh_add& mark = entries()[1];
  EXPECT_EQ(section_of(mark)->material, &other_material);
  EXPECT_EQ(section_of(mark)->index_count, 36u);
  EXPECT_EQ(mark.mesh->name.hash, string_hash(efx_mark_node_hash));
  EXPECT_EQ(mark.record.flags, efx_mark_render_flags);
  // The parameter set carries the projection: the box centre maps to the
  // middle of the box's coordinates.
  uint32_t value = 0;
  ASSERT_FALSE(mark.params.empty());
  ASSERT_TRUE(ngl_instance_value(mark.params.data(), efx_decal_projection_param(), &value));
  const float* projection = reinterpret_cast<const float*>(static_cast<uintptr_t>(value));
  // The matrix has three rows of four, the last column being the offset. The box is centred on the
  // origin, so its centre maps to that offset alone, and 0.5 is the middle of the range 0 to 1.
  for (int row = 0; row < 3; ++row) EXPECT_FLOAT_EQ(projection[4 * row + 3], 0.5f);
  const std::vector<efx_vertex> v = drawn_vertices();
  // The sprite's 4 corners plus the box's 8. Its 36 indices are 6 faces of 2 triangles, written
  // after the sprite's 6, so index 6 is the first of the box and must point past vertices 0 to 3.
  ASSERT_EQ(v.size(), 12u);
  EXPECT_EQ(drawn_indices()[6], 4u);  // the box's indices follow the quad's vertices
  efx_instance_release(instance);
}

TEST_F(EfxDraw, AFrameIsDrawnOnTheMainThreadOnly) {
  start();
  sprite_effect e(&material);
  FxInstance* instance = spawn(e);
  ASSERT_NE(instance, nullptr);
  // Joins before returning, so the captured text and the call counts are complete when they are
  // checked.
  auto off_main = [] {
    std::thread worker([] { efx_draw(); });
    worker.join();
  };
#ifdef NDEBUG
  debug_capture capture;
  d3d9_control_clear_log();
  off_main();
  EXPECT_TRUE(capture.contains("not on the main thread")) << capture.text();
  EXPECT_EQ(d3d9_control_count("Lock"), 0u);
  EXPECT_TRUE(entries().empty());
#else
  // With asserts on, the call ends the process. The death test runs it in a child process, so the
  // drawing on the main thread below still finds its state intact.
  EXPECT_DEATH(off_main(), "main thread");
#endif
  efx_draw();
  EXPECT_EQ(entries().size(), 1u);
  remove(instance);
}

}  // namespace

// The sprite list takes a camera-facing element's terms once and draws its
// particles from them; what it writes must be the dispatch's to the bit,
// for every setting the path takes (and the settings it leaves to the
// dispatch must still go there).
TEST_F(EfxDraw, TheSpriteListWritesWhatTheDispatchWritesToTheBit) {
  start();
  // The setups are plain function pointers and cannot capture anything, so the fixture's materials
  // reach them through this static array. It is filled again on every run because the fixture's
  // addresses may change.
  static nglMaterial* materials[2];
  materials[0] = &material;
  materials[1] = &other_material;
  struct row {
    const char* name;
    // Whether efx_sprite_setup_make is expected to accept the element. Where it declines, the list
    // has to fall back to the dispatch, and the output must still match.
    bool sprite_path;
    void (*setup)(FxElement&, float (*samples)[12]);
  } rows[] = {
      {"a random atlas frame", true,
       [](FxElement& e, float (*)[12]) {
         e.atlas_frame_count = 16;
         e.atlas_column_bits = 2;
         e.atlas_row_bits = 2;
         e.atlas_flags = 1;
       }},
      {"turning", true,
       [](FxElement& e, float (*s)[12]) {
         e.rotation_start = 0.3f;
         e.rotation_start_range = 0.5f;
         for (int i = 0; i < 3; ++i) {
           s[i][1] = 0.002f * static_cast<float>(i + 1);
           s[i][7] = 0.001f;
           s[i][2] = 0.1f;
           s[i][8] = -0.05f;
         }
       }},
      // Not +0: the angle is worked out, and a negative zero keeps its sign.
      {"a start of negative zero", true, [](FxElement& e, float (*)[12]) { e.rotation_start = -0.0f; }},
      {"a spin in the last sample only", true, [](FxElement&, float (*s)[12]) { s[2][1] = 0.004f; }},
      {"pivot and flip", true,
       [](FxElement& e, float (*)[12]) {
         e.flags |= fx_element_flags::quad_pivot | fx_element_flags::texture_flip;
         e.pivot_x = 0.5f;
         e.pivot_y = -0.25f;
         e.texture_flip_bits = 0x96;
       }},
      {"atlas by emission at a frame rate, stopping at the last", true,
       [](FxElement& e, float (*)[12]) {
         e.atlas_frame_count = 8;
         e.atlas_column_bits = 3;
         e.atlas_flags = 2 | 8;
         e.atlas_fps = 30;
         e.atlas_loop_count = 1;
         e.flags |= fx_element_flags::texture_flip;
         e.texture_flip_bits = 0x21;
       }},
      {"atlas over the life", true,
       [](FxElement& e, float (*)[12]) {
         e.atlas_frame_count = 4;
         e.atlas_column_bits = 1;
         e.atlas_row_bits = 1;
         e.atlas_flags = 4;
         e.atlas_start_frame = 1;
       }},
      {"near and far fades", true,
       [](FxElement& e, float (*)[12]) {
         e.near_fade_start = 12.0f;
         e.near_fade_range = 4.0f;
         e.far_fade_start = 9.0f;
         e.far_fade_range = 3.0f;
       }},
      {"a life range in the instance's frame", true,
       [](FxElement& e, float (*)[12]) {
         e.life_range = 300;
         e.flags |= frame_transform;
       }},
      {"the target's frame, one height", true,
       [](FxElement& e, float (*)[12]) {
         // Takes separate_height away again, so the height follows the width even though word 4 is
         // filled. The target's frame differs from the spawn transform in both place and rotation,
         // so a mix-up of the two would show.
         e.flags = (e.flags & ~fx_element_flags::separate_height) | frame_target;
       }},
      {"two visuals", true,
       [](FxElement& e, float (*)[12]) {
         // Static because the element keeps a pointer to it after the setup returns. The entries
         // are assigned, not initialised, so each run stores the current materials.
         static FxReference list[2];
         list[0].pointer = materials[0];
         list[1].pointer = materials[1];
         e.visual_count = 2;
         e.visuals.pointer = list;
       }},
      {"another layer, a fixed random index", true,
       [](FxElement& e, float (*)[12]) {
         e.sort_layer = 2;
         e.flags |= fixed_random_index;
       }},
      {"no alpha in the middle sample", true,
       [](FxElement&, float (*s)[12]) {
         // Alpha is the low byte, here 0. Particles near the middle of their life fade out and may
         // leave no quad, and both routes have to leave out the same ones.
         const uint32_t clear = 0x40404000u;
         put_colour(s[1], 0, clear);
         put_colour(s[1], 6, clear);
       }},
      {"scrolling goes the dispatch", false,
       [](FxElement& e, float (*)[12]) {
         e.flags |= texture_scrolling;
         e.texture_scroll[0] = 1.0f;
         e.texture_scroll[4] = 0.001f;
         e.texture_scroll[6] = 1.0f;
       }},
      {"an oriented sprite goes the dispatch", false, [](FxElement& e, float (*)[12]) { e.type = 1; }},
  };
  for (const efx_draw_fn* table : {efx_draw_table_culled, efx_draw_table_boxed}) {
    for (const row& r : rows) {
      SCOPED_TRACE(r.name);
      SCOPED_TRACE(table == efx_draw_table_culled ? "culled" : "boxed");
      sprite_effect e(&material);
      // Three samples (two intervals), every sample apart and every random
      // range used.
      float samples[3][12] = {};
      for (int i = 0; i < 3; ++i) {
        put_colour(samples[i], 0, 0x80C0FF40u + 0x10203010u * static_cast<uint32_t>(i));
        put_colour(samples[i], 6, 0x204060F0u - 0x01020304u * static_cast<uint32_t>(i));
        samples[i][3] = 0.5f + 0.25f * static_cast<float>(i);
        samples[i][9] = 0.3f;
        samples[i][4] = 1.5f - 0.5f * static_cast<float>(i);
        samples[i][10] = 0.7f;
      }
      FxElement& el = e.elements[0];
      el.rate = 12;
      el.life_min = 400;
      el.visual_samples = samples[0];
      el.visual_interval_count = 2;
      r.setup(el, samples);
      // A quarter turn about z together with an offset, so that a particle taken through the wrong
      // frame or with swapped axes ends up visibly elsewhere.
      matrix4x4 at = efx_test_at(2.0f, -1.0f, 3.0f);
      at.m[0][0] = 0.0f;
      at.m[0][1] = 1.0f;
      at.m[1][0] = -1.0f;
      at.m[1][1] = 0.0f;
      // The previous pass left the clock at 500, so it goes back to 0 before the spawn.
      state->time_ms = 0;
      FxInstance* instance = spawn(e, at);
      ASSERT_NE(instance, nullptr);
      instance->target_transform = efx_test_at(-4.0f, 0.5f, 1.0f);
      const std::vector<FxParticle*> ps = sprites(instance);
      // The special cases below are given to indices 1 to 4, so these particles have to exist,
      // with ordinary ones beside them.
      ASSERT_GE(ps.size(), 6u);
      state->time_ms = 500;
      for (size_t i = 0; i < ps.size(); ++i) {
        const float x = static_cast<float>(i);
        // The product is cut to 8 bits: index 7 gives 259, stored as 3.
        ps[i]->emission = static_cast<uint8_t>(i * 37);
        // Young and old, one past its life and one not yet born; two far
        // outside the view, by the second plane and by the last.
        ps[i]->birth_ms = state->time_ms - static_cast<int32_t>((i * 131) % 520) + (i == 1 ? 60 : 0);
        ps[i]->position[0] = i == 2 ? 5000.0f : 0.7f * x - 3.0f;
        ps[i]->position[1] = 0.3f * x;
        // The negative zero is there for the byte comparison: it equals +0 as a number but differs
        // in its sign bit.
        ps[i]->position[2] = i == 4 ? -0.0f : i == 3 ? 3000.0f : 8.0f - x;
      }
      // The two routes are called directly, without efx_draw, so the culling planes are written
      // straight into the view they read.
      state->pending_view.plane_count = 6;
      const float planes[6][4] = {{1, 0, 0, -1000}, {-1, 0, 0, -1000}, {0, 1, 0, -1000},
                                  {0, -1, 0, -1000}, {0, 0, 1, -1000}, {0, 0, -1, -1000}};
      std::memcpy(state->pending_view.planes, planes, sizeof planes);
      efx_sprite_setup setup;
      EXPECT_EQ(efx_sprite_setup_make(&setup, state, instance, &el, table), r.sprite_path);

      struct written {
        std::vector<efx_vertex> vertices;
        std::vector<uint16_t> indices;
        FxDrawBatch batch;
        std::vector<uint32_t> entries;
      };
      // Runs one route into its own zeroed arrays by pointing the shared render data at them, then
      // restores that data whole. The arrays hold one quad for each particle, so neither route may
      // write more than that. A new frame and a reset batch keep the first run's entries and open
      // batch out of the second.
      auto draw = [&](bool through_list) {
        efx_render& rd = efx_render_data();
        const efx_render saved = rd;
        written w;
        w.vertices.assign(4 * ps.size(), efx_vertex{});
        w.indices.assign(6 * ps.size(), 0);
        rd.vertex_data = w.vertices.data();
        rd.index_data = w.indices.data();
        rd.vertices_used = rd.indices_used = 0;
        new_frame();
        efx_batch_reset(&state->draw_batch);
        if (through_list) {
          efx_draw_sprite_list(instance, state, table);
        } else {
          FxDrawState d;
          // Zeroed as a whole so that no leftover stack bytes can influence the result.
          std::memset(&d, 0, sizeof d);
          d.state = state;
          d.instance = instance;
          d.view = &state->pending_view;
          for (FxParticle* p : ps) efx_draw_particle(state, &d, table, p, false);
        }
        // Trimmed to what was written, which has to happen before `rd = saved` puts the old
        // counters back.
        w.vertices.resize(rd.vertices_used);
        w.indices.resize(rd.indices_used);
        w.batch = state->draw_batch;
        // Points into this run's own index array, so it differs between the runs by nature and
        // would spoil the comparison of the batch's bytes.
        w.batch.first_index_data = nullptr;
        for (const ngl_mesh_add& add : entries()) {
          const nglMeshSection* s = section_of(add);
          uint32_t radius;
          // The radius is kept as its bits, so the comparison is exact and not one of float
          // values.
          std::memcpy(&radius, &s->sphere.w, 4);
          w.entries.insert(w.entries.end(), {s->index_offset, s->index_count, radius});
        }
        rd = saved;
        return w;
      };
      const written list = draw(true);
      const written dispatch = draw(false);
      // At least two quads must survive, or two empty results would count as a match.
      EXPECT_GE(dispatch.vertices.size(), 8u);
      // An ASSERT because the byte comparison below reads the list's length from both arrays.
      ASSERT_EQ(list.vertices.size(), dispatch.vertices.size());
      EXPECT_EQ(std::memcmp(list.vertices.data(), dispatch.vertices.data(), list.vertices.size() * sizeof(efx_vertex)),
                0);
      EXPECT_EQ(list.indices, dispatch.indices);
      EXPECT_EQ(std::memcmp(&list.batch, &dispatch.batch, sizeof(FxDrawBatch)), 0);
      EXPECT_EQ(list.entries, dispatch.entries);
      remove(instance);
    }
  }
}
