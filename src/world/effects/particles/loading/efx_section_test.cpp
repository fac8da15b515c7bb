#include "world/effects/particles/loading/efx_section.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/strings/string_hash.h"
#include "fixtures/effects/efxb_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/support/debug_capture.h"
#include "render/ngl/shaders/ngl_fx.h"
#include "resources/apk/apk_format.h"
#include "resources/apk/apk_package.h"
#include "resources/apk/apk_registry.h"
#include "world/effects/particles/efx.h"
#include "world/effects/particles/loading/efx_builtin_package.h"
#include "world/effects/particles/loading/efx_directory.h"
#include "world/effects/particles/loading/efx_resource_dictionary.h"
#include "world/effects/particles/efx_state.h"

namespace {

using efxb_writer::effect;
using efxb_writer::element;

class EfxSection : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_bits = efx_resource_dictionary.random_bits;
    saved_pairs = efx_resource_dictionary.pairs_left;
    efx_init();
  }
  void TearDown() override {
    for (apk_directory* dir : open) apk_close(dir);
    efx_shutdown();
    efx_resource_dictionary.random_bits = saved_bits;
    efx_resource_dictionary.pairs_left = saved_pairs;
  }
  // Opens a package of the definitions.
  apk_directory* load(const std::vector<effect>& effects) {
    std::vector<uint8_t> bytes = efxb_writer::package(effects);
    auto& buffer = buffers.emplace_back(std::make_unique<fixture_buffer>(bytes, 16));
    apk_directory* dir = apk_open(buffer->data(), buffer->size());
    EXPECT_NE(dir, nullptr);
    if (dir == nullptr) return nullptr;
    open.push_back(dir);
    return dir;
  }
  void close(apk_directory* dir) {
    apk_close(dir);
    std::erase(open, dir);
  }
  FxEffect* find(const char* name) { return efx_find_effect(compute_string_hash(name)); }

  std::vector<std::unique_ptr<fixture_buffer>> buffers;
  std::vector<apk_directory*> open;
  uint32_t saved_bits = 0, saved_pairs = 0;
};

effect spark(int32_t duration = 0) {
  effect e;
  e.name = "spark";
  e.duration_ms = duration;
  element el;
  el.rate = 100;
  el.count = 3;
  el.visuals = {"spark_mat"};
  e.group_a.push_back(el);
  return e;
}

