// Damaged mashed images: every cut, byte and word damage of two small valid
// images is walked by the real readers. Each walk must either succeed with
// every pointer it set inside the image, or fail with a report; nothing may
// read or write past the image (the buffers end where the images end).

#include <gtest/gtest.h>

#include <cstring>

#include "fixtures/support/debug_capture.h"
#include "fixtures/packs/mash_writer.h"
#include "resources/mash/damage_cases.h"
#include "resources/mash/mash_object.h"
#include "resources/mash/mash_string_array.h"
#include "resources/mash/mash_test_classes.h"

namespace {

using namespace mash_test;

// An embedded mashable member, a string array and a vector of 8-byte elements
// (placed at the alignment the reader gives them).
class damage_box : public mash_virtual_base {
  MASH_CLASS(damage_box, "damage_box", mash_virtual_base)
 public:
  // Reads in the order box_image writes: the embedded shape, the names, then the wide elements.
  // Each count must be read before the elements it sizes.
  void unmash(mash_info& info, void* owner, uint32_t section) override {
    mash_unmash_embedded(inner, info, this, section);
    names.unmash_count(info, this, section);
    names.unmash(info, this, section);
    wide.unmash_count(info, this, section);
    wide.unmash(info, this, section);
  }

  test_shape inner;
  mash_string_array names;
  mash_vector<uint64_t> wide;
};
static_assert(sizeof(damage_box) == 64);

void register_box() {
  register_test_classes();
  register_one<damage_box>();
}

// Writes one shape: its block, the id patched in at offset 4, then its values. Returns the block's
// offset.
size_t write_shape(mash_writer& w, const char* cls, uint32_t id, std::vector<uint32_t> values, uint32_t fill = 0) {
  size_t at = w.object(cls, sizeof(test_shape), fill);
  w.m.patch_u32(at + 4, id);
  w.vector_of(values);
  return at;
}

// A present child followed by three pointed-to shapes: one without values, a circle with a name,
// and one written with a fill of 3, so damage can land in each of these forms.
std::vector<uint8_t> holder_image() {
  mash_writer w;
  w.object("test_holder", sizeof(test_holder));
  w.presence(true);
  write_shape(w, "test_shape", 1, {4, 5});
  w.ptr_vector(3);
  write_shape(w, "test_shape", 2, {});
  size_t c = w.object("test_circle", sizeof(test_circle));
  w.m.patch_u32(c + 4, 3);
  w.vector_of(std::vector<uint32_t>{30});
  w.string("ring");
  write_shape(w, "test_fill_138", 4, {8}, 3);
  return w.finish(16);
}

// The word at offset 4 gets the class hash of the embedded shape; the empty middle name puts a
// zero-length string between two filled ones.
std::vector<uint8_t> box_image() {
  mash_writer w;
  size_t at = w.object("damage_box", sizeof(damage_box));
  w.m.patch_u32(at + 4, test_shape::mash_class_hash);
  w.vector_of(std::vector<uint32_t>{7, 8});
  w.string_array({"north", "", "east"});
  std::vector<uint64_t> wide = {0x1122334455667788ull, 9};
  w.vector(2, 8, 8, wide.data());
  return w.finish(16);
}

// What a walk that succeeded set up must lie in the image.
void check_shape(const damage::tight_buffer& buf, const test_shape* s, const std::string& what) {
  // ASSERT leaves only this helper, which is enough to keep the reads of s below from touching
  // memory outside the buffer.
  ASSERT_TRUE(buf.holds(s, sizeof(test_shape))) << what;
  if (s->values.count != 0) {
    EXPECT_TRUE(buf.holds(s->values.data, s->values.count * 4)) << what;
  }
  if (s->kind() == 2) {
    const auto* c = static_cast<const test_circle*>(s);
    if (!c->name.empty()) {
      EXPECT_TRUE(buf.holds(c->name.c_str(), c->name.length() + 1)) << what;
    }
    // Damage may put a zero byte inside the text, so the lengths need not match: "ring" with its
    // second byte zeroed has strlen 1 against a length of 4.
    EXPECT_LE(std::strlen(c->name.c_str()), static_cast<size_t>(c->name.length())) << what;
  }
}

TEST(MashCorruption, DamagedHolderImagesWalkOrFailCleanly) {
  register_test_classes();
  const std::vector<uint8_t> image = holder_image();
  ASSERT_LT(image.size(), 512u);
  int refused = 0, accepted = 0;
  damage::for_each(image, 0x4D415348u, [&](const damage::damaged& d) {
    damage::tight_buffer buf(d.bytes);
    debug_capture log;
    mash_info info(2, buf.data(), buf.size(), true);
    // Header damage faults in the constructor already, and then no read is tried.
    test_holder* h = info.ok() ? mash_read_object<test_holder>(info, nullptr, 0) : nullptr;
    if (!info.ok()) {
      ++refused;
      EXPECT_TRUE(log.contains("mash: ")) << d.what << ": refused without a report";
      return;
    }
    ++accepted;
    ASSERT_NE(h, nullptr) << d.what;
    EXPECT_LE(info.cursor[0], info.size[0]) << d.what;
    EXPECT_LE(info.cursor[1], info.size[1]) << d.what;
    if (h->child != nullptr) check_shape(buf, h->child, d.what);
    // A damaged count may be lower than the 3 written and still load, leaving the rest unread; a
    // higher one would run out of image.
    EXPECT_LE(h->shapes.count, 3u) << d.what;
    for (uint32_t i = 0; i < h->shapes.count; ++i) check_shape(buf, h->shapes[i], d.what);
    h->post_unmash();
  });
  // Both counters guard against a run in which one branch was never reached and its checks passed
  // unseen.
  EXPECT_GT(refused, 0);
  EXPECT_GT(accepted, 0) << "damage to a value word alone still loads";
}

TEST(MashCorruption, DamagedEmbeddedMemberStringArrayAndWideVector) {
  register_box();
  const std::vector<uint8_t> image = box_image();
  ASSERT_LT(image.size(), 512u);
  damage::for_each(image, 0x424F5821u, [&](const damage::damaged& d) {
    damage::tight_buffer buf(d.bytes);
    debug_capture log;
    // Takes the whole loading call instead of a hand-driven walk, so a refusal shows as null and
    // not through info.ok().
    damage_box* b = mash_fixup_resource<damage_box>(buf.data(), buf.size());
    if (b == nullptr) {
      EXPECT_TRUE(log.contains("mash: ")) << d.what << ": refused without a report";
      return;
    }
    EXPECT_TRUE(buf.holds(b, sizeof(damage_box))) << d.what;
    EXPECT_TRUE(b->inner.is_a(test_shape::mash_class_hash)) << d.what;
    if (b->inner.values.count != 0) {
      EXPECT_TRUE(buf.holds(b->inner.values.data, b->inner.values.count * 4)) << d.what;
    }
    for (uint32_t i = 0; i < b->names.count; ++i) {
      const mString* s = b->names[i];
      ASSERT_TRUE(buf.holds(s, sizeof(mString))) << d.what;
      EXPECT_LE(std::strlen(s->c_str()), static_cast<size_t>(s->length())) << d.what;
    }
    if (b->wide.count != 0) {
      EXPECT_TRUE(buf.holds(b->wide.data, b->wide.count * 8)) << d.what;
      // The address itself is tested, because alignment is counted from the absolute address and
      // not from the stream's start.
      EXPECT_EQ(reinterpret_cast<uintptr_t>(b->wide.data) % mash_alignment_v<uint64_t>, 0u) << d.what;
    }
  });
}

// The plain (headerless) walk of a stream cut short at every length.
TEST(MashCorruption, HeaderlessStreamsCutAtEveryLength) {
  register_test_classes();
  mash_writer w(false);
  w.object("test_holder", sizeof(test_holder));
  w.presence(true);
  write_shape(w, "test_shape", 1, {4, 5});
  w.ptr_vector(1);
  write_shape(w, "test_fill_138", 2, {6}, 2);
  // Taken before finishing pads the data stream to a multiple of 16: with 100 bytes used and a
  // prefix at 112, cuts from 100 to 112 lose only padding and must still load.
  const uint32_t used = static_cast<uint32_t>(w.m.size());
  uint32_t prefix = 0;
  const std::vector<uint8_t> image = w.finish_headerless(&prefix);
  ASSERT_EQ(prefix % 16, 0u);
  for (uint32_t m = 0; m <= prefix; ++m) {
    for (uint32_t c = 0; c <= image.size() - prefix; ++c) {
      std::vector<uint8_t> data(image.begin(), image.begin() + m);
      std::vector<uint8_t> pre(image.begin() + prefix, image.begin() + prefix + c);
      // Separate buffers, so a read past one cut stream does not simply run on into the other.
      damage::tight_buffer a(data), b(pre);
      debug_capture log;
      mash_info info(2, a.data(), a.size(), false);
      info.set_section(1, b.data(), b.size());
      test_holder* h = mash_read_object<test_holder>(info, nullptr, 0);
      // The second stream has no slack: one missing byte must fail the walk, while the first only
      // needs its used bytes.
      if (m >= used && c == image.size() - prefix) {
        ASSERT_TRUE(info.ok());
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->shapes.count, 1u);
      } else {
        EXPECT_FALSE(info.ok()) << "data " << m << ", prefix " << c;
        EXPECT_TRUE(log.contains("mash: ")) << "data " << m << ", prefix " << c;
      }
    }
  }
}

}  // namespace
