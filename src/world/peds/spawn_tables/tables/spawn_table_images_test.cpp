// The spawn table images (types 60, 61, 62, 66) written by the spawn table
// writer and loaded through their handlers' load and release paths, alone
// and as a pack; damaged and cut images are refused with one report.

#include "world/peds/spawn_tables/tables/spawn_table_images.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "fixtures/packs/mash_writer.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/support/debug_capture.h"
#include "resources/handlers/resource_handler.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"
#include "world/peds/spawn_tables/tables/spawn_table_test_support.h"
#include "world/peds/spawn_tables/tables/state_condition.h"

namespace {

using strings = std::vector<std::string>;

// The centre lies on the x axis, so a probe that differs only in x tests the radius alone:
// sphere("plaza", 5, 3) spans x from 2 to 8.
spawn_record_desc sphere(const char* name, float x, float r) {
  spawn_record_desc d{"no_spawn_point", name};
  d.vector = {x, 0.0f, 0.0f};
  d.number = r;
  return d;
}

spawn_record_desc number(const char* name, float v) {
  spawn_record_desc d{"spawn_data_num", name};
  d.number = v;
  return d;
}

// A filled table shared by the load, condition, pack and damage tests. The load test compares
// these values one by one, so a change here needs the same change there. Conditions are left
// empty; the condition test fills them in on its own copy.
spawn_item_collection_desc hood_table() {
  spawn_item_collection_desc t;
  t.neighborhood = "hood_a";
  // The second rule has blank names and nothing to remove, so the walk must also get past empty
  // strings and an empty list and still find "vendor".
  t.item_rules = {{"rule", "r2", {"ALL"}, {"thug", "cop"}, {}}, {"", "", {"vendor"}, {}, {}}};
  // The empty middle string of the second triple must still be read as a string of its own, or "f"
  // would end up as the second name instead of the third.
  t.name_triple_rules = {{"packs", "p2", {{"a", "b", "c"}, {"d", "", "f"}}, {}}};
  spawn_pacing_table_desc pace;
  pace.first_name = "calm";
  pace.min_count = 2;
  pace.max_count = 7;
  pace.spawn_interval = 1.5f;
  pace.ramp_time = 10.0f;
  pace.hold_time = 20.0f;
  pace.rest_time = 30.0f;
  pace.completions_to_rest = 4;
  t.pacing_tables = {pace};
  spawn_record_desc quad{"no_spawn_quad", "yard"};
  quad.points = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}};
  t.no_spawn_sets = {{"quiet", "", {sphere("plaza", 5.0f, 3.0f), quad}, {}}};
  return t;
}

spawn_point_list_collection_desc point_lists() {
  spawn_point_list_collection_desc c;
  spawn_point_desc a;
  a.position = {1.0f, 2.0f, 3.0f};
  a.separated = true;
  a.in_use = 1;      // as a stale image would hold it
  a.claim = 0xbeef;  // likewise
  a.spawn_data = {number("hp", 40.0f)};
  spawn_point_desc b;
  b.position = {4.0f, 5.0f, 6.0f};
  c.lists = {{"roof", {a, b}}, {"empty", {}}};
  return c;
}

// ---- type 61 ----