TEST_F(EfxSection, ALoadedPackageRegistersItsDefinitionsInPlace) {
  effect burst;
  burst.name = "burst";
  element el;
  el.death_effect = "spark";
  el.velocity_intervals = 3;
  burst.group_a = {el};
  burst.group_b = {el, el};
  apk_directory* dir = load({spark(2000), burst});
  ASSERT_NE(dir, nullptr);
  FxEffect* s = find("spark");
  FxEffect* b = find("burst");
  ASSERT_NE(s, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(s->name, "spark");
  EXPECT_EQ(s->duration_ms, 2000);
  ASSERT_EQ(s->group_a, 1u);
  EXPECT_EQ(s->elements[0].rate, 100);
  EXPECT_EQ(s->elements[0].visuals.hash, compute_string_hash("spark_mat"));
  EXPECT_EQ(b->group_b, 2u);
  EXPECT_EQ(b->elements[2].velocity_interval_count, 3);
  // Loaded in either order, the sub-effect resolves once both are in.
  efx_resolve_definition(b);
  EXPECT_EQ(b->elements[0].death_effect.pointer, s);

  close(dir);
  EXPECT_EQ(find("spark"), efx_fallback_effect);
  EXPECT_EQ(find("burst"), efx_fallback_effect);
}

TEST_F(EfxSection, TheLaterPackageWinsAndClosingItGivesTheEarlierBack) {
  apk_directory* first = load({spark(100)});
  apk_directory* second = load({spark(200)});
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(find("spark")->duration_ms, 200);
  close(second);
  EXPECT_EQ(find("spark")->duration_ms, 100);
  close(first);
  EXPECT_EQ(find("spark"), efx_fallback_effect);
}

// A stored pointer in a reference would be kept by resolution and followed.
TEST_F(EfxSection, StoredReferencePointersAreClearedAtLoad) {
  effect e = spark();
  e.group_a[0].death_effect = "smoke";
  apk_writer w;
  std::vector<efxb_writer::placed> where = efxb_writer::add_effects(w, {e});
  // A non-null word where the resolved pointer goes: a fix-up to the head.
  w.add_fixup(0, (where[0].elements + 0xE4) / 4, 0, where[0].head / 4);
  auto& buffer = buffers.emplace_back(std::make_unique<fixture_buffer>(w.build(), 16));
  apk_directory* dir = apk_open(buffer->data(), buffer->size());
  ASSERT_NE(dir, nullptr);
  open.push_back(dir);
  FxEffect* loaded = find("spark");
  ASSERT_NE(loaded, efx_fallback_effect);
  EXPECT_EQ(loaded->elements[0].death_effect.pointer, nullptr);
  EXPECT_TRUE(loaded->elements[0].flags & fx_element_flags::unresolved);
}

// The words a test writes over an element, its samples and its trail
// definition are where the runtime reads them once the package is loaded.
TEST_F(EfxSection, WrittenFieldsSamplesAndTrailWordsReadBackInPlace) {
  effect e = spark();
  element& el = e.group_a[0];
  el.velocity_intervals = 2;
  el.set(0x30, 700).set(0x98, 1.25f);
  el.velocity(96 * 2 + 4 * 13, 0.5f);          // last sample, world y
  el.visual(48 * 1 + 24, 0x11223344u);          // second sample's second colour
  el.trail_definition = {0, 100, 25};
  load({e});
  FxEffect* loaded = find("spark");
  ASSERT_NE(loaded, efx_fallback_effect);
  const FxElement& read = loaded->elements[0];
  int32_t life;
  float gravity;
  std::memcpy(&life, reinterpret_cast<const uint8_t*>(&read) + 0x30, 4);
  std::memcpy(&gravity, reinterpret_cast<const uint8_t*>(&read) + 0x98, 4);
  EXPECT_EQ(life, 700);
  EXPECT_EQ(gravity, 1.25f);
  EXPECT_EQ(static_cast<const float*>(read.velocity_samples)[2 * 24 + 13], 0.5f);
  const uint32_t* visual_samples;
  std::memcpy(&visual_samples, &read.visual_samples, sizeof visual_samples);
  EXPECT_EQ(visual_samples[12 + 6], 0x11223344u);
  const int32_t* trail;
  std::memcpy(&trail, reinterpret_cast<const uint8_t*>(&read) + 0x104, sizeof trail);
  ASSERT_NE(trail, nullptr);
  EXPECT_EQ(trail[2], 25);
  EXPECT_EQ(read.rate, 100);  // the named fields stay as they were
}

TEST_F(EfxSection, AZeroIntervalCountIsTakenAsOne) {
  effect e = spark();
  e.group_a[0].velocity_intervals = 0;
  load({e});
  ASSERT_NE(find("spark"), nullptr);
  EXPECT_EQ(find("spark")->elements[0].velocity_interval_count, 1);
}

// Each field that leads out of the definition's bytes refuses it.
TEST(EfxDefinitionBounds, EachFieldLeadingOutsideRefusesTheDefinition) {
  effect e = spark();
  e.group_a[0].visuals = {"a", "b", "c"};
  apk_writer w;
  std::vector<efxb_writer::placed> where = efxb_writer::add_effects(w, {e});
  std::vector<uint8_t> img = w.sections[0].data;
  // The pointers as the loader would leave them: section offsets made
  // addresses inside a copy of the section.
  struct damage {
    const char* what;
    uint32_t offset;  // from the head
    uint32_t value;   // stored as is, or (relative) added to the buffer's start
    bool relative;
  };
  const uint32_t el = where[0].elements - where[0].head;
  const damage cases[] = {
      {"untouched", 0x10, 1, false},
      {"element count", 0x10, 2, false},
      {"element count wraps", 0x14, 0xFFFFFFFFu, false},
      {"elements pointer", 0x1C, 0x10000, true},
      {"name pointer", 0x00, 0x10000, true},
      {"velocity samples", el + 0xB4, 0x10000, true},
      {"interval count", el + 0xB2, 200, false},
      {"visual samples", el + 0xB8, 0x10000, true},
      {"visual count", el + 0xB0, 0x0000FF00u, false},
      // Inside the definition, but not where its records can be read.
      {"elements misaligned", 0x1C, where[0].elements + 2, true},
      {"velocity samples misaligned", el + 0xB4, where[0].elements + 332 + 2, true},
      {"visuals misaligned", el + 0xBC, where[0].elements + 332 + 96 * 2 + 48 * 2 + 2, true},
      // Lists whose resolved pointers would be cleared over the head's
      // element pointer, or over the element's own samples pointer.
      {"visuals over the head", el + 0xBC, where[0].head + 0x1C, true},
      {"visuals over the element", el + 0xBC, where[0].elements + 0xB4, true},
  };
  for (const damage& d : cases) {
    std::vector<uint8_t> copy = img;
    fixture_buffer buffer(copy, 16);
    uint8_t* base = buffer.data();
    for (const apk_writer::fixup& f : w.fixups) {
      uint32_t location = (f.location & 0x3FFFFFF) * 4, target = (f.target & 0x3FFFFFF) * 4;
      uintptr_t address = reinterpret_cast<uintptr_t>(base + target);
      std::memcpy(base + location, &address, 4);
    }
    uint8_t* head = base + where[0].head;
    if (d.relative) {
      uintptr_t address = reinterpret_cast<uintptr_t>(base) + d.value;
      std::memcpy(head + d.offset, &address, 4);
    } else if (d.offset == el + 0xB0) {
      uint32_t word;
      std::memcpy(&word, head + d.offset, 4);
      word |= d.value;
      std::memcpy(head + d.offset, &word, 4);
    } else if (d.offset == el + 0xB2) {
      head[d.offset] = static_cast<uint8_t>(d.value);
    } else {
      std::memcpy(head + d.offset, &d.value, 4);
    }
    const std::vector<uint8_t> before(head, head + where[0].size);
    debug_capture capture;
    const bool good = efx_definition_in_bounds(reinterpret_cast<FxEffect*>(head), head, head + where[0].size);
    EXPECT_EQ(good, std::string(d.what) == "untouched") << d.what;
    if (!good) {
      EXPECT_TRUE(capture.contains("is damaged")) << d.what;
      EXPECT_TRUE(std::equal(before.begin(), before.end(), head)) << d.what << ": a refused definition is left as it was";
    }
  }
}

// The same definition, whole and consistent, two bytes off the alignment
// of its words: refused before anything reads it.
TEST(EfxDefinitionBounds, AMisalignedDefinitionIsRefused) {
  apk_writer w;
  std::vector<efxb_writer::placed> where = efxb_writer::add_effects(w, {spark()});
  std::vector<uint8_t> img = w.sections[0].data;
  img.insert(img.begin(), 2, 0);
  fixture_buffer buffer(img, 16);
  uint8_t* base = buffer.data() + 2;
  for (const apk_writer::fixup& f : w.fixups) {
    uint32_t location = (f.location & 0x3FFFFFF) * 4, target = (f.target & 0x3FFFFFF) * 4;
    uintptr_t address = reinterpret_cast<uintptr_t>(base + target);
    std::memcpy(base + location, &address, 4);
  }
  uint8_t* head = base + where[0].head;
  debug_capture capture;
  EXPECT_FALSE(efx_definition_in_bounds(reinterpret_cast<FxEffect*>(head), head, head + where[0].size));
  EXPECT_TRUE(capture.contains("head outside or misaligned")) << capture.text();
}

// A package whose visual list lies over the head's element pointer: clearing
// the list's resolved pointers made the elements null under a count of one,
// and the load then read through it.
TEST_F(EfxSection, AVisualListOverTheHeadIsRefusedAtLoad) {
  effect e = spark();
  e.group_a[0].visuals = {"a", "b", "c"};
  apk_writer w;
  std::vector<efxb_writer::placed> where = efxb_writer::add_effects(w, {e});
  bool moved = false;
  for (apk_writer::fixup& f : w.fixups)
    if ((f.location & 0x3FFFFFF) == (where[0].elements + 0xBC) / 4) {
      f.target = (f.target & ~0x3FFFFFFu) | ((where[0].head + 0x1C) / 4);
      moved = true;
    }
  ASSERT_TRUE(moved);
  auto& buffer = buffers.emplace_back(std::make_unique<fixture_buffer>(w.build(), 16));
  debug_capture capture;
  apk_directory* dir = apk_open(buffer->data(), buffer->size());
  ASSERT_NE(dir, nullptr);
  open.push_back(dir);
  EXPECT_TRUE(capture.contains("is damaged (elements or visuals overlap other parts)")) << capture.text();
  EXPECT_EQ(find("spark"), efx_fallback_effect);
}

TEST_F(EfxSection, ARefusedDefinitionIsNotRegisteredAndItsUnloadTouchesNothing) {
  apk_directory* good = load({spark(100)});
  ASSERT_NE(good, nullptr);
  // The same name, damaged: its element count runs past its bytes.
  apk_writer w;
  efxb_writer::add_effects(w, {spark(200)});
  std::vector<uint8_t> bytes = w.build();
  // Find the head in the built package by its distinctive duration word.
  size_t head = 0;
  for (size_t i = 0; i + 0x44 <= bytes.size(); i += 4) {
    uint32_t duration, hash;
    std::memcpy(&duration, &bytes[i + 0x0C], 4);
    std::memcpy(&hash, &bytes[i + 0x04], 4);
    if (duration == 200 && hash == compute_string_hash("spark")) head = i;
  }
  ASSERT_NE(head, 0u);
  uint32_t count = 1000;
  std::memcpy(&bytes[head + 0x10], &count, 4);
  auto& buffer = buffers.emplace_back(std::make_unique<fixture_buffer>(bytes, 16));
  debug_capture capture;
  apk_directory* bad = apk_open(buffer->data(), buffer->size());
  ASSERT_NE(bad, nullptr);
  EXPECT_TRUE(capture.contains("is damaged (elements outside or misaligned)"));
  EXPECT_EQ(find("spark")->duration_ms, 100);
  apk_close(bad);
  EXPECT_EQ(find("spark")->duration_ms, 100) << "the refused one's unload leaves the loaded one";
  close(good);
}

}  // namespace

