// Damaged entity images through the real image path: every cut, single-byte
// and single-word damage of small valid images, and a seeded sample of
// multi-byte damage. Each must give either a clean refusal or an entity that
// lies in its bytes (or its own copy) and releases cleanly. The images sit
// at the very end of their allocation (under the sanitizer the bytes past
// the end are poisoned), so any read or write past an image is reported.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "crt/crt.h"
#include "entity/handles/entity_id.h"
#include "entity/entity_image.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_names.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/entities/entity_image_writer.h"
#include "fixtures/support/seeded_noise.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define RUVADE_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define RUVADE_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define RUVADE_POISON(p, n) ((void)(p), (void)(n))
#define RUVADE_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

using entity_test::test_interface;

// Image bytes at a 16-aligned address with nothing usable behind their end.
class exact_image {
 public:
  explicit exact_image(const std::vector<uint8_t>& bytes) : size_(bytes.size()) {
    rounded_ = size_ == 0 ? 16 : (size_ + 15) / 16 * 16;
    data_ = static_cast<uint8_t*>(std::aligned_alloc(16, rounded_));
    if (size_) std::memcpy(data_, bytes.data(), size_);
    RUVADE_POISON(data_ + size_, rounded_ - size_);
  }
  ~exact_image() {
    RUVADE_UNPOISON(data_ + size_, rounded_ - size_);
    std::free(data_);
  }
  exact_image(const exact_image&) = delete;
  exact_image& operator=(const exact_image&) = delete;

  uint8_t* data() { return data_; }
  uint32_t size() const { return static_cast<uint32_t>(size_); }
  bool holds(const void* p, size_t bytes) const {
    auto* b = static_cast<const uint8_t*>(p);
    return b >= data_ && b + bytes <= data_ + size_;
  }

 private:
  uint8_t* data_;
  size_t size_;
  size_t rounded_;
};

// A plain entity: id, local po, name, extra block.
std::vector<uint8_t> plain_image() {
  entity_image_contents c;
  c.id = 0x1234abcd;
  c.flags = entity_base::flag_visible | entity_base::flag_collisions;
  c.flags2 = 12;
  c.position[0] = 1;
  c.position[1] = 2;
  c.position[2] = 3;
  c.name = "ab";
  c.extra_block = true;
  return entity_image_write(c);
}

// An entity with an interface table of three interfaces and a trigger box.
std::vector<uint8_t> interface_image() {
  entity_image_contents c;
  c.id = 0x77;
  c.spawn_chance = 0x8000;
  c.flags = entity_base::flag_visible | entity_base::flag_has_trigger_box;
  c.interface_table = true;
  const uint32_t types[3] = {interface_type_sound, interface_type_damage, interface_type_time};
  for (uint32_t type : types) c.interfaces.push_back(entity_test::test_interface_image(type));
  c.position[0] = 4;
  c.position[1] = 5;
  c.position[2] = 6;
  c.name = "named";
  return entity_image_write(c);
}

