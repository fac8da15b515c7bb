#include "world/peds/spawn_tables/tables/state_condition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/city/spawn/condition_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/packs/mash_writer.h"
#include "fixtures/scripts/script_machine.h"
#include "fixtures/support/debug_capture.h"
#include "hero/progression/game_meter_base.h"
#include "hero/progression/meter_data_file.h"
#include "hero/progression/meter_manager.h"
#include "resources/mash/mash_info.h"
#include "resources/mash/mash_object.h"
#include "script/script_manager.h"
#include "script/vm/instances/script_var_container.h"
#include "world/missions/mission_manager.h"
#include "world/missions/quests/quest_manager.h"

namespace {

constexpr float nan_value = std::numeric_limits<float>::quiet_NaN();

class dvx_meter : public game_meter_base {
 public:
  uint32_t get_meter_type() const override { return 1; }
};

// A variable file loaded from the writer's image, kept aligned.
struct loaded_var_file {
  explicit loaded_var_file(const script_variables_writer& w) : image(w.build(), 4) {
    file = script_var_container_load_image(image.data(), image.size());
  }
  fixture_buffer image;
  script_var_container* file = nullptr;
};

// The world the conditions read: a mission manager (act, counters), a quest
// table, the meter manager with game meter 1 and the two master variable
// files.
class StateCondition : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_missions = g_mission_manager;
    saved_quests = g_quest_manager;
    saved_meters = g_meter_manager;
    missions.state = ms_between_missions;  // past its start-up wait
    missions.current_act = 0;  // the first act unless a test says otherwise
    g_mission_manager = &missions;
    g_quest_manager = &quests;
    g_meter_manager = &meters;
    dvx.value = 2.7f;  // read as 2
    meter_file.meters.owns_elements = 0;
    meter_file.meters.push_back(&dvx);
    meters.register_meters(&meter_file);

    game_writer.num("gv_pad", 0.0f);
    game_writer.num("gv_two", 2.0f);
    game_writer.num("gv_nan", nan_value);
    game_writer.num("gv_zero", 0.0f);
    shared_writer.num("sv_pad", 0.0f);
    shared_writer.num("sv_pad2", 0.0f);
    shared_writer.num("sv_two", 2.0f);
    game_file = std::make_unique<loaded_var_file>(game_writer);
    shared_file = std::make_unique<loaded_var_file>(shared_writer);
    ASSERT_NE(game_file->file, nullptr);
    ASSERT_NE(shared_file->file, nullptr);
    g_script_manager->game_vars = game_file->file;
    g_script_manager->shared_vars = shared_file->file;
  }
  void TearDown() override {
    g_script_manager->release_master_var_files();
    meters.clear_meters();
    meter_file.meters.clear();
    g_mission_manager = saved_missions;
    g_quest_manager = saved_quests;
    g_meter_manager = saved_meters;
  }

  void add_quest(const char* name, uint32_t progress) { quests.quests.push_back({name, progress}); }

  // A built node (and its links), freed with the fixture.
  state_condition& built(const condition_source& source) {
    nodes.push_back(std::make_unique<state_condition>());
    nodes.back()->build(&source);
    return *nodes.back();
  }
  state_condition& built(const char* subject, const char* value, const char* op) {
    sources.push_back(std::make_unique<condition_source>(condition_source{subject, value, op, nullptr, nullptr}));
    return built(*sources.back());
  }

  ~StateCondition() override {
    for (auto& n : nodes) n->free_built();
  }

  script_machine machine;  // makes the script manager
  mission_manager missions;
  quest_manager quests;
  meter_manager meters;
  dvx_meter dvx;
  meter_data_file meter_file{};
  script_variables_writer game_writer, shared_writer;
  std::unique_ptr<loaded_var_file> game_file, shared_file;
  std::vector<std::unique_ptr<condition_source>> sources;
  std::vector<std::unique_ptr<state_condition>> nodes;
  mission_manager* saved_missions = nullptr;
  quest_manager* saved_quests = nullptr;
  meter_manager* saved_meters = nullptr;
};

