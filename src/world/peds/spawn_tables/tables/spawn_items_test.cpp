#include "world/peds/spawn_tables/tables/spawn_items.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "world/peds/spawn_tables/tables/spawn_table_manager.h"
#include "world/peds/spawn_tables/tables/spawn_table_test_support.h"

namespace {

static_assert(offsetof(static_spawn_item, live_count) == 64);
static_assert(offsetof(scripted_spawn_item, max_active) == 112);
static_assert(offsetof(extra_pack_optional_spawn_item, extra_pack_name) == 136);
static_assert(offsetof(friendly_spawn_item, uses_default_despawn_distance_flag) == 148);
static_assert(offsetof(cross_neighborhood_spawn, home_neighbourhood) == 196);
static_assert(offsetof(meta_spawn_item, max_active) == 100);
static_assert(offsetof(cross_neighborhood_spawn, stages) == 164);
static_assert(offsetof(cross_neighborhood_spawn, quest_event_name) == 184);
static_assert(offsetof(cross_neighborhood_spawn, radius) == 208);
static_assert(offsetof(cross_neighborhood_spawn, dialog_due) == 213);
static_assert(offsetof(cross_neighborhood_spawn, state) == 216);

using strings = std::vector<std::string>;

TEST(SpawnItems, MaySpawnAgainstTheLimit) {
  const struct {
    uint32_t limit, live;
    bool scripted_or_meta, friendly;
  } cases[] = {
      {0, 0, true, false}, {0, 50, true, false}, {3, 2, true, true}, {3, 3, false, false}, {3, 4, false, false},
  };
  for (const auto& c : cases) {
    scripted_spawn_item scripted;
    meta_spawn_item meta;
    friendly_spawn_item friendly;
    scripted.max_active = meta.max_active = friendly.max_active = c.limit;
    scripted.live_count = meta.live_count = friendly.live_count = c.live;
    EXPECT_EQ(scripted.may_spawn(), c.scripted_or_meta) << c.limit << " " << c.live;
    EXPECT_EQ(meta.may_spawn(), c.scripted_or_meta) << c.limit << " " << c.live;
    const scripted_spawn_item& as_scripted = friendly;
    EXPECT_EQ(as_scripted.may_spawn(), c.friendly) << c.limit << " " << c.live;
  }
}

TEST(SpawnItems, SmallTests) {
  random_scripted_spawn_item random;
  EXPECT_FALSE(random.has_spawns());
  random.live_count = 1;
  EXPECT_TRUE(random.has_spawns());

  always_on_scripted_spawn_item always;
  EXPECT_FALSE(always.has_text());
  always.extra_pack_name = "extra";
  EXPECT_TRUE(always.has_text());

  cross_neighborhood_spawn cross;
  cross.extra_pack_name = "not the one read";
  EXPECT_FALSE(cross.has_text());
  cross.home_neighbourhood = "hood";
  EXPECT_TRUE(cross.has_text());
}

TEST(SpawnItems, AnAlwaysOnItemAlwaysSpawnsAndRunsItsDelayDownOnlyWhileNoneLives) {
  always_on_scripted_spawn_item always;
  always.respawn_delay = 3.0f;
  always.live_count = 1;
  EXPECT_TRUE(always.should_spawn(1.0f));
  EXPECT_EQ(always.respawn_delay, 3.0f) << "a live instance holds the delay";
  always.live_count = 0;
  EXPECT_TRUE(always.should_spawn(1.0f));
  EXPECT_EQ(always.respawn_delay, 2.0f);
  EXPECT_TRUE(always.should_spawn(5.0f));
  EXPECT_EQ(always.respawn_delay, 0.0f) << "never below 0";
}

// Every random item adds to one timer: the 10 s item counts from the moment
// the 5 s item fired, not from its own start, and a call of either item
// moves the timer for both.
TEST(SpawnItems, RandomItemsShareOneTimer) {
  random_scripted_spawn_item::reset_shared_timer();
  random_scripted_spawn_item five, ten;
  five.interval = 5.0f;
  ten.interval = 10.0f;
  five.chance = ten.chance = 1.01f;  // a draw of 1.0 still fires

  EXPECT_FALSE(five.should_spawn(4.0f));
  EXPECT_FALSE(ten.should_spawn(0.5f));
  EXPECT_TRUE(five.should_spawn(0.5f));  // 5 s in all: fires, the timer starts again
  for (int i = 0; i < 9; ++i) EXPECT_FALSE(ten.should_spawn(1.0f)) << i;
  EXPECT_TRUE(ten.should_spawn(1.0f));  // a further 10 s
  EXPECT_FALSE(five.should_spawn(4.0f));

  // At the interval the timer starts again whatever the draw says.
  five.chance = 0.0f;
  EXPECT_FALSE(five.should_spawn(1.0f));
  five.chance = 1.01f;
  EXPECT_FALSE(five.should_spawn(4.9f));
  random_scripted_spawn_item::reset_shared_timer();
}

TEST(SpawnItems, InstanceNamesAreTheScriptNameAndACounter) {
  scripted_spawn_item item;
  item.name = "not the one used";
  item.script_name = "thug";
  const mString a = item.next_instance_name();
  const mString b = item.next_instance_name();
  EXPECT_EQ(std::strncmp(a.c_str(), "thug", 4), 0);
  EXPECT_NE(std::strcmp(a.c_str(), b.c_str()), 0);
  EXPECT_EQ(std::atoi(b.c_str() + 4), std::atoi(a.c_str() + 4) + 1);
}

// ---- loading ----

const char* const item_classes[] = {
    "static_spawn_item",      "scripted_spawn_item",         "random_scripted_spawn_item",
    "spawn_pointed_scripted_spawn_item", "extra_pack_optional_spawn_item", "friendly_spawn_item",
    "always_on_scripted_spawn_item",     "cross_neighborhood_spawn",       "meta_spawn_item",
};

// Every field an item of the class holds, each with a value of its own, so
// that a reader taking two strings or lists in the wrong order shows.
spawn_item_desc full_item(const char* class_name) {
  spawn_item_desc d;
  d.class_name = class_name;
  d.name = std::string("name_") + class_name;
  spawn_record_desc hp{"spawn_data_num", "hp"};
  hp.number = 7.0f;
  spawn_record_desc tag{"spawn_data_str", "tag"};
  tag.text = "red";
  d.spawn_data = {hp, tag};
  d.requeue_on_despawn = true;
  d.categories = {"cat1", "cat2"};
  d.spawn_point_type = 9;
  d.live_count = 5;         // stale: loading clears it
  d.despawn_always_on = 1;  // likewise
  d.respawn_delay_bits = 0x40400000;  // 3.0f, likewise
  d.script_name = "script";
  d.flag_requirements = {"req1"};
  d.max_active = 3;
  d.chance = 0.25f;
  d.interval = 4.0f;
  d.spawn_point_names = {"sp1", "sp2", "sp3"};
  d.extra_pack_name = "extra";
  d.uses_default_despawn_distance = true;
  d.min_respawn_delay = 1.0f;
  d.max_respawn_delay = 2.0f;
  d.stage_time = 60.0f;
  d.first_warning = 0.5f;
  d.second_warning = 0.25f;
  d.stages = {{"st1"}, {"st2", "st3"}};
  d.quest_event_name = "arrived";
  d.home_neighbourhood = "home";
  d.radius = 12.0f;
  d.ask_first = true;
  d.child_items = {"child1", "child2"};
  return d;
}

TEST(SpawnItems, EachClassReadsItsMembersInItsOrderAndStartsWithNoRunTimeState) {
  spawn_table_classes_ready();
  const uint32_t baseline = mString::live_count();
  {
    static_spawn_item_collection_desc d;
    for (const char* c : item_classes) d.items.push_back(full_item(c));
    loaded_spawn_image<static_spawn_item_collection> t(static_spawn_item_collection_image(d),
                                                       spawn_items_resource_type);
    ASSERT_NE(t.root, nullptr);
    ASSERT_EQ(t.root->items.count, 9u);
    for (uint32_t i = 0; i < 9; ++i) {
      const std::string c = item_classes[i];
      SCOPED_TRACE(c);
      static_spawn_item& item = *t.root->items[i];
      EXPECT_EQ(item.get_class_hash(), compute_string_hash(c.c_str()));
      EXPECT_EQ(item.get_size(), spawn_item_class_size(c));
      EXPECT_EQ(std::string(item.name.c_str()), "name_" + c);
      ASSERT_EQ(item.spawn_data.count, 2u);
      EXPECT_STREQ(item.spawn_data[1]->name.c_str(), "tag");
      EXPECT_STREQ(static_cast<spawn_data_str*>(item.spawn_data[1])->value.c_str(), "red");
      EXPECT_EQ(item.requeue_on_despawn, 1u);
      EXPECT_EQ(texts_of(item.categories), (strings{"cat1", "cat2"}));
      EXPECT_EQ(item.spawn_point_type, 9u);
      EXPECT_EQ(item.live_count, 0u);
      EXPECT_EQ(item.despawn_always_on, 0u);
      EXPECT_EQ(item.script_executable, nullptr);
      EXPECT_EQ(item.script_class, nullptr);
      if (i >= 1 && i <= 7) {
        auto& s = static_cast<scripted_spawn_item&>(item);
        EXPECT_STREQ(s.script_name.c_str(), "script");
        EXPECT_EQ(texts_of(s.flag_requirements), strings{"req1"});
        EXPECT_EQ(s.max_active, 3u);
      }
      if (i == 2) {
        auto& r = static_cast<random_scripted_spawn_item&>(item);
        EXPECT_EQ(r.chance, 0.25f);
        EXPECT_EQ(r.interval, 4.0f);
      }
      if (i >= 3 && i <= 7) {
        EXPECT_EQ(texts_of(static_cast<spawn_pointed_scripted_spawn_item&>(item).spawn_point_names),
                  (strings{"sp1", "sp2", "sp3"}));
      }
      if (i >= 4 && i <= 7) {
        EXPECT_STREQ(static_cast<extra_pack_optional_spawn_item&>(item).extra_pack_name.c_str(), "extra");
      }
      if (i == 5) {
        EXPECT_EQ(static_cast<friendly_spawn_item&>(item).uses_default_despawn_distance_flag, 1u);
      }
      if (i == 6) {
        auto& a = static_cast<always_on_scripted_spawn_item&>(item);
        EXPECT_EQ(a.min_respawn_delay, 1.0f);
        EXPECT_EQ(a.max_respawn_delay, 2.0f);
        EXPECT_EQ(a.respawn_delay, 0.0f);
      }
      if (i == 7) {
        auto& x = static_cast<cross_neighborhood_spawn&>(item);
        EXPECT_EQ(x.dialog_callback, 0u);
        EXPECT_EQ(x.dialog_due, 1u);
        EXPECT_EQ(x.stage_time, 60.0f);
        EXPECT_EQ(x.second_warning, 0.25f);
        ASSERT_EQ(x.stages.count, 2u);
        EXPECT_EQ(texts_of(*x.stages[1]), (strings{"st2", "st3"}));
        EXPECT_STREQ(x.quest_event_name.c_str(), "arrived");
        EXPECT_STREQ(x.home_neighbourhood.c_str(), "home");
        EXPECT_EQ(x.radius, 12.0f);
        EXPECT_EQ(x.ask_first, 1u);
      }
      if (i == 8) {
        auto& m = static_cast<meta_spawn_item&>(item);
        EXPECT_EQ(texts_of(m.child_items), (strings{"child1", "child2"}));
        EXPECT_EQ(m.max_active, 3u) << "the meta limit is its own word at 100";
      }
    }
  }
  EXPECT_EQ(mString::live_count(), baseline) << "released with every string uncounted";
}

// The bytes of a collection holding one meta item "gang" (limit 2) with the
// one child "thug", spelled out: the writer must give exactly these, and
// the reader must read them.
std::vector<uint8_t> hand_written_gang() {
  byte_writer m;
  m.u32(0);   // header: unread
  m.u32(16);  // the root
  m.u32(192);  // end of the data stream
  m.u32(0);   // in use
  // 16: the collection: name word, the item vector (owns its items).
  m.u32(0);
  m.zeros(16);
  m.u8(1);
  m.zeros(3);
  // 40: the vector's slot.
  m.u32(0);
  // 44: the meta item, 104 bytes.
  m.u32(compute_string_hash("meta_spawn_item"));
  m.zeros(12);  // name
  m.zeros(16);  // spawn data
  m.u8(1);      // ... owns its records
  m.zeros(3);
  m.zeros(4);   // requeue on despawn
  m.zeros(16);  // categories
  m.u8(1);
  m.zeros(3);
  m.zeros(20);  // spawn point type, live count, despawn flag, two script caches
  m.zeros(16);  // child items
  m.u8(1);
  m.zeros(3);
  m.u32(2);  // max active
  // 148: the name's text, then the child list's slot, its string record
  // and its text.
  m.text("gang");
  m.align(4);
  m.u32(0);
  m.zeros(12);
  m.text("thug");
  m.align(16);
  // The prefix stream: item count, name length, no records, no categories,
  // no embedded executable, no script object, one child of length 4.
  m.u32(1);
  m.u32(4);
  m.u32(0);
  m.u32(0);
  m.u8(0);
  m.u8(0);
  m.zeros(2);
  m.u32(1);
  m.u32(4);
  return m.bytes;
}

TEST(SpawnItems, AHandWrittenItemImagePinsTheWriterAndTheReader) {
  const std::vector<uint8_t> bytes = hand_written_gang();
  static_spawn_item_collection_desc d;
  spawn_item_desc gang;
  gang.class_name = "meta_spawn_item";
  gang.name = "gang";
  gang.max_active = 2;
  gang.child_items = {"thug"};
  d.items = {gang};
  EXPECT_EQ(static_spawn_item_collection_image(d), bytes);

  loaded_spawn_image<static_spawn_item_collection> t(bytes, spawn_items_resource_type);
  ASSERT_NE(t.root, nullptr);
  ASSERT_EQ(t.root->items.count, 1u);
  ASSERT_TRUE(t.root->items[0]->is_meta());
  auto& m = static_cast<meta_spawn_item&>(*t.root->items[0]);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(&m), t.buffer.data() + 44);
  EXPECT_STREQ(m.name.c_str(), "gang");
  EXPECT_EQ(m.max_active, 2u);
  EXPECT_EQ(texts_of(m.child_items), strings{"thug"});
}