class EntityImageCorruption : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    entity_test::world_fixture::SetUp();
    test_interface::register_class();
    srand(1);
  }

  // Loads the bytes and, when an entity comes out, checks it and releases it.
  // Returns whether an entity came out.
  bool load(const std::vector<uint8_t>& bytes, const std::string& what) {
    debug_capture quiet;
    exact_image image(bytes);
    uint8_t in_use_before = image.size() >= 16 ? image.data()[12] : 0;
    entity_base* e = create_entity_from_image(0, image.data(), image.size(), nullptr, nullptr, 0);
    if (e == nullptr) {
      EXPECT_FALSE(quiet.text().empty()) << what << ": refused without a diagnostic";
      if (image.size() >= 16) {
        EXPECT_EQ(image.data()[12], in_use_before) << what << ": a refusal left the image marked";
      }
      return false;
    }
    uint32_t handle = e->handle;
    bool copy = (e->flags2 & entity_base::flags2_image_heap_copy) != 0;
    EXPECT_NE(handle, 0u) << what;
    EXPECT_EQ(entity_from_handle(handle), e) << what;
    EXPECT_TRUE(e->is_entity_base()) << what;
    EXPECT_EQ(e->parent, nullptr) << what;
    EXPECT_EQ(e->first_child, nullptr) << what;
    EXPECT_EQ(e->attached, nullptr) << what;
    EXPECT_EQ(e->owned_block, nullptr) << what;
    EXPECT_EQ(e->conglom_owner, nullptr) << what;
    if (!copy) {
      EXPECT_TRUE(image.holds(e, e->get_size())) << what;
      if (e->local_po) {
        EXPECT_TRUE(image.holds(e->local_po, sizeof(matrix4x4))) << what;
      }
    }
    if (e->is_member()) {
      EXPECT_EQ(e->local_po, nullptr) << what;
    }
    EXPECT_EQ(e->world_po, e->local_po) << what;
    if (entity_interface_table* t = e->interfaces) {
      EXPECT_EQ(static_cast<uint32_t>(__builtin_popcount(t->mask)), t->interfaces.count) << what;
      for (uint32_t i = 0; i < t->interfaces.count; ++i) {
        generic_interface* iface = t->interfaces.data[i];
        if (iface == nullptr) {
          ADD_FAILURE() << what << ": a null interface counted";
          break;
        }
        EXPECT_LT(iface->get_type_id(), static_cast<uint32_t>(interface_type_limit)) << what;
        if (i > 0) {
          EXPECT_LT(t->interfaces.data[i - 1]->get_type_id(), iface->get_type_id()) << what;
        }
      }
    }
    // What game code asks of a fresh entity must not trust stale image words.
    vector3d p;
    e->get_abs_position(p);
    (void)e->get_primary_region();
    (void)e->get_conglom_owner();
    float start = 0, end = 0;
    e->get_clip_distances(start, end);
    EXPECT_LE(start, end) << what;
    uint32_t id = e->id;
    bool registered = id != 0 && !e->is_static() && !e->is_member();
    bool settles_header = !copy && !(e->flags2 & entity_base::flags2_image_not_owned) &&
                          reinterpret_cast<uint8_t*>(e) == image.data() + entity_image_object_offset;
    e->release_members();
    EXPECT_EQ(entity_from_handle(handle), nullptr) << what;
    if (registered) {
      EXPECT_EQ(find_entity_any_flavor(&id), nullptr) << what;
    }
    if (settles_header) {
      EXPECT_EQ(image.data()[12], 0) << what << ": the image stays marked in use";
    }
    return true;
  }

  static std::vector<std::vector<uint8_t>> images() { return {plain_image(), interface_image()}; }
};

TEST_F(EntityImageCorruption, TheUndamagedImagesLoad) {
  for (const auto& bytes : images()) EXPECT_TRUE(load(bytes, "undamaged"));
}

// Every byte of these images is read, so every cut is refused, whether the
// header still claims the full data stream or was made to fit the cut.
TEST_F(EntityImageCorruption, EveryCutIsRefused) {
  int which = 0;
  for (const auto& full : images()) {
    for (size_t length = 0; length < full.size(); ++length) {
      std::vector<uint8_t> cut(full.begin(), full.begin() + length);
      std::string what = "image " + std::to_string(which) + " cut at " + std::to_string(length);
      EXPECT_FALSE(load(cut, what));
      if (length >= 16) {
        uint32_t data_end;
        std::memcpy(&data_end, &cut[8], 4);
        if (data_end > length) data_end = static_cast<uint32_t>(length);
        std::memcpy(&cut[8], &data_end, 4);
        EXPECT_FALSE(load(cut, what + " with the header fitted"));
      }
    }
    ++which;
  }
}

