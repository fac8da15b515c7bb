#include "world/peds/spawn_tables/regions/region_pack_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/call_log.h"
#include "core/strings/string_hash.h"
#include "fixtures/city/spawn/spawn_table_writer.h"
#include "fixtures/packs/pack_writer.h"
#include "resources/packs/pack_test_support.h"
#include "world/missions/mission_manager.h"
#include "world/missions/quests/quest_giver_record.h"
#include "world/peds/mission_memory_manager.h"
#include "world/peds/spawn_tables/tables/active_spawn_item.h"
#include "world/peds/spawn_tables/regions/neighborhood_info.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"
#include "world/peds/spawn_tables/tables/spawn_table_test_support.h"
#include "world/peds/summon_manager.h"

namespace {

// The neighbourhood names the region spawn manager answers with.
struct neighbourhood_names {
  district_neighborhood_definition hood;
  district_neighborhood_definition meta;
  neighborhood_set set{};
};

// The packs of the region pack manager in partitions 3 and 10 of a real
// table of contents, the memory service over them, and the three pack
// definitions (the neighbourhood tables' name-triple rules) the manager
// finds by the neighbourhood's, the set's and the meta neighbourhood's names.
class RegionPackManager : public pack_test::system_test {
 protected:
  void SetUp() override {
    system_test::SetUp();
    g_mission_memory_manager = &memory;
    saved_missions = g_mission_manager;
    missions.state = ms_between_missions;  // past its start-up wait
    g_mission_manager = &missions;
    toc_layout layout;
    for (uint32_t i : {3u, 10u}) {
      layout.partitions[i].kind = 2;
      layout.partitions[i].slot_size[0] = 0x20000;
      layout.partitions[i].slot_count = 8;
    }
    // The list packs name the level's base pack as their parent.
    add_pack("rp_base");
    for (const char* name : {"rp_a1", "rp_a2", "rp_b1", "rp_c1", "rp_c2", "rp_opt", "rp_req", "rp_giver", "rp_summon"})
      add_pack(name, "rp_base");
    add_pack("rp_spawned", "", 10);
    root_.toc.layouts.push_back(layout);
    root_.toc.pool_size[0] = layout_pool_size(layout);
    ASSERT_TRUE(root_.write_toc());
    resource_system_start();
    ASSERT_NE(resource_partition_get(3), nullptr);

    ASSERT_EQ(g_region_spawn_manager, nullptr);
    spawn_manager = std::make_unique<region_spawn_manager>();
    g_region_spawn_manager = spawn_manager.get();
    ASSERT_NE(g_region_pack_manager, nullptr);
    ASSERT_NE(g_spawn_table_manager, nullptr);
    platform::call_log_clear();
    capture_.text().clear();
  }
  void TearDown() override {
    g_spawn_table_manager->selection.tables = nullptr;
    g_spawn_table_manager->selection.live_items.clear();
    spawn_manager.reset();
    g_region_spawn_manager = nullptr;
    images.clear();
    g_mission_manager = saved_missions;
    system_test::TearDown();
    g_mission_memory_manager = nullptr;
  }

  void add_pack(const char* name, const std::string& parent = "", uint32_t partition = 3) {
    pack_writer w;
    w.add("note.TXT", 3, text_resource_image(std::string("pack ") + name));
    root_.add_pack(name, w.build(), partition, parent);
  }

