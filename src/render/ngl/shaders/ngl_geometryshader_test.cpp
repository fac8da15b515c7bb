#include "render/ngl/shaders/ngl_geometryshader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "d3d9/d3d9.h"
#include "d3d9/d3d9_control.h"
#include "d3d9/d3d9_test_device.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/render_data/ngl/ngl_morph_writer.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/device/ngl_init.h"
#include "render/ngl/frame/ngl_send.h"
#include "resources/apk/apk_format.h"
#include "resources/apk/apk_registry.h"
#include "render/ngl/frame/ngl_frame.h"
#include "render/ngl/shaders/ngl_fx.h"
#include "render/ngl/shaders/ngl_fx_shader.h"
#include "render/ngl/shaders/ngl_fx_test_support.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/meshes/ngl_material.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_mesh_instance.h"
#include "render/ngl/meshes/ngl_instance_data.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/meshes/ngl_morph.h"
#include "render/ngl/device/ngl_state_cache.h"

namespace {

// Compared as a whole, so it must match the allocator's message to the letter, including the two
// spaces after the first full stop.
const char* const exhausted = "Ran out of geometry shader vertex buffer memory.  Increase size in ngl_geometryshader.cpp.";

// The buffers made on a device of the stand-in, released at the end.
struct GeometryBuffer : d3d9_test::device_test {
  // The device has to be in nglDevice before the buffers are created on it. The log is cleared
  // last so that each test counts only its own Lock and Unlock calls, not those of the set-up.
  void SetUp() override {
    d3d9_test::device_test::SetUp();
    nglDevice = device_;
    ngl_geometry_buffer_create();
    d3d9_control_clear_log();
  }
  // The reverse of SetUp: the buffers go while nglDevice still names the device, and the base
  // fixture takes its turn last.
  void TearDown() override {
    ngl_geometry_buffer_release();
    nglDevice = nullptr;
    d3d9_test::device_test::TearDown();
  }
  static size_t calls(const char* name) { return d3d9_control_count(name); }
};

// A start is floor((end + alignment + 1) / alignment) × alignment, where end is the end of the
// previous range. With nothing allocated that is floor(33 / 32) × 32 = 32, so the first range does
// not begin at 0.
TEST_F(GeometryBuffer, TheFirstRangeAlignedTo32StartsAt32AndIsLockedForWriting) {
  nglGeometryRange* r = nglGeometryBufferAllocate(64, 0, 32, 0x1234, 7);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->start, 32u);
  EXPECT_EQ(r->block, 0u);
  EXPECT_EQ(r->capacity, 98304u);
  EXPECT_EQ(r->buffer_size, 98304u);
  EXPECT_EQ(r->size, 64u);
  EXPECT_EQ(r->caller_a, 0x1234u);
  EXPECT_EQ(r->caller_b, 7u);
  EXPECT_EQ(r->cleared, 0u);
  EXPECT_EQ(r->buffer, ngl_geometry_buffer_current());
  ASSERT_NE(r->write, nullptr);
  EXPECT_EQ(calls("Lock"), 1u);
  // The next start: floor((96 + 12 + 1) / 12) × 12.
  nglGeometryRange* s = nglGeometryBufferAllocate(12, 0, 12, 0, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->start, 108u);
  // Only the requested sizes count, 64 + 12 = 76. The gaps that alignment leaves are not included,
  // although the second range ends at byte 120.
  EXPECT_EQ(ngl_geometry_buffer_frame_bytes(), 76u);
  nglGeometryBufferUnlock(r);
  EXPECT_EQ(r->write, nullptr);
  EXPECT_EQ(calls("Unlock"), 1u);
  // The null write pointer marks a range as already unlocked, so a second unlock makes no device
  // call.
  nglGeometryBufferUnlock(r);  // once only
  EXPECT_EQ(calls("Unlock"), 1u);
}

// An empty request still succeeds and gets a record, but the buffer is not locked for it. Callers
// have to check the write pointer as well as the range before writing.
TEST_F(GeometryBuffer, ARangeOfNoBytesHasNoWritePointer) {
  nglGeometryRange* r = nglGeometryBufferAllocate(0, 0, 16, 0, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->write, nullptr);
  EXPECT_EQ(calls("Lock"), 0u);
}

TEST_F(GeometryBuffer, ExhaustionFailsThatRequestAndEveryLaterOneOfTheFrame) {
  debug_capture capture;
  // The size leaves 32 bytes for the aligned start and 32 at the end: 32 + 98,240 = 98,272 of
  // 98,304.
  ASSERT_NE(nglGeometryBufferAllocate(98304 - 64, 0, 32, 0, 0), nullptr);  // ends at 98,272
  nglGeometryRange* next = nglGeometryBufferAllocate(0, 0, 4, 0, 0);        // ring record 1, kept for later
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(capture.count(), 0u);
  // From 98,272 an alignment of 32 gives floor(98,305 / 32) × 32 = 98,304, the very end of the
  // buffer, so 64 bytes cannot fit.
  EXPECT_EQ(nglGeometryBufferAllocate(64, 0, 32, 0, 0), nullptr);
  EXPECT_EQ(capture.count(), 1u);
  // By position alone this would fit: from 98,272 it would start at 98,276 and end at 98,280. The
  // refusal comes from the earlier failure, which holds until the next frame begins.
  EXPECT_EQ(nglGeometryBufferAllocate(4, 0, 4, 0, 0), nullptr);  // small, but the frame is used up
  EXPECT_EQ(capture.count(), 2u);
  EXPECT_EQ(capture.text(), std::string(exhausted) + exhausted);
  // Neither refused request is counted, only the one that was granted its 98,240 bytes.
  EXPECT_EQ(ngl_geometry_buffer_frame_bytes(), 98304u - 64);

  // The next frame starts again, in the other buffer.
  nglVertexBuffer* before = ngl_geometry_buffer_current();
  // Starting a frame resets three things together: the byte count, the exhausted state and the
  // position in the record ring. It also switches buffers, which is why the same start of 32 can
  // be handed out again.
  ngl_geometry_buffer_frame_begin();
  EXPECT_EQ(ngl_geometry_buffer_frame_bytes(), 0u);
  EXPECT_NE(ngl_geometry_buffer_current(), before);
  nglGeometryRange* again = nglGeometryBufferAllocate(64, 0, 32, 0, 0);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->start, 32u);
  EXPECT_EQ(again, next - 1);  // the ring starts at its first record again
  EXPECT_EQ(again->buffer, ngl_geometry_buffer_current());
}

