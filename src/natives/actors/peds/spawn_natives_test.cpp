/*
 * Calls the natives listed by spawn_natives() by name, pushing raw 32-bit words as arguments and
 * reading the answers back as words. The fixtures decide which global managers the natives find:
 * SpawnNatives makes a new spawn table manager for each test, PersistenceNatives adds calls made
 * as a chosen script instance, and SummonNatives points the global at a local summon manager.
 * Effects are checked through other natives and in the managers' own state. Some tests take a
 * manager away to pin the answers given without it.
 */
#include "natives/actors/peds/spawn_natives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "natives/native_call_test_support.h"
#include "core/strings/string_hash.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/instances/script_ref_table.h"
#include "world/peds/spawn_tables/tables/active_spawn_item.h"
#include "world/peds/spawn_tables/placement/no_spawn_zones.h"
#include "world/peds/spawn_tables/regions/region_pack_manager.h"
#include "world/peds/spawn_tables/placement/reserved_spawn_position.h"
#include "world/peds/spawn_tables/spawn_records.h"
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"
#include "world/peds/summon_manager.h"

namespace {

// Passes the bits of the float, not its value as an integer: num(1.0f) is 0x3F800000. A cast would
// turn 0.75 into 0 before the native ever saw it.
uint32_t num(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}
// An argument word has 32 bits, so the native finds the same item again only when its address fits
// in them.
uint32_t word(const script_ref_item* item) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(item)); }

// Gives each test an empty spawn table manager and one script array. The ref table is made before
// the array and destroyed after everything else.
class SpawnNatives : public ::testing::Test {
 protected:
  void SetUp() override {
    create_script_ref_table();
    array = create_script_array(nullptr);
    g_spawn_table_manager = new spawn_table_manager();
  }
  // A test may already have deleted the manager and cleared the global; delete on null does
  // nothing, so this works either way. The debris zones live outside the manager and would carry
  // over into the next test if they were not cleared here.
  void TearDown() override {
    delete g_spawn_table_manager;
    g_spawn_table_manager = nullptr;
    clear_debris_zones();
    destroy_script_ref_table();
  }
  // The result holds the words the native left: none for a command, one for a number or a text,
  // three for a vector.
  std::vector<uint32_t> call(const char* name, std::initializer_list<uint32_t> args) {
    return call_listed_native(spawn_natives(), name, args);
  }
  // Resizes the shared array to the length of the list, so the points of an earlier call are
  // replaced, not added to.
  void points(std::initializer_list<vector3d> list) {
    script_array_resize(array, static_cast<uint32_t>(list.size()));
    uint32_t i = 0;
    for (const vector3d& p : list) std::memcpy(array->elements[i++].bytes, &p, sizeof p);
  }
  // (name, point) through the named test function: 1 or 0.
  float within(const char* function, const char* name, const vector3d& p) {
    const std::vector<uint32_t> out = call(function, {text_word(name), num(p.x), num(p.y), num(p.z)});
    // A native that leaves no word, or more than one, gives -1, which matches neither 0 nor 1 and
    // fails the check.
    return out.size() == 1 ? word_float(out[0]) : -1.0f;
  }
  script_ref_item* array = nullptr;
};

constexpr const char* in_no_spawn = "slf__is_point_within_no_spawn_zone__str__vector3d__t";
constexpr const char* in_region = "slf__is_point_within_arbitrary_region__str__vector3d__t";