  // Pack definitions by table name: each entry a list of pack names, its
  // item "<pack>_item" and flag collection "<pack>_flags".
  void define(const std::vector<std::pair<std::string, std::vector<std::vector<std::string>>>>& defs) {
    for (const auto& [name, entries] : defs) {
      spawn_item_collection_desc t;
      t.neighborhood = name;
      for (const auto& entry : entries) {
        name_triple_rule_desc rule;
        for (const std::string& pack : entry) rule.triples.push_back({pack, pack + "_item", pack + "_flags"});
        t.name_triple_rules.push_back(rule);
      }
      images.push_back(std::make_unique<loaded_spawn_image<spawn_item_collection>>(
          spawn_item_collection_image(t), spawn_item_collection_resource_type));
      ASSERT_NE(images.back()->root, nullptr);
    }
    refs.clear();
    for (auto& image : images) refs.push_back({0, image->root});
    ref_slots.clear();
    for (auto& r : refs) ref_slots.push_back(&r);
    // The global table's words laid out by hand: it is never constructed
    // nor destroyed, so nothing frees the test's own lists.
    auto* table = reinterpret_cast<spawn_table_interface*>(table_words);
    std::memset(table_words, 0, sizeof table_words);
    table->item_collections.data = ref_slots.data();
    table->item_collections.count = static_cast<uint32_t>(ref_slots.size());
    g_spawn_table_manager->selection.tables = table;
  }

  // Where the hero stands, and the set's two slot sizes in KB.
  void stand_in(const char* hood, const char* set, const char* meta, uint32_t kb_a = 24, uint32_t kb_b = 20) {
    names.hood.name = hood;
    names.set.name = set;
    names.meta.name = meta;
    std::memcpy(names.set.stored_12, &kb_a, 4);
    std::memcpy(names.set.stored_12 + 4, &kb_b, 4);
    spawn_manager->current_neighborhood = *hood != 0 ? &names.hood : nullptr;
    spawn_manager->current_set = *set != 0 ? &names.set : nullptr;
    spawn_manager->current_meta_neighborhood = *meta != 0 ? &names.meta : nullptr;
  }

  // One population frame's step and the streaming behind it; the states
  // the manager passed through, each once in a row.
  std::vector<int32_t> run(int frames) {
    std::vector<int32_t> states;
    for (int i = 0; i < frames; ++i) {
      packs().frame_advance(1.0f / 30.0f);
      if (states.empty() || states.back() != packs().state) states.push_back(packs().state);
      EXPECT_TRUE(pump_until([this] { return !memory.is_loading(); }));
    }
    return states;
  }
  std::vector<int32_t> settle(int limit = 60) {
    std::vector<int32_t> states;
    for (int i = 0; i < limit && !(packs().is_settled() && i > 0); ++i)
      for (int32_t s : run(1))
        if (states.empty() || states.back() != s) states.push_back(s);
    EXPECT_TRUE(packs().is_settled());
    return states;
  }

  region_pack_manager& packs() { return *g_region_pack_manager; }
  bool held(const char* name) { return memory.is_pack_held(name); }
  int32_t block_of(const char* name) {
    resource_partition* p = resource_partition_get(3);
    worldly_pack_slot* s = p->find_loaded_slot(compute_string_hash(name));
    return s != nullptr ? p->arena_of_slot(s) : -99;
  }
  std::vector<std::string> names_of(const std::vector<extra_pack_record*>& v) {
    std::vector<std::string> out;
    for (const extra_pack_record* r : v) out.push_back(r->pack_name.c_str());
    return out;
  }

  // The usual city: list A of the set "set_a", list B of the meta "meta_b",
  // list C of the neighbourhood "hood_c".
  void usual_city() {
    define({{"hood_c", {{"rp_c1"}}}, {"set_a", {{"rp_a1", "rp_a2"}}}, {"meta_b", {{"rp_b1"}}}});
    stand_in("hood_c", "set_a", "meta_b");
  }