TEST_F(EntityImageCorruption, EverySingleByteDamageLoadsCleanlyOrIsRefused) {
  seeded_word_noise rng(0x1badb002);
  int which = 0;
  for (const auto& full : images()) {
    for (size_t at = 0; at < full.size(); ++at) {
      const uint8_t values[] = {0x00, 0xFF, 0xAF, 0xA1, static_cast<uint8_t>(full[at] ^ 0x80),
                                static_cast<uint8_t>(rng.next())};
      for (uint8_t v : values) {
        if (v == full[at]) continue;
        std::vector<uint8_t> damaged = full;
        damaged[at] = v;
        load(damaged, "image " + std::to_string(which) + " byte " + std::to_string(at) + " = " + std::to_string(v));
      }
    }
    ++which;
  }
}

TEST_F(EntityImageCorruption, EverySingleWordDamageLoadsCleanlyOrIsRefused) {
  seeded_word_noise rng(0xc0ffee11);
  int which = 0;
  for (const auto& full : images()) {
    for (size_t at = 0; at + 4 <= full.size(); at += 2) {
      const uint32_t values[] = {0u,          0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u,
                                 1u,          0xAFAFAFAFu, 0xA1A1A1A1u, static_cast<uint32_t>(full.size()),
                                 0x00010000u, rng.next()};
      for (uint32_t v : values) {
        std::vector<uint8_t> damaged = full;
        std::memcpy(&damaged[at], &v, 4);
        if (damaged == full) continue;
        load(damaged, "image " + std::to_string(which) + " word " + std::to_string(at) + " = " + std::to_string(v));
      }
    }
    ++which;
  }
}

TEST_F(EntityImageCorruption, SeededMultiByteDamageLoadsCleanlyOrIsRefused) {
  seeded_word_noise rng(20240601);
  std::vector<std::vector<uint8_t>> sources = images();
  for (int round = 0; round < 400; ++round) {
    const std::vector<uint8_t>& full = sources[round % sources.size()];
    std::vector<uint8_t> damaged = full;
    uint32_t changes = 1 + rng.below(4);
    for (uint32_t k = 0; k < changes; ++k)
      damaged[16 + rng.below(static_cast<uint32_t>(full.size() - 16))] = static_cast<uint8_t>(rng.next());
    if (rng.below(4) == 0) damaged.resize(16 + rng.below(static_cast<uint32_t>(full.size() - 16)));
    load(damaged, "round " + std::to_string(round));
  }
}

// A word that the image path does not overwrite but tear-down frees, and a
// cached owner that lookups follow: on load neither may keep the image's bytes.
TEST_F(EntityImageCorruption, StalePointerWordsOfTheImageAreNotTrusted) {
  std::vector<uint8_t> bytes = plain_image();
  const uint32_t stale = 0x0BADF00Du;
  std::memcpy(&bytes[entity_image_object_offset + offsetof(entity_base, owned_block)], &stale, 4);
  std::memcpy(&bytes[entity_image_object_offset + offsetof(entity_base, conglom_owner)], &stale, 4);
  EXPECT_TRUE(load(bytes, "stale owned block and owner"));

  // The same words in a member image, whose owner lookup reads the cache.
  entity_image_contents member;
  member.object_words = {{offsetof(entity_base, owned_block), stale}, {offsetof(entity_base, conglom_owner), stale}};
  member.flags = entity_base::flag_member;
  EXPECT_TRUE(load(entity_image_write(member), "member with stale owner"));
}