TEST(SpawnTableImages, ANeighbourhoodTableLoadsEveryRecordInPlaceAndReleasesItsStrings) {
  spawn_table_classes_ready();
  // The count is taken before the image is loaded and compared after the inner block has destroyed
  // it. Whatever the load counted and the release did not uncount shows as a difference.
  const uint32_t baseline = mString::live_count();
  {
    loaded_spawn_image<spawn_item_collection> t(spawn_item_collection_image(hood_table()),
                                                spawn_item_collection_resource_type, 0x61);
    ASSERT_NE(t.root, nullptr);
    const spawn_item_collection& c = *t.root;
    EXPECT_EQ(c.name_hash, 0x61u) << "the handler writes the name after the fix-up";
    EXPECT_STREQ(c.neighborhood.c_str(), "hood_a");

    ASSERT_EQ(c.item_rules.count, 2u);
    const item_set_rule& r = *c.item_rules[0];
    EXPECT_STREQ(r.first_name.c_str(), "rule");
    EXPECT_STREQ(r.second_name.c_str(), "r2");
    EXPECT_EQ(texts_of(r.add_names), strings{"ALL"});
    EXPECT_EQ(texts_of(r.remove_names), (strings{"thug", "cop"}));
    EXPECT_EQ(r.condition, nullptr) << "a marker other than 0xAF: no condition";
    EXPECT_EQ(texts_of(c.item_rules[1]->add_names), strings{"vendor"});
    EXPECT_TRUE(c.item_rules[1]->remove_names.count == 0 && c.item_rules[1]->remove_names.data == nullptr);

    ASSERT_EQ(c.name_triple_rules.count, 1u);
    const name_triple_rule& n = *c.name_triple_rules[0];
    EXPECT_STREQ(n.first_name.c_str(), "packs");
    ASSERT_EQ(n.triples.count, 2u);
    EXPECT_STREQ(n.triples[0]->third.c_str(), "c");
    EXPECT_STREQ(n.triples[1]->first.c_str(), "d");
    EXPECT_TRUE(n.triples[1]->second.empty());
    EXPECT_STREQ(n.triples[1]->third.c_str(), "f");

    ASSERT_EQ(c.pacing_tables.count, 1u);
    const spawn_pacing_table& p = *c.pacing_tables[0];
    EXPECT_STREQ(p.first_name.c_str(), "calm");
    EXPECT_EQ(p.min_count, 2u);
    EXPECT_EQ(p.max_count, 7u);
    EXPECT_EQ(p.spawn_interval, 1.5f);
    EXPECT_EQ(p.ramp_time, 10.0f);
    EXPECT_EQ(p.hold_time, 20.0f);
    EXPECT_EQ(p.rest_time, 30.0f);
    EXPECT_EQ(p.completions_to_rest, 4u);

    ASSERT_EQ(c.no_spawn_sets.count, 1u);
    const no_spawn_set& s = *c.no_spawn_sets[0];
    EXPECT_STREQ(s.first_name.c_str(), "quiet");
    ASSERT_EQ(s.zones.count, 2u);
    EXPECT_STREQ(s.zones[0]->name.c_str(), "plaza");
    // The centre is at x 5 and the radius is 3: x 6 is 1 away and inside, x 9 is 4 away and
    // outside.
    EXPECT_TRUE(s.zones[0]->contains(vector3d(6.0f, 0.0f, 0.0f)));
    EXPECT_FALSE(s.zones[0]->contains(vector3d(9.0f, 0.0f, 0.0f)));
    // Inside the square on x and z but 100 up: the quad does not shut a point out for this height.
    EXPECT_TRUE(s.zones[1]->contains(vector3d(5.0f, 100.0f, 5.0f)));
    // Without this the final comparison would also pass if the load had counted no strings at all.
    EXPECT_GT(mString::live_count(), baseline);
  }
  EXPECT_EQ(mString::live_count(), baseline) << "the release uncounts every string it counted";
}

// A rule's condition tree lies between the rule and what follows it: a
// marker, the 32-byte node with its subject text, then the node's own two
// markers (no alternative, no child).
TEST(SpawnTableImages, ARulesConditionLoadsInPlaceAndTheNextRecordsStillRead) {
  spawn_table_classes_ready();
  const uint32_t baseline = mString::live_count();
  // Writes one condition tree into the image. The node's first word is patched at the offset place
  // returned, and the subject text follows the 32 bytes; the two closing markers come last, where
  // the reader looks for the alternative and the child.
  auto node = [](mash_writer& w) {
    w.presence(true);
    const size_t at = w.place(4, 32);
    w.m.patch_u32(at, 1);  // a subject given by name, no operator: holds once resolved
    w.string("gv_subject");
    w.presence(false);
    w.presence(false);
  };
  spawn_item_collection_desc d = hood_table();
  // The same tree goes into two kinds of record. A second item rule follows the first, and the
  // pacing figures and the zones are read back as well, so a tree read too long or too short
  // spoils something checked below.
  d.item_rules[0].condition = node;
  d.pacing_tables[0].condition = node;
  {
    loaded_spawn_image<spawn_item_collection> t(spawn_item_collection_image(d), spawn_item_collection_resource_type);
    ASSERT_NE(t.root, nullptr);
    const state_condition* c = t.root->item_rules[0]->condition;
    ASSERT_NE(c, nullptr);
    EXPECT_GT(reinterpret_cast<const uint8_t*>(c), t.buffer.data());
    EXPECT_LT(reinterpret_cast<const uint8_t*>(c), t.buffer.data() + t.buffer.size()) << "used where it lies";
    EXPECT_STREQ(c->name.c_str(), "gv_subject");
    EXPECT_EQ(c->or_next, nullptr);
    EXPECT_EQ(c->and_child, nullptr);
    EXPECT_EQ(t.root->item_rules[1]->condition, nullptr);
    EXPECT_EQ(texts_of(t.root->item_rules[1]->add_names), strings{"vendor"});
    ASSERT_NE(t.root->pacing_tables[0]->condition, nullptr);
    EXPECT_EQ(t.root->pacing_tables[0]->completions_to_rest, 4u);
    EXPECT_STREQ(t.root->no_spawn_sets[0]->zones[0]->name.c_str(), "plaza");
  }
  EXPECT_EQ(mString::live_count(), baseline);
}