TEST(StateConditionCode, TheAuthoringTextsGiveTheBindingWords) {
  const struct {
    const char* subject;
    const char* op;
    uint32_t code;
  } cases[] = {
      {"act", ">", 0x80000007u},    {"dvx", ">=", 0x40000003u}, {"hood1", "<", 0x20000004u},
      {"hood2", "<=", 0x10000005u}, {"hood3", "=", 0x08000006u}, {"x", "!=", 0x04000001u},
      {"x", "", 0x02000001u},       {"x", "!", 0x01000001u},     {"x", "=>", 0x00000001u},
      {"Act", "==", 0x00000001u},   {nullptr, nullptr, 0x02000001u},
  };
  for (const auto& c : cases) {
    const condition_source s{c.subject, "1", c.op, nullptr, nullptr};
    EXPECT_EQ(parse_condition_code(s), c.code) << (c.subject ? c.subject : "(null)") << " " << (c.op ? c.op : "");
    // The fixture writer's own table agrees word for word.
    if (c.subject != nullptr && c.op != nullptr) {
      EXPECT_EQ(condition_of(c.subject, "1", c.op).kind_op, c.code) << c.subject << " " << c.op;
    }
  }
}

TEST(StateConditionBuild, ValuesNamesLinksAndTheEmptyNode) {
  const condition_source child{"gv", "2.5", "<", nullptr, nullptr};
  const condition_source alternative{"act", "3", "", nullptr, nullptr};
  const condition_source top{"Finished Rescue", "7.25", ">=", &alternative, &child};
  state_condition node;
  node.build(&top);
  EXPECT_EQ(node.kind_op, 0x40000001u);
  EXPECT_EQ(node.value, 7.25f);
  EXPECT_STREQ(node.name.c_str(), "Finished Rescue");
  ASSERT_NE(node.or_next, nullptr);
  ASSERT_NE(node.and_child, nullptr);
  EXPECT_EQ(node.or_next->value, 0.0f) << "the empty operator ignores the value text";
  EXPECT_TRUE(node.or_next->name.empty()) << "a named subject keeps no name";
  EXPECT_EQ(node.and_child->value, 2.5f);
  EXPECT_EQ(node.and_child->or_next, nullptr);
  node.free_built();
  EXPECT_EQ(node.or_next, nullptr);
  EXPECT_EQ(node.and_child, nullptr);

  state_condition empty;
  empty.build(nullptr);
  EXPECT_EQ(empty.kind_op, 0u);
  EXPECT_EQ(empty.or_next, nullptr);
  EXPECT_TRUE(empty.evaluate()) << "the script objects' empty condition always holds";
}

// Every kind against every operator, with the subject 2 and comparands
// below, at and above it and NaN; a NaN subject; a zero subject.
TEST_F(StateCondition, EveryKindAgainstEveryOperator) {
  missions.current_act = 1;  // read as act 2
  missions.condition_counters[0] = missions.condition_counters[1] = missions.condition_counters[2] = 2;
  const char* subjects_of_two[] = {"gv_two", "sv_two", "dvx", "hood1", "hood2", "hood3", "act"};
  const char* comparands[] = {"1", "2", "3", "nan"};
  const struct {
    const char* op;
    bool expect[4];      // subject 2 against each comparand
    bool nan_subject;    // subject NaN (any comparand)
    bool zero_subject;   // subject 0 against 1
  } ops[] = {
      {">", {true, false, false, false}, false, false},   {">=", {true, true, false, false}, false, false},
      {"<", {false, false, true, false}, false, true},    {"<=", {false, true, true, false}, false, true},
      {"=", {false, true, false, false}, false, false},   {"!=", {true, false, true, true}, true, true},
      {"", {true, true, true, true}, true, false},        {"!", {false, false, false, false}, false, true},
      {"~", {true, true, true, true}, true, true},
  };
  for (const auto& o : ops) {
    for (const char* subject : subjects_of_two)
      for (int c = 0; c < 4; ++c)
        EXPECT_EQ(built(subject, comparands[c], o.op).evaluate(), o.expect[c])
            << subject << " " << o.op << " " << comparands[c];
    for (const char* c : comparands)
      EXPECT_EQ(built("gv_nan", c, o.op).evaluate(), o.nan_subject) << "NaN " << o.op << " " << c;
    for (const char* subject : {"gv_zero", "no_such_variable", "hood1_"})
      EXPECT_EQ(built(subject, "1", o.op).evaluate(), o.zero_subject) << subject << " " << o.op;
  }
}