// Asks both collections about both names, so a zone stored in the wrong one would show. The shapes
// are then swapped, which tries a sphere and a polygon in each collection.
TEST_F(SpawnNatives, NoSpawnZonesAndArbitraryRegionsAreTwoCollections) {
  // A vector takes three words, so the five words are the name, the centre (10, 0, 10) and the
  // radius 5.
  call("slf__add_no_spawn_zone__str__vector3d__num__t", {text_word("plaza"), num(10), num(0), num(10), num(5)});
  // The corners of a 20 by 20 square on the ground. Height does not count for a polygon: the point
  // at y = 90 below is inside, while x = 25 is out.
  points({{0, 0, 0}, {20, 0, 0}, {20, 0, 20}, {0, 0, 20}});
  call("slf__add_arbitrary_region__str__dynamic_array__t", {text_word("park"), word(array)});

  // This point is 4 from the centre, under the radius of 5. The next one is exactly 5 away and
  // already counts as outside.
  EXPECT_EQ(within(in_no_spawn, "plaza", {10, 0, 14}), 1.0f);
  EXPECT_EQ(within(in_no_spawn, "plaza", {15, 0, 10}), 0.0f) << "on the sphere: outside";
  EXPECT_EQ(within(in_no_spawn, "park", {10, 0, 10}), 0.0f) << "a region is no no-spawn zone";
  EXPECT_EQ(within(in_region, "park", {10, 90, 10}), 1.0f);
  EXPECT_EQ(within(in_region, "park", {25, 0, 10}), 0.0f);
  EXPECT_EQ(within(in_region, "plaza", {10, 0, 10}), 0.0f);

  call("slf__remove_no_spawn_zone__str__t", {text_word("plaza")});
  EXPECT_EQ(within(in_no_spawn, "plaza", {10, 0, 10}), 0.0f);
  // Once the last zone is removed, zones() is null rather than an empty list.
  EXPECT_EQ(g_spawn_table_manager->selection.no_spawn_zones.zones(), nullptr);
  call("slf__remove_arbitrary_region__str__t", {text_word("park")});
  EXPECT_EQ(g_spawn_table_manager->selection.arbitrary_regions.zones(), nullptr);

  // A right triangle with legs of 4 along x and z; (1, 1) is inside because 1 + 1 is less than 4.
  points({{0, 0, 0}, {4, 0, 0}, {0, 0, 4}});
  call("slf__add_no_spawn_zone__str__dynamic_array__t", {text_word("corner"), word(array)});
  EXPECT_EQ(within(in_no_spawn, "corner", {1, 0, 1}), 1.0f);
  call("slf__add_arbitrary_region__str__vector3d__num__t", {text_word("ring"), num(0), num(0), num(0), num(3)});
  EXPECT_EQ(within(in_region, "ring", {0, 2, 0}), 1.0f) << "a sphere measures height too";
  // The point is 3.5 straight above the centre, past the radius of 3. Measured on the ground alone
  // its distance would be 0 and it would be inside.
  EXPECT_EQ(within(in_region, "ring", {0, 3.5f, 0}), 0.0f);
}

TEST_F(SpawnNatives, WithoutTheSpawnTablesNamedZonesAreIgnoredButDebrisZonesAreNot) {
  // The global is cleared along with the delete, because the natives look at it and TearDown
  // deletes it once more.
  delete g_spawn_table_manager;
  g_spawn_table_manager = nullptr;
  call("slf__add_no_spawn_zone__str__vector3d__num__t", {text_word("plaza"), num(0), num(0), num(0), num(5)});
  EXPECT_EQ(within(in_no_spawn, "plaza", {0, 0, 0}), 0.0f);
  call("slf__remove_arbitrary_region__str__t", {text_word("plaza")});

  call("slf__add_debris_no_spawn_zone__str__vector3d__num__t", {text_word("crater"), num(0), num(0), num(0), num(5)});
  points({{10, 0, 10}, {20, 0, 10}, {20, 0, 20}});
  // The name is already used by the sphere above. Debris zones do not replace each other by name,
  // so two are expected, in the order they were added.
  call("slf__add_debris_no_spawn_zone__str__dynamic_array__t", {text_word("crater"), word(array)});
  ASSERT_NE(debris_zones(), nullptr);
  ASSERT_EQ(debris_zones()->size(), 2u);
  EXPECT_TRUE(debris_zones_contain(vector3d(1, 0, 1)));
  // Only the triangle holds this point: z is 2 past its lower edge and x is 8 past its corner, so
  // it lies under the diagonal, and it is more than 21 from the centre of the sphere with radius
  // 5.
  EXPECT_TRUE(debris_zones_contain(vector3d(18, 0, 12)));
  EXPECT_STREQ((*debris_zones())[1]->name.c_str(), "crater");
}

}  // namespace