// ---- type tests and quotas ----

TEST(SpawnItems, TypeTestsOfEveryClass) {
  static_spawn_item st;
  scripted_spawn_item sc;
  random_scripted_spawn_item ra;
  spawn_pointed_scripted_spawn_item sp;
  extra_pack_optional_spawn_item ex;
  friendly_spawn_item fr;
  always_on_scripted_spawn_item ao;
  cross_neighborhood_spawn cr;
  meta_spawn_item me;
  fr.uses_default_despawn_distance_flag = 0;
  const struct {
    const static_spawn_item* item;
    const char* what;
    // scripted, random, always-on, extra pack, cross, friendly, default despawn, meta
    bool t[8];
  } cases[] = {
      {&st, "static", {0, 0, 0, 0, 0, 0, 1, 0}},       {&sc, "scripted", {1, 0, 0, 0, 0, 0, 1, 0}},
      {&ra, "random", {1, 1, 0, 0, 0, 0, 1, 0}},       {&sp, "spawn-pointed", {1, 0, 0, 0, 0, 0, 1, 0}},
      {&ex, "extra-pack", {1, 0, 0, 1, 0, 0, 1, 0}},   {&fr, "friendly", {1, 0, 0, 1, 0, 1, 0, 0}},
      {&ao, "always-on", {1, 0, 1, 0, 0, 0, 1, 0}},    {&cr, "cross", {0, 0, 1, 1, 1, 0, 1, 0}},
      {&me, "meta", {1, 0, 0, 0, 0, 0, 1, 1}},
  };
  for (const auto& c : cases) {
    const static_spawn_item& i = *c.item;
    const bool got[8] = {i.is_scripted(),        i.is_random(),   i.is_always_on(),
                         i.uses_extra_pack(),    i.is_cross_neighborhood(), i.is_friendly(),
                         i.uses_default_despawn_distance(), i.is_meta()};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(got[k], c.t[k]) << c.what << " test " << k;
    EXPECT_FALSE(i.is_spawn_blocked()) << c.what;
  }
  // The answers that follow a field.
  fr.uses_default_despawn_distance_flag = 1;
  EXPECT_TRUE(fr.uses_default_despawn_distance());
  ao.extra_pack_name = "extra";
  EXPECT_TRUE(ao.uses_extra_pack()) << "an always-on item uses an extra pack only when it names one";
  cr.script_name = "courier";
  EXPECT_TRUE(cr.is_scripted());
  ra.live_count = 1;
  EXPECT_TRUE(ra.is_spawn_blocked());
  EXPECT_EQ(ra.spawn(nullptr), nullptr) << "never a second random instance";
}

