/*
 * Checks the named values and the custom list of script_data_interface, on directly constructed
 * objects and on one loaded from an entity image. The fixture sets up an entity world and binds
 * the mash classes before a test runs. The image tests fill in a description, write it to a buffer
 * and create an entity from that buffer, then inspect the result through both the entity and the
 * interface.
 */
#include "interfaces/script_data_interface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/interfaces/interface_writer.h"
#include "interfaces/effects/ise_interface.h"
#include "resources/params/param_values.h"

namespace {

namespace layout = script_data_interface_layout;
// The image writer has its own set of offsets. If a field moves in the class without a matching
// change there, the build stops here instead of the tests loading bytes into the wrong fields.
static_assert(layout::size == sizeof(script_data_interface));
static_assert(layout::align == alignof(script_data_interface));
static_assert(layout::word_before == offsetof(script_data_interface, word_12));
static_assert(layout::values == offsetof(script_data_interface, values));
static_assert(layout::custom_list == offsetof(script_data_interface, custom_list));
static_assert(layout::word_after == offsetof(script_data_interface, word_52));

uint32_t h(const char* text) { return compute_string_hash(text); }

class ScriptData : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    // Overriding SetUp replaces the base version, so the world has to be set up by an explicit
    // call.
    world_fixture::SetUp();
    bind_interface_mash_classes();
    bind_param_mash_classes();
  }
};

// Every name answers: a missing one with its kind's default.
TEST_F(ScriptData, EveryNameAnswers) {
  script_data_interface s;
  // Each output starts out different from its default (5, then 1 2 3, a null text and 9), which
  // proves that the getter wrote to it and did not just leave it alone.
  float n = 5.0f;
  EXPECT_TRUE(s.get_num(string_hash("never_set"), n, 0));
  EXPECT_EQ(n, 0.0f);
  vector3d v(1, 2, 3);
  EXPECT_TRUE(s.get_vector(string_hash("never_set"), v, 0));
  EXPECT_EQ(v.x, 0.0f);
  EXPECT_EQ(v.y, 0.0f);
  EXPECT_EQ(v.z, 0.0f);
  const char* text = nullptr;
  EXPECT_TRUE(s.get_string(string_hash("never_set"), text, 0));
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "");
  uint32_t handle = 9;
  EXPECT_TRUE(s.get_entity(string_hash("never_set"), handle, 0));
  EXPECT_EQ(handle, 0u);

  // One value of each kind is stored, then read back into the variables that the first half left
  // at their defaults.
  EXPECT_TRUE(s.set_num(string_hash("speed"), 2.5f, 0));
  EXPECT_TRUE(s.set_vector(string_hash("goal"), vector3d(4, 5, 6), 0));
  EXPECT_TRUE(s.set_string(string_hash("tag"), "blue", 0));
  // This number comes from no entity made in the test. It is returned unchanged, as the interface
  // passes handles through without resolving them.
  EXPECT_TRUE(s.set_entity(string_hash("buddy"), 0x1234u, 0));
  EXPECT_TRUE(s.get_num(string_hash("speed"), n, 0));
  EXPECT_EQ(n, 2.5f);
  EXPECT_TRUE(s.get_vector(string_hash("goal"), v, 0));
  EXPECT_EQ(v.z, 6.0f);
  EXPECT_TRUE(s.get_string(string_hash("tag"), text, 0));
  EXPECT_STREQ(text, "blue");
  EXPECT_TRUE(s.get_entity(string_hash("buddy"), handle, 0));
  EXPECT_EQ(handle, 0x1234u);
  EXPECT_STREQ(s.get_name(), "actor");
  EXPECT_EQ(s.get_type_id(), 3u);
  EXPECT_EQ(s.get_owner_level(), 3u);
}

TEST_F(ScriptData, CustomList) {
  auto a = std::make_unique<entity>(string_hash("a"), 0);
  auto b = std::make_unique<entity>(string_hash("b"), 0);
  auto gone = std::make_unique<entity>(string_hash("gone"), 0);
  // Copied while the entities are alive, because hgone is still needed after its entity has been
  // destroyed.
  const uint32_t ha = a->handle, hb = b->handle, hgone = gone->handle;
  script_data_interface s;
  EXPECT_FALSE(s.has_custom_list_entries());
  EXPECT_EQ(s.get_custom_list_count(), 0u);
  EXPECT_EQ(s.get_first_in_custom_list(), 0u);
  s.add_to_custom_list(0);
  EXPECT_EQ(s.custom_list, nullptr);  // nothing made for a zero handle

  s.add_to_custom_list(ha);
  s.add_to_custom_list(hb);
  // Added a second time on purpose: a, b, a, gone counts 4, so adding does not merge repeats.
  s.add_to_custom_list(ha);
  s.add_to_custom_list(hgone);
  EXPECT_EQ(s.get_custom_list_count(), 4u);
  EXPECT_EQ(s.get_first_in_custom_list(), ha);
  s.remove_from_custom_list(ha);  // both entries
  EXPECT_EQ(s.get_custom_list_count(), 2u);
  EXPECT_EQ(s.get_first_in_custom_list(), hb);

  // The list is now b, gone. Destroying the entity makes hgone stale while its entry still stands
  // there.
  gone.reset();
  s.add_to_custom_list(hgone);  // stale: ignored
  EXPECT_EQ(s.get_custom_list_count(), 2u);
  s.remove_from_custom_list(hgone);  // a dead entity's entry stays
  EXPECT_EQ(s.get_custom_list_count(), 2u);
  s.remove_from_custom_list(hb);
  EXPECT_EQ(s.get_first_in_custom_list(), hgone);  // not checked again
  EXPECT_TRUE(s.has_custom_list_entries());
  // Frees the list while the dead entity's entry is still in it. The pointer is null afterwards,
  // so the destructor of s does not free it again.
  s.release_members();
  EXPECT_EQ(s.custom_list, nullptr);
  EXPECT_FALSE(s.has_custom_list_entries());
}