  mission_memory_manager memory;
  mission_manager missions;
  mission_manager* saved_missions = nullptr;
  std::unique_ptr<region_spawn_manager> spawn_manager;
  std::vector<std::unique_ptr<loaded_spawn_image<spawn_item_collection>>> images;
  std::vector<spawn_table_reference> refs;
  std::vector<spawn_table_reference*> ref_slots;
  alignas(spawn_table_interface) unsigned char table_words[sizeof(spawn_table_interface)] = {};
  neighbourhood_names names;
};

TEST_F(RegionPackManager, ItStartsIdleWithTheEmptyLayoutAndALayoutRequest) {
  EXPECT_EQ(packs().state, 0);
  EXPECT_EQ(packs().layout, packs().layout_empty);
  EXPECT_EQ(packs().layout->count(), 0u);
  EXPECT_EQ(packs().layout_request, 1);
  EXPECT_EQ(packs().slot_a, -1);
  EXPECT_EQ(packs().slot_b, -1);
  EXPECT_FALSE(packs().is_settled());
  // Idle -> layout -> idle.
  EXPECT_EQ(settle(), (std::vector<int32_t>{5, 0}));
}

TEST_F(RegionPackManager, ListsLoadOneAFrameAIntoItsBlockThenBThenCIntoTheCommonSpace) {
  usual_city();
  packs().update_pack_selection();
  ASSERT_NE(packs().layout_built, nullptr);
  EXPECT_EQ(packs().layout, packs().layout_built);
  EXPECT_EQ(packs().layout->count(), 2u);
  EXPECT_EQ(packs().layout->words[1], 24u << 10);
  EXPECT_EQ(packs().layout->words[2], 20u << 10);
  EXPECT_EQ(packs().slot_a, 0);
  EXPECT_EQ(packs().slot_b, 1);
  EXPECT_NE(packs().list_a, nullptr);
  EXPECT_NE(packs().list_b, nullptr);
  EXPECT_NE(packs().list_c, nullptr);
  EXPECT_EQ(packs().load_request, 1);
  EXPECT_EQ(packs().unload_request, 1);

  // Unload (nothing to unload) -> layout -> one load a frame in state 3.
  EXPECT_EQ(settle(), (std::vector<int32_t>{2, 0, 5, 0, 3, 0}));
  EXPECT_EQ(names_of(packs().table_packs), (std::vector<std::string>{"rp_a1", "rp_a2", "rp_b1", "rp_c1"}));
  EXPECT_EQ(packs().table_requests, 4u);
  EXPECT_EQ(packs().load_retries, 0u);
  EXPECT_EQ(block_of("rp_a1"), 0);
  EXPECT_EQ(block_of("rp_a2"), 0);
  EXPECT_EQ(block_of("rp_b1"), 1);
  EXPECT_EQ(block_of("rp_c1"), -1);
  EXPECT_EQ(packs().table_packs[0]->item_name_hash, compute_string_hash("rp_a1_item"));
  EXPECT_STREQ(packs().table_packs[3]->second_name.c_str(), "rp_c1_flags");
  EXPECT_EQ(packs().table_packs[2]->slot, 1);
  EXPECT_EQ(packs().table_packs[3]->slot, -1);
}

TEST_F(RegionPackManager, AnUnknownPackIsAskedAgainEachFrameWithOneRecordAndTheRetriesCounted) {
  define({{"set_a", {{"rp_missing", "rp_a1"}}}});
  stand_in("hood_plain", "set_a", "");
  packs().update_pack_selection();
  EXPECT_EQ(run(5), (std::vector<int32_t>{2, 0, 5, 0, 3}));
  capture_.text().clear();
  run(10);
  EXPECT_EQ(packs().state, 3);
  ASSERT_EQ(names_of(packs().table_packs), (std::vector<std::string>{"rp_missing"}));
  EXPECT_EQ(packs().table_requests, 1u);
  EXPECT_TRUE(packs().to_unload.empty());
  EXPECT_GE(packs().load_retries, 9u);
  EXPECT_EQ(memory.in_flight, 0);
  EXPECT_NE(capture_.text().find("rp_missing"), std::string::npos);
  // The entry after it waits: one pack at a time, in order.
  EXPECT_FALSE(held("rp_a1"));
}

// A live item that says when it is destroyed.
struct counted_live_item : active_scripted_spawn_item {
  explicit counted_live_item(int* destroyed) : destroyed(destroyed) {}
  ~counted_live_item() override { ++*destroyed; }
  int* destroyed;
};

TEST_F(RegionPackManager, ARetiredRecordReleasesItsLiveItemsBeforeItsPackGoes) {
  usual_city();
  packs().update_pack_selection();
  settle();
  // The unload pass takes them out of every list, so it destroys them.
  int destroyed = 0;
  active_spawn_item* item_a = new counted_live_item(&destroyed);
  active_spawn_item* item_b = new counted_live_item(&destroyed);
  spawn_table_selection& s = g_spawn_table_manager->selection;
  s.live_items = {item_a, item_b};
  extra_pack_record* c1 = packs().table_packs[3];
  packs().add_user(c1, item_a);
  packs().add_user(c1, item_a);
  packs().add_user(packs().table_packs[0], item_a);
  packs().add_user(c1, item_b);
  platform::call_log_clear();
  packs().retire_all(false);
  packs().unload_request = 1;
  EXPECT_EQ(packs().table_requests, 0u);
  ASSERT_EQ(packs().to_unload.size(), 4u);
  run(2);  // idle -> 2; rp_a1's item goes (also taken out of rp_c1's record)
  EXPECT_EQ(s.live_items, (std::vector<active_spawn_item*>{item_b}));
  EXPECT_EQ(destroyed, 1);
  EXPECT_TRUE(held("rp_a1"));
  EXPECT_TRUE(c1->live_items == std::vector<active_spawn_item*>{item_b});
  settle();
  EXPECT_TRUE(s.live_items.empty());
  EXPECT_EQ(destroyed, 2);
  EXPECT_TRUE(packs().to_unload.empty());
  for (const char* name : {"rp_a1", "rp_a2", "rp_b1", "rp_c1"}) EXPECT_FALSE(held(name)) << name;
  EXPECT_EQ(g_spawn_table_manager->quota_blocked, 0);
}

TEST_F(RegionPackManager, SuspensionForAMissionUnloadsEverythingAndResumingBringsTheListsBack) {
  usual_city();
  packs().update_pack_selection();
  settle();
  missions.state = ms_in_mission;
  packs().set_suspended(true);
  EXPECT_EQ(packs().layout, packs().layout_empty);
  EXPECT_EQ(packs().load_request, 0);
  EXPECT_EQ(packs().to_unload.size(), 4u);
  const pack_layout* built = packs().layout_built;
  packs().set_suspended(true);  // again: nothing
  EXPECT_EQ(packs().to_unload.size(), 4u);
  // While suspended only unloads, the layout and swaps run.
  EXPECT_EQ(settle(), (std::vector<int32_t>{2, 0, 5, 0}));
  for (const char* name : {"rp_a1", "rp_a2", "rp_b1", "rp_c1"}) EXPECT_FALSE(held(name)) << name;
  EXPECT_EQ(memory.free_space(0), 0u);
  // A mission-time change of neighbourhood is not taken.
  name_triple_rule* c = packs().list_c;
  define({{"hood_c", {{"rp_c1"}, {"rp_c2"}}}, {"set_a", {{"rp_a1", "rp_a2"}}}, {"meta_b", {{"rp_b1"}}}});
  packs().list_c = c;
  packs().update_pack_selection();
  EXPECT_EQ(packs().list_c, c);
  // An optional pack asked for while suspended goes to the common space at once.
  extra_pack_record* opt = packs().request_optional(mString("rp_opt"), -2);
  ASSERT_NE(opt, nullptr);
  EXPECT_EQ(opt->slot, -1);
  EXPECT_EQ(packs().request_optional(mString("rp_opt"), -2), opt);
  run(3);
  EXPECT_FALSE(held("rp_opt"));

  missions.state = ms_between_missions;
  packs().set_suspended(false);
  EXPECT_EQ(packs().layout, built);
  EXPECT_EQ(packs().load_request, 1);
  settle();
  for (const char* name : {"rp_a1", "rp_a2", "rp_b1", "rp_c1"}) EXPECT_TRUE(held(name)) << name;
  EXPECT_EQ(block_of("rp_a1"), 0);
}

TEST_F(RegionPackManager, TheCharacterSlotSwapsTheGiverOutForTheSummonAndBack) {
  settle();
  quest_giver_descriptor entry;
  entry.name = "rp_giver";
  quest_giver_record giver;
  giver.entry = &entry;
  summon_descriptor summon{};
  summon.name = mString("rp_summon");
  ASSERT_TRUE(packs().request_quest_giver_pack(&giver));
  EXPECT_EQ(packs().swap_request, 1);
  quest_giver_record other;
  EXPECT_FALSE(packs().request_quest_giver_pack(&other));  // a swap is pending
  EXPECT_TRUE(packs().request_quest_giver_pack(&giver));
  platform::call_log_clear();
  EXPECT_EQ(settle(), (std::vector<int32_t>{6, 0}));
  EXPECT_EQ(packs().giver_current, &giver);
  EXPECT_TRUE(held("rp_giver"));
  EXPECT_EQ(platform::call_log_calls("engine"), (std::vector<std::string>{"quest_giver_spawn_entity"}));

  ASSERT_TRUE(packs().request_summon_pack(&summon));
  EXPECT_EQ(packs().giver_requested, &giver);
  EXPECT_FALSE(packs().request_summon_pack(&summon));
  settle();
  EXPECT_EQ(packs().summon_current, &summon);
  EXPECT_EQ(packs().giver_current, nullptr);
  EXPECT_TRUE(packs().is_summon_pack_loaded());
  EXPECT_FALSE(held("rp_giver"));
  EXPECT_TRUE(held("rp_summon"));

  // The summon ends: its pack goes and the giver's comes back.
  ASSERT_TRUE(packs().request_summon_pack(nullptr));
  settle();
  EXPECT_EQ(packs().summon_current, nullptr);
  EXPECT_EQ(packs().giver_current, &giver);
  EXPECT_FALSE(held("rp_summon"));
  EXPECT_TRUE(held("rp_giver"));

  // Locked: a request is refused.
  packs().set_quest_giver_lock(true);
  EXPECT_FALSE(packs().request_quest_giver_pack(&giver));
}

TEST_F(RegionPackManager, AWaitingOptionalPackTakesTheFirstBlockWithRoomAndARequiredPackClearsTheItemPacks) {
  usual_city();
  packs().update_pack_selection();
  // Not while the manager has work.
  EXPECT_EQ(packs().request_optional(mString("rp_opt"), -2), nullptr);
  EXPECT_EQ(packs().request_required(mString("rp_req"), -1), nullptr);
  settle();
  extra_pack_record* opt = packs().request_optional(mString("rp_opt"), -2);
  ASSERT_NE(opt, nullptr);
  EXPECT_EQ(packs().waiting_optional.size(), 1u);
  run(2);
  EXPECT_EQ(names_of(packs().optional_loaded), (std::vector<std::string>{"rp_opt"}));
  EXPECT_EQ(opt->slot, 0);
  EXPECT_EQ(block_of("rp_opt"), 0);
  EXPECT_EQ(packs().request_optional(mString("rp_opt"), -2), opt);

  extra_pack_record* req = packs().request_required(mString("rp_req"), -1);
  ASSERT_NE(req, nullptr);
  EXPECT_EQ(names_of(packs().to_unload), (std::vector<std::string>{"rp_opt"}));
  EXPECT_EQ(packs().required_request, 1);
  EXPECT_EQ(settle(), (std::vector<int32_t>{2, 0, 4, 0}));
  EXPECT_FALSE(held("rp_opt"));
  EXPECT_TRUE(held("rp_req"));
  EXPECT_TRUE(packs().is_item_pack_ready(req));
  // Releasing it retires it; a pack-list record is never released so.
  packs().release_record(req);
  EXPECT_EQ(packs().to_unload.size(), 1u);
  packs().release_record(packs().table_packs[0]);
  EXPECT_EQ(packs().to_unload.size(), 1u);
}

TEST_F(RegionPackManager, AChangeOfListBRetiresItsBlockAndTheCommonSpaceButNotListA) {
  define({{"hood_c", {{"rp_c1"}}}, {"set_a", {{"rp_a1", "rp_a2"}}}, {"meta_b", {{"rp_b1"}}}, {"meta_x", {{"rp_c2"}}}});
  stand_in("hood_c", "set_a", "meta_b");
  packs().update_pack_selection();
  settle();
  name_triple_rule* a = packs().list_a;
  stand_in("hood_c", "set_a", "meta_x");
  packs().update_pack_selection();
  // The sizes stayed: the layout is kept and only B's block and the common
  // space are retired.
  EXPECT_EQ(packs().list_a, a);
  EXPECT_EQ(packs().layout_request, 0);
  EXPECT_EQ(names_of(packs().to_unload), (std::vector<std::string>{"rp_b1", "rp_c1"}));
  EXPECT_EQ(names_of(packs().table_packs), (std::vector<std::string>{"rp_a1", "rp_a2"}));
  settle();
  EXPECT_TRUE(held("rp_a1"));
  EXPECT_FALSE(held("rp_b1"));
  EXPECT_TRUE(held("rp_c2"));
  EXPECT_EQ(block_of("rp_c2"), 1);
  EXPECT_TRUE(held("rp_c1"));  // list C is the same entry and comes back
}

}  // namespace