namespace {

// A live item that only owns the instance it is given.
struct owning_item : active_spawn_item {
  // Fixed answers are enough here: the tests put the item into live_items by hand and take it out
  // again without activating or releasing it.
  bool try_activate() override { return true; }
  bool release(bool) override { return true; }
  void add_entity(uint32_t) override {}
  void collect_flag_sets(std::vector<mString>*) const override {}
};

// The natives called from a thread of a given instance.
class PersistenceNatives : public SpawnNatives {
 protected:
  // Differs from call() in setting the thread's instance, which the persistence and optional data
  // natives use to find whose data is meant. Each call makes its own native object and expects it
  // to finish in one run.
  std::vector<uint32_t> call_as(script_instance* caller, const char* name, std::initializer_list<uint32_t> args) {
    std::unique_ptr<script_library_function> native;
    for (const script_core_native& entry : spawn_natives())
      if (std::string(entry.name) == name) native.reset(entry.make(nullptr));
    EXPECT_NE(native, nullptr) << name;
    if (!native) return {};
    native_test_thread t;
    t.thread.instance = caller;
    // A marker under the arguments. The native takes its own arguments off and leaves its result
    // above the marker, so the first word left afterwards is this one and is erased before the
    // result is returned.
    t.word(0x5A5A5A5A);
    for (uint32_t w : args) t.word(w);
    EXPECT_TRUE(t.call(native.get()));
    std::vector<uint32_t> out = t.words();
    out.erase(out.begin());
    return out;
  }
  // Views a zeroed buffer as an instance and sets just the name hash, so the other fields read as
  // zero. The buffer has to outlive the pointer, which is why the buffers are members of the
  // fixture.
  script_instance* instance(uint8_t* bytes, const char* name) {
    auto* i = reinterpret_cast<script_instance*>(bytes);
    i->name_hash = compute_string_hash(name);
    return i;
  }
  // A new fixture object is made for each test, so both buffers start zeroed every time.
  alignas(8) uint8_t saver_bytes[sizeof(script_instance)] = {};
  alignas(8) uint8_t reader_bytes[sizeof(script_instance)] = {};
};

// Follows saved data along its whole way: from the saving instance into the respawn record, from
// there to the new item, and back out through the instance that runs that item.
TEST_F(PersistenceNatives, AScriptsSaveIsReadBackByTheInstanceOfTheItemRespawnedFromIt) {
  script_instance* saver = instance(saver_bytes, "cl_natives0");
  script_instance* reader = instance(reader_bytes, "cl_natives1");
  spawn_table_selection& sel = g_spawn_table_manager->selection;
  auto* respawn = new spawn_respawn_record();
  // The save is matched to its record by the caller's name hash; with another hash here,
  // saved_state would stay null.
  respawn->instance_name = saver->name_hash;
  sel.respawn_records.push_back(respawn);

  // The values are saved between this start and the end call below. The 8 given here is kept
  // beside them and is found again as saved_state->number.
  call_as(saver, "slf__start_persistence_data_save__num__t", {num(8.0f)});
  call_as(saver, "slf__save_persistence_num__str__num__t", {text_word("stage"), num(2.0f)});
  call_as(saver, "slf__save_persistence_str__str__str__t", {text_word("name"), text_word("Vic")});
  call_as(saver, "slf__save_persistence_vector3d__str__vector3d__t", {text_word("at"), num(1), num(2), num(3)});
  script_array_resize(array, 2);
  const float a0 = 5.0f, a1 = 6.0f;
  std::memcpy(array->elements[0].bytes, &a0, 4);
  std::memcpy(array->elements[1].bytes, &a1, 4);
  call_as(saver, "slf__save_persistence_num_array__str__dynamic_array__t", {text_word("counts"), word(array)});
  // The array is refilled with vectors after the numbers were saved from it. "counts" still reads
  // back 6 below, so a save takes the elements out and keeps no link to the array.
  points({{1, 0, 0}, {0, 0, 1}});
  call_as(saver, "slf__save_persistence_vector3d_array__str__dynamic_array__t", {text_word("path"), word(array)});
  call_as(saver, "slf__end_persistance_data_save__t", {});
  ASSERT_NE(respawn->saved_state, nullptr);
  EXPECT_EQ(respawn->saved_state->number, 8.0f);

  // The respawn hands the record to the new item, whose instance reads it.
  owning_item item;
  item.set_script_instance(reader);
  sel.live_items.push_back(&item);
  // The state is filed under the item's serial, and the record's pointer is cleared next so that
  // just one place holds it.
  sel.saved_state_by_item[item.serial] = respawn->saved_state;
  respawn->saved_state = nullptr;

  const auto has = [&](script_instance* who) {
    return word_float(call_as(who, "slf__has_persistence_data__t", {}).at(0));
  };
  EXPECT_EQ(has(reader), 1.0f);
  // The saver wrote the data but runs no live item, so it has none to read.
  EXPECT_EQ(has(saver), 0.0f);
  const auto get_num = [&](const char* name) {
    return word_float(call_as(reader, "slf__get_persistence_num__str__t", {text_word(name)}).at(0));
  };
  EXPECT_EQ(get_num("stage"), 2.0f);
  // -1 is the default for a name that was never saved, so a script cannot tell it from a saved -1.
  EXPECT_EQ(get_num("never"), -1.0f);
  EXPECT_EQ(get_num("name"), -1.0f) << "a value of another kind reads as the default";
  const std::vector<uint32_t> text = call_as(reader, "slf__get_persistence_str__str__t", {text_word("name")});
  ASSERT_EQ(text.size(), 1u);
  EXPECT_STREQ(reinterpret_cast<const char*>(static_cast<uintptr_t>(text[0])), "Vic");
  const std::vector<uint32_t> at = call_as(reader, "slf__get_persistence_vector3d__str__t", {text_word("at")});
  ASSERT_EQ(at.size(), 3u);
  EXPECT_EQ(word_float(at[2]), 3.0f);

  script_ref_item* out = create_script_array(nullptr);
  call_as(reader, "slf__get_persistence_num_array__str__dynamic_array__t", {text_word("counts"), word(out)});
  ASSERT_EQ(out->count, 2u);
  float f;
  std::memcpy(&f, out->elements[1].bytes, 4);
  EXPECT_EQ(f, 6.0f);
  call_as(reader, "slf__get_persistence_vector3d_array__str__dynamic_array__t", {text_word("path"), word(out)});
  // The array still holds the two numbers, so the vectors land at 2 and 3. Element 3 is the second
  // point, (0, 0, 1), hence the z of 1.
  ASSERT_EQ(out->count, 4u) << "appended after what was there";
  vector3d p;
  std::memcpy(&p, out->elements[3].bytes, sizeof p);
  EXPECT_EQ(p.z, 1.0f);
  // The item is a local that ends before TearDown deletes the manager, so the list has to let go
  // of it first.
  sel.live_items.clear();
}

// The optional data of the item that runs the caller: the position's
// records; a text comes back as a new script string that outlives the item.
TEST_F(PersistenceNatives, OptionalDataIsReadByKindAndTextsComeBackAsTheScriptsOwnStrings) {
  script_instance* reader = instance(reader_bytes, "cl_natives3");
  spawn_data_num delay;
  delay.name = "delay";
  delay.value = 3.0f;
  spawn_data_vector at_data;
  at_data.name = "at";
  at_data.value = vector3d(1, 2, 3);
  // Made on the heap, unlike the other records, so that it can be deleted below while the script's
  // string is still being read.
  auto* anim = new spawn_data_str();
  anim->name = "anim";
  anim->value = "wave";
  spawn_data_array_num counts;
  counts.name = "counts";
  float count_values[] = {4.0f, 5.0f};
  counts.values.count = 2;
  counts.values.data = count_values;
  spawn_data_base* records[] = {&delay, &at_data, anim, &counts};
  reserved_spawn_position position{};
  position.spawn_data.count = 4;
  position.spawn_data.data = records;
  owning_item item;
  item.position = &position;
  item.set_script_instance(reader);
  g_spawn_table_manager->selection.live_items.push_back(&item);

  // Any result but a single word becomes 0xFFFFFFFF, which read as a float is NaN and so equals no
  // expected number.
  auto one = [&](const char* native, const char* name) {
    const std::vector<uint32_t> out = call_as(reader, native, {text_word(name)});
    return out.size() == 1 ? out[0] : 0xFFFFFFFFu;
  };
  EXPECT_EQ(word_float(call_as(reader, "slf__has_optional_data__t", {}).at(0)), 1.0f);
  EXPECT_EQ(word_float(one("slf__has_optional_data__str__t", "anim")), 1.0f);
  // Names are compared with case: "Anim" does not find "anim".
  EXPECT_EQ(word_float(one("slf__has_optional_data__str__t", "Anim")), 0.0f);
  EXPECT_EQ(word_float(one("slf__get_num_data__str__t", "delay")), 3.0f);
  EXPECT_EQ(word_float(one("slf__get_num_data__str__t", "at")), -1.0f) << "a vector record is no number";
  EXPECT_EQ(word_float(one("slf__get_num_data__str__t", "counts")), -1.0f) << "nor is an array of numbers";
  const std::vector<uint32_t> v = call_as(reader, "slf__get_vector_data__str__t", {text_word("at")});
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(word_float(v[1]), 2.0f);

  const char* text = reinterpret_cast<const char*>(static_cast<uintptr_t>(one("slf__get_str_data__str__t", "anim")));
  ASSERT_NE(text, nullptr);
  // The address differs from that of the record's text, so the script was given a copy.
  EXPECT_NE(text, anim->value.c_str());
  EXPECT_NE(script_ref_item_of_text(text), nullptr) << "a string the machine counts and releases";
  // "delay" is a number record, so there is no text to give; the answer is an empty string and not
  // null.
  const char* none = reinterpret_cast<const char*>(static_cast<uintptr_t>(one("slf__get_str_data__str__t", "delay")));
  ASSERT_NE(none, nullptr);
  EXPECT_STREQ(none, "");
  EXPECT_NE(script_ref_item_of_text(none), nullptr);

  call_as(reader, "slf__get_num_data_array__str__dynamic_array__t", {text_word("counts"), word(array)});
  // A single number is not read as an array of one. This call adds nothing, and the count stays at
  // the 2 from the call before.
  call_as(reader, "slf__get_num_data_array__str__dynamic_array__t", {text_word("delay"), word(array)});
  ASSERT_EQ(array->count, 2u);
  float f;
  std::memcpy(&f, array->elements[1].bytes, 4);
  EXPECT_EQ(f, 5.0f);

  // The item goes, and its record's text with it; the script's copy stays.
  g_spawn_table_manager->selection.live_items.clear();
  delete anim;
  EXPECT_STREQ(text, "wave");
  // The position and its other records still exist, but they are reached through the live item.
  // With the item off the list, the query answers 0 and the read gives its default.
  EXPECT_EQ(word_float(call_as(reader, "slf__has_optional_data__t", {}).at(0)), 0.0f);
  EXPECT_EQ(word_float(one("slf__get_num_data__str__t", "delay")), -1.0f);
  // The position and counts point at arrays on this stack frame. They are emptied so that no
  // destructor meets memory it does not own.
  position.spawn_data.count = 0;
  position.spawn_data.data = nullptr;
  counts.values.count = 0;
  counts.values.data = nullptr;
}

// The persistence text of no value is a script string too, not a constant.
TEST_F(PersistenceNatives, AMissingPersistenceTextIsANewEmptyScriptString) {
  // No live item belongs to this instance, so there is no saved state to search at all, unlike a
  // missing name within one.
  script_instance* reader = instance(reader_bytes, "cl_natives4");
  const std::vector<uint32_t> text = call_as(reader, "slf__get_persistence_str__str__t", {text_word("never")});
  ASSERT_EQ(text.size(), 1u);
  const char* got = reinterpret_cast<const char*>(static_cast<uintptr_t>(text[0]));
  ASSERT_NE(got, nullptr);
  EXPECT_STREQ(got, "");
  EXPECT_NE(script_ref_item_of_text(got), nullptr);
}

TEST_F(PersistenceNatives, WithoutTheManagerTheReadsAnswerTheirDefaultsAndArraysStayAsTheyAre) {
  script_instance* reader = instance(reader_bytes, "cl_natives2");
  delete g_spawn_table_manager;
  g_spawn_table_manager = nullptr;
  // The start and the save are dropped without the manager, so the reads that follow give their
  // defaults even for the name just used.
  call_as(reader, "slf__start_persistence_data_save__num__t", {num(8.0f)});
  call_as(reader, "slf__save_persistence_num__str__num__t", {text_word("stage"), num(2.0f)});
  EXPECT_EQ(word_float(call_as(reader, "slf__has_persistence_data__t", {}).at(0)), 0.0f);
  EXPECT_EQ(word_float(call_as(reader, "slf__get_persistence_num__str__t", {text_word("stage")}).at(0)), -1.0f);
  const std::vector<uint32_t> text = call_as(reader, "slf__get_persistence_str__str__t", {text_word("stage")});
  ASSERT_EQ(text.size(), 1u);
  EXPECT_STREQ(reinterpret_cast<const char*>(static_cast<uintptr_t>(text[0])), "");
  call_as(reader, "slf__get_persistence_num_array__str__dynamic_array__t", {text_word("stage"), word(array)});
  EXPECT_EQ(array->count, 0u);
}

}  // namespace