// An entity image holding script data with values: they are read in place
// and answer; a stale list pointer is dropped; what is set at run time
// joins them.
TEST_F(ScriptData, ALoadedInterfaceAnswersItsValues) {
  script_data_interface_desc d;
  // Two different words on either side of the values show that each one arrives at its own offset,
  // 12 and 52.
  d.word_before = 0x11u;
  d.word_after = 0x22u;
  // A junk pointer, which loading has to replace without following or freeing it.
  d.custom_list_word = 0xDEADBEEFu;
  d.values.values = {param_desc::of_float(h("speed"), 3.5f), param_desc::of_string(h("tag"), "red"),
                     param_desc::of_vector3d(h("goal"), 1, 2, 3)};
  entity_image_contents c;
  c.id = 0x5D01;
  c.interface_table = true;
  c.interfaces = {script_data_interface_schema(d).table_entry()};
  // The interface lies inside this buffer, so the buffer has to outlive every use of e and s.
  fixture_buffer image(entity_image_write(c));
  entity_base* e = create_entity_from_image(0, &image[0], image.size(), nullptr, nullptr, 0);
  ASSERT_NE(e, nullptr);
  script_data_interface* s = entity_script_data(e);
  ASSERT_NE(s, nullptr);
  // The class needs 8-byte alignment, so its place in the image has to fall on such a boundary.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(s) % 8, 0u);
  EXPECT_EQ(s->owner, e);
  EXPECT_EQ(s->constructed, 0);
  EXPECT_EQ(s->custom_list, nullptr);
  EXPECT_EQ(s->word_12, 0x11u);
  EXPECT_EQ(s->word_52, 0x22u);
  float n = 0;
  // Asked through the entity and not the interface, so this also covers the entity passing the
  // name on to its script data.
  EXPECT_TRUE(e->get_num(string_hash("speed"), n, 0));
  EXPECT_EQ(n, 3.5f);
  const char* text = nullptr;
  EXPECT_TRUE(e->get_str(string_hash("tag"), text, 0));
  EXPECT_STREQ(text, "red");
  vector3d v(0, 0, 0);
  EXPECT_TRUE(e->get_vector(string_hash("goal"), v, 0));
  EXPECT_EQ(v.y, 2.0f);
  // A name absent from the image is accepted as well and can be read back beside the three loaded
  // values.
  EXPECT_TRUE(e->set_num(string_hash("fresh"), 1.0f, 0));
  EXPECT_TRUE(e->get_num(string_hash("fresh"), n, 0));
  EXPECT_EQ(n, 1.0f);
  // Gives the release a real list to free. Reading s afterwards still works because its bytes
  // belong to the image buffer.
  s->add_to_custom_list(e->handle);
  e->release_members();
  EXPECT_EQ(s->custom_list, nullptr);
}

// A damaged values body fails the load of the entity cleanly.
TEST_F(ScriptData, AValuesBodyCutShortFailsTheLoad) {
  script_data_interface_desc d;
  // One value is supplied while the count below claims 40, so the body ends long before the
  // claimed values do.
  d.values.values = {param_desc::of_float(h("speed"), 3.5f)};
  d.values.raw = true;
  d.values.count = 40;  // claims far more values than follow
  entity_image_contents c;
  c.id = 0x5D02;
  c.interface_table = true;
  c.interfaces = {script_data_interface_schema(d).table_entry()};
  fixture_buffer image(entity_image_write(c));
  // Has to exist before the load to catch what the load reports.
  debug_capture reports;
  entity_base* e = create_entity_from_image(0, &image[0], image.size(), nullptr, nullptr, 0);
  // Failure shows as a null entity together with at least one report; the exact number of reports
  // is left open.
  EXPECT_EQ(e, nullptr);
  EXPECT_GE(reports.count(), 1u);
}

}  // namespace