namespace {

// The built-in package opens with the runtime and gives every unknown name
// its fallback.
TEST(EfxBuiltinPackage, StartUpRegistersTheFallbackAndShutDownClosesIt) {
  const uint32_t bits = efx_resource_dictionary.random_bits, pairs = efx_resource_dictionary.pairs_left;
  const bool fx_registered = apk_find_block_handler(apk_tag("FX"), 1) != nullptr;
  ngl_fx_register_resource_type();
  efx_init();
  ASSERT_NE(efx_builtin_package(), nullptr);
  EXPECT_NE(ngl_fx_find_effect(compute_string_hash("efx_default_shader")), nullptr);
  EXPECT_NE(ngl_fx_find_effect(compute_string_hash("efx_decal_shader")), nullptr);
  ASSERT_NE(efx_fallback_effect, nullptr);
  EXPECT_STREQ(efx_fallback_effect->name, "efx_missing");
  EXPECT_EQ(efx_find_effect(compute_string_hash("no_such_effect")), efx_fallback_effect);
  efx_shutdown();
  EXPECT_EQ(efx_builtin_package(), nullptr);
  EXPECT_EQ(ngl_fx_find_effect(compute_string_hash("efx_default_shader")), nullptr);
  EXPECT_EQ(efx_fallback_effect, nullptr);
  if (!fx_registered) ngl_fx_unregister_resource_type();
  EXPECT_EQ(efx_directory_entries_in_use(), 0);
  efx_resource_dictionary.random_bits = bits;
  efx_resource_dictionary.pairs_left = pairs;
}

}  // namespace

