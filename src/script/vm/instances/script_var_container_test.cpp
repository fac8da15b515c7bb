/*
 * These tests build variable-file images in memory with a writer, load them through
 * script_var_container_load_image and check what the container finds by name and by offset. A
 * refused image shows as a null container plus captured debug text, so the capture is made before
 * the load. The later tests go through script_machine, which gives the script manager one game and
 * one shared image, and check search order, missing files, save and restore. A container points
 * into the bytes its loaded_file owns, so it is used only while that loaded_file is in scope.
 */
#include "script/vm/instances/script_var_container.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/strings/string_hash.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/scripts/script_machine.h"
#include "fixtures/scripts/writers/script_variables_writer.h"
#include "script/script_manager.h"

namespace {

// An image kept aligned for as long as the container lives on it.
struct loaded_file {
  // Words instead of bytes, because a byte vector promises no 4-byte alignment for the image.
  std::unique_ptr<uint32_t[]> storage;
  // Null when the load refused the image.
  script_var_container* container = nullptr;

  // The + 1 covers a partial last word and keeps the array non-empty: 10 bytes take 3 words, 0
  // bytes take 1. The trailing () zeroes the padding.
  explicit loaded_file(const std::vector<uint8_t>& bytes) : storage(new uint32_t[bytes.size() / 4 + 1]()) {
    // An empty vector may return a null data(), which memcpy must not be given even for 0 bytes.
    if (!bytes.empty()) std::memcpy(storage.get(), bytes.data(), bytes.size());
    container = script_var_container_load_image(reinterpret_cast<uint8_t*>(storage.get()),
                                                static_cast<uint32_t>(bytes.size()));
  }
};

// Copies the bytes out, so the address needs no float alignment. It must not be null.
float num_at(const uint8_t* at) {
  float f;
  std::memcpy(&f, at, 4);
  return f;
}

TEST(ScriptVarContainer, PostLoadTurnsOffsetsIntoAddresses) {
  script_variables_writer w;
  w.num("gv_a", 1.0f);
  w.num("gv_b", 2.0f);
  // Values added after this call are stored as the complement of their offset: gv_c lies at 8 and
  // is stored as ~8 = -9. The file then mixes both forms.
  w.complement_offsets();
  w.num("gv_c", 3.0f);  // stored as -9
  loaded_file f(w.build());
  script_var_container* c = f.container;
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->resource_word, 0u);
  EXPECT_EQ(c->flags, script_var_container_loaded);
  EXPECT_EQ(c->data_flags & 1, 1u);
  EXPECT_EQ(c->data_size, 12u);
  EXPECT_EQ(c->find_address("gv_a"), c->data + 0);
  EXPECT_EQ(c->find_address("gv_c"), c->data + 8);
  EXPECT_EQ(num_at(c->find_address("gv_b")), 2.0f);
  // The hash lower-cases A to Z.
  EXPECT_EQ(c->find_address("GV_B"), c->data + 4);
  EXPECT_EQ(c->find("gv_none"), nullptr);
  // The last number starts at 8 and ends at 12, the size of the data. One byte further, 9 + 4 = 13
  // no longer fits.
  EXPECT_EQ(c->at(8), c->data + 8);
  EXPECT_EQ(c->at(9), nullptr);
  EXPECT_EQ(c->at(0, 12), c->data);
  // 0xFFFFFFFC + 4 wraps to 0 in 32 bits, so a range check on a 32-bit sum would let this offset
  // through.
  EXPECT_EQ(c->at(0xFFFFFFFCu), nullptr);
}

TEST(ScriptVarContainer, NegativeStoredOffsetsAreComplements) {
  script_variables_writer w;
  // Gives the two records below data to point into. The one at 7 needs bytes 7 to 10, which 12
  // bytes hold.
  w.add("pad", 12);
  w.record(compute_string_hash("first"), -1);
  w.record(compute_string_hash("eighth"), -8);
  loaded_file f(w.build());
  ASSERT_NE(f.container, nullptr);
  EXPECT_EQ(f.container->find_address("first"), f.container->data + 0);
  // ~-8 is 7. A variable may therefore start at an offset that is not a multiple of 4.
  EXPECT_EQ(f.container->find_address("eighth"), f.container->data + 7);
}