TEST_F(StateCondition, TheActAndTheCountersAsTheyStand) {
  EXPECT_TRUE(built("act", "1", "=").evaluate()) << "act 0 reads 1";
  missions.current_act = 1;
  EXPECT_TRUE(built("act", "2", "=").evaluate());
  EXPECT_TRUE(built("hood2", "0", "=").evaluate());
  EXPECT_FALSE(built("hood2", "0", ">").evaluate());
  dvx.value = -1.9f;  // toward zero: -1
  EXPECT_TRUE(built("dvx", "-1", "=").evaluate());
  g_meter_manager = nullptr;
  EXPECT_TRUE(built("dvx", "0", "=").evaluate()) << "no meter manager: 0";
}

TEST_F(StateCondition, QuestStatesByForm) {
  add_quest("Other", 16);
  add_quest("Rescue", 0);
  const struct {
    uint32_t state;
    bool plain, finished, activated;
  } cases[] = {{0, false, false, false}, {4, false, false, true}, {8, false, true, false}, {16, true, true, false}};
  for (const auto& c : cases) {
    quests.quests[1].progress = c.state;
    state_condition& plain = built("Rescue", "", "");
    state_condition& finished = built("Finished Rescue", "", "");
    state_condition& activated = built("Activated Rescue", "", "");
    EXPECT_EQ(plain.evaluate(), c.plain) << c.state;
    EXPECT_EQ(finished.evaluate(), c.finished) << c.state;
    EXPECT_EQ(activated.evaluate(), c.activated) << c.state;
    // Resolved in place: the kind, the operator kept, the quest's index.
    EXPECT_EQ(plain.kind_op, condition_op_non_zero | condition_kind_quest_completed);
    EXPECT_EQ(finished.kind_op, condition_op_non_zero | condition_kind_quest_finished);
    EXPECT_EQ(activated.kind_op, condition_op_non_zero | condition_kind_quest_activated);
    EXPECT_EQ(plain.ref, 1u);
    EXPECT_EQ(finished.ref, 1u);
    EXPECT_EQ(activated.ref, 1u);
  }
  // Later tests read the cached index: the state change shows at once.
  state_condition& plain = built("Rescue", "1", "=");
  quests.quests[1].progress = 16;
  EXPECT_TRUE(plain.evaluate());
  quests.quests[1].progress = 8;
  EXPECT_FALSE(plain.evaluate());

  state_condition& missing = built("Finished Nobody", "", "!");
  EXPECT_TRUE(missing.evaluate());
  EXPECT_EQ(missing.kind_op & condition_kind_mask, condition_kind_quest_finished);
  EXPECT_EQ(missing.ref, 0xFFFFFFFFu) << "a quest that is not there: index -1";
  EXPECT_FALSE(built("rescue", "", "").evaluate()) << "quest names compare case-sensitively";
}