TEST(SpawnItems, QuotasOfEveryClass) {
  const struct {
    uint32_t limit, live;
    bool unlimited_kinds, limited_kinds;  // scripted/random/meta; friendly/always-on
  } cases[] = {
      {0, 0, true, false}, {0, 50, true, false}, {3, 2, true, true}, {3, 3, false, false}, {3, 4, false, false},
  };
  for (const auto& c : cases) {
    scripted_spawn_item sc;
    random_scripted_spawn_item ra;
    meta_spawn_item me;
    friendly_spawn_item fr;
    always_on_scripted_spawn_item ao;
    sc.max_active = ra.max_active = me.max_active = fr.max_active = ao.max_active = c.limit;
    sc.live_count = ra.live_count = me.live_count = fr.live_count = ao.live_count = c.live;
    const static_spawn_item* unlimited[] = {&sc, &ra, &me};
    const static_spawn_item* limited[] = {&fr, &ao};
    for (const static_spawn_item* i : unlimited) EXPECT_EQ(i->may_spawn(), c.unlimited_kinds) << c.limit << " " << c.live;
    for (const static_spawn_item* i : limited) EXPECT_EQ(i->may_spawn(), c.limited_kinds) << c.limit << " " << c.live;
  }
  static_spawn_item st;
  EXPECT_TRUE(st.may_spawn());
  EXPECT_EQ(st.spawn(nullptr), nullptr) << "a static item spawns nothing";
  cross_neighborhood_spawn cr;
  EXPECT_FALSE(cr.may_spawn()) << "no script";
  cr.script_name = "courier";
  EXPECT_TRUE(cr.may_spawn());
  cr.live_count = 1;
  EXPECT_FALSE(cr.may_spawn()) << "one at a time";
}