// With a single record the search has no second one to move to, so names on both sides of its hash
// must end in null and not in a neighbouring read.
TEST(ScriptVarContainer, OneRecordIsFoundAtTheFirstProbeAndNothingBelowIt) {
  script_variables_writer w;
  w.num("only", 5.0f);
  loaded_file f(w.build());
  ASSERT_NE(f.container, nullptr);
  EXPECT_NE(f.container->find("only"), nullptr);
  // Names hashing below and above the one record.
  const uint32_t only = compute_string_hash("only");
  for (const char* other : {"a", "b", "zz", "gv_x", "peds_enabled"}) {
    SCOPED_TRACE(other);
    // Makes sure the null expected next is not spoiled by two names sharing a hash.
    EXPECT_NE(compute_string_hash(other), only);
    EXPECT_EQ(f.container->find(other), nullptr);
  }
}

TEST(ScriptVarContainer, EveryNameOfAManyRecordFileIsFound) {
  script_variables_writer w;
  std::vector<std::string> names;
  // The names run from var_0 to var_252 in steps of 7, so var_1 is not among them.
  for (int i = 0; i < 37; ++i) names.push_back("var_" + std::to_string(i * 7));
  // Each variable holds the hash of its own name, so a lookup that lands on the wrong record shows
  // up as a wrong value.
  for (const std::string& n : names) w.word(n, compute_string_hash(n.c_str()));
  loaded_file f(w.build());
  ASSERT_NE(f.container, nullptr);
  for (const std::string& n : names) {
    SCOPED_TRACE(n);
    const uint8_t* at = f.container->find_address(n.c_str());
    ASSERT_NE(at, nullptr);
    uint32_t v;
    std::memcpy(&v, at, 4);
    EXPECT_EQ(v, compute_string_hash(n.c_str()));
  }
  EXPECT_EQ(f.container->find("var_1"), nullptr);
}

TEST(ScriptVarContainer, AVariableOutsideTheDataRefusesTheFile) {
  struct bad {
    const char* what;
    // The word as the record stores it. The data is 8 bytes and a variable needs 4, so the last
    // good offset is 4. Stored 6 ends at 10 and stored 8 at 12; stored -8 means offset 7 and ends
    // at 11; INT32_MIN means 0x7FFFFFFF.
    int32_t stored;
  } cases[] = {{"offset + 4 past the end", 6}, {"at the end", 8}, {"far out", 0x7FFFFFF0},
               {"a complement past the end", -8}, {"the largest complement", INT32_MIN}};
  for (const bad& b : cases) {
    SCOPED_TRACE(b.what);
    script_variables_writer w;
    w.add("pad", 8);
    w.record(compute_string_hash("bad"), b.stored);
    // The load runs in loaded_file's constructor, so the capture has to exist first.
    debug_capture capture;
    loaded_file f(w.build());
    EXPECT_EQ(f.container, nullptr);
    EXPECT_TRUE(capture.contains("lies outside its 8 bytes")) << capture.text();
  }
}

TEST(ScriptVarContainer, ATruncatedImageIsRefused) {
  script_variables_writer w;
  w.num("a", 1.0f);
  w.num("b", 2.0f);
  const std::vector<uint8_t> whole = w.build();
  // Steps of 3 cut both between words and inside them. The first cut leaves an empty image, and
  // the whole length is never reached.
  for (size_t cut = 0; cut < whole.size(); cut += 3) {
    SCOPED_TRACE(cut);
    debug_capture capture;
    loaded_file f(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut)));
    EXPECT_EQ(f.container, nullptr);
    EXPECT_GT(capture.count(), 0u);
  }
}

