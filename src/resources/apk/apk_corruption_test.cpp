// Damaged merged packages: every cut, byte and word damage of a small valid
// package is opened, resolved, loaded and closed by the real code. A package
// is either refused with a report and left as it was, or opened with every
// address it hands to a handler inside the package.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fixtures/packs/apk_writer.h"
#include "fixtures/support/debug_capture.h"
#include "resources/apk/apk_package.h"
#include "resources/apk/apk_registry.h"
#include "resources/mash/damage_cases.h"

namespace {

struct bounds {
  const damage::tight_buffer* buf = nullptr;
  int loads = 0;
  int outside = 0;
};

void check_entry(apk_directory* dir, apk_entry* e, uint8_t** sections, void* user) {
  auto* b = static_cast<bounds*>(user);
  ++b->loads;
  if (!b->buf->holds(e, sizeof(apk_entry))) ++b->outside;
  if (e->name != nullptr) {
    if (!b->buf->holds(e->name)) {
      ++b->outside;
    } else {
      const auto* start = reinterpret_cast<const uint8_t*>(e->name);
      uint32_t left = b->buf->size() - static_cast<uint32_t>(start - const_cast<damage::tight_buffer*>(b->buf)->data());
      if (std::memchr(start, 0, left) == nullptr) ++b->outside;
    }
  }
  for (uint32_t j = 0; j < dir->section_count; ++j)
    if (sections[j] != nullptr && !b->buf->holds(sections[j])) ++b->outside;
}

void* fixed_resolver(const uint32_t*, uint32_t) { return reinterpret_cast<void*>(uintptr_t{0x1000}); }

apk_writer sample() {
  apk_writer w;
  w.add_section("MAIN", std::vector<uint8_t>(64, 0));
  w.add_section("GPU ", std::vector<uint8_t>(32, 0));
  auto& tex = w.add_block("TEX", 3, 2, {apk_writer::slot_word(0, 16), apk_writer::slot_word(1)});
  w.add_entry(tex, "brick", {20, 8});
  w.add_entry(tex, "glass", {4, 12});
  auto& mesh = w.add_block("MESH", 2, 1, {apk_writer::slot_word(0), apk_writer::slot_word(255)});
  w.add_entry(mesh, "car", {24});
  w.add_fixup(0, 12, 1, 2);   // MAIN word 12 -> GPU + 8
  w.add_fixup(1, 5, 63, 1);   // GPU word 5 -> the end of the entries + 4
  w.add_reference(0, 13, "TEX", "wall");
  w.add_reference(0, 14, "TEX", "wall");
  w.add_reference(0, 15, "MESH", "door");
  return w;
}

class ApkCorruption : public ::testing::Test {
 protected:
  void SetUp() override {
    apk_register_block_handler(apk_tag("TEX"), 3, check_entry, check_entry, &seen);
    apk_register_block_handler(apk_tag("MESH"), 2, check_entry, check_entry, &seen);
    apk_set_reference_resolver(fixed_resolver);
  }
  void TearDown() override {
    apk_unregister_block_handler(apk_tag("TEX"), 3);
    apk_unregister_block_handler(apk_tag("MESH"), 2);
    apk_set_reference_resolver(nullptr);
  }
  bounds seen;
};

TEST_F(ApkCorruption, DamagedPackagesOpenInsideTheirBytesOrAreRefused) {
  apk_writer::layout lay;
  const std::vector<uint8_t> image = sample().build(&lay);
  ASSERT_LT(image.size(), 512u);
  int refused = 0, opened = 0;
  damage::for_each(image, 0x41504B46u, [&](const damage::damaged& d) {
    damage::tight_buffer buf(d.bytes);
    seen = bounds{&buf};
    debug_capture log;
    apk_directory* dir = apk_open(buf.data(), buf.size());
    if (dir == nullptr) {
      ++refused;
      EXPECT_TRUE(log.contains("apk: ") || (d.bytes.size() >= 12 && (d.bytes[8] & apk_flag_never_open)))
          << d.what << ": refused without a report";
      // Left as it was, apart from the opened mark of a never-open package.
      std::vector<uint8_t> now(buf.data(), buf.data() + buf.size());
      if (d.bytes.size() >= 12) now[8] = d.bytes[8];
      EXPECT_EQ(now, d.bytes) << d.what << ": a refused package was written";
      return;
    }
    ++opened;
    EXPECT_EQ(seen.outside, 0) << d.what;
    EXPECT_TRUE(buf.holds(dir, sizeof(apk_directory))) << d.what;
    for (uint32_t j = 0; j < dir->section_count; ++j) {
      EXPECT_TRUE(buf.holds(dir->sections[j].data, dir->sections[j].size)) << d.what << ": section " << j;
    }
    // Callers clear the ownership bit of a package they did not allocate.
    dir->flags &= ~apk_flag_owns_memory;
    apk_close(dir);
  });
  EXPECT_GT(refused, 0);
  EXPECT_GT(opened, 0);
}

// The damage a reader is most exposed to, aimed at the fields the writer
// reports: each offset word pointed just past the package and far away.
// (A wrapped self-relative offset is a negative one and may well land inside.)
TEST_F(ApkCorruption, OffsetWordsPointingOutsideAreRefused) {
  apk_writer::layout lay;
  const std::vector<uint8_t> image = sample().build(&lay);
  std::vector<uint32_t> fields = {20, lay.section_table + 20, lay.section_table + 24 + 20, lay.block_pos[0] + 12,
                                  lay.block_pos[1] + 12, lay.entries_pos[0], lay.fixup_list, lay.references + 8};
  for (uint32_t at : fields) {
    for (uint32_t v : {static_cast<uint32_t>(image.size()), 0x7FFFFFF0u}) {
      std::vector<uint8_t> b = image;
      std::memcpy(&b[at], &v, 4);
      damage::tight_buffer buf(b);
      seen = bounds{&buf};
      debug_capture log;
      apk_directory* dir = apk_open(buf.data(), buf.size());
      EXPECT_EQ(dir, nullptr) << "word " << at << " = " << v;
      EXPECT_TRUE(log.contains("apk: refused")) << "word " << at << " = " << v;
      if (dir != nullptr) {
        dir->flags &= ~apk_flag_owns_memory;
        apk_close(dir);
      }
    }
  }
}

}  // namespace