// A quest named before any quest is loaded is not taken for a missing
// variable for good: it resolves once the table fills. Both orders.
TEST_F(StateCondition, AQuestNamedBeforeTheQuestTableResolvesOnceItFills) {
  state_condition& plain = built("Rescue", "", "");
  state_condition& finished = built("Finished Rescue", "", "");
  state_condition& activated = built("Activated Rescue", "", "");
  EXPECT_FALSE(plain.evaluate());
  EXPECT_FALSE(finished.evaluate());
  EXPECT_FALSE(activated.evaluate());
  EXPECT_EQ(plain.kind_op & condition_kind_mask, condition_kind_unresolved_name);
  EXPECT_EQ(finished.kind_op & condition_kind_mask, condition_kind_unresolved_name);

  add_quest("Rescue", 16);
  EXPECT_TRUE(plain.evaluate());
  EXPECT_TRUE(finished.evaluate());
  EXPECT_FALSE(activated.evaluate());
  EXPECT_EQ(plain.kind_op & condition_kind_mask, condition_kind_quest_completed);
  EXPECT_EQ(plain.ref, 0u);

  // The table first: resolved at the first test.
  state_condition& after = built("Rescue", "", "");
  EXPECT_TRUE(after.evaluate());
  EXPECT_EQ(after.kind_op & condition_kind_mask, condition_kind_quest_completed);

  // With the quests and both variable files there, a name that is neither
  // is a missing variable for good (a later quest of that name is not seen).
  state_condition& neither = built("Sidequest", "", "!");
  EXPECT_TRUE(neither.evaluate());
  EXPECT_EQ(neither.kind_op, condition_op_zero | condition_kind_variable);
  EXPECT_EQ(neither.ref, 0u);
  add_quest("Sidequest", 16);
  EXPECT_TRUE(neither.evaluate());
}

TEST_F(StateCondition, AMissingVariableIsKeptOnlyOnceBothFilesAreLoaded) {
  add_quest("Rescue", 16);
  g_script_manager->shared_vars = nullptr;
  state_condition& node = built("sv_two", "2", "=");
  EXPECT_FALSE(node.evaluate());
  EXPECT_EQ(node.kind_op & condition_kind_mask, condition_kind_unresolved_name);
  g_script_manager->shared_vars = shared_file->file;
  EXPECT_TRUE(node.evaluate());
  EXPECT_EQ(node.kind_op & condition_kind_mask, condition_kind_variable);
}

// The cached ref is the variable's offset in its file plus one (the shared
// file marked), checked against whatever file is loaded at each read.
TEST_F(StateCondition, AVariableRefIsAnOffsetIntoItsFile) {
  add_quest("Rescue", 16);
  state_condition& game = built("gv_two", "2", "=");
  state_condition& shared = built("sv_two", "2", "=");
  state_condition& by_case = built("GV_TWO", "2", "=");  // variable names hash without case
  EXPECT_TRUE(game.evaluate());
  EXPECT_TRUE(shared.evaluate());
  EXPECT_TRUE(by_case.evaluate());
  EXPECT_EQ(game.kind_op, condition_op_equal | condition_kind_variable);
  EXPECT_EQ(game.ref, game_writer.offset_of("gv_two") + 1);
  EXPECT_EQ(shared.ref, (shared_writer.offset_of("sv_two") + 1) | condition_ref_shared_file);

  // The files go: the nodes read 0, and nothing reads the old bytes.
  g_script_manager->release_master_var_files();
  EXPECT_FALSE(game.evaluate());
  EXPECT_TRUE(built("gv_two", "", "!").evaluate()) << "a name unresolved while the files are out reads 0";

  // Reloaded with other values at the same offsets: the new values.
  script_variables_writer game2, shared2;
  game2.num("gv_pad", 0.0f);
  game2.num("gv_two", 5.0f);
  shared2.num("sv_pad", 0.0f);
  shared2.num("sv_pad2", 0.0f);
  shared2.num("sv_two", 5.0f);
  loaded_var_file g2(game2), s2(shared2);
  g_script_manager->game_vars = g2.file;
  g_script_manager->shared_vars = s2.file;
  EXPECT_FALSE(game.evaluate());
  EXPECT_TRUE(built("gv_two", "5", "=").evaluate());
  game.value = 5.0f;
  shared.value = 5.0f;
  EXPECT_TRUE(game.evaluate());
  EXPECT_TRUE(shared.evaluate());

  // A smaller file in their place: the offsets lie outside it and read 0.
  script_variables_writer small;
  small.num("gv_pad", 7.0f);
  loaded_var_file g3(small), s3(small);
  g_script_manager->game_vars = g3.file;
  g_script_manager->shared_vars = s3.file;
  EXPECT_FALSE(game.evaluate());
  EXPECT_FALSE(shared.evaluate());
  game.kind_op = condition_op_zero | condition_kind_variable;
  EXPECT_TRUE(game.evaluate());
  g_script_manager->game_vars = game_file->file;
  g_script_manager->shared_vars = shared_file->file;
}