// ---- type 62 ----

TEST(SpawnTableImages, SpawnPointsLoadNeitherHeldNorClaimedWithTheirSpawnData) {
  spawn_table_classes_ready();
  const uint32_t baseline = mString::live_count();
  {
    loaded_spawn_image<spawn_point_list_collection> t(spawn_point_list_collection_image(point_lists()),
                                                      spawn_points_resource_type);
    ASSERT_NE(t.root, nullptr);
    ASSERT_EQ(t.root->lists.count, 2u);
    const spawn_point_list& roof = *t.root->lists[0];
    EXPECT_STREQ(roof.name.c_str(), "roof");
    ASSERT_EQ(roof.points.count, 2u);
    const reserved_spawn_position& a = *roof.points[0];
    EXPECT_EQ(a.position.x, 1.0f);
    EXPECT_EQ(a.position.z, 3.0f);
    EXPECT_EQ(a.separated, 1u);
    EXPECT_EQ(a.in_use, 0u) << "a load forgets every hold";
    // The image held 0xbeef here. Kept, that word would later be taken for the address of a claim.
    EXPECT_EQ(a.claim, nullptr);
    ASSERT_EQ(a.spawn_data.count, 1u);
    ASSERT_TRUE(a.spawn_data[0]->is_num());
    EXPECT_EQ(static_cast<spawn_data_num*>(a.spawn_data[0])->value, 40.0f);
    EXPECT_EQ(roof.points[1]->position.y, 5.0f);
    EXPECT_EQ(roof.points[1]->spawn_data.count, 0u);
    EXPECT_EQ(t.root->lists[1]->points.count, 0u);
  }
  EXPECT_EQ(mString::live_count(), baseline);
}

// ---- type 60 ----

