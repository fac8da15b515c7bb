/*
 * Checks the static UI data against independent sources: the hash table against its texts, the
 * demo kit against the same names, class hashes against compute_string_hash, the options against
 * their registered defaults, and the keyframe tracks against their literal values. The table tests
 * view ui_record_names as a plain array of hashes, the same view that fills it, so a text out of
 * step with its member shows up only where a member is named directly.
 */
#include "ui/root/ui_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/options/program_options.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/ui/ui_kit.h"
#include "hero/cameras/game_axis.h"
#include "world/objects/beam.h"
#include "world/objects/sky.h"

namespace {

TEST(ui_names, each_record_name_is_the_hash_of_its_text_and_the_table_is_hashed_once) {
  const ui_record_names& names = ui_names();
  const uint32_t builds = ui_names_build_count();
  // Holds even if another test asked for the names first, because the function-local static runs
  // the build a single time in the process.
  EXPECT_EQ(builds, 1u);
  const string_hash* hashes = reinterpret_cast<const string_hash*>(&names);
  for (uint32_t i = 0; i < ui_record_name_count; ++i)
    EXPECT_EQ(hashes[i].value, compute_string_hash(ui_record_name_texts[i])) << ui_record_name_texts[i];
  // These two go through the member names, not the index, and so tie the last texts of the table
  // to the members meant to hold them.
  EXPECT_EQ(names.radar_poi.value, compute_string_hash("radar_poi"));
  EXPECT_EQ(names.ui_loadingscreen.value, compute_string_hash("ui_loadingscreen"));
  EXPECT_EQ(names.empty.value, 0u);
  EXPECT_EQ(&ui_names(), &names);
  EXPECT_EQ(ui_names_build_count(), builds);
}

TEST(ui_kit, the_demo_kit_lays_out_one_widget_and_one_text_record_per_record_name) {
  const std::vector<ui_kit_entry>& kit = ui_kit_entries();
  ASSERT_EQ(kit.size(), size_t(ui_record_name_count));
  for (uint32_t i = 0; i < ui_record_name_count; ++i) EXPECT_STREQ(kit[i].name, ui_record_name_texts[i]);
  pack_writer w;
  ui_kit_add_records(w);
  // Every name adds two neighbouring resources: boss_meter, index 3, owns entries 6 and 7, both
  // keyed by the same hash and told apart by type.
  ASSERT_EQ(w.resources.size(), 2u * ui_record_name_count);
  // Each pair is keyed by the name the widget constructors hash.
  const string_hash* hashes = reinterpret_cast<const string_hash*>(&ui_names());
  for (uint32_t i = 0; i < ui_record_name_count; ++i) {
    EXPECT_EQ(w.resources[2 * i].type, 42u);
    EXPECT_EQ(w.resources[2 * i + 1].type, 43u);
    EXPECT_EQ(w.resources[2 * i].name_hash, hashes[i].value) << ui_record_name_texts[i];
    EXPECT_EQ(w.resources[2 * i + 1].name_hash, hashes[i].value) << ui_record_name_texts[i];
  }
}

TEST(ui_names, the_class_name_hashes_are_the_hashes_of_the_names) {
  struct row {
    const char* name;
    uint32_t declared;
    uint32_t pinned;  // 0: no value to pin beyond the name's hash
  };
  // Each row compares a constant declared in a class with the hash computed from the text; a
  // nonzero last column also fixes the number itself, so a change to the hash function cannot pass
  // by moving both sides together.
  const row rows[] = {
      {"game_axis", game_axis::mash_class_hash, 471227246u},
      {"player_axis_control", player_axis_control::mash_class_hash, 0},
      {"quellan_axis_control", quellan_axis_control::mash_class_hash, 0},
      {"beam", beam::mash_class_hash, 3635125u},
      {"sky", sky::mash_class_hash, 128887u},
  };
  for (const row& r : rows) {
    EXPECT_EQ(r.declared, compute_string_hash(r.name)) << r.name;
    if (r.pinned != 0) {
      EXPECT_EQ(r.declared, r.pinned) << r.name;
    }
  }
}

TEST(ui_options, the_three_options_are_registered_with_their_defaults) {
  auto* menu = find_development_option("Conversation", "menu_type");
  ASSERT_NE(menu, nullptr);
  // The lookup returns a pointer to the common option type; the cast is valid only while this
  // option is registered with an int32_t value.
  EXPECT_EQ(static_cast<development_option<int32_t>*>(menu)->default_value, 3);
  EXPECT_STREQ(menu->description, "Type of conversation menu (0, 1, 2, or 3)");

  // The option is registered as SKU and AVAILABLE_LANGUAGES, so finding it by lower-case names
  // shows that the lookup ignores case.
  auto* languages = find_development_option("sku", "available_languages");
  ASSERT_EQ(languages, &option_available_languages);
  EXPECT_STREQ(option_available_languages.value.c_str(), "EN FR IT DE ES");
  EXPECT_STREQ(option_available_languages.default_value.c_str(), "EN FR IT DE ES");
  EXPECT_STREQ(languages->subsection, "");
  EXPECT_STREQ(languages->description, "");
  EXPECT_EQ(languages->get_descriptor()->kind, uint32_t(option_kind_text));
}

TEST(ui_options, available_languages_changes_the_writers_section_only_when_it_differs) {
  mString section("Audio");
  option_available_languages.write_if_changed(section);
  // The value still equals its default, so the writer's current section is left as it was; once
  // they differ, the call switches it to SKU.
  EXPECT_STREQ(section.c_str(), "Audio");
  const mString saved = option_available_languages.value;
  option_available_languages.value = mString("EN FR");
  option_available_languages.write_if_changed(section);
  EXPECT_STREQ(section.c_str(), "SKU");
  // The option is a global shared with the other tests, one of which expects the default list in
  // it.
  option_available_languages.value = saved;
}

TEST(ui_startup_animation, three_tracks_with_their_keys_in_order) {
  const ui_keyframe_track* const* tracks = ui_startup_animation_tracks();
  ASSERT_NE(tracks[0], nullptr);
  ASSERT_NE(tracks[1], nullptr);
  ASSERT_NE(tracks[2], nullptr);
  EXPECT_EQ(tracks[3], nullptr);

  EXPECT_EQ(tracks[0]->kind, 0u);
  const ui_keyframe* const* colour = tracks[0]->keys;
  const struct {
    float time;
    // As packed ARGB the alpha byte falls from ff to 80 to 00 while red stays at 80. The times
    // 0.5, 2.5 and 0.2 do not ascend, so the order comes from the list, not from the times.
    uint32_t kind, colour;
  } colours[] = {{0.5f, 2, 0xff800000u}, {2.5f, 1, 0x80800000u}, {0.2f, 1, 0x00800000u}};
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(colour[i], nullptr);
    EXPECT_FLOAT_EQ(colour[i]->time, colours[i].time);
    EXPECT_EQ(colour[i]->kind, colours[i].kind);
    EXPECT_EQ(colour[i]->colour, colours[i].colour);
  }
  EXPECT_EQ(colour[3], nullptr);

  EXPECT_EQ(tracks[1]->kind, 1u);
  ASSERT_NE(tracks[1]->keys[1], nullptr);
  EXPECT_FLOAT_EQ(tracks[1]->keys[0]->number, 1.0f);
  EXPECT_FLOAT_EQ(tracks[1]->keys[1]->time, 0.2f);
  EXPECT_FLOAT_EQ(tracks[1]->keys[1]->number, 0.0f);
  EXPECT_EQ(tracks[1]->keys[0]->kind, 3u);
  EXPECT_EQ(tracks[1]->keys[2], nullptr);

  EXPECT_EQ(tracks[2]->kind, 3u);
  // The last track has a key list holding just the terminator, so a reader may walk keys without a
  // null check and finds nothing.
  EXPECT_EQ(tracks[2]->keys[0], nullptr);
}

}  // namespace