TEST_F(StateCondition, AlternativesAndChildren) {
  add_quest("Rescue", 16);
  // A chain of three whose first holds: the other two stay unresolved.
  const condition_source third{"gv_two", "", "", nullptr, nullptr};
  const condition_source second{"sv_two", "", "", &third, nullptr};
  const condition_source first{"act", "1", "=", &second, nullptr};
  state_condition& chain = built(first);
  EXPECT_TRUE(chain.evaluate());
  EXPECT_EQ(chain.or_next->kind_op & condition_kind_mask, condition_kind_unresolved_name);
  EXPECT_EQ(chain.or_next->or_next->kind_op & condition_kind_mask, condition_kind_unresolved_name);

  // A node whose test passes but whose child fails falls through.
  const condition_source fails{"gv_two", "3", "=", nullptr, nullptr};
  const condition_source holds{"gv_two", "2", "=", nullptr, nullptr};
  const condition_source fallback{"hood1", "0", "=", nullptr, nullptr};
  const condition_source passes_then_child_fails{"act", "1", "=", &fallback, &fails};
  EXPECT_TRUE(built(passes_then_child_fails).evaluate());
  const condition_source no_fallback{"act", "1", "=", nullptr, &fails};
  EXPECT_FALSE(built(no_fallback).evaluate());
  const condition_source child_holds{"act", "1", "=", nullptr, &holds};
  EXPECT_TRUE(built(child_holds).evaluate());

  // A node with no test of its own holds as its child does.
  state_condition empty;
  empty.build(nullptr);
  state_condition child;
  child.build(&fails);
  empty.and_child = &child;
  EXPECT_FALSE(empty.evaluate());
  child.kind_op = condition_op_equal | condition_kind_hood1;
  child.value = 0.0f;
  EXPECT_TRUE(empty.evaluate());
  empty.and_child = nullptr;

  // (a and (b or c)) or d, with a nested alternative inside the child.
  const condition_source c{"hood3", "0", "=", nullptr, nullptr};
  const condition_source b{"hood2", "1", "=", &c, nullptr};
  const condition_source d{"gv_two", "9", "=", nullptr, nullptr};
  const condition_source a{"Rescue", "1", "=", &d, &b};
  EXPECT_TRUE(built(a).evaluate());
  missions.condition_counters[2] = 4;
  EXPECT_FALSE(built(a).evaluate());
  missions.condition_counters[1] = 1;
  EXPECT_TRUE(built(a).evaluate());
}

// A tree the fixture writer stores, loaded as an owner loads it.
struct condition_root {
  state_condition top;
  void unmash(mash_info& info, void* owner, uint32_t section) { top.unmash(info, this, section); }
  void post_unmash() { top.count_strings(); }
};

bool g_owner_loaded = false;
struct condition_owner {
  uint32_t word;
  state_condition* condition;
  void unmash(mash_info& info, void* owner, uint32_t section) {
    g_owner_loaded = unmash_optional_condition(info, this, section, &condition);
  }
  void post_unmash() {
    if (condition != nullptr) condition->count_strings();
  }
};

std::shared_ptr<condition_desc> sample_tree() {
  // ("Finished Rescue" and (hood1 = 0 or gv_two > 1)) or act = 3
  auto top = condition_node("Finished Rescue", "", "");
  top->or_next = condition_node("act", "3", "=");
  top->and_child = condition_node("hood1", "0", "=");
  top->and_child->or_next = condition_node("gv_two", "1", ">");
  return top;
}