TEST(SpawnTableImages, TheGlobalTableLoadsItsFlagCollectionsNamesRulesAndActEntries) {
  spawn_table_classes_ready();
  const uint32_t baseline = mString::live_count();
  {
    spawn_table_interface_desc d;
    // Three classes stand in one list, so the reader must choose each element's layout by its
    // class. The trailing true becomes the store byte that is checked below.
    d.flag_collections = {{"entity_flag_collection", "thugs", {"armed", "male"}, true},
                          {"meta_entity_flag_collection", "anyone", {"thugs", "cops"}},
                          {"flag_collection_base", "bare", {}}};
    d.names = {"n1", "n2"};
    d.name_triple_rules = {{"t", "", {{"x", "y", "z"}}, {}}};
    // Two kinds of emptiness: act1 has an empty list between two filled ones, which must keep its
    // slot so that "c" stays at index 2; act2 has no lists at all.
    d.stars = {{"act1", {{"a", "b"}, {}, {"c"}}, {}}, {"act2", {}, {}}};
    loaded_spawn_image<spawn_table_interface> t(spawn_table_interface_image(d), spawn_table_resource_type);
    ASSERT_NE(t.root, nullptr);
    const spawn_table_interface& g = *t.root;
    EXPECT_EQ(g.registries[0], nullptr) << "stale registry words are cleared";
    ASSERT_EQ(g.flag_collections.count, 3u);
    const auto* thugs = static_cast<const entity_flag_collection*>(g.flag_collections[0]);
    ASSERT_EQ(thugs->get_class_hash(), entity_flag_collection::mash_class_hash);
    EXPECT_STREQ(thugs->name.c_str(), "thugs");
    EXPECT_EQ(texts_of(thugs->flags), (strings{"armed", "male"}));
    EXPECT_EQ(thugs->store, 1u);
    EXPECT_FALSE(thugs->is_meta());
    const auto* anyone = static_cast<const meta_entity_flag_collection*>(g.flag_collections[1]);
    ASSERT_TRUE(anyone->is_meta());
    EXPECT_EQ(texts_of(anyone->flags), (strings{"thugs", "cops"}));
    EXPECT_STREQ(g.flag_collections[2]->name.c_str(), "bare");
    EXPECT_EQ(texts_of(g.names), (strings{"n1", "n2"}));
    ASSERT_EQ(g.name_triple_rules.count, 1u);
    EXPECT_STREQ(g.name_triple_rules[0]->triples[0]->second.c_str(), "y");
    ASSERT_EQ(g.stars.count, 2u);
    const stars_entry& act1 = *g.stars[0];
    EXPECT_STREQ(act1.name.c_str(), "act1");
    ASSERT_EQ(act1.lists.count, 3u);
    EXPECT_EQ(texts_of(*act1.lists[0]), (strings{"a", "b"}));
    EXPECT_EQ(act1.lists[1]->count, 0u);
    EXPECT_EQ(texts_of(*act1.lists[2]), strings{"c"});
    EXPECT_EQ(g.stars[1]->lists.count, 0u);
    EXPECT_EQ(g.stars[1]->condition, nullptr);
  }
  EXPECT_EQ(mString::live_count(), baseline);
}

// A pack with the global table and the resources it names, loaded and
// unloaded through the slot's walks: each reference resolves by its own
// type; a hash of 0, a name that is not loaded and a name loaded only
// under another type give null.
class SpawnTablePack : public ::testing::Test {
 protected:
  // The handler table is shared between tests, so it is emptied before the spawn table handlers go
  // in and again afterwards; neither leftovers from another test nor these handlers carry over.
  void SetUp() override {
    resource_handler_table_reset();
    install_spawn_table_resource_handlers();
    spawn_table_classes_ready();
  }
  void TearDown() override { resource_handler_table_reset(); }
};

