#include "hero/progression/combo_move_type_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "fixtures/ai_data/combat/combo_moves_writer.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/packs/pack_writer.h"
#include "hero/player_interface/attacks/combo_move_tracker_hooks.h"
#include "hero/progression/combo_move_test_support.h"
#include "hero/progression/combo_move_tracker.h"
#include "resources/handlers/resource_handler.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"

namespace {

using combo_test::loaded_table;
using W = combo_moves_writer;

uint32_t h(const char* s) { return compute_string_hash(s); }

class ComboMoveTypeFile : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { combo_test::register_move_classes(); }
};

// A focus move in `moves` and an instant trick in `tricks`, written out by
// hand: the 56-byte table at 16, then each list's slot and record, each
// name's text behind its record.
std::vector<uint8_t> hand_table() {
  std::vector<uint8_t> b(192, 0);
  auto u32 = [&](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
  auto f32 = [&](size_t at, float v) { std::memcpy(&b[at], &v, 4); };
  u32(4, 16);    // root offset
  u32(8, 176);   // end of the data stream
  u32(60, 3);    // max_chain
  b[64] = 1;     // decay_enabled
  b[66] = 1;     // combat_per_second
  b[67] = 1;     // timeout_enabled
  f32(68, 1.5f);  // chain_timeout
  // 72: the moves' slot; 76: the focus record (32 bytes); 108: "f".
  u32(76, h("focus_move_track_info"));
  u32(80, 4);
  b[108] = 'f';
  // 112: the tricks' slot; 116: the instant trick (44 bytes); 160: "ab".
  u32(116, h("instant_trick_move_track_info"));
  u32(120, 7);
  f32(148, 10.0f);
  f32(152, 2.0f);
  f32(156, 0.5f);
  b[160] = 'a';
  b[161] = 'b';
  // The prefix stream: moves' count, "f", tricks' count, "ab".
  u32(176, 1);
  u32(180, 1);
  u32(184, 1);
  u32(188, 2);
  return b;
}

W hand_writer() {
  W w;
  w.max_chain = 3;
  w.decay_enabled = 1;
  w.combat_per_second = 1;
  w.timeout_enabled = 1;
  w.chain_timeout = 1.5f;
  w.moves = {W::focus_move(4, "f")};
  w.tricks = {W::instant(7, "ab", 10.0f, 2.0f, 0.5f)};
  return w;
}

TEST_F(ComboMoveTypeFile, WriterMatchesTheHandWrittenTableAndLoadsIt) {
  EXPECT_EQ(hand_writer().finish(), hand_table());
  loaded_table t(hand_table());
  ASSERT_NE(t.table, nullptr);
  const combo_move_type_file& f = *t.table;
  EXPECT_EQ(f.key, 0u);
  EXPECT_EQ(f.max_chain, 3);
  EXPECT_EQ(f.decay_enabled, 1);
  EXPECT_EQ(f.decay_per_move, 0);
  EXPECT_EQ(f.combat_per_second, 1);
  EXPECT_EQ(f.timeout_enabled, 1);
  EXPECT_FLOAT_EQ(f.chain_timeout, 1.5f);
  ASSERT_EQ(f.moves.count, 1u);
  ASSERT_EQ(f.tricks.count, 1u);
  // Records lie where the image put them.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(f.moves.data[0]), t.data() + 76);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(f.tricks.data[0]), t.data() + 116);
  combo_move_track_info* focus = f.find_move(4);
  ASSERT_NE(focus, nullptr);
  EXPECT_EQ(focus->get_move_kind(), combo_move_kind_focus);
  EXPECT_STREQ(focus->name.c_str(), "f");
  auto* trick = combo_move_as<instant_trick_move_track_info>(f.find_trick(7));
  ASSERT_NE(trick, nullptr);
  EXPECT_STREQ(trick->name.c_str(), "ab");
  EXPECT_FLOAT_EQ(trick->base_points, 10.0f);
  EXPECT_FLOAT_EQ(trick->min_points, 2.0f);
  EXPECT_FLOAT_EQ(trick->decay_factor, 0.5f);
  // Each list answers only its own records.
  EXPECT_EQ(f.find_trick(4), nullptr);
  EXPECT_EQ(f.find_move(7), nullptr);
}

// The use count is the chain's own counter: a pack's word is no count, and
// one at the top of the integers would overflow on the first use.
TEST_F(ComboMoveTypeFile, ALoadedMoveIsInNoChainWhateverItsCountWordHeld) {
  W w;
  W::record r = W::instant(1, "tap", 3.0f, 1.0f, 0.1f);
  r.use_count = std::numeric_limits<int32_t>::max();
  w.tricks = {r};
  loaded_table t(w);
  ASSERT_NE(t.table, nullptr);
  ASSERT_NE(t.table->find_trick(1), nullptr);
  EXPECT_EQ(t.table->find_trick(1)->use_count, 0);
}

TEST_F(ComboMoveTypeFile, EveryKindIsReadWithItsOwnSizeAndFields) {
  W w;
  W::record held = W::holdable(2, "hold", 1.0f, 20.0f, 4.0f, 5.0f, 0.25f);
  held.fields.insert(held.fields.end(), {6.0f, 1.5f, 18.0f});
  held.fill = 5;  // fill before a record is skipped
  w.tricks = {held, W::instant(1, "tap", 3.0f, 1.0f, 0.1f)};
  w.moves = {W::power_move(30, "power", 25.0f), W::combat_move(20, "punch", 2.0f, 8.0f), W::focus_move(40, "")};
  loaded_table t(w);
  ASSERT_NE(t.table, nullptr);
  const combo_move_type_file& f = *t.table;
  struct row {
    combo_move_track_info* r;
    int32_t kind;
    uint32_t size;
    const char* name;
  } rows[] = {
      {f.find_trick(1), combo_move_kind_instant_trick, 44, "tap"},
      {f.find_trick(2), combo_move_kind_holdable_trick, 64, "hold"},
      {f.find_move(20), combo_move_kind_combat, 40, "punch"},
      {f.find_move(30), combo_move_kind_power, 36, "power"},
      {f.find_move(40), combo_move_kind_focus, 32, ""},
  };
  for (const row& x : rows) {
    SCOPED_TRACE(x.name);
    ASSERT_NE(x.r, nullptr);
    EXPECT_EQ(x.r->get_move_kind(), x.kind);
    EXPECT_EQ(x.r->get_size(), x.size);
    EXPECT_STREQ(x.r->name.c_str(), x.name);
    EXPECT_EQ(x.r->use_count, 0);
  }
  auto* hold = combo_move_as<holdable_trick_move_track_info>(f.find_trick(2));
  ASSERT_NE(hold, nullptr);
  const float expected[8] = {1.0f, 20.0f, 4.0f, 5.0f, 0.25f, 6.0f, 1.5f, 18.0f};
  const float got[8] = {hold->min_points, hold->max_points, hold->hold_rate, hold->start_points,
                        hold->decay_factor, hold->hold_value, hold->hold_min, hold->hold_max};
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(got[i], expected[i]) << i;
  auto* punch = combo_move_as<combat_move_track_info>(f.find_move(20));
  ASSERT_NE(punch, nullptr);
  EXPECT_FLOAT_EQ(punch->base_points, 2.0f);
  EXPECT_FLOAT_EQ(punch->points_per_second, 8.0f);
  auto* power = combo_move_as<power_move_track_info>(f.find_move(30));
  ASSERT_NE(power, nullptr);
  EXPECT_FLOAT_EQ(power->meter_cost, 25.0f);
  // A record is never taken for another kind.
  EXPECT_EQ(combo_move_as<holdable_trick_move_track_info>(f.find_trick(1)), nullptr);
  EXPECT_EQ(combo_move_as<instant_trick_move_track_info>(f.find_trick(2)), nullptr);
  EXPECT_EQ(combo_move_as<combat_move_track_info>(f.find_move(30)), nullptr);
  EXPECT_EQ(combo_move_as<power_move_track_info>(nullptr), nullptr);
}

TEST_F(ComboMoveTypeFile, UnsortedListsAreSortedAndEqualIdsAnswerTheLastInTheFile) {
  W w;
  w.moves = {W::combat_move(5, "five_a", 1, 0), W::combat_move(-3, "minus_three", 1, 0),
             W::combat_move(9, "nine", 1, 0),   W::combat_move(5, "five_b", 1, 0),
             W::combat_move(1, "one", 1, 0),    W::combat_move(5, "five_c", 1, 0),
             W::combat_move(3, "three", 1, 0)};
  loaded_table t(w);
  ASSERT_NE(t.table, nullptr);
  const combo_move_type_file& f = *t.table;
  // Ascending by id (signed), the file's order kept among equal ids.
  std::vector<std::string> order;
  for (combo_move_track_info* r : f.moves) order.push_back(r->name.c_str());
  EXPECT_EQ(order, (std::vector<std::string>{"minus_three", "one", "three", "five_a", "five_b", "five_c", "nine"}));
  const struct {
    int32_t id;
    const char* name;  // null: not found
  } cases[] = {{5, "five_c"}, {-3, "minus_three"}, {1, "one"}, {3, "three"}, {9, "nine"},
               {0, nullptr},  {2, nullptr},        {4, nullptr}, {6, nullptr}, {10, nullptr},
               {-4, nullptr}, {INT32_MIN, nullptr}, {INT32_MAX, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    combo_move_track_info* r = f.find_move(c.id);
    if (c.name == nullptr) {
      EXPECT_EQ(r, nullptr);
    } else {
      ASSERT_NE(r, nullptr);
      EXPECT_STREQ(r->name.c_str(), c.name);
    }
  }
  // An empty list finds nothing; a list of one finds only its own id.
  EXPECT_EQ(f.find_trick(5), nullptr);
  W one;
  one.tricks = {W::instant(8, "only", 1, 0, 0)};
  loaded_table t1(one);
  ASSERT_NE(t1.table, nullptr);
  EXPECT_NE(t1.table->find_trick(8), nullptr);
  EXPECT_EQ(t1.table->find_trick(7), nullptr);
  EXPECT_EQ(t1.table->find_trick(9), nullptr);
}

TEST_F(ComboMoveTypeFile, DamagedImagesAreRefusedWithoutReadingPastThem) {
  const std::vector<uint8_t> good = hand_table();
  struct damage {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<damage> cases;
  for (uint32_t cut : {12u, 40u, 100u, 150u, 180u}) {
    // Cut short: the header names more than there is.
    cases.push_back({"cut", std::vector<uint8_t>(good.begin(), good.begin() + cut)});
  }
  {
    // The tricks' count claims records the data stream does not hold.
    std::vector<uint8_t> b = good;
    const uint32_t many = 40;
    std::memcpy(&b[184], &many, 4);
    cases.push_back({"count past the data", b});
  }
  {
    // A record whose class is no move type.
    std::vector<uint8_t> b = good;
    const uint32_t other = h("combo_level_info");
    std::memcpy(&b[116], &other, 4);
    cases.push_back({"record of another class", b});
  }
  {
    std::vector<uint8_t> b = good;
    const uint32_t unknown = h("no_such_move_class");
    std::memcpy(&b[76], &unknown, 4);
    cases.push_back({"record of an unknown class", b});
  }
  {
    // A name whose length runs past the data stream.
    std::vector<uint8_t> b = good;
    const uint32_t long_name = 400;
    std::memcpy(&b[188], &long_name, 4);
    cases.push_back({"name past the data", b});
  }
  {
    // A holdable record (64 bytes) too large for what is left of the data.
    W w = hand_writer();
    w.tricks[0].kind = W::holdable_trick;
    w.tricks[0].size = 44;  // written as an instant trick's bytes
    std::vector<uint8_t> b = w.finish();
    b.resize(176 + 16);  // nothing after the name
    cases.push_back({"record larger than the room left", b});
  }
  for (const damage& d : cases) {
    SCOPED_TRACE(d.what + std::string(" ") + std::to_string(d.bytes.size()));
    debug_capture capture;
    loaded_table t(d.bytes);
    EXPECT_EQ(t.table, nullptr);
    EXPECT_FALSE(capture.text().empty());
  }
}

// ---- through the pack ----

struct current_pack {
  explicit current_pack(const pack_writer& w) : pack(w) {
    resource_context_scope scope(&pack.slot);
    loaded = pack.slot.directory != nullptr && !pack.slot.load_step(nullptr);
  }
  ~current_pack() { unload(); }
  void unload() {
    if (!unloaded) pack.slot.unload_step(nullptr);
    unloaded = true;
  }
  pack_test::loaded_pack pack;
  bool loaded;
  bool unloaded = false;
};

class ComboMoveResources : public ComboMoveTypeFile {
 protected:
  void SetUp() override { install_combo_move_resource_handler(); }
  void TearDown() override {
    combo_move_tracker_end();
    resource_handler_table_reset();
  }
};

TEST_F(ComboMoveResources, TheHandlerLoadsTheTableAndTheWorldsTrackerTakesIt) {
  W w = hand_writer();
  w.tricks.push_back(W::instant(3, "three", 1, 0, 0));
  pack_writer p;
  add_combo_moves(p, "common_combo_moves", w);
  add_combo_moves(p, "bad", W{});
  current_pack pack(p);
  ASSERT_TRUE(pack.loaded);
  {
    resource_context_scope scope(&pack.pack.slot);
    combo_move_tracker_start();
  }
  combo_move_tracker* t = combo_move_tracker_get();
  ASSERT_NE(t, nullptr);
  ASSERT_NE(t->move_types, nullptr);
  // Loaded by the handler: the name hash in the key word, the lists sorted.
  EXPECT_EQ(t->move_types->key, h("common_combo_moves"));
  ASSERT_EQ(t->move_types->tricks.count, 2u);
  EXPECT_EQ(t->move_types->tricks.data[0]->id, 3);
  // Asking for the same table again finds it whole: the tracker never
  // releases what the handler owns.
  combo_move_type_file* first = t->move_types;
  {
    resource_context_scope scope(&pack.pack.slot);
    t->load_move_types(h("common_combo_moves"));
    EXPECT_EQ(t->move_types, first);
    EXPECT_NE(t->move_types->find_trick(7), nullptr);
    t->load_move_types(h("no_such_table"));
    EXPECT_EQ(t->move_types, nullptr);
    t->load_move_types(h("common_combo_moves"));
    EXPECT_EQ(t->move_types, first);
    EXPECT_EQ(t->move_types->tricks.count, 2u);
    t->load_move_types(0);
    EXPECT_EQ(t->move_types, nullptr);
    t->load_move_types(h("common_combo_moves"));
  }
  // A pack that goes takes its table from the tracker.
  pack.unload();
  EXPECT_EQ(t->move_types, nullptr);
  EXPECT_EQ(t->chain_head(), nullptr);
}

}  // namespace