// Until the live items exist the entry point starts nothing: a spawn
// answers null and moves no count and no in-use byte.
TEST(SpawnItems, SpawnsGoThroughTheLiveItemEntryPointWhichStartsNothingYet) {
  reserved_spawn_position at{};
  scripted_spawn_item sc;
  EXPECT_EQ(sc.spawn(&at), nullptr);
  EXPECT_EQ(sc.live_count, 0u);
  EXPECT_EQ(at.in_use, 0u);
}

// Kept: a scripted item's own spawn marks its position in use; a meta item
// counts the child and itself but leaves the position's byte as it was.
TEST(SpawnItems, AMetaSpawnCountsBothItemsAndLeavesThePositionClear) {
  reserved_spawn_position scripted_at{};
  scripted_spawn_item child;
  child.on_spawned(&scripted_at);
  EXPECT_EQ(scripted_at.in_use, 1u);
  EXPECT_EQ(child.live_count, 1u);

  meta_spawn_item meta;
  reserved_spawn_position meta_at{};
  meta.on_child_spawned(child, &meta_at);
  EXPECT_EQ(child.live_count, 2u);
  EXPECT_EQ(meta.live_count, 1u);
  EXPECT_EQ(meta_at.in_use, 0u);

  // Ending gives the position back and counts one fewer.
  child.on_active_item_ended(&scripted_at);
  EXPECT_EQ(scripted_at.in_use, 0u);
  EXPECT_EQ(child.live_count, 1u);
}