TEST_F(StateCondition, LoadsFromTheStoredTreeAndReleases) {
  add_quest("Rescue", 8);
  const uint32_t live = mString::live_count();
  fixture_buffer image(condition_tree_image(*sample_tree()));
  auto* root = mash_fixup_resource<condition_root>(image.data(), image.size());
  ASSERT_NE(root, nullptr);
  state_condition& top = root->top;
  ASSERT_NE(top.or_next, nullptr);
  ASSERT_NE(top.and_child, nullptr);
  ASSERT_NE(top.and_child->or_next, nullptr);
  EXPECT_EQ(top.or_next->or_next, nullptr);
  EXPECT_EQ(top.or_next->and_child, nullptr);
  EXPECT_STREQ(top.name.c_str(), "Finished Rescue");
  EXPECT_TRUE(top.name.is_mashed()) << "read in place";
  EXPECT_STREQ(top.and_child->or_next->name.c_str(), "gv_two");
  EXPECT_EQ(mString::live_count(), live + 4) << "every node's name is counted";

  EXPECT_TRUE(top.evaluate());
  EXPECT_EQ(top.kind_op & condition_kind_mask, condition_kind_quest_finished);
  EXPECT_EQ(top.and_child->or_next->kind_op & condition_kind_mask, condition_kind_unresolved_name)
      << "the child's first alternative held: the second is neither tested nor resolved";
  quests.quests[0].progress = 4;
  missions.current_act = 2;
  EXPECT_TRUE(top.evaluate()) << "the second alternative, act 3";

  top.release();
  EXPECT_EQ(mString::live_count(), live);
  EXPECT_EQ(top.or_next, nullptr);
  EXPECT_EQ(top.and_child, nullptr);
}

TEST_F(StateCondition, AnOwnersOptionalCondition) {
  add_quest("Rescue", 16);
  for (bool present : {false, true}) {
    mash_writer w;
    w.place(4, 8);
    write_optional_condition(w, present ? sample_tree().get() : nullptr);
    fixture_buffer image(w.finish(16));
    g_owner_loaded = false;
    auto* owner = mash_fixup_resource<condition_owner>(image.data(), image.size());
    ASSERT_NE(owner, nullptr);
    EXPECT_TRUE(g_owner_loaded);
    if (!present) {
      EXPECT_EQ(owner->condition, nullptr);
      continue;
    }
    ASSERT_NE(owner->condition, nullptr);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(owner->condition), image.data() + 24) << "the next 4-byte boundary";
    EXPECT_TRUE(owner->condition->evaluate());
    owner->condition->release();
  }
}

// Hand-laid bytes of one tree, so the writer and the reader cannot share a
// wrong layout: act = 2, with the child hood1 = 0, or else the non-zero
// test of "Finished q1".
TEST_F(StateCondition, HandWrittenTreeBytes) {
  byte_writer b;
  const auto node = [&b](uint32_t kind_op, float value) {
    b.u32(kind_op);
    b.f32(value);
    b.u32(0);      // ref
    b.zeros(12);   // name
    b.zeros(8);    // or_next, and_child
  };
  for (uint32_t word : {0u, 16u, 128u, 0u}) b.u32(word);  // header: root at 16, M ends at 128
  node(0x08000007u, 2.0f);                                 // 16: act = 2
  node(0x02000001u, 0.0f);                                 // 48: "Finished q1", non-zero
  b.raw("Finished q1", 12);                                // 80: its text and NUL
  node(0x08000004u, 0.0f);                                 // 92: hood1 = 0
  b.zeros(4);                                              // 124: M padded to 16
  // C: act's name length 0 and its or_next present; "Finished q1"'s length
  // 11 (at 8), no alternative, no child; act's child present; hood1's
  // length 0 (at 16) and no links.
  for (uint8_t c : {0, 0, 0, 0, 0xAF, 0, 0, 0, 11, 0, 0, 0, 0, 0, 0xAF, 0, 0, 0, 0, 0, 0, 0}) b.u8(c);
  ASSERT_EQ(b.size(), 128u + 22u);
  fixture_buffer image(b);
  auto* root = mash_fixup_resource<condition_root>(image.data(), image.size());
  ASSERT_NE(root, nullptr);
  state_condition& top = root->top;
  ASSERT_NE(top.or_next, nullptr);
  ASSERT_NE(top.and_child, nullptr);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(top.or_next), image.data() + 48);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(top.and_child), image.data() + 92);
  EXPECT_STREQ(top.or_next->name.c_str(), "Finished q1");
  EXPECT_EQ(top.and_child->kind_op, 0x08000004u);
  EXPECT_EQ(top.or_next->or_next, nullptr);
  EXPECT_EQ(top.and_child->and_child, nullptr);

  add_quest("q1", 8);
  missions.current_act = 1;
  EXPECT_TRUE(top.evaluate());
  missions.condition_counters[0] = 1;  // the child fails: the alternative answers
  EXPECT_TRUE(top.evaluate());
  quests.quests[0].progress = 4;
  EXPECT_FALSE(top.evaluate());

  // The writer lays the same tree down byte for byte.
  auto written = condition_node("act", "2", "=");
  written->or_next = condition_node("Finished q1", "", "");
  written->and_child = condition_node("hood1", "0", "=");
  EXPECT_EQ(condition_tree_image(*written), b.bytes);
  top.release();
}