TEST_F(GeometryBuffer, AfterTheLastRecordTheRingReusesTheFirst) {
  nglGeometryRange* first = nglGeometryBufferAllocate(0, 0, 4, 0, 0);
  ASSERT_NE(first, nullptr);
  // Requests of no bytes use up records without using up the buffer, so the ring can be walked
  // round within one frame. The loop takes records 1 to 1023, and the request after it wraps to
  // record 0. A caller's record is therefore overwritten after 1024 further requests.
  for (uint32_t i = 1; i < 1024; ++i) ASSERT_NE(nglGeometryBufferAllocate(0, 0, 4, 0, 0), first) << i;
  EXPECT_EQ(nglGeometryBufferAllocate(0, 0, 4, 0, 0), first);
}

TEST_F(GeometryBuffer, AlignmentZeroIsRefusedWithoutTakingARecord) {
  debug_capture capture;
  // An alignment of 0 would divide by zero in the start calculation, so it is turned away first,
  // with a message.
  nglGeometryRange* first = nglGeometryBufferAllocate(8, 0, 0, 0, 0);
  EXPECT_EQ(first, nullptr);
  EXPECT_TRUE(capture.contains("alignment 0")) << capture.text();
  nglGeometryRange* a = nglGeometryBufferAllocate(8, 0, 8, 0, 0);
  nglGeometryRange* b = nglGeometryBufferAllocate(8, 0, 8, 0, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(b, a + 1);
  // The refused request did not move the allocation position either: floor((0 + 8 + 1) / 8) × 8 =
  // 8 is the start of a first range.
  EXPECT_EQ(a->start, 8u);
}

TEST_F(GeometryBuffer, TheFrameStartUnlocksWhatACallerLeftLocked) {
  nglGeometryBufferAllocate(16, 0, 16, 0, 0);
  nglGeometryBufferAllocate(16, 0, 16, 0, 0);
  EXPECT_EQ(calls("Lock"), 2u);
  // Both ranges were dropped without an unlock. The frame start goes through the records still
  // locked and unlocks each once, so the buffer is not left locked when the frames change over.
  ngl_geometry_buffer_frame_begin();
  EXPECT_EQ(calls("Unlock"), 2u);
}

TEST_F(GeometryBuffer, RangesRequestedFromSeveralThreadsAreDisjoint) {
  // The numbers stay below both limits. 600 requests fit in the 1024 records, so none is reused
  // while its thread reads it. Each takes at most 16 bytes of gap and 64 of data, 48,000 in all,
  // so the buffer cannot run out either.
  constexpr int threads = 4, per_thread = 150;
  std::vector<std::vector<std::pair<uint32_t, uint32_t>>> got(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([t, &got] {
      for (int i = 0; i < per_thread; ++i) {
        // Sizes are 16, 32, 48 or 64, and the thread number shifts the sequence so that the
        // threads do not ask for the same sizes in step.
        uint32_t size = 16 + 16 * static_cast<uint32_t>((t * 7 + i) % 4);
        nglGeometryRange* r = nglGeometryBufferAllocate(size, 0, 16, static_cast<uint32_t>(t), 0);
        if (r == nullptr) continue;
        // Each thread appends only to its own list, so the results need no lock. The outer vector
        // is sized before the threads start and does not move.
        got[t].push_back({r->start, r->size});
        if (r->write != nullptr) std::memset(r->write, t, r->size);
        nglGeometryBufferUnlock(r);
      }
    });
  for (std::thread& w : workers) w.join();
  std::vector<std::pair<uint32_t, uint32_t>> all;
  uint32_t bytes = 0;
  for (auto& list : got) {
    // Checked here because a worker skips a null range silently; a short list is the sign that a
    // request failed.
    EXPECT_EQ(list.size(), static_cast<size_t>(per_thread));
    for (auto& r : list) {
      all.push_back(r);
      bytes += r.second;
    }
  }
  // Sorted by start, the ranges are disjoint exactly when each one ends at or before the start of
  // the next, so comparing neighbours is enough.
  std::sort(all.begin(), all.end());
  for (size_t i = 1; i < all.size(); ++i)
    EXPECT_LE(all[i - 1].first + all[i - 1].second, all[i].first) << i;
  EXPECT_LE(all.back().first + all.back().second, 98304u);
  // The total must be exact, which shows that no thread's addition to the count was lost.
  EXPECT_EQ(ngl_geometry_buffer_frame_bytes(), bytes);
}

// ---- vertex elements --------------------------------------------------------

TEST(VertexElements, EachTypeDecodesItsComponentsAsIntegersOrFloatsAndAdvances) {
  struct decoded {
    uint32_t type;
    std::vector<uint8_t> bytes;
    std::vector<float> expected;  // the components written; the rest keep 9
  };
  auto le16 = [](std::vector<int> v) {
    byte_writer w;
    for (int x : v) w.u16(static_cast<uint16_t>(x));
    return w.bytes;
  };
  auto le32 = [](uint32_t v) {
    byte_writer w;
    w.u32(v);
    return w.bytes;
  };
  auto floats = [](std::vector<float> v) {
    byte_writer w;
    for (float x : v) w.f32(x);
    return w.bytes;
  };
  // The type numbers are those of D3DDECLTYPE. Normalised types give their raw integers here, for
  // example 32767 and not 1.0; scaling is left to the caller. The packed 10-bit types differ in
  // sign: 1023 stays 1023 in type 13 but is −1 in type 14, where 512 is −512.
  const decoded cases[] = {
      {0, floats({1.5f}), {1.5f}},
      {1, floats({1, 2}), {1, 2}},
      {2, floats({1, 2, 3}), {1, 2, 3}},
      {3, floats({1, 2, 3, 4}), {1, 2, 3, 4}},
      {4, {10, 20, 30, 40}, {30, 20, 10, 40}},  // B, G, R, A as (R, G, B, A)
      {5, {1, 2, 3, 255}, {1, 2, 3, 255}},
      {6, le16({-2, 3}), {-2, 3}},
      {7, le16({-32768, 32767, 0, -1}), {-32768, 32767, 0, -1}},
      {8, {255, 0, 128, 1}, {255, 0, 128, 1}},
      {9, le16({-7, 7}), {-7, 7}},
      {10, le16({-32767, 100, 0, 32767}), {-32767, 100, 0, 32767}},
      {11, le16({65535, 1}), {65535, 1}},
      {12, le16({65535, 1, 2, 3}), {65535, 1, 2, 3}},
      {13, le32(1u | 2u << 10 | 1023u << 20), {1, 2, 1023}},
      {14, le32(1023u | 511u << 10 | 512u << 20), {-1, 511, -512}},
      {15, le16({0x3C00, 0xC000}), {1.0f, -2.0f}},
      {16, le16({0x3800, 0x0000, 0x7BFF, 0x0001}), {0.5f, 0.0f, 65504.0f, std::ldexp(1.0f, -24)}},
  };
  for (const decoded& c : cases) {
    SCOPED_TRACE(c.type);
    ASSERT_EQ(nglDeclTypeSize(c.type), c.bytes.size());
    // The 9s are a marker. Components that a type does not hold must be left as they were, not
    // filled with 0 or 1.
    float out[4] = {9, 9, 9, 9};
    const uint8_t* read = c.bytes.data();
    nglDecodeVertexElement(&read, out, c.type);
    // The decoder moves the caller's pointer by the size of the element, so successive elements
    // can be read without further arithmetic.
    EXPECT_EQ(read, c.bytes.data() + c.bytes.size());
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(out[i], i < c.expected.size() ? c.expected[i] : 9.0f) << i;
  }
  // Unknown types have no size and read nothing.
  for (uint32_t type : {17u, 18u, 255u}) {
    EXPECT_EQ(nglDeclTypeSize(type), 0u);
    uint8_t bytes[4] = {1, 2, 3, 4};
    const uint8_t* read = bytes;
    float out[4] = {9, 9, 9, 9};
    nglDecodeVertexElement(&read, out, type);
    // The pointer stays where it was for an unknown type, in agreement with the size of 0.
    EXPECT_EQ(read, bytes);
    EXPECT_EQ(out[0], 9.0f);
  }
}

TEST(VertexElements, Short4NEncodesAgainstTheSphereCentreAndExtentsAndDecodesBack) {
  const float centre[3] = {10.0f, -5.0f, 0.0f};
  const float extents[3] = {2.0f, 4.0f, 8.0f};
  const float value[4] = {11.0f, -7.0f, 7.999f, 1.0f};
  int16_t packed[4];
  // x, y and z are stored as (value − centre) / extent × 32767, while w is scaled without centre
  // or extent. For x that is (11 − 10) / 2 = 0.5, and for y (−7 + 5) / 4 = −0.5. Truncation goes
  // towards zero, so both give a magnitude of 16383.
  ngl_encode_short4n(packed, value, centre, extents);
  EXPECT_EQ(packed[0], 16383);   // 0.5 × 32767, truncated
  EXPECT_EQ(packed[1], -16383);
  EXPECT_EQ(packed[2], 32762);   // 0.999875 × 32767 = 32762.9
  EXPECT_EQ(packed[3], 32767);
  const uint8_t* read = reinterpret_cast<const uint8_t*>(packed);
  float raw[4];
  nglDecodeVertexElement(&read, raw, 10);
  // Decoding by hand reverses the packing. Truncation loses less than one step, and a step is
  // extent / 32767, so the tolerance differs for each axis.
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(raw[c] / 32767.0f * extents[c] + centre[c], value[c], extents[c] / 32767.0f);

  // Past the extents the ends hold instead of wrapping round.
  const float far[4] = {20.0f, -100.0f, 0.0f, 0.0f};
  // x would be (20 − 10) / 2 = 5 and y (−100 + 5) / 4 = −23.75, both far outside ±1. A plain cast
  // to 16 bits could turn such a vertex up on the opposite side of the mesh.
  ngl_encode_short4n(packed, far, centre, extents);
  EXPECT_EQ(packed[0], 32767);
  EXPECT_EQ(packed[1], -32768);
  EXPECT_EQ(packed[2], 0);
  EXPECT_EQ(packed[3], 0);
}

// ---- the morphing declaration -----------------------------------------------

struct element {
  int stream, offset, type, usage, index;
};
std::vector<D3DVERTEXELEMENT9> list_of(const std::vector<element>& elements) {
  std::vector<D3DVERTEXELEMENT9> out;
  for (const element& e : elements)
    out.push_back({static_cast<WORD>(e.stream), static_cast<WORD>(e.offset), static_cast<BYTE>(e.type), 0,
                   static_cast<BYTE>(e.usage), static_cast<BYTE>(e.index)});
  // ngl_morph_declaration finds the length of a list by its end marker, so every list built here
  // carries one.
  out.push_back(D3DDECL_END());
  return out;
}

TEST(MorphDeclaration, MorphedElementsMoveToStreamOneAfterTheOthers) {
  // The values are those of D3DDECLUSAGE.
  enum : int { position = 0, normal = 3, texcoord = 5, colour = 10 };
  const std::vector<element> section = {
      {0, 0, 10, position, 0}, {0, 8, 2, normal, 0}, {0, 20, 1, texcoord, 0}, {0, 28, 1, texcoord, 1},
      {0, 36, 4, colour, 0}};
  struct morph_case {
    const char* what;
    std::vector<std::pair<int, int>> morphed;  // usage, usage index
    std::vector<element> expected;
    uint32_t stride;
  };
  // Elements left in stream 0 keep their old offsets, because the section's own buffer is still
  // bound there unchanged. Those moved to stream 1 are packed from offset 0 in the order of the
  // section, not of the request. Position (8 bytes) and normal (12) thus give offsets 0 and 8 and
  // a stride of 20. When nothing matches, the list comes out unchanged with stride 0.
  const morph_case cases[] = {
      {"position",
       {{position, 0}},
       {{0, 8, 2, normal, 0}, {0, 20, 1, texcoord, 0}, {0, 28, 1, texcoord, 1}, {0, 36, 4, colour, 0},
        {1, 0, 10, position, 0}},
       8},
      {"normal and position, in the section's order",
       {{normal, 0}, {position, 0}},
       {{0, 20, 1, texcoord, 0}, {0, 28, 1, texcoord, 1}, {0, 36, 4, colour, 0}, {1, 0, 10, position, 0},
        {1, 8, 2, normal, 0}},
       20},
      {"the second texture coordinate only",
       {{texcoord, 1}},
       {{0, 0, 10, position, 0}, {0, 8, 2, normal, 0}, {0, 20, 1, texcoord, 0}, {0, 36, 4, colour, 0},
        {1, 0, 1, texcoord, 1}},
       8},
      {"an element the section does not have", {{texcoord, 2}}, section, 0},
  };
  std::vector<D3DVERTEXELEMENT9> in = list_of(section);
  for (const morph_case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<nglMorphElement> morphed;
    for (auto [usage, index] : c.morphed) {
      nglMorphElement e{};
      e.usage = static_cast<uint32_t>(usage);
      e.usage_index = static_cast<uint8_t>(index);
      morphed.push_back(e);
    }
    nglMorphGroup group{0, static_cast<uint32_t>(morphed.size()), morphed.data()};
    D3DVERTEXELEMENT9 out[65];
    // Filled with a pattern so that an element or end marker that was never written cannot match
    // by chance.
    std::memset(out, 0xCD, sizeof out);
    EXPECT_EQ(ngl_morph_declaration(in.data(), group, out), c.stride);
    std::vector<D3DVERTEXELEMENT9> expected = list_of(c.expected);
    // The comparison runs up to and including the end marker; what lies after it in the output is
    // not specified.
    EXPECT_EQ(std::memcmp(out, expected.data(), expected.size() * sizeof(D3DVERTEXELEMENT9)), 0);
  }
}

TEST(MorphDeclaration, AListWithoutItsEndMarkerWithin64ElementsGivesNothing) {
  // All 70 elements are positions with index 0, so each of them matches the morph group. Without a
  // marker among the first 65 entries the search has to stop and report a stride of 0.
  std::vector<D3DVERTEXELEMENT9> in(70, D3DVERTEXELEMENT9{0, 0, 10, 0, 0, 0});
  nglMorphElement position{};
  nglMorphGroup group{0, 1, &position};
  D3DVERTEXELEMENT9 out[65];
  EXPECT_EQ(ngl_morph_declaration(in.data(), group, out), 0u);
  in[64] = D3DDECL_END();
  EXPECT_EQ(ngl_morph_declaration(in.data(), group, out), 64u * 8);  // 64 elements and the marker fit
}

// ---- computing the morphed values -------------------------------------------

// A section of SHORT4N positions and FLOAT3 normals (stride 20), its mesh
// centred at (1, 2, 3) with extents 10.
struct MorphCompute : ::testing::Test {
  static constexpr uint32_t vertices = 4;
  // SHORT4N takes 8 bytes and FLOAT3 takes 12, so the normal lies at offset 8 and a vertex is 20
  // bytes long.
  std::vector<D3DVERTEXELEMENT9> elements = list_of({{0, 0, 10, 0, 0}, {0, 8, 2, 3, 0}});
  byte_writer section;
  std::vector<uint8_t> out;

  void SetUp() override {
    for (uint32_t v = 0; v < vertices; ++v) {
      // Position (1 + v, 2, 3): x stored as v / 10 × 32767.
      section.u16(static_cast<uint16_t>(static_cast<int16_t>(v * 3276.7f)));
      // y and z are stored as 0, which decodes to the centre itself, 2 and 3. The w of 32767
      // decodes to 1.
      section.u16(0);
      section.u16(0);
      section.u16(32767);
      for (float n : {0.0f, 1.0f, static_cast<float>(v)}) section.f32(n);
    }
  }
  void TearDown() override { ngl_release_frame_arena(); }

  // Runs the morph of the set's section 0 with these weights.
  void run(nglMorphSet* set, std::vector<uint32_t> indices, std::vector<float> weights) {
    nglMorphWeights w{set, indices.data(), weights.data(), static_cast<uint32_t>(indices.size())};
    const nglMorphGroup* entry = ngl_morph_section_entry(set, 0);
    // A fatal assertion leaves only this function, not the test that called it; the checks after
    // run() would then see the output of an earlier run or none.
    ASSERT_NE(entry, nullptr);
    D3DVERTEXELEMENT9 declaration[65];
    uint32_t stride = ngl_morph_declaration(elements.data(), *entry, declaration);
    // The 0xEE bytes make a vertex that was never written show up as a wrong value instead of a
    // plausible zero.
    out.assign(vertices * stride, 0xEE);
    // The job only points at the weights, the declaration and the output, so it is used at once,
    // while those locals are alive.
    ngl_morph_job job{set, &w, 0, section.data(), 20, vertices, elements.data(), declaration, stride,
                      {1.0f, 2.0f, 3.0f}, {10.0f, 10.0f, 10.0f}, out.data()};
    ngl_morph_compute(job);
  }
  // Position of vertex v as the range holds it, decoded against the mesh.
  std::vector<float> position(uint32_t v, uint32_t stride = 8) const {
    int16_t p[4];
    // Copied out because the output is a byte array, with no promise that it may be read as 16-bit
    // integers in place.
    std::memcpy(p, out.data() + v * stride, 8);
    return {p[0] / 32767.0f * 10 + 1, p[1] / 32767.0f * 10 + 2, p[2] / 32767.0f * 10 + 3, p[3] / 32767.0f};
  }
};

struct loaded_set {
  ngl_morph_image image;
  std::unique_ptr<fixture_buffer> bytes;
  // The set is built as a byte image, copied into a buffer of its own, and its references are then
  // turned into pointers for that address. The pointer from set() looks into this buffer and ends
  // with the object.
  explicit loaded_set(const ngl_morph_set_desc& contents) : image(ngl_morph_set_image(contents)) {
    bytes = std::make_unique<fixture_buffer>(image.bytes);
    ngl_morph_relocate(bytes->data(), image);
  }
  nglMorphSet* set() { return reinterpret_cast<nglMorphSet*>(bytes->data()); }
};

TEST_F(MorphCompute, DenseAndSparseDeltasAddToTheSectionsPositionsByWeight) {
  loaded_set s(ngl_morph_sample_set("face", vertices));
  ASSERT_EQ(ngl_morph_set_problem(s.set(), s.bytes->size()), nullptr);
  struct weighting {
    const char* what;
    std::vector<uint32_t> indices;
    std::vector<float> weights;
    std::vector<std::vector<float>> moved;  // {dx, dy, dz} per vertex
  };
  // Target 1 is dense and moves vertex v by v along y; target 2 is sparse and touches only
  // vertices 0 and 3. Contributions add up in any order of the indices, and index 9, which names
  // no target, is skipped.
  const weighting cases[] = {
      {"no targets", {}, {}, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
      {"dense at one half", {1}, {0.5f}, {{0, 0, 0}, {0, 0.5f, 0}, {0, 1, 0}, {0, 1.5f, 0}}},
      // Sparse: run {1 delta, gap 2}, then {1 delta}: 1000 × 0.001 on x of
      // vertex 0, −1000 × 0.001 on z of vertex 3.
      {"sparse at two", {2}, {2.0f}, {{2, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, -2}}},
      {"both, and an index past the set", {2, 1, 9}, {1.0f, 1.0f, 5.0f},
       {{1, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0, 3, -1}}},
  };
  for (const weighting& c : cases) {
    SCOPED_TRACE(c.what);
    run(s.set(), c.indices, c.weights);
    for (uint32_t v = 0; v < vertices; ++v) {
      std::vector<float> p = position(v);
      // A step of the packed format is 10 / 32767, about 0.0003. Values are truncated on storing
      // and again on packing, so 0.002 leaves room for both and is still far smaller than any
      // delta.
      EXPECT_NEAR(p[0], 1 + static_cast<float>(v) + c.moved[v][0], 2e-3f) << v;
      EXPECT_NEAR(p[1], 2 + c.moved[v][1], 2e-3f) << v;
      EXPECT_NEAR(p[2], 3 + c.moved[v][2], 2e-3f) << v;
      EXPECT_NEAR(p[3], 1.0f, 1e-4f) << v;
    }
  }
}

TEST_F(MorphCompute, WithoutTheBaseFlagTheValuesStartAtZero) {
  ngl_morph_set_desc contents = ngl_morph_sample_set("face", vertices);
  // The flag is cleared on target 0 although only target 1 is given a weight, so it is the set's
  // first target that decides where the values start.
  contents.targets[0].groups[0].base_from_section = false;
  loaded_set s(contents);
  run(s.set(), {1}, {1.0f});
  for (uint32_t v = 0; v < vertices; ++v) {
    int16_t p[4];
    std::memcpy(p, out.data() + v * 8, 8);
    // (0 − centre) / extents and w 0; y adds the delta v.
    EXPECT_EQ(p[0], static_cast<int16_t>(-0.1f * 32767));
    // For v = 0 this is (0 − 2) / 10 = −0.2, for v = 3 it is +0.1. The section's own y of 2 has no
    // part in it.
    EXPECT_EQ(p[1], static_cast<int16_t>((static_cast<float>(v) - 2) / 10 * 32767));
    EXPECT_EQ(p[3], 0);
  }
}

TEST_F(MorphCompute, ASparseRunPassingTheVertexCountEndsTheWalk) {
  // Written by hand (a loaded set would be refused): runs {1, gap 1}, then
  // {3} from vertex 2, which would pass vertex 4.
  ngl_morph_set_desc contents = ngl_morph_sample_set("face", vertices);
  // Each run holds the gap to skip and then its deltas. The first covers vertex 0 and skips vertex
  // 1, so the second starts at 2 and its three deltas would reach 2 + 3 = 5, past the four
  // vertices.
  contents.targets[2].groups[0].elements[0].stream =
      ngl_morph_sparse_short4({{1, {{1000, 0, 0, 0}}}, {0, {{0, 1000, 0, 0}, {0, 1000, 0, 0}, {0, 1000, 0, 0}}}});
  loaded_set s(contents);
  EXPECT_NE(ngl_morph_set_problem(s.set(), s.bytes->size()), nullptr);
  run(s.set(), {2}, {1.0f});
  EXPECT_NEAR(position(0)[0], 2.0f, 2e-3f);
  // The run is dropped whole. Vertices 2 and 3 exist and could have taken its first deltas, which
  // would have raised their y from 2 to 3.
  for (uint32_t v = 1; v < vertices; ++v) EXPECT_NEAR(position(v)[1], 2.0f, 2e-3f) << v;
}

TEST_F(MorphCompute, AnElementPastTheVertexStrideReadsNothingOfTheSection) {
  // A position said to lie at 16 in 20-byte vertices would run into the next
  // vertex, and past the buffer at the last one.
  elements = list_of({{0, 16, 10, 0, 0}});
  // Exactly 4 × 20 = 80 bytes. The last vertex would read its position from byte 3 × 20 + 16 = 76
  // to 84, beyond the end of this vector.
  std::vector<uint8_t> exact(section.bytes.begin(), section.bytes.end());
  loaded_set s(ngl_morph_sample_set("face", vertices));
  // A count of 0 goes with null pointers for indices and weights; no target contributes, so the
  // result shows the base values alone.
  nglMorphWeights w{s.set(), nullptr, nullptr, 0};
  D3DVERTEXELEMENT9 declaration[65];
  uint32_t stride = ngl_morph_declaration(elements.data(), *ngl_morph_section_entry(s.set(), 0), declaration);
  ASSERT_EQ(stride, 8u);
  out.assign(vertices * stride, 0xEE);
  ngl_morph_job job{s.set(), &w, 0, exact.data(), 20, vertices, elements.data(), declaration, stride,
                    {1.0f, 2.0f, 3.0f}, {10.0f, 10.0f, 10.0f}, out.data()};
  ngl_morph_compute(job);
  for (uint32_t v = 0; v < vertices; ++v) {
    int16_t p[4];
    std::memcpy(p, out.data() + v * 8, 8);
    EXPECT_EQ(p[0], static_cast<int16_t>(-0.1f * 32767)) << v;  // base zero: (0 − 1) / 10
    EXPECT_EQ(p[3], 0) << v;
  }
}

TEST_F(MorphCompute, ElementsNotStoredAsShort4NKeepTheSectionsOwnBytes) {
  // Normals (FLOAT3) morphed beside positions: copied, not moved.
  ngl_morph_set_desc contents = ngl_morph_sample_set("face", vertices);
  for (auto& target : contents.targets) {
    // The position element serves as a template. The normal differs from it in usage, in its delta
    // type (FLOAT3) and in its own stream, and a target without a dense stream gets a normal
    // without one.
    ngl_morph_element_desc n = target.groups[0].elements[0];
    n.usage_code = 1;
    n.delta_type = 2;
    n.has_stream = !target.sparse && target.groups[0].elements[0].has_stream;
    if (n.has_stream) n.stream = ngl_morph_dense_float3({{5, 5, 5}, {5, 5, 5}, {5, 5, 5}, {5, 5, 5}});
    target.groups[0].elements.push_back(n);
  }
  loaded_set s(contents);
  // Stored usage codes are mapped when a set loads; do it as the load does.
  for (uint32_t t = 0; t < s.set()->target_count; ++t) s.set()->targets[t].groups[0].elements[1].usage = 3;
  run(s.set(), {1}, {1.0f});
  for (uint32_t v = 0; v < vertices; ++v) {
    EXPECT_NEAR(position(v, 20)[1], 2 + static_cast<float>(v), 2e-3f);
    // The normals have deltas of 5 at full weight, yet the 12 bytes at offset 8 must equal the
    // section's bit for bit. The stride in stream 1 is 8 + 12 = 20 here.
    EXPECT_EQ(std::memcmp(out.data() + v * 20 + 8, section.data() + v * 20 + 8, 12), 0) << v;
  }
}

// ---- the shader and its node ------------------------------------------------

// A shader whose morph nodes draw their section and say which list they
// belong to; its ordinary nodes are only counted.
class test_morph_shader final : public nglShader {
 public:
  struct node final : nglShaderNode {
    uint32_t list_type = 0;
    // Draws whatever section the node was given. For a morph node that is the copy, with the
    // vertex format that the outer node has put into it for the draw.
    void render() override { nglRenderSection(section); }
    uint32_t get_list_type() override { return list_type; }
  };
  void init() override {}
  const named_hash* get_name() override {
    static const named_hash name(string_hash("test_morph_shader"));
    return &name;
  }
  nglRenderNode* create_morph_node(nglMeshInstance* instance, nglMeshSection* section,
                                   nglMaterial* material) override {
    if (refuse) return nullptr;
    // The node lives in render list memory and is not deleted one by one, which is why it is
    // constructed in place.
    auto* n = new (render_list_alloc(sizeof(node), 16)) node();
    n->instance = instance;
    n->section = section;
    n->material = material;
    n->list_type = list_type;
    // An arbitrary value that must reappear on the outer node, whose key is taken from its inner
    // node.
    n->key = 0x4321;
    made = n;
    return n;
  }
  void create_node(nglMeshInstance*, nglMeshSection*, nglMaterial*) override { ++ordinary; }

  uint32_t list_type = 0;
  bool refuse = false;
  int ordinary = 0;
  node* made = nullptr;
};

// A mesh of two sections of four vertices (SHORT4N position, FLOAT3
// normal; stride 20) in managed buffers, centred at (1, 2, 3) with extents
// 10, and an instance of it carrying the sample set's morph data.
struct MorphNode : GeometryBuffer {
  static constexpr uint32_t vertices = 4;
  std::vector<D3DVERTEXELEMENT9> elements = list_of({{0, 0, 10, 0, 0}, {0, 8, 2, 3, 0}});
  IDirect3DVertexDeclaration9* own_declaration = nullptr;
  nglVertexFormat format{};
  nglMeshSection sections[2]{};
  nglMeshSectionSlot slots[2]{};
  nglMesh mesh{};
  test_morph_shader shader;
  nglMaterial material{};
  std::unique_ptr<loaded_set> set;
  nglMorphWeights weights{};
  uint32_t target_index = 1;
  float target_weight = 1.0f;
  // Two words of presence bits, one bit for each of 64 ids, followed by one value word for each
  // id.
  std::vector<uint32_t> instance_data = std::vector<uint32_t>(2 + 64, 0);
  alignas(64) nglMeshInstance instance{};
  nglScene scene{};
  nglScene* previous = nullptr;

  void SetUp() override {
    GeometryBuffer::SetUp();
    ASSERT_EQ(device_->CreateVertexDeclaration(elements.data(), &own_declaration), D3D_OK);
    format = {20, elements.data(), own_declaration};
    byte_writer v;
    for (uint32_t i = 0; i < vertices; ++i) {
      for (int c : {static_cast<int>(i * 3276.7f), 0, 0, 32767}) v.u16(static_cast<uint16_t>(c));
      for (float n : {0.0f, 1.0f, 0.0f}) v.f32(n);
    }
    for (int s = 0; s < 2; ++s) {
      nglMeshSection& section = sections[s];
      ASSERT_EQ(device_->CreateVertexBuffer(vertices * 20, 0, 0, D3DPOOL_MANAGED, &section.vertex_buffer, nullptr),
                D3D_OK);
      void* at = nullptr;
      ASSERT_EQ(section.vertex_buffer->Lock(0, 0, &at, 0), D3D_OK);
      std::memcpy(at, v.data(), v.size());
      section.vertex_buffer->Unlock();
      section.vertex_count = vertices;
      section.vertex_stride = 20;
      section.vertex_format = &format;
      section.primitive_type = D3DPT_TRIANGLESTRIP;
      section.material = &material;
      slots[s] = {1, &section};
    }
    material.shader = &shader;
    mesh.section_count = 2;
    mesh.sections = slots;
    mesh.sphere = {1.0f, 2.0f, 3.0f, 20.0f};
    mesh.extents = {10.0f, 10.0f, 10.0f, 0.0f};
    set = std::make_unique<loaded_set>(ngl_morph_sample_set("face", vertices));
    // The weights point at other members of the fixture, so set, index and weight must stay in
    // place as long as a node may render.
    weights = {set->set(), &target_index, &target_weight, 1};
    // The bit says that the value is there. An id of 37, for instance, would use bit 5 of word 1
    // and the value at word 2 + 37 = 39. The address is kept in 32 bits, so it has to fit in them.
    instance_data[ngl_instance_ids().morph >> 5] |= 1u << (ngl_instance_ids().morph & 31);
    instance_data[2 + ngl_instance_ids().morph] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&weights));
    instance.mesh = &mesh;
    instance.instance_data = instance_data.data();
    // The nodes are placed in the current scene, so the fixture's own scene takes that role and
    // the earlier one is kept for TearDown.
    previous = nglSetCurrentScene(&scene);
    // The cache starts empty, so bindings remembered from another test cannot make a state change
    // look already done.
    nglStateCache = {};
  }
  // GoogleTest calls this even when an assertion in SetUp failed, hence the null checks. The
  // device holds references to what is bound, so streams and declaration are unbound before the
  // objects are released, and the base fixture comes last.
  void TearDown() override {
    nglSetCurrentScene(previous);
    device_->SetStreamSource(0, nullptr, 0, 0);
    device_->SetVertexDeclaration(nullptr);
    for (nglMeshSection& s : sections)
      if (s.vertex_buffer != nullptr) s.vertex_buffer->Release();
    if (own_declaration != nullptr) own_declaration->Release();
    nglStateCache = {};
    ngl_release_frame_arena();
    GeometryBuffer::TearDown();
  }
  static nglMorphGeometryShaderNode* first(const ngl_node_list& list) {
    // The cast is valid only because these tests put nothing but morph nodes into the lists they
    // look at.
    return static_cast<nglMorphGeometryShaderNode*>(list.head);
  }
};

TEST_F(MorphNode, AMorphedSectionGetsANodeInTheListItsInnerNodeNames) {
  struct placing {
    uint32_t list_type;
    ngl_node_list nglScene::*list;  // null: no list
  };
  const placing cases[] = {{0, &nglScene::opaque},
                           {1, &nglScene::transparent},
                           {2, &nglScene::refract},
                           {4, &nglScene::highlight},
                           {3, nullptr}};
  for (const placing& c : cases) {
    SCOPED_TRACE(c.list_type);
    // A fresh scene for every case, since the check below adds up the counts of all five lists.
    scene = nglScene{};
    shader.list_type = c.list_type;
    ngl_morph_geometry_shader.create_node(&instance, &sections[0], 0);
    ASSERT_NE(shader.made, nullptr);
    // Rendering changes the vertex format for the duration of the draw. It does so on this copy,
    // so the mesh's own section, which other nodes may share, stays as it is.
    EXPECT_NE(shader.made->section, &sections[0]);  // a copy of it
    EXPECT_EQ(std::memcmp(shader.made->section, &sections[0], sizeof(nglMeshSection)), 0);
    uint32_t placed = scene.opaque.count + scene.transparent.count + scene.refract.count + scene.highlight.count +
                      scene.shader.count;
    if (c.list == nullptr) {
      EXPECT_EQ(placed, 0u);
      continue;
    }
    ASSERT_EQ(placed, 1u);
    nglMorphGeometryShaderNode* node = first(scene.*c.list);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->inner_node, shader.made);
    EXPECT_EQ(node->section, &sections[0]);
    EXPECT_EQ(node->section_copy, shader.made->section);
    EXPECT_EQ(node->section_index, 0u);
    EXPECT_EQ(node->key, 0x4321u);
    char label[64];
    // The return value is the length of the text without its terminator.
    EXPECT_EQ(node->describe(label, sizeof label), 26);
    EXPECT_STREQ(label, "nglMorphGeometryShaderNode");
  }
}