// Kept: the always-on respawn delay is drawn between its bounds when an
// instance ends, and nothing waits for it.
TEST(SpawnItems, TheAlwaysOnRespawnDelayIsDrawnAndNeverRead) {
  always_on_scripted_spawn_item a;
  a.min_respawn_delay = 10.0f;
  a.max_respawn_delay = 20.0f;
  a.max_active = 1;
  a.live_count = 1;
  a.on_active_item_ended(nullptr);
  EXPECT_GE(a.respawn_delay, 10.0f);
  EXPECT_LE(a.respawn_delay, 20.0f);
  EXPECT_EQ(a.live_count, 0u);
  EXPECT_TRUE(a.update(0.1f)) << "wants to spawn with the delay still running";
  EXPECT_TRUE(a.may_spawn()) << "the quota alone decides";
  EXPECT_GT(a.respawn_delay, 9.0f);
}

// ---- meta children ----

class MetaChildren : public ::testing::Test {
 protected:
  void SetUp() override {
    spawn_table_classes_ready();
    static_spawn_item_collection_desc d;
    auto add = [&](const char* cls, const char* name, strings children = {}) {
      spawn_item_desc i;
      i.class_name = cls;
      i.name = name;
      i.child_items = children;
      d.items.push_back(i);
    };
    add("scripted_spawn_item", "thug");
    add("meta_spawn_item", "gang", {"thug"});
    add("meta_spawn_item", "loop_a", {"loop_b", "gang", "loop_a"});
    add("meta_spawn_item", "loop_b", {"loop_a"});
    add("meta_spawn_item", "ghosts", {"nobody", "no_one"});
    add("meta_spawn_item", "none", {});
    add("meta_spawn_item", "mixed", {"loop_b", "thug", "gang"});
    image = std::make_unique<loaded_spawn_image<static_spawn_item_collection>>(
        static_spawn_item_collection_image(d), spawn_items_resource_type);
    ASSERT_NE(image->root, nullptr);
    for (static_spawn_item* i : image->root->items) registry.add(i);
  }
  meta_spawn_item& meta(const char* name) { return *static_cast<meta_spawn_item*>(registry.find(name)); }
  // The draws a pick made, found by replaying the generator from the seed.
  static int draws_since(uint32_t seed) {
    const int next = rand();
    srand(seed);
    for (int n = 0; n < 64; ++n)
      if (rand() == next) return n;
    return -1;
  }