// Data that ends early, in either stream, is refused with one report and
// no read past the end.
TEST_F(StateCondition, ATruncatedTreeIsRefused) {
  const std::vector<uint8_t> whole = condition_tree_image(*sample_tree());
  uint32_t data_end;
  std::memcpy(&data_end, whole.data() + 8, 4);
  for (uint32_t cut : {data_end + 1, data_end + 9, static_cast<uint32_t>(whole.size()) - 1}) {
    std::vector<uint8_t> bytes(whole.begin(), whole.begin() + cut);
    fixture_buffer image(bytes);
    debug_capture capture;
    EXPECT_EQ(mash_fixup_resource<condition_root>(image.data(), image.size()), nullptr) << cut;
    EXPECT_EQ(capture.count(), 1u) << cut;
  }
  // The data stream cut short inside the first name's text.
  std::vector<uint8_t> bytes = whole;
  const uint32_t short_end = 16 + 32 + 8;
  std::memcpy(bytes.data() + 8, &short_end, 4);
  std::vector<uint8_t> cut(short_end + (bytes.size() - data_end));
  std::memcpy(cut.data(), bytes.data(), short_end);
  std::memcpy(cut.data() + short_end, bytes.data() + data_end, bytes.size() - data_end);
  fixture_buffer image(cut);
  debug_capture capture;
  EXPECT_EQ(mash_fixup_resource<condition_root>(image.data(), image.size()), nullptr);
  EXPECT_EQ(capture.count(), 1u);
}

TEST_F(StateCondition, ATreeNestedTooDeepIsRefused) {
  // A chain of alternatives, condition_max_depth nodes and one more; only
  // the last holds.
  for (uint32_t depth : {condition_max_depth, condition_max_depth + 1}) {
    auto top = condition_node("act", "5", ">");
    condition_desc* at = top.get();
    for (uint32_t i = 1; i < depth; ++i) {
      at->or_next = i + 1 == depth ? condition_node("act", "1", "=") : condition_node("act", "5", ">");
      at = at->or_next.get();
    }
    fixture_buffer image(condition_tree_image(*top));
    debug_capture capture;
    auto* root = mash_fixup_resource<condition_root>(image.data(), image.size());
    if (depth <= condition_max_depth) {
      ASSERT_NE(root, nullptr);
      EXPECT_TRUE(root->top.evaluate()) << "the last alternative holds";
      EXPECT_EQ(capture.count(), 0u);
      root->top.release();
    } else {
      EXPECT_EQ(root, nullptr);
      EXPECT_EQ(capture.count(), 1u);
      EXPECT_TRUE(capture.contains("deeper"));
    }
  }
}

}  // namespace