namespace {

// Outside every loaded district there is nowhere to search: the entity goes
// to the centre and the call answers 0; the array is left as it is; a
// missing entity answers 0.
TEST_F(SpawnNatives, AGoodSpotOutsideTheLoadedCityPlacesTheEntityAtTheCentre) {
  // The native finds the entity by its handle, so the handle table has to exist before the entity
  // is made and is freed after it is deleted.
  entity_handle_table_init();
  auto* e = new entity(string_hash("THUG"), 0);
  EXPECT_EQ(word_float(call("slf__find_good_spot__entity__vector3d__num__num__num__t",
                            {e->handle, num(300.0f), num(2.0f), num(-40.0f), num(20.0f), num(5.0f), num(0.0f)})
                           .at(0)),
            0.0f);
  // The answer 0 does not mean that nothing happened: the entity has been moved to the given x and
  // z.
  vector3d at;
  e->get_abs_position(at);
  EXPECT_EQ(at.x, 300.0f);
  EXPECT_EQ(at.z, -40.0f);
  // Handle 0 names no entity here; the call still takes all its arguments and leaves one answer.
  EXPECT_EQ(word_float(call("slf__find_good_spot__entity__vector3d__num__num__num__t",
                            {0u, num(300.0f), num(2.0f), num(-40.0f), num(20.0f), num(5.0f), num(0.0f)})
                           .at(0)),
            0.0f);
  EXPECT_EQ(word_float(call("slf__find_good_spot__dynamic_array__vector3d__num__num__num__t",
                            {word(array), num(300.0f), num(2.0f), num(-40.0f), num(20.0f), num(5.0f), num(1.0f)})
                           .at(0)),
            0.0f);
  EXPECT_EQ(array->count, 0u);
  delete e;
  entity_handle_table_free();
}

}  // namespace