namespace {

// The definition's layout written out by hand, apart from the writer: the
// head's counts and element pointer, and an element's rate, count, type,
// interval count, samples and references, read at the offsets the data
// puts them.
TEST(EfxDefinitionLayout, AHandWrittenDefinitionReadsAtItsOffsets) {
  alignas(16) static uint8_t image[0x44 + 332 + 2 * 96 + 16];
  std::memset(image, 0, sizeof image);
  auto put = [](uint32_t at, uint32_t v) { std::memcpy(&image[at], &v, 4); };
  const uint32_t element = 0x44, samples = 0x44 + 332, name = samples + 2 * 96;
  put(0x00, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&image[name])));
  put(0x04, 0x1234ABCDu);
  put(0x0C, 5000);
  put(0x10, 0);
  put(0x14, 1);  // one burst element
  put(0x18, 0);
  put(0x1C, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&image[element])));
  put(element + 0x000, 0x1000);
  put(element + 0x004, 7);
  put(element + 0x008, 2);
  image[element + 0x0B0] = 13;
  image[element + 0x0B1] = 1;
  image[element + 0x0B2] = 1;
  put(element + 0x0B4, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&image[samples])));
  put(element + 0x0C0, 0xAAAA0001u);  // inline visual's hash
  put(element + 0x0E4, 0xDEADBEEFu);  // a stored death-effect pointer, cleared at load
  put(element + 0x0E8, 0xBBBB0002u);
  std::memcpy(&image[name], "hand", 5);

  FxEffect* e = reinterpret_cast<FxEffect*>(image);
  ASSERT_TRUE(efx_definition_in_bounds(e, image, image + sizeof image));
  EXPECT_STREQ(e->name, "hand");
  EXPECT_EQ(e->hash, 0x1234ABCDu);
  EXPECT_EQ(e->duration_ms, 5000);
  EXPECT_EQ(e->element_count(), 1u);
  const FxElement& el = e->elements[0];
  EXPECT_EQ(el.flags, 0x1000u);
  EXPECT_EQ(el.rate, 7);
  EXPECT_EQ(el.count, 2);
  EXPECT_EQ(el.type, 13);
  EXPECT_EQ(el.velocity_samples, &image[samples]);
  EXPECT_EQ(el.visuals.hash, 0xAAAA0001u);
  EXPECT_EQ(el.death_effect.hash, 0xBBBB0002u);
  EXPECT_EQ(el.death_effect.pointer, nullptr);
  debug_capture capture;
  // The name cut before its terminator, then (without a name) the samples
  // one byte short.
  EXPECT_FALSE(efx_definition_in_bounds(e, image, image + name + 4));
  EXPECT_TRUE(capture.contains("name not terminated"));
  e->name = nullptr;
  EXPECT_FALSE(efx_definition_in_bounds(e, image, image + samples + 2 * 96 - 1));
  EXPECT_TRUE(capture.contains("velocity samples outside"));
}