TEST_F(MorphNode, SectionsTheSetDoesNotMorphAreOrdinaryNodes) {
  ngl_morph_geometry_shader.create_node(&instance, &sections[1], 0);  // not in the set's table
  EXPECT_EQ(shader.ordinary, 1);
  // A set has deltas for a fixed number of vertices. When the section's count differs they cannot
  // be matched to vertices, so the section is drawn unmorphed.
  sections[0].vertex_count = 5;  // the set was made for other geometry
  ngl_morph_geometry_shader.create_node(&instance, &sections[0], 0);
  EXPECT_EQ(shader.ordinary, 2);
  // Put back so that the missing morph data is the only reason left for an ordinary node in the
  // next step.
  sections[0].vertex_count = vertices;
  instance.instance_data = const_cast<uint32_t*>(ngl_empty_instance_data);  // no morph data
  ngl_morph_geometry_shader.create_node(&instance, &sections[0], 0);
  EXPECT_EQ(shader.ordinary, 3);
  EXPECT_EQ(shader.made, nullptr);
  EXPECT_EQ(scene.opaque.count, 0u);
}

TEST_F(MorphNode, WithoutAnInnerNodeNothingIsPlaced) {
  // The morph shader does not fall back on an ordinary node when its inner node is refused; the
  // section is left out of the scene.
  shader.refuse = true;
  ngl_morph_geometry_shader.create_node(&instance, &sections[0], 0);
  EXPECT_EQ(shader.ordinary, 0);
  EXPECT_EQ(scene.opaque.count + scene.transparent.count, 0u);
}