TEST(ScriptVarContainer, TheManagerLooksInTheGameVariablesFirst) {
  script_machine m;
  // Both files define "both" with different values, so the value read tells which file answered.
  m.game_vars.num("both", 1.0f);
  m.game_vars.num("gv_only", 2.0f);
  m.shared_vars.num("sv_only", 3.0f);
  m.shared_vars.num("both", 4.0f);
  m.load_master_vars();
  // Starts at neither 0 nor 1, so the first check proves that find_var wrote it.
  int32_t in_game = -1;
  ASSERT_NE(g_script_manager->find_var("both", &in_game), nullptr);
  EXPECT_EQ(in_game, 1);
  EXPECT_EQ(num_at(g_script_manager->find_var("both")), 1.0f);
  EXPECT_EQ(num_at(g_script_manager->find_var("sv_only", &in_game)), 3.0f);
  EXPECT_EQ(in_game, 0);
  EXPECT_EQ(g_script_manager->find_var("nowhere", &in_game), nullptr);
  EXPECT_EQ(in_game, 0);
  EXPECT_EQ(num_at(g_script_manager->find_shared_var("both")), 4.0f);
  EXPECT_EQ(g_script_manager->find_game_var("sv_only"), nullptr);
  // The argument is a byte offset: gv_only is the second 4-byte number of the game file.
  EXPECT_EQ(g_script_manager->game_var_at(4), g_script_manager->find_game_var("gv_only"));
  // The shared data is 8 bytes long, so offset 8 is already its end.
  EXPECT_EQ(g_script_manager->shared_var_at(8), nullptr);
}

TEST(ScriptVarContainer, MissingMasterFilesAreReportedAndKeepEverythingStill) {
  script_machine m;
  debug_capture capture;
  // The first argument is for the game file, the second for the shared one: here only the shared
  // file is there.
  m.load_master_vars(false, true);
  EXPECT_TRUE(capture.contains("master game var file wasn't mashed")) << capture.text();
  EXPECT_FALSE(capture.contains("master shared var file wasn't mashed"));
  EXPECT_FALSE(g_script_manager->master_vars_loaded());
  EXPECT_EQ(g_script_manager->save_game_vars(nullptr), 0u);
  uint8_t buffer[4] = {1, 2, 3, 4};
  EXPECT_EQ(g_script_manager->restore_game_vars(buffer), 0u);
  // Brings only the game file. The shared one from the first call still counts, so both are now
  // loaded.
  m.load_master_vars(true, false);
  EXPECT_TRUE(g_script_manager->master_vars_loaded());
}

TEST(ScriptVarContainer, AFileThatFailsItsChecksCountsAsMissing) {
  script_machine m;
  script_variables_writer bad;
  bad.add("pad", 4);
  // Offset 4 in 4 bytes of data would end at 8, so the loader refuses the file.
  bad.record(compute_string_hash("past"), 4);
  // False selects the shared image, as the message expected below shows.
  m.set_master_image(false, bad.build());
  debug_capture capture;
  m.load_master_vars();
  EXPECT_TRUE(capture.contains("master shared var file wasn't mashed")) << capture.text();
  EXPECT_EQ(g_script_manager->shared_vars, nullptr);
  // One refused file does not keep the other from loading.
  EXPECT_NE(g_script_manager->game_vars, nullptr);
}

TEST(ScriptVarContainer, SaveAndRestoreCopyTheGameVariablesWhole) {
  script_machine m;
  m.game_vars.num("gv_a", 1.0f);
  m.game_vars.num("gv_b", 2.0f);
  m.shared_vars.num("sv", 3.0f);
  m.load_master_vars();
  // With a null buffer the call only returns the size, so a caller can learn how much room to
  // provide.
  ASSERT_EQ(g_script_manager->save_game_vars(nullptr), 8u);
  float saved[2] = {0, 0};
  EXPECT_EQ(g_script_manager->save_game_vars(saved), 8u);
  EXPECT_EQ(saved[0], 1.0f);
  EXPECT_EQ(saved[1], 2.0f);
  const float restored[2] = {5.0f, 6.0f};
  EXPECT_EQ(g_script_manager->game_vars->flags & script_var_container_restored, 0u);
  EXPECT_EQ(g_script_manager->restore_game_vars(restored), 8u);
  EXPECT_EQ(num_at(g_script_manager->find_game_var("gv_b")), 6.0f);
  EXPECT_NE(g_script_manager->game_vars->flags & script_var_container_restored, 0u);
  // A null buffer copies nothing.
  EXPECT_EQ(g_script_manager->restore_game_vars(nullptr), 8u);
  // Still the 5 of the first restore, although the null restore also returned 8.
  EXPECT_EQ(num_at(g_script_manager->find_game_var("gv_a")), 5.0f);
  g_script_manager->release_master_var_files();
  EXPECT_EQ(g_script_manager->game_vars, nullptr);
  EXPECT_EQ(g_script_manager->shared_vars, nullptr);
  EXPECT_EQ(g_script_manager->save_game_vars(saved), 0u);
}

}  // namespace
