#include "resources/mash/mash_ptr_vector.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fixtures/packs/mash_writer.h"
#include "fixtures/support/debug_capture.h"
#include "resources/mash/damage_cases.h"
#include "resources/mash/mash_test_classes.h"

namespace {

using namespace mash_test;

// A read that fails ends the array: the slots from it on are null whatever
// the loaded bytes held there, and the count is the elements read.
TEST(MashPtrSlots, AFailedReadClearsTheSlotsFromItOn) {
  struct row {
    uint32_t count, good;
  } rows[] = {{4, 4}, {4, 2}, {4, 0}, {1, 0}};
  for (const row& r : rows) {
    alignas(16) uint8_t m[32];
    std::memset(m, 0x55, sizeof m);
    mash_info info(2, m, sizeof m, false);
    int element = 0;
    uint32_t reads = 0;
    uint32_t count = r.count;
    int** slots = mash_ptr_slots_unmash<int>(info, 0, count, [&]() -> int* {
      return reads++ < r.good ? &element : nullptr;
    });
    ASSERT_EQ(slots, reinterpret_cast<int**>(m)) << "good " << r.good;
    EXPECT_EQ(count, r.good);
    for (uint32_t i = 0; i < r.count; ++i)
      EXPECT_EQ(slots[i], i < r.good ? &element : nullptr) << "slot " << i << " good " << r.good;
    EXPECT_EQ(m[4 * r.count], 0x55) << "nothing past the slots is written";
  }
}

// A root of one pointer vector, walked the class-specific way (the vector's
// own walk, measured from the origin) or with every element through the
// general reader.
template <class E, bool General>
struct vector_root {
  uint32_t word;
  mash_ptr_vector<E> items;
  void unmash(mash_info& info, void* owner, uint32_t section) {
    items.unmash_count(info, this, section);
    if constexpr (General)
      items.unmash_general(info, this, section);
    else
      items.unmash(info, this, section);
  }
};

// Where a pointer lies: an offset into the image, or into the copy an
// element made of the data stream.
struct places {
  const uint8_t* image;
  const uint8_t* copy = nullptr;
  uint32_t copy_size = 0;
  std::string of(const void* p) const {
    const auto* b = static_cast<const uint8_t*>(p);
    if (b == nullptr) return "null";
    if (copy != nullptr && b >= copy && b <= copy + copy_size) return "copy+" + std::to_string(b - copy);
    return std::to_string(b - image);
  }
};

std::string shape_text(const test_shape* s, const places& at) {
  std::string t = "[" + at.of(s) + " kind " + std::to_string(s->kind()) + " id " + std::to_string(s->id) +
                  " values " + std::to_string(s->values.count) + "@" + at.of(s->values.data) + " to " +
                  at.of(reinterpret_cast<const uint8_t*>(&s->values) + s->values.in_place_extent);
  if (s->kind() == 2) {
    const auto* c = static_cast<const test_circle*>(s);
    t += " name " + std::to_string(c->name.length()) + "@" + (c->name.is_mashed() ? at.of(c->name.c_str()) : "none");
  }
  return t + "]";
}

template <class E>
std::string vector_text(const mash_ptr_vector<E>& v, const places& at, std::string (*element)(const E*, const places&)) {
  std::string t = "{" + std::to_string(v.count) + "/" + std::to_string(v.capacity) + " to " +
                  at.of(reinterpret_cast<const uint8_t*>(&v) + v.in_place_extent) + " slots " + at.of(v.data);
  for (uint32_t i = 0; i < v.count; ++i) t += " " + element(v.data[i], at);
  return t + "}";
}

std::string holder_text(const test_holder* h, const places& at) {
  return "[" + at.of(h) + " child " + (h->child != nullptr ? shape_text(h->child, at) : "null") + " shapes " +
         vector_text<test_shape>(h->shapes, at, shape_text) + "]";
}

// Walks a copy of the image with the root R, as mash_unmash_root does, and
// tells everything the walk left: the fault, the cursors, the report and
// what was read up to the fault.
template <class R, class E>
std::string walk_text(const std::vector<uint8_t>& bytes, std::string (*element)(const E*, const places&),
                      const uint8_t** copy = nullptr, const uint32_t* copy_size = nullptr) {
  damage::tight_buffer buf(bytes);
  debug_capture log;
  mash_info info(2, buf.data(), buf.size(), true);
  R* root = reinterpret_cast<R*>(info.take(0, 4, sizeof(R)));
  if (root != nullptr) root->unmash(info, nullptr, 0);
  std::string t = "fault " + std::to_string(info.fault) + " at " + std::to_string(info.cursor[0]) + "/" +
                  std::to_string(info.size[0]) + " " + std::to_string(info.cursor[1]) + "/" +
                  std::to_string(info.size[1]) + " report '" + log.text() + "'";
  places at{buf.data()};
  if (copy != nullptr) {
    at.copy = *copy;
    at.copy_size = *copy_size;
  }
  if (root != nullptr) t += " " + vector_text<E>(root->items, at, element);
  if (copy != nullptr && *copy != nullptr) {
    mash_aligned_free(const_cast<uint8_t*>(*copy));
    *copy = nullptr;
  }
  return t;
}

size_t write_shape(mash_writer& w, const char* cls, uint32_t id, std::vector<uint32_t> values, uint32_t fill = 0) {
  size_t at = w.object(cls, sizeof(test_shape), fill);
  w.m.patch_u32(at + 4, id);
  w.vector_of(values);
  return at;
}

void write_circle(mash_writer& w, uint32_t id, std::vector<uint32_t> values, const char* name) {
  size_t at = w.object("test_circle", sizeof(test_circle));
  w.m.patch_u32(at + 4, id);
  w.vector_of(values);
  w.string(name);
}

// The class-specific walk of a vector leaves exactly what the general reader
// leaves, on the image and on every damaged copy of it: the same elements,
// the same fault at the same place, the same report.
TEST(MashPtrVector, OwnClassWalkLeavesWhatTheGeneralReaderLeaves) {
  register_test_classes();
  mash_writer w;
  w.place(4, sizeof(vector_root<test_shape, false>));
  w.ptr_vector(5);
  write_shape(w, "test_shape", 1, {4, 5});
  write_circle(w, 2, {30}, "ring");
  write_shape(w, "test_fill_138", 3, {8}, 3);
  write_shape(w, "test_shape", 4, {});
  write_circle(w, 5, {}, "");
  const std::vector<uint8_t> image = w.finish(16);
  const std::string whole = walk_text<vector_root<test_shape, false>, test_shape>(image, shape_text);
  ASSERT_NE(whole.find("fault 0 "), std::string::npos) << whole;
  ASSERT_NE(whole.find("{5/5 "), std::string::npos) << whole;
  damage::for_each(image, 0x57414C4Bu, [&](const damage::damaged& d) {
    EXPECT_EQ((walk_text<vector_root<test_shape, false>, test_shape>(d.bytes, shape_text)),
              (walk_text<vector_root<test_shape, true>, test_shape>(d.bytes, shape_text)))
        << d.what;
  });
}

// The same for a vector whose elements hold a vector of their own: the inner
// walks run on the outer walk's cursor, already measured from the origin.
TEST(MashPtrVector, NestedOwnClassWalksLeaveWhatTheGeneralReaderLeaves) {
  register_test_classes();
  mash_writer w;
  w.place(4, sizeof(vector_root<test_holder, false>));
  w.ptr_vector(2);
  w.object("test_holder", sizeof(test_holder));
  w.presence(true);
  write_shape(w, "test_shape", 1, {4});
  w.ptr_vector(2);
  write_shape(w, "test_shape", 2, {5, 6});
  write_circle(w, 3, {}, "arc");
  w.object("test_holder", sizeof(test_holder));
  w.presence(false);
  w.ptr_vector(1);
  write_shape(w, "test_shape", 4, {7});
  const std::vector<uint8_t> image = w.finish(16);
  const std::string whole = walk_text<vector_root<test_holder, false>, test_holder>(image, holder_text);
  ASSERT_NE(whole.find("fault 0 "), std::string::npos) << whole;
  damage::for_each(image, 0x4E455354u, [&](const damage::damaged& d) {
    EXPECT_EQ((walk_text<vector_root<test_holder, false>, test_holder>(d.bytes, holder_text)),
              (walk_text<vector_root<test_holder, true>, test_holder>(d.bytes, holder_text)))
        << d.what;
  });
}

// An element that moves the data stream (here to a copy of its unread
// rest) has the rest of the vector read from where the stream now is.
class test_mover : public test_shape {
  MASH_CLASS(test_mover, "test_mover", test_shape)
 public:
  static inline const uint8_t* copy = nullptr;
  static inline uint32_t copy_size = 0;
  void unmash(mash_info& info, void* owner, uint32_t section) override {
    test_shape::unmash(info, owner, section);
    copy_size = info.room(0);
    copy = info.copy_data_section();
  }
};

TEST(MashPtrVector, AnElementThatMovesTheStreamHasTheRestReadThere) {
  register_test_classes();
  register_one<test_mover>();
  mash_writer w;
  w.place(4, sizeof(vector_root<test_shape, false>));
  w.ptr_vector(4);
  write_shape(w, "test_shape", 1, {4, 5});
  write_shape(w, "test_mover", 2, {6});
  write_shape(w, "test_shape", 3, {7});
  write_circle(w, 4, {8}, "ring");
  const std::vector<uint8_t> image = w.finish(16);
  const std::string own =
      walk_text<vector_root<test_shape, false>, test_shape>(image, shape_text, &test_mover::copy, &test_mover::copy_size);
  EXPECT_EQ(own, (walk_text<vector_root<test_shape, true>, test_shape>(image, shape_text, &test_mover::copy,
                                                                       &test_mover::copy_size)));
  EXPECT_NE(own.find("fault 0 "), std::string::npos) << own;
  EXPECT_NE(own.find("{4/4 "), std::string::npos) << own;
  EXPECT_NE(own.find("[copy+0 kind 1 id 3 values 1@copy+"), std::string::npos) << own;
}

}  // namespace