TEST_F(SpawnTablePack, ReferencesResolveByTypeAndTheUnloadReleasesEveryType) {
  const uint32_t hood = compute_string_hash("hood_a");
  const uint32_t roofs = compute_string_hash("roofs");
  // Also the name of the table itself, so two resources in the pack have the same hash and just
  // their types tell them apart.
  const uint32_t items = compute_string_hash("global");
  const uint32_t absent = compute_string_hash("hood_z");
  spawn_table_interface_desc g;
  g.item_collections = {hood, 0, absent, roofs};  // roofs is a type 62 name
  g.spawn_point_collections = {roofs};
  g.static_item_collections = {items};
  static_spawn_item_collection_desc item_desc;
  spawn_item_desc thug;
  thug.name = "thug";
  thug.script_name = "thug_script";
  item_desc.items = {thug};

  pack_writer p;
  p.add_hashed(compute_string_hash("global"), spawn_table_resource_type, spawn_table_interface_image(g));
  p.add_hashed(hood, spawn_item_collection_resource_type, spawn_item_collection_image(hood_table()));
  p.add_hashed(roofs, spawn_points_resource_type, spawn_point_list_collection_image(point_lists()));
  p.add_hashed(items, spawn_items_resource_type, static_spawn_item_collection_image(item_desc));
  pack_test::loaded_pack pack(p);
  const uint32_t baseline = mString::live_count();  // the slot's own name counted
  {
    // This scope ends with the load, and a new one is opened on the same slot for the finds. The
    // second lasts to the end of the test, so the unload also runs with the slot as its context.
    resource_context_scope scope(&pack.slot);
    pack.load_in_steps();
  }
  resource_context_scope scope(&pack.slot);
  auto* table = static_cast<spawn_table_interface*>(
      resource_find(resource_key(compute_string_hash("global"), spawn_table_resource_type), nullptr, nullptr));
  ASSERT_NE(table, nullptr);
  auto* hood_table_loaded =
      static_cast<spawn_item_collection*>(resource_find(resource_key(hood, spawn_item_collection_resource_type), nullptr, nullptr));
  auto* points = resource_find(resource_key(roofs, spawn_points_resource_type), nullptr, nullptr);
  auto* item_list =
      static_cast<static_spawn_item_collection*>(resource_find(resource_key(items, spawn_items_resource_type), nullptr, nullptr));
  ASSERT_NE(hood_table_loaded, nullptr);
  ASSERT_NE(points, nullptr);
  ASSERT_NE(item_list, nullptr);

  // Unresolved references stay in the list as entries with a null resource, so an index still
  // matches the order in the description.
  ASSERT_EQ(table->item_collections.count, 4u);
  EXPECT_EQ(table->item_collections[0]->resource, hood_table_loaded);
  EXPECT_EQ(table->item_collections[1]->resource, nullptr) << "hash 0";
  EXPECT_EQ(table->item_collections[2]->resource, nullptr) << "not loaded";
  EXPECT_EQ(table->item_collections[3]->resource, nullptr) << "only a type 62 of that name";
  ASSERT_EQ(table->spawn_point_collections.count, 1u);
  EXPECT_EQ(table->spawn_point_collections[0]->resource, points);
  ASSERT_EQ(table->static_item_collections.count, 1u);
  EXPECT_EQ(table->static_item_collections[0]->resource, item_list);
  // Read after the whole pack is in: each of the others was fixed up too.
  EXPECT_STREQ(hood_table_loaded->neighborhood.c_str(), "hood_a");
  ASSERT_EQ(item_list->items.count, 1u);
  EXPECT_STREQ(item_list->items[0]->name.c_str(), "thug");
  EXPECT_TRUE(item_list->items[0]->is_scripted());
  EXPECT_GT(mString::live_count(), baseline);

  pack.unload_in_steps();
  EXPECT_EQ(mString::live_count(), baseline) << "every type released its strings";
  // These reads after the unload rely on pack keeping the memory the pointers lead into. The
  // counts of 0 show that the lists themselves were emptied, beyond the strings being uncounted.
  EXPECT_EQ(item_list->items.count, 0u);
  EXPECT_EQ(hood_table_loaded->item_rules.count, 0u);
  EXPECT_EQ(table->flag_collections.count, 0u);
}

// A table that names none of the others still loads; its references are null.
TEST_F(SpawnTablePack, AGlobalTableWithoutTheResourcesItNamesLoadsWithNullReferences) {
  spawn_table_interface_desc g;
  g.item_collections = {compute_string_hash("hood_a")};
  g.spawn_point_collections = {compute_string_hash("roofs")};
  // This is the table's own name hash. The one resource loaded under it is the type 60 table, so a
  // lookup that ignored the type would return the table itself instead of null.
  g.static_item_collections = {compute_string_hash("global")};
  pack_writer p;
  p.add_hashed(compute_string_hash("global"), spawn_table_resource_type, spawn_table_interface_image(g));
  pack_test::loaded_pack pack(p);
  resource_context_scope scope(&pack.slot);
  pack.load_in_steps();
  auto* table = static_cast<spawn_table_interface*>(
      resource_find(resource_key(compute_string_hash("global"), spawn_table_resource_type), nullptr, nullptr));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->item_collections[0]->resource, nullptr);
  EXPECT_EQ(table->spawn_point_collections[0]->resource, nullptr);
  EXPECT_EQ(table->static_item_collections[0]->resource, nullptr);
  pack.unload_in_steps();
}

// ---- bad input ----

template <class T>
void expect_refused(const std::vector<uint8_t>& image, uint32_t type, const std::string& what) {
  // Loads an image that must fail and checks that nothing of it can be reached. The capture is
  // declared before the image: it is in place when the constructor loads and is destroyed after
  // the image, so text from both ends is caught.
  debug_capture report;
  loaded_spawn_image<T> t(image, type);
  EXPECT_EQ(t.root, nullptr) << what;
  EXPECT_EQ(t.entry.data, nullptr) << what << ": left out of reach";
  size_t left_out = 0;
  // Counts the occurrences of "left out" by searching again one character past each hit. Exactly
  // one is wanted: none means a silent refusal, two a refusal reported twice. Rewording the report
  // breaks this check.
  for (size_t at = report.text().find("left out"); at != std::string::npos; at = report.text().find("left out", at + 1))
    ++left_out;
  EXPECT_EQ(left_out, 1u) << what << ": " << report.text();
}