namespace {

// The summon functions reach the manager and do nothing (the queries
// answer 0) without it; numbers are truncated toward zero.
class SummonNatives : public ::testing::Test {
 protected:
  // Keeps the globals so that TearDown can put them back. The progression leads through slots to
  // the fixture's own ally, so a test can compare the current summon with its address.
  void SetUp() override {
    saved = g_summon_manager;
    saved_packs = g_region_pack_manager;
    ally.name = mString("ally");
    slots[0] = &ally;
    progression.descriptors.data = slots;
    progression.descriptors.count = 1;
  }
  void TearDown() override {
    g_summon_manager = saved;
    g_region_pack_manager = saved_packs;
  }
  // -1 stands for a native that did not leave exactly one word, so it differs from both answers a
  // query can give.
  float answer(const char* name, std::initializer_list<uint32_t> args = {}) {
    const std::vector<uint32_t> out = call_listed_native(spawn_natives(), name, args);
    return out.size() == 1 ? word_float(out[0]) : -1.0f;
  }
  summon_descriptor ally{};
  summon_descriptor* slots[1] = {};
  summon_progression progression{};
  summon_manager* saved = nullptr;
  region_pack_manager* saved_packs = nullptr;
};

constexpr const char* can_summon = "slf__can_summon__t";
constexpr const char* toggled = "slf__get_is_summon_ability_script_toggled__t";
constexpr const char* summoned = "slf__is_summon_summoned__str__t";

TEST_F(SummonNatives, TheyReachTheSummonManager) {
  summon_manager summons;
  summons.load_from(&progression);
  g_summon_manager = &summons;
  EXPECT_EQ(answer(can_summon), 1.0f);
  EXPECT_EQ(answer(toggled), 1.0f);
  call_listed_native(spawn_natives(), "slf__toggle_summon_ability_in_script__num__t", {num(0.75f)});
  EXPECT_EQ(answer(toggled), 0.0f) << "0.75 is 0";
  // Any number that is not 0 after truncation switches the ability on, negative ones included.
  call_listed_native(spawn_natives(), "slf__toggle_summon_ability_in_script__num__t", {num(-1.0f)});
  EXPECT_EQ(answer(toggled), 1.0f);
  // Past the integers a number is held to the nearest end, which is not 0.
  for (float on : {3.0e9f, -1.0e20f}) {
    // Switched off first, so the 1 read afterwards can only come from the large number.
    call_listed_native(spawn_natives(), "slf__toggle_summon_ability_in_script__num__t", {num(0.0f)});
    call_listed_native(spawn_natives(), "slf__toggle_summon_ability_in_script__num__t", {num(on)});
    EXPECT_EQ(answer(toggled), 1.0f) << on;
  }

  // 0.5 truncates to 0, so the ally is forbidden. "All" sets all_forbidden instead of adding an
  // entry, and the list keeps its one element.
  call_listed_native(spawn_natives(), "slf__mission_force_summon_availability__str__num__t", {text_word("ally"), num(0.5f)});
  call_listed_native(spawn_natives(), "slf__mission_force_summon_availability__str__num__t", {text_word("All"), num(0.0f)});
  ASSERT_EQ(summons.forced.size(), 1u);
  EXPECT_EQ(summons.forced[0].name, "ally");
  EXPECT_EQ(summons.forced[0].allowed, 0);
  EXPECT_EQ(summons.all_forbidden, 1);

  call_listed_native(spawn_natives(), "slf__call_in_summon__str__t", {text_word("ally")});
  EXPECT_EQ(summons.current, &ally);
  EXPECT_EQ(answer(summoned, {text_word("ally")}), 1.0f);
  EXPECT_EQ(answer(summoned, {text_word("Ally")}), 0.0f);
  // The same query gave 1 at the start; with a summon under way it gives 0.
  EXPECT_EQ(answer(can_summon), 0.0f);

  // No entity is made for this handle, and the manager is still found to hold the same word.
  call_listed_native(spawn_natives(), "slf__set_current_stored_summon_actor__entity__t", {0x1234u});
  EXPECT_TRUE(summons.is_stored_actor(0x1234u));
  call_listed_native(spawn_natives(), "slf__end_summon__t", {});
  EXPECT_EQ(summons.end_request, 1);

  region_pack_manager packs;
  g_region_pack_manager = &packs;
  call_listed_native(spawn_natives(), "slf__despawn_and_lock_quest_giver_in_mission__t", {});
  EXPECT_EQ(packs.giver_lock, 1);
  // packs ends with this test, so the global lets go of it first. The current summon is cleared
  // too, so the summon manager is destroyed with none under way.
  g_region_pack_manager = nullptr;
  summons.current = nullptr;
}

TEST_F(SummonNatives, WithoutTheManagerTheQueriesAnswerZero) {
  g_summon_manager = nullptr;
  g_region_pack_manager = nullptr;
  EXPECT_EQ(answer(can_summon), 0.0f);
  EXPECT_EQ(answer(toggled), 0.0f);
  EXPECT_EQ(answer(summoned, {text_word("ally")}), 0.0f);
  // Commands leave no word even when there is no manager, unlike the queries above, which still
  // owe the script one.
  for (const char* name : {"slf__end_summon__t", "slf__summon_deduct_meter_for_special_attack__t",
                           "slf__despawn_and_lock_quest_giver_in_mission__t"})
    EXPECT_TRUE(call_listed_native(spawn_natives(), name, {}).empty()) << name;
  EXPECT_TRUE(call_listed_native(spawn_natives(), "slf__call_in_summon__str__t", {text_word("ally")}).empty());
}

}  // namespace