namespace {

TEST_F(RegionPackManager, FlagPacksAreGatheredFromTheListRecordsOnlyWhileIdle) {
  spawn_table_interface_desc d;
  d.flag_collections = {{"entity_flag_collection", "rp_a1_flags", {"armed", "male"}},
                        {"entity_flag_collection", "rp_b1_flags", {"female"}},
                        {"entity_flag_collection", "rp_c1_flags", {"armed"}},
                        {"meta_entity_flag_collection", "needs", {"armed"}},
                        {"entity_flag_collection", "armed", {"armed"}}};
  loaded_spawn_image<spawn_table_interface> flags(spawn_table_interface_image(d), spawn_table_resource_type);
  ASSERT_NE(flags.root, nullptr);
  flag_collection_registry& registry = g_spawn_table_manager->selection.flag_collections;
  for (flag_collection_base* c : flags.root->flag_collections) registry.add(c);
  const mash_string_list& needs = static_cast<meta_entity_flag_collection*>(registry.find("needs"))->flags;

  usual_city();
  packs().update_pack_selection();
  std::vector<flag_pack_match> groups;
  EXPECT_EQ(packs().collect_flag_packs(needs, &groups), -2);  // work pending
  EXPECT_TRUE(groups.empty());
  settle();
  // rp_a1 (block 0) and rp_c1 (the common space) carry armed entities.
  EXPECT_EQ(packs().collect_flag_packs(needs, &groups), -1);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].sources, (std::vector<uint32_t>{0, 3}));
  // A registered entity's record serves the matching too, and goes again.
  extra_pack_record* r = packs().register_entity(mString("rp_thug"), mString("armed"));
  EXPECT_EQ(packs().table_requests, 5u);
  groups.clear();
  packs().collect_flag_packs(needs, &groups);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].sources, (std::vector<uint32_t>{0, 3, 4}));
  packs().unregister_entity(r);
  EXPECT_EQ(packs().table_requests, 4u);
  registry.clear();
}

}  // namespace