TEST(SpawnTableImages, AnUnknownOrWrongClassInAnyPolymorphicListRefusesTheResource) {
  spawn_table_classes_ready();
  const uint32_t nobody = compute_string_hash("no_such_class");
  {
    static_spawn_item_collection_desc d;
    d.items = {spawn_item_desc{}, spawn_item_desc{}};
    // The first item is sound, so the load fails partway through the list, with one item already
    // read.
    d.items[0].name = "fine";
    d.items[1].name = "stranger";
    d.items[1].class_hash = nobody;
    expect_refused<static_spawn_item_collection>(static_spawn_item_collection_image(d), spawn_items_resource_type,
                                                 "unknown item class");
    // A spawn data record where an item belongs: its 20 bytes are below the
    // item's 80-byte base image.
    d.items[1].class_hash = compute_string_hash("spawn_data_num");
    expect_refused<static_spawn_item_collection>(static_spawn_item_collection_image(d), spawn_items_resource_type,
                                                 "record in the item list");
  }
  {
    static_spawn_item_collection_desc d;
    d.items = {spawn_item_desc{}};
    d.items[0].spawn_data = {number("a", 1.0f)};
    // The class is a known one, since hood_table uses it for a zone. The image is refused for
    // where the record stands and not for an unknown name.
    d.items[0].spawn_data[0].class_name = "no_spawn_point";  // a zone among the spawn data
    expect_refused<static_spawn_item_collection>(static_spawn_item_collection_image(d), spawn_items_resource_type,
                                                 "zone in an item's spawn data");
  }
  {
    spawn_table_interface_desc g;
    g.flag_collections = {{"spawn_data_num", "x", {}}};
    // The writer itself rejects a class that has no place in this list, so the bad image below is
    // made by writing a good one and changing its class word.
    EXPECT_THROW(spawn_table_interface_image(g), std::invalid_argument);
    g.flag_collections = {{"flag_collection_base", "x", {}}};
    std::vector<uint8_t> image = spawn_table_interface_image(g);
    // The collection's class word is the first 0x...-aligned word after the
    // root and its empty lists: find it by its hash and damage it.
    const uint32_t base_hash = compute_string_hash("flag_collection_base");
    bool damaged = false;
    for (size_t at = 16; at + 4 <= image.size() && !damaged; at += 4) {
      uint32_t word;
      std::memcpy(&word, image.data() + at, 4);
      if (word == base_hash) {
        std::memcpy(image.data() + at, &nobody, 4);
        damaged = true;
      }
    }
    // If the hash were not found, the image would still be sound and the refusal check would fail
    // for a misleading reason.
    ASSERT_TRUE(damaged);
    expect_refused<spawn_table_interface>(image, spawn_table_resource_type, "unknown flag collection class");
  }
  {
    spawn_item_collection_desc t = hood_table();
    t.no_spawn_sets[0].zones[1].class_name = "spawn_data_vector";  // not a zone
    expect_refused<spawn_item_collection>(spawn_item_collection_image(t), spawn_item_collection_resource_type,
                                          "record among the zones");
  }
  {
    static_spawn_item_collection_desc d;
    d.items = {spawn_item_desc{}};
    // 0xAF is the marker that says something follows; here it announces an embedded executable,
    // which the load must refuse.
    d.items[0].executable_marker = 0xAF;
    expect_refused<static_spawn_item_collection>(static_spawn_item_collection_image(d), spawn_items_resource_type,
                                                 "embedded executable");
  }
}