// Fill in front of the root object: the object and its id start where the
// object does, the header is settled past the fill, and a second instance,
// whose copy could not begin with the object it frees, is refused.
TEST_F(EntityImageCorruption, RootObjectBehindFill) {
  entity_image_contents c;
  c.fill = 8;
  c.flags = entity_base::flag_visible;
  c.position[0] = 7;
  c.position[1] = 8;
  c.position[2] = 9;
  entity_image_parts parts;
  exact_image image(entity_image_write(c, &parts));
  const size_t obj = parts.object;
  ASSERT_EQ(obj, entity_image_object_offset + c.fill);

  uint32_t first_id = 0x101, second_id = 0x202;
  entity_base* first = create_entity_from_image(0, image.data(), image.size(), &first_id, nullptr, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(first), image.data() + obj);
  EXPECT_EQ(first->id, first_id);
  vector3d p;
  first->get_abs_position(p);
  EXPECT_EQ(p.z, 9.0f);
  {
    debug_capture report;
    EXPECT_EQ(create_entity_from_image(0, image.data(), image.size(), &second_id, nullptr, 0), nullptr);
    EXPECT_TRUE(report.contains("fill in front of the object"));
  }
  EXPECT_EQ(image.data()[12], 1);
  EXPECT_EQ(image.data()[obj - 4], 0xA1);  // the fill is left as it was
  first->release_members();
  EXPECT_EQ(image.data()[12], 0);
  EXPECT_EQ(image.data()[obj - 4], 0xA1);
  entity_base* again = create_entity_from_image(0, image.data(), image.size(), nullptr, nullptr, 0);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(again), image.data() + obj);
  again->release_members();
}

// The image's own memory bits (not the entity's, a heap copy) say nothing
// about what an instance did with the bytes: an in-place instance clears
// its header's in-use mark at release, so the next instance is in place
// again, and a second instance's copy is freed (the sanitizer build's leak
// check sees a copy that is not).
TEST_F(EntityImageCorruption, MemoryBitsStoredInTheImageAreNotTrusted) {
  constexpr size_t flags2_at = entity_image_object_offset + 24;
  for (uint32_t stored : {entity_base::flags2_image_not_owned, entity_base::flags2_image_heap_copy,
                          entity_base::flags2_image_not_owned | entity_base::flags2_image_heap_copy}) {
    SCOPED_TRACE("stored bits " + std::to_string(stored));
    std::vector<uint8_t> bytes = plain_image();
    uint32_t flags2;
    std::memcpy(&flags2, &bytes[flags2_at], 4);
    flags2 |= stored;
    std::memcpy(&bytes[flags2_at], &flags2, 4);
    exact_image image(bytes);
    for (int round = 0; round < 2; ++round) {
      entity_base* first = create_entity_from_image(0, image.data(), image.size(), nullptr, nullptr, 0);
      ASSERT_NE(first, nullptr);
      EXPECT_EQ(reinterpret_cast<uint8_t*>(first), image.data() + entity_image_object_offset) << round;
      EXPECT_EQ(first->flags2 & (entity_base::flags2_image_not_owned | entity_base::flags2_image_heap_copy), 0u);
      EXPECT_EQ(image.data()[12], 1);
      entity_base* second = create_entity_from_image(0, image.data(), image.size(), nullptr, nullptr, 0);
      ASSERT_NE(second, nullptr);
      EXPECT_FALSE(image.holds(second, 1));
      EXPECT_EQ(second->flags2 & (entity_base::flags2_image_not_owned | entity_base::flags2_image_heap_copy),
                entity_base::flags2_image_heap_copy);
      second->release_members();
      first->release_members();
      EXPECT_EQ(image.data()[12], 0) << "the image stays marked in use";
    }
  }
}

// A headerless image with its prefix stream as shared data has no header to
// mark: releasing its entity leaves the bytes in front of it alone.
TEST_F(EntityImageCorruption, HeaderlessImageWithSharedDataReleasesWithinItsBytes) {
  entity_image_contents c;
  c.flags = entity_base::flag_visible;
  c.position[0] = c.position[1] = c.position[2] = 1;
  entity_image_parts parts;
  entity_image_split split = entity_image_write_headerless(c, &parts);
  ASSERT_EQ(parts.object, 0u);
  exact_image data(split.data);
  exact_image shared(split.shared);
  for (int instance = 0; instance < 2; ++instance) {
    entity_base* e = create_entity_from_image(0, data.data(), data.size(), nullptr, shared.data(), shared.size());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(e), data.data());
    EXPECT_EQ(e->flags2 & entity_base::flags2_image_heap_copy, 0u);
    e->release_members();
  }
}

}  // namespace