// A trail element's cross-section: its edges name vertex numbers below its
// vertex count, or the definition is refused.
TEST(EfxDefinitionBounds, ATrailWhoseEdgesPassItsVerticesIsRefused) {
  alignas(16) static uint8_t image[0x44 + 332 + 2 * 96 + 0x1C + 2 * 20 + 8];
  std::memset(image, 0, sizeof image);
  auto put = [](uint32_t at, uint32_t v) { std::memcpy(&image[at], &v, 4); };
  auto address = [](uint32_t at) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&image[at])); };
  const uint32_t element = 0x44, samples = element + 332, trail = samples + 2 * 96, vertices = trail + 0x1C,
                 pairs = vertices + 2 * 20;
  put(0x14, 1);
  put(0x1C, address(element));
  image[element + 0x0B0] = 4;  // a trail
  put(element + 0x0B4, address(samples));
  put(element + 0x104, address(trail));
  put(trail + 0x0C, 2);  // two vertices
  put(trail + 0x10, address(vertices));
  put(trail + 0x14, 4);  // two edges
  put(trail + 0x18, address(pairs));
  const uint16_t good[4] = {0, 1, 1, 0};
  std::memcpy(&image[pairs], good, sizeof good);
  FxEffect* e = reinterpret_cast<FxEffect*>(image);
  EXPECT_TRUE(efx_definition_in_bounds(e, image, image + sizeof image));
  const uint16_t bad[4] = {0, 1, 1, 2};  // vertex 2 of two
  std::memcpy(&image[pairs], bad, sizeof bad);
  debug_capture capture;
  EXPECT_FALSE(efx_definition_in_bounds(e, image, image + sizeof image));
  EXPECT_TRUE(capture.contains("edges past its vertices")) << capture.text();
}

}  // namespace