// The device calls of the render, by name, in their order, with their
// arguments ("SetStreamSource(1, 0x..., 32, 8)").
std::vector<std::string> frame_calls() {
  std::vector<std::string> out;
  // Name and arguments are joined into one string so that a test can search for a call by as much
  // of its start as it knows.
  for (const d3d9_call& call : d3d9_control_current_frame().calls) out.push_back(call.name + "(" + call.args + ")");
  return out;
}
size_t position_of(const std::vector<std::string>& calls, const std::string& prefix, size_t from = 0) {
  for (size_t i = from; i < calls.size(); ++i)
    if (calls[i].rfind(prefix, 0) == 0) return i;
  // npos is the largest size_t, so a call that is missing counts as later than any other in the
  // order checks.
  return std::string::npos;
}

TEST_F(MorphNode, RenderWritesAndUnlocksTheRangeBeforeTheDrawAndUndoesStreamOne) {
  ngl_morph_geometry_shader.create_node(&instance, &sections[0], 0);
  nglMorphGeometryShaderNode* node = first(scene.opaque);
  ASSERT_NE(node, nullptr);
  // Counted before the render, which creates a declaration of its own. The count must return to
  // this value once the device has let go of its bindings.
  size_t live_before = d3d9_control_live_objects();
  d3d9_control_clear_log();
  node->render();
  ASSERT_NE(node->range, nullptr);
  EXPECT_EQ(node->range->caller_a, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(node)));
  EXPECT_EQ(node->range->start, 8u);  // aligned to the stride 8: floor((0 + 8 + 1) / 8) × 8
  EXPECT_EQ(node->range->size, vertices * 8);

  char buffer_text[16];
  // Spelled as the call log spells addresses, so that the Lock and Unlock found below belong to
  // the geometry buffer and not to another one.
  std::snprintf(buffer_text, sizeof buffer_text, "0x%08x",
                static_cast<uint32_t>(reinterpret_cast<uintptr_t>(node->range->buffer->d3d_buffer)));
  std::vector<std::string> calls = frame_calls();
  size_t declare = position_of(calls, "CreateVertexDeclaration");
  size_t lock = position_of(calls, std::string("Lock(") + buffer_text);
  size_t unlock = position_of(calls, std::string("Unlock(") + buffer_text);
  size_t bind = position_of(calls, std::string("SetStreamSource(1, ") + buffer_text + ", 8, 8)");
  size_t draw = position_of(calls, "DrawPrimitive(");
  size_t unbind = position_of(calls, "SetStreamSource(1, null");
  // Once the draw is known to exist, each call compared as earlier than something found must have
  // been found too. The unbind comes after the draw, where a missing call would pass as later, so
  // it needs the separate check below.
  ASSERT_NE(draw, std::string::npos);
  EXPECT_LT(declare, lock);
  EXPECT_LT(lock, unlock);
  EXPECT_LT(unlock, draw);
  EXPECT_LT(bind, draw);
  EXPECT_LT(draw, unbind);
  EXPECT_NE(unbind, std::string::npos);

  // The draw read the section as stream 0 and the range as stream 1.
  ASSERT_EQ(d3d9_control_current_frame().draws.size(), 1u);
  const d3d9_draw_snapshot& d = d3d9_control_current_frame().draws[0];
  EXPECT_EQ(d.streams[0], sections[0].vertex_buffer);
  EXPECT_EQ(d.stream_strides[0], 20u);
  EXPECT_EQ(d.streams[1], node->range->buffer->d3d_buffer);
  EXPECT_EQ(d.stream_offsets[1], 8u);
  EXPECT_EQ(d.stream_strides[1], 8u);
  EXPECT_NE(d.declaration, own_declaration);
  // The section copy has its own format again; the cache knows nothing.
  EXPECT_EQ(node->section_copy->vertex_format, &format);
  // The render binds past the state cache, so cached entries no longer describe the device.
  // Marking them invalid makes the next draw set its state again.
  EXPECT_EQ(nglStateCache.declaration, ngl_state_invalid);
  EXPECT_EQ(nglStateCache.streams[1].buffer, reinterpret_cast<const void*>(ngl_state_invalid));
  // Only the device's binding keeps the morph declaration now.
  device_->SetVertexDeclaration(nullptr);
  device_->SetStreamSource(0, nullptr, 0, 0);
  EXPECT_EQ(d3d9_control_live_objects(), live_before);

  // The range holds the morphed positions: target 1 moves vertex v up by v.
  void* at = nullptr;
  // Reads back the 32 bytes from offset 8, the start of the range, directly from the device
  // buffer.
  ASSERT_EQ(node->range->buffer->d3d_buffer->Lock(8, vertices * 8, &at, D3DLOCK_READONLY), D3D_OK);
  for (uint32_t v = 0; v < vertices; ++v) {
    int16_t p[4];
    std::memcpy(p, static_cast<uint8_t*>(at) + v * 8, 8);
    EXPECT_NEAR(p[0] / 32767.0f * 10 + 1, 1.0f + static_cast<float>(v), 2e-3f) << v;
    EXPECT_NEAR(p[1] / 32767.0f * 10 + 2, 2.0f + static_cast<float>(v), 2e-3f) << v;
    EXPECT_NEAR(p[2] / 32767.0f * 10 + 3, 3.0f, 2e-3f) << v;
    EXPECT_EQ(p[3], 32767) << v;
  }
  node->range->buffer->d3d_buffer->Unlock();
}