// Every cut of the prefix stream (counts, lengths, markers) leaves data
// unread: each is refused without a read past the end. Every count or
// length word made huge is refused the same way.
template <class T>
void cut_and_damage(const std::vector<uint8_t>& good, uint32_t type, const char* what) {
  {
    // The undamaged image has to load first, or the refusals below would prove nothing. A failed
    // assertion returns from this function and not from the test, so the calls for the other types
    // still run.
    loaded_spawn_image<T> t(good, type);
    ASSERT_NE(t.root, nullptr) << what;
  }
  // The header word at byte 8 says where the data stream ends and so where the prefix stream
  // begins.
  uint32_t data_end;
  std::memcpy(&data_end, good.data() + 8, 4);
  // An empty prefix stream would make both loops below run no times and pass.
  ASSERT_LT(data_end, good.size());
  // From no prefix bytes at all up to one byte short. With the data ending at 400 in an image of
  // 460 bytes, that makes 60 cuts, with 400 to 459 bytes kept.
  for (size_t keep = data_end; keep < good.size(); ++keep) {
    std::vector<uint8_t> image(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(keep));
    expect_refused<T>(image, type, std::string(what) + " cut at " + std::to_string(keep));
  }
  for (size_t at = data_end; at + 4 <= good.size(); at += 4) {
    uint32_t word;
    std::memcpy(&word, good.data() + at, 4);
    // Counts and lengths in these fixtures are small, and 64 is the line drawn between them and
    // other words: a count of 2 is damaged, a 0 is left as it is. A fixture string or list longer
    // than 64 would be passed over here, so keep them short.
    if (word == 0 || word > 64) continue;  // markers and empty counts
    std::vector<uint8_t> image = good;
    // 16777215 elements is far more than these images hold, yet times a 4-byte slot it is
    // 67108860, which still fits in 32 bits. The refusal thus has to come from comparing with the
    // bytes left and not from a size that wrapped.
    const uint32_t huge = 0x00ffffff;
    std::memcpy(image.data() + at, &huge, 4);
    expect_refused<T>(image, type, std::string(what) + " huge word at " + std::to_string(at));
  }
  // A header that ends the data stream early moves the prefix stream into
  // the data: whatever the walk then reads, it stays inside both streams,
  // and whatever it loaded is released.
  for (uint32_t end = 16; end < data_end; end += 4) {
    std::vector<uint8_t> image = good;
    std::memcpy(image.data() + 8, &end, 4);
    // No result is asserted: with an early end the image may or may not still load. The capture
    // swallows the reports and outlives the image, whose release runs at the end of each turn.
    debug_capture quiet;
    loaded_spawn_image<T> t(image, type);
  }
}

TEST(SpawnTableImages, CutOrDamagedImagesOfEachTypeAreRefused) {
  spawn_table_classes_ready();
  spawn_table_interface_desc g;
  // 1 and 2 name no loaded resource, and they need not: an unresolved reference becomes null and
  // does not refuse the table. The entries are here so that their count is in the stream to be
  // damaged.
  g.item_collections = {1, 2};
  g.flag_collections = {{"entity_flag_collection", "thugs", {"armed"}}};
  g.names = {"n"};
  g.name_triple_rules = {{"t", "", {{"x", "y", "z"}}, {}}};
  g.stars = {{"act1", {{"a"}}, {}}};
  cut_and_damage<spawn_table_interface>(spawn_table_interface_image(g), spawn_table_resource_type, "type 60");
  cut_and_damage<spawn_item_collection>(spawn_item_collection_image(hood_table()),
                                        spawn_item_collection_resource_type, "type 61");
  cut_and_damage<spawn_point_list_collection>(spawn_point_list_collection_image(point_lists()),
                                              spawn_points_resource_type, "type 62");
  // Two items of different classes fill this image: one with categories, stages and a quest event,
  // the other with child items and spawn data. The cuts thus fall inside both sets of lists.
  static_spawn_item_collection_desc d;
  spawn_item_desc cross;
  cross.class_name = "cross_neighborhood_spawn";
  cross.name = "courier";
  cross.script_name = "s";
  cross.categories = {"c"};
  cross.stages = {{"p1", "p2"}};
  cross.quest_event_name = "q";
  spawn_item_desc meta;
  meta.class_name = "meta_spawn_item";
  meta.name = "m";
  meta.child_items = {"courier"};
  meta.spawn_data = {number("n", 2.0f)};
  d.items = {cross, meta};
  cut_and_damage<static_spawn_item_collection>(static_spawn_item_collection_image(d), spawn_items_resource_type,
                                               "type 66");
}

}  // namespace