namespace {

// Which state the idle step picks for the pending requests: one frame from
// idle, with nothing in flight.
TEST_F(RegionPackManager, TheIdleStepPicksTheNextStateInItsOrder) {
  struct flags {
    uint8_t suspended, swap, wait, unload, layout, load, required;
    int32_t state;
  };
  const flags cases[] = {
      {0, 1, 1, 1, 1, 1, 1, 6},  // the swap first
      {0, 0, 1, 1, 1, 1, 1, 0},  // waiting for live items: nothing else this frame
      {0, 0, 0, 1, 1, 1, 1, 2},
      {0, 0, 0, 0, 1, 1, 1, 5},
      {0, 0, 0, 0, 0, 1, 1, 3},
      {0, 0, 0, 0, 0, 0, 1, 4},
      {0, 0, 0, 0, 0, 0, 0, 0},
      // Suspended: unloads, then the layout, then the swap; loads wait.
      {1, 1, 1, 1, 1, 1, 1, 2},
      {1, 1, 1, 0, 1, 1, 1, 5},
      {1, 1, 1, 0, 0, 1, 1, 6},
      {1, 0, 1, 0, 0, 1, 1, 0},
  };
  for (const flags& c : cases) {
    region_pack_manager& m = packs();
    m.state = 0;
    m.suspended = c.suspended;
    m.swap_request = c.swap;
    m.wait_release = c.wait;
    m.unload_request = c.unload;
    m.layout_request = c.layout;
    m.load_request = c.load;
    m.required_request = c.required;
    m.frame_advance(0.0f);
    EXPECT_EQ(m.state, c.state) << int(c.suspended) << int(c.swap) << int(c.wait) << int(c.unload)
                                << int(c.layout) << int(c.load) << int(c.required);
    // The wait ends once no live item's pack is leaving.
    if (!c.suspended && !c.swap && c.wait) {
      EXPECT_EQ(m.wait_release, 0);
    }
  }
}

TEST_F(RegionPackManager, AChangeOfListARetiresBothBlocksAndTheCommonSpace) {
  define({{"hood_c", {{"rp_c1"}}}, {"set_a", {{"rp_a1"}}}, {"set_x", {{"rp_a2"}}}, {"meta_b", {{"rp_b1"}}}});
  stand_in("hood_c", "set_a", "meta_b");
  packs().update_pack_selection();
  settle();
  const pack_layout* built = packs().layout_built;
  stand_in("hood_c", "set_x", "meta_b");  // the same sizes
  packs().update_pack_selection();
  EXPECT_EQ(packs().layout_built, built);
  EXPECT_EQ(names_of(packs().to_unload), (std::vector<std::string>{"rp_a1", "rp_b1", "rp_c1"}));
  EXPECT_TRUE(packs().table_packs.empty());
  settle();
  EXPECT_EQ(names_of(packs().table_packs), (std::vector<std::string>{"rp_a2", "rp_b1", "rp_c1"}));
  EXPECT_FALSE(held("rp_a1"));
  EXPECT_EQ(block_of("rp_a2"), 0);

  // New sizes: a new layout, the blocks cut again.
  stand_in("hood_c", "set_a", "meta_b", 28, 16);
  packs().update_pack_selection();
  ASSERT_NE(packs().layout_built, nullptr);
  EXPECT_EQ(packs().layout_built->words[1], 28u << 10);
  EXPECT_EQ(packs().layout_request, 1);
  settle();
  EXPECT_EQ(block_of("rp_a1"), 0);
  EXPECT_EQ(block_of("rp_b1"), 1);

  // No definitions left: the empty layout and no blocks.
  stand_in("hood_c", "set_none", "");
  packs().update_pack_selection();
  EXPECT_EQ(packs().layout, packs().layout_empty);
  EXPECT_EQ(packs().layout_built, nullptr);
  EXPECT_EQ(packs().slot_a, -1);
  settle();
  EXPECT_EQ(memory.free_space(0), 0u);
  EXPECT_FALSE(held("rp_a1"));
  EXPECT_TRUE(held("rp_c1"));
}

}  // namespace