TEST_F(MorphNode, AnEffectMaterialsMorphedSectionDrawsItsPassWithStreamOne) {
  auto memory = std::make_unique<fx_memory>();
  nglFXEffect* effect = fx_build(*memory, "skin_morph", {"opaque"}, 1, {});
  ASSERT_TRUE(fx_load(*memory, effect));
  nglFXMaterial fx{};
  fx.shader = &ngl_fx_shader;
  fx.effect = effect;
  ngl_fx_material_init(&fx);
  // An effect material is passed through the general material pointer; the shader member set above
  // is what selects the code that reads it as an effect material.
  sections[0].material = reinterpret_cast<nglMaterial*>(&fx);
  ngl_morph_geometry_shader.create_node(&instance, &sections[0], 0);
  // An opaque technique of an instance with morph data: the opaque list,
  // not the batched one.
  EXPECT_EQ(scene.shader.count, 0u);
  ASSERT_EQ(scene.opaque.count, 1u);
  nglMorphGeometryShaderNode* node = first(scene.opaque);
  auto* inner = static_cast<nglFXShaderNode*>(node->inner_node);
  EXPECT_EQ(inner->section, node->section_copy);
  EXPECT_EQ(inner->pass_kind, 0u);
  d3d9_control_clear_log();
  node->render();
  ASSERT_NE(node->range, nullptr);
  ASSERT_EQ(d3d9_control_current_frame().draws.size(), 1u);
  const d3d9_draw_snapshot& d = d3d9_control_current_frame().draws[0];
  EXPECT_EQ(d.streams[0], sections[0].vertex_buffer);
  EXPECT_EQ(d.streams[1], node->range->buffer->d3d_buffer);
  EXPECT_EQ(d.stream_strides[1], 8u);
  EXPECT_EQ(node->section_copy->vertex_format, &format);
  // fx is a local, so the section must not keep pointing at it. The material is released before
  // the effect it refers to is unloaded.
  sections[0].material = &material;
  ngl_fx_material_release(&fx);
  ngl_fx_unload_effect(effect);
}