  std::unique_ptr<loaded_spawn_image<static_spawn_item_collection>> image;
  spawn_item_registry registry;
};

TEST_F(MetaChildren, ASingleChildIsTakenWithoutADraw) {
  srand(77);
  EXPECT_EQ(meta("gang").pick_child(registry), registry.find("thug"));
  EXPECT_EQ(draws_since(77), 0);
}

// The fault: children that are all meta items, or all missing, once looped
// for ever; each name is one attempt, and after as many attempts as names
// the pick fails.
TEST_F(MetaChildren, APickMakesAtMostOneAttemptPerChildThenFails) {
  const struct {
    const char* meta;
    int draws;  // one per attempt, none for a single name
  } cases[] = {{"loop_a", 3}, {"loop_b", 0}, {"ghosts", 2}, {"none", 0}};
  for (const auto& c : cases) {
    srand(5);
    EXPECT_EQ(meta(c.meta).pick_child(registry), nullptr) << c.meta;
    EXPECT_EQ(draws_since(5), c.draws) << c.meta;
  }
}

TEST_F(MetaChildren, AMetaChildIsPassedOverForAPlainOne) {
  for (uint32_t seed = 1; seed < 40; ++seed) {
    srand(seed);
    static_spawn_item* child = meta("mixed").pick_child(registry);
    // Three tries may all land on meta names; any child found is the plain one.
    if (child != nullptr) {
      EXPECT_EQ(child, registry.find("thug")) << seed;
    }
  }
}

TEST_F(MetaChildren, AMetaSpawnFailsWithoutAChildOrAManager) {
  spawn_table_manager* saved = g_spawn_table_manager;
  g_spawn_table_manager = nullptr;
  EXPECT_EQ(meta("gang").spawn(nullptr), nullptr);
  spawn_table_manager manager;
  g_spawn_table_manager = &manager;
  manager.selection.items = registry;
  EXPECT_EQ(meta("loop_a").spawn(nullptr), nullptr);
  EXPECT_EQ(meta("gang").spawn(nullptr), nullptr) << "the entry point starts nothing yet";
  EXPECT_EQ(meta("gang").live_count, 0u);
  EXPECT_EQ(registry.find("thug")->live_count, 0u);
  g_spawn_table_manager = saved;
}

}  // namespace
