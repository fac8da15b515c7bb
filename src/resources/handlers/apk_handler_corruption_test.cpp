// Packages of the singular package types whose open was refused: the unload
// pass must leave them alone, whatever their stored flags say.

#include <gtest/gtest.h>

#include <cstring>

#include "core/strings/string_hash.h"
#include "fixtures/packs/apk_writer.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/packs/pack_writer.h"
#include "resources/apk/apk_format.h"
#include "resources/handlers/resource_handler.h"
#include "resources/handlers/resource_handlers.h"
#include "resources/packs/pack_format.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/partitions/resource_pack_slot.h"

namespace {

// Builds a one-section package with a single four-byte entry; flags goes into the header as given,
// so a row can store the opened bit before any load has run.
std::vector<uint8_t> package_with_flags(uint32_t flags, bool broken) {
  apk_writer a;
  a.flags = flags;
  a.add_section("MAIN", std::vector<uint8_t>(16, 0));
  auto& block = a.add_block("NONE", 1, 1, {apk_writer::slot_word(0, 4)});
  a.add_entry(block, "one", {4});
  std::vector<uint8_t> bytes = a.build();
  if (broken) {
    uint32_t far = 0x7FFFFFF0u;  // the section table lies far outside
    // Patched after build(), so only this header word is wrong and the rest of the package stays
    // well formed.
    std::memcpy(&bytes[20], &far, 4);
  }
  return bytes;
}

TEST(SingularPackageCorruption, UnloadLeavesAPackageThatWasNeverOpenedAlone) {
  struct row {
    const char* what;
    uint32_t flags;
    bool broken;
    // The 12 kept bytes still hold the flags word, which takes up bytes 8 to 11, so the checks
    // below can read it even in the cut package.
    uint32_t keep;  // bytes of the package kept (0: all)
    bool opens;
  } rows[] = {
      {"valid", 0, false, 0, true},
      {"refused, stored as opened", apk_flag_opened, true, 0, false},
      {"never to be opened", apk_flag_never_open, false, 0, false},
      {"never to be opened, stored as opened", apk_flag_never_open | apk_flag_opened, false, 0, false},
      {"shorter than a header", apk_flag_opened, false, 12, false},
  };
  for (const row& r : rows) {
    resource_handler_table_reset();
    std::vector<uint8_t> bytes = package_with_flags(r.flags, r.broken);
    if (r.keep != 0) bytes.resize(r.keep);
    pack_writer w;
    w.add("single.PCSAPK", 26, bytes);
    pack_build build = w.build();
    // Declared before the slot, so the memory outlives the slot that points into it.
    pack_test::part_buffer part(build.part0);
    worldly_pack_slot slot;
    slot.part_buffer[0] = part.data;
    slot.part_capacity[0] = part.size;
    slot.name = "single";
    slot.key = resource_key(compute_string_hash("single"), packfile_type);
    slot.directory = pack_directory_fix_up(part.data, part.size, &slot, "single");
    ASSERT_NE(slot.directory, nullptr) << r.what;
    slot.state = pack_slot_read;
    uint8_t* flags = part.data + build.resource_offsets[0] + 8;
    debug_capture log;
    // At most eight steps, so a walk that keeps asking for more cannot hang the test.
    for (int i = 0; i < 8 && slot.load_step(nullptr); ++i) {
    }
    EXPECT_EQ(log.contains("could not be opened"), !r.opens) << r.what;
    // A load rewrites the opened bit from its own outcome: stored as set but refused, it reads 0
    // here. The cut package is left out because its bit stays as stored.
    if (r.keep == 0) {
      EXPECT_EQ(*flags & apk_flag_opened, r.opens ? apk_flag_opened : 0u) << r.what;
    }
    for (int i = 0; i < 8 && slot.unload_step(nullptr); ++i) {
    }
    // For the cut package the stored bit must survive both passes, which shows that neither wrote
    // to its header.
    EXPECT_EQ(*flags & apk_flag_opened, r.keep == 0 ? 0u : r.flags & apk_flag_opened) << r.what;
  }
  resource_handler_table_reset();
}

}  // namespace