TEST_F(MorphNode, WithoutARangeTheNodeDrawsNothing) {
  ngl_morph_geometry_shader.create_node(&instance, &sections[0], 0);
  nglMorphGeometryShaderNode* node = first(scene.opaque);
  ASSERT_NE(node, nullptr);
  debug_capture capture;
  // From the aligned start of 16 this ends at exactly 98,304, which still fits. The node's 32
  // bytes then have no room left.
  ASSERT_NE(nglGeometryBufferAllocate(98304 - 16, 0, 16, 0, 0), nullptr);  // the frame's buffer is used up
  d3d9_control_clear_log();
  node->render();
  EXPECT_EQ(node->range, nullptr);
  EXPECT_TRUE(capture.contains("Ran out of geometry shader vertex buffer memory."));
  // A failed range costs the section its draw for this frame. Drawing anyway would have stream 1
  // read data that was never written for it.
  EXPECT_EQ(d3d9_control_current_frame().draws.size(), 0u);
}

}  // namespace

// ---- wired into the renderer ------------------------------------------------

TEST(GeometryBufferInRenderer, StartUpMakesItEachFrameCountsAndSwapsItAndShutDownTakesItAway) {
  // This goes through the renderer's own start-up instead of the fixture, so without a usable
  // device it is skipped, not failed.
  if (!nglSetWindowAndInit(nullptr)) GTEST_SKIP() << "no device";
  apk_block_handler* handler = apk_find_block_handler(apk_tag("MORH"), 1);
  ASSERT_NE(handler, nullptr);
  EXPECT_EQ(handler->load, ngl_morph_load);
  nglVertexBuffer* first = ngl_geometry_buffer_current();
  ASSERT_NE(first, nullptr);
  nglGeometryRange* r = nglGeometryBufferAllocate(64, 0, 16, 0, 0);
  ASSERT_NE(r, nullptr);
  nglGeometryBufferUnlock(r);
  // Presenting ends the frame: its byte count moves into the statistics, the counter returns to 0
  // and the other buffer becomes current.
  nglPresent();
  EXPECT_EQ(ngl_previous_statistics().dynamic_bytes, 64u);
  EXPECT_EQ(ngl_geometry_buffer_frame_bytes(), 0u);
  EXPECT_NE(ngl_geometry_buffer_current(), first);
  nglPresent();
  EXPECT_EQ(ngl_previous_statistics().dynamic_bytes, 0u);
  // The second frame allocated nothing, but the peak keeps the largest frame seen so far. After
  // two presents the first buffer is current again, since there are only two.
  EXPECT_EQ(ngl_previous_statistics().dynamic_bytes_peak, 64u);
  EXPECT_EQ(ngl_geometry_buffer_current(), first);
  nglShutdown();
  EXPECT_EQ(apk_find_block_handler(apk_tag("MORH"), 1), nullptr);
  EXPECT_EQ(ngl_geometry_buffer_current(), nullptr);
  // After shut-down a request returns null, as it does when the buffer is exhausted, so one null
  // check in the caller covers both cases.
  EXPECT_EQ(nglGeometryBufferAllocate(16, 0, 16, 0, 0), nullptr);
}
