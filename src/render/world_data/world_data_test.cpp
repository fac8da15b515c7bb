/*
 * Builds resource images with the fixture writers and takes them through loading by two routes.
 * Tests on the WorldData fixture stream whole packs in, so handlers run and named references
 * resolve, then find the objects by name and type and unload the pack again. The WorldDataImages
 * tests hand one image in a buffer to mash_fixup_resource, which shows the fixing up of a block
 * without a pack around it. The frame list test at the end needs neither and works on a list made
 * on the stack. Missing names, empty names and damaged images are covered beside the good cases.
 */
#include "render/world_data/world_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/base/service_table.h"
#include "core/strings/string_hash.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/city/world_data_writer.h"
#include "fixtures/render_data/materials/qn3_light_writer.h"
#include "render/lights/light_record.h"
#include "render/lights/qn3_light.h"
#include "render/render_game_services.h"
#include "render/materials/animation_resources.h"
#include "render/materials/cowbell_phat.h"
#include "render/materials/flicker.h"
#include "render/world_data/city_data.h"
#include "resources/classes/register_mash_classes.h"
#include "render/world_data/environment.h"
#include "resources/mash/mash_object.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/partitions/resource_pack_slot.h"

namespace {

uint32_t h(const char* name) { return compute_string_hash(name); }

// Mesh references go to the renderer's mesh lookup; this one answers every
// name with a marker and remembers what it was asked.
std::vector<uint32_t> mesh_lookups;
// Its address is what counts: a reference that resolved through the fake lookup points here, and
// one that was skipped or failed is null.
int mesh_marker = 0;
void* fake_mesh_lookup(uint32_t name_hash) {
  mesh_lookups.push_back(name_hash);
  return &mesh_marker;
}

// Members are constructed before SetUp runs, so the fake mesh lookup is in place before a test can
// load a pack, and it stays until the fixture object is destroyed.
class WorldData : public pack_test::system_test {
 protected:
  void SetUp() override {
    system_test::SetUp();
    // The log lives at namespace scope and would otherwise carry names over from the test before,
    // which would break the exact comparison of the names asked for.
    mesh_lookups.clear();
    install_world_data_resource_handlers();
  }

  void load(const pack_writer& w) { stream_in_pack(w); }
  void unload() { stream_out_packs(); }

  template <class T>
  T* find(const char* name, uint32_t type) {
    return find_loaded<T>(name, type);
  }

  scoped_install<resource_renderer_services> renderer{resource_renderer, {.mesh_lookup = fake_mesh_lookup}};
};

// A city light of its own (type 80): its name is fixed up from the image's
// streams, whatever the record's name words held, so a script finds it by
// the name its pack gives it; a name that runs past the block refuses the
// light.
TEST_F(WorldData, ACityLightFixesItsNameUpAndADamagedNameRefusesIt) {
  // The rows share one undamaged image. The light's own name is upper case while the pack entry is
  // called lamp, so the text checked below can only have come from the image.
  qn3_light_desc d;
  d.name = "LAMP";
  const std::vector<uint8_t> written = qn3_light_image(d);
  // The third word of the 16-byte image header is the offset of the prefix stream. The light's
  // name length is the first word there, and that is the word the last two rows overwrite.
  uint32_t prefix_at = 0;
  std::memcpy(&prefix_at, written.data() + 8, 4);
  // The same as prefix_at + 4 <= size: the length word lies wholly inside the image, so the rows
  // may write over it.
  ASSERT_LT(prefix_at + 4, written.size() + 1);
  struct row {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* loaded_name;  // null: refused
  } rows[] = {
      {"as written", [](std::vector<uint8_t>&) {}, "LAMP"},
      {"stale name words in the record",
       [](std::vector<uint8_t>& b) {
         // The light starts behind the 16-byte header and its first word is left alone, so these
         // three words cover bytes 20 to 31 of the image.
         const uint32_t stale[3] = {5, 0xDEAD0000u, 0};
         std::memcpy(b.data() + 16 + 4, stale, sizeof stale);
       },
       "LAMP"},
      {"a length past the block",
       [prefix_at](std::vector<uint8_t>& b) {
         // Still positive when read as a signed 32-bit number, so a test for negative lengths
         // would let it through; it has to be measured against the block.
         const uint32_t length = 0x7FFFFFF0u;
         std::memcpy(b.data() + prefix_at, &length, 4);
       },
       nullptr},
      {"a length one past the text's room",
       [prefix_at](std::vector<uint8_t>& b) {
         // This length is smaller than the image, so comparing it with the image size alone would
         // not catch it. The text starts behind the header and the light, and the room left from
         // there is what counts.
         const uint32_t length = prefix_at;
         std::memcpy(b.data() + prefix_at, &length, 4);
       },
       nullptr},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // A fresh copy, so that one row's damage does not reach the next.
    std::vector<uint8_t> image = written;
    r.damage(image);
    pack_writer w;
    w.add("lamp", 80, image);
    load(w);
    const auto* light = find<qn3_light>("lamp", 80);
    if (r.loaded_name == nullptr) {
      EXPECT_EQ(light, nullptr);
    } else {
      ASSERT_NE(light, nullptr);
      EXPECT_STREQ(light->name(), r.loaded_name);
      EXPECT_EQ(light->first_word, h("lamp")) << "the loaded word 0 is the name hash";
    }
    // The rows use the same name and type, so this light has to go before the next pack comes in;
    // otherwise find could return the earlier one.
    unload();
  }
}

TEST_F(WorldData, LoadedClassesResolveTheirNamedReferencesAndReleaseThem) {
  pack_writer w;
  environment_image_desc env;
  env.outdoors = "outdoors";
  // Three cases of a reference: a loaded resource, which here is this same environment, the empty
  // name, and a name that nothing in the pack carries.
  env.environments = {"global", "", "nowhere"};
  env.records = 2;
  env.lights = 3;
  env.table_elements = 2;
  env.words = 5;
  w.add("global", 30, environment_image(env));
  // Added after the environment that names it, and the reference is still expected to resolve.
  outdoors_image_desc out;
  out.block_meshes[0] = "dome";
  out.record_meshes = {"cloud", ""};
  out.day_sky = "day";
  // No resource of this name is added, so the night sky reference has to end up null while the day
  // sky beside it resolves.
  out.night_sky = "nobody";
  out.vector16_elements = 3;
  w.add("outdoors", 46, outdoors_image(out));
  w.add("day", 47, day_sky_image(2));
  // Fourteen empty slots stand between the two filled ones, which puts b in slots[15]. Checking
  // slots 0 and 15 covers both ends of the walk.
  w.add("meshmap", 37, meshmap_image({{"a", ""}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {"b"}}));
  w.add("lods", 39, city_lods_image({{"downtown", "lod"}, {"", ""}}));
  load(w);

  auto* e = find<Environment>("global", 30);
  auto* o = find<Outdoors>("outdoors", 46);
  auto* day = find<daySkyColor>("day", 47);
  ASSERT_NE(e, nullptr);
  ASSERT_NE(o, nullptr);
  ASSERT_NE(day, nullptr);
  // The entry was added in lower case, so this match also relies on the hash ignoring case.
  EXPECT_EQ(e->name, h("GLOBAL"));
  EXPECT_EQ(e->outdoors.target, o);
  ASSERT_EQ(e->environments.count, 3u);
  EXPECT_EQ(e->environments[0]->target, e);
  EXPECT_EQ(e->environments[1]->target, nullptr);
  EXPECT_EQ(e->environments[2]->target, nullptr);
  EXPECT_FLOAT_EQ(e->scale, 1.0f);
  EXPECT_EQ(e->lights.count, 3u);
  // A light held by an environment has 0 in its first word, where a light loaded as a resource of
  // its own has the hash of its name.
  EXPECT_EQ(e->lights[2]->first_word, 0u);
  EXPECT_EQ(e->tables[4].count, 2u);
  EXPECT_EQ(e->words.count, 5u);
  uint32_t word4;
  // The elements are typed as floats, so the bits are copied out and compared as an integer. The
  // writer numbers the vector's bytes from 0: word 4 covers bytes 16 to 19, which hold 0x10 to
  // 0x13 and read 0x13121110 in little-endian order.
  std::memcpy(&word4, &e->words.data[4], sizeof word4);
  EXPECT_EQ(word4, 0x13121110u);

  EXPECT_EQ(o->day_sky.target, day);
  EXPECT_EQ(o->night_sky.target, nullptr);
  EXPECT_EQ(o->mesh_blocks[0].mesh.target, &mesh_marker);
  // The image description named a mesh for the first sky body alone.
  EXPECT_EQ(o->mesh_blocks[1].mesh.target, nullptr);
  ASSERT_EQ(o->mesh_records.count, 2u);
  EXPECT_EQ(o->mesh_records[0]->points.count, 2u);
  EXPECT_EQ(o->mesh_records[1]->mesh.target, nullptr);
  EXPECT_EQ(o->vectors16[6].count, 3u);

  EXPECT_EQ(day->vector_at<plain_bytes<16>>(560).count, 2u);
  // A vector member takes 16 bytes, so the one at 608 ends exactly at the object's 624 bytes. A
  // walk that stopped early or slipped by a word would show here.
  EXPECT_EQ(day->vector_at<uint32_t>(608).count, 2u);

  auto* map = find<Meshmap>("meshmap", 37);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->slots[0].meshes[0]->target, &mesh_marker);
  EXPECT_EQ(map->slots[0].meshes[1]->target, nullptr);
  EXPECT_EQ(map->slots[15].meshes.count, 1u);

  auto* lods = find<CityLODs>("lods", 39);
  ASSERT_NE(lods, nullptr);
  ASSERT_EQ(lods->records.count, 2u);
  EXPECT_STREQ(lods->records[0]->name.c_str(), "downtown");
  EXPECT_EQ(lods->records[0]->mesh.target, &mesh_marker);

  // The empty name is looked up nowhere: only the named meshes were asked for.
  std::vector<uint32_t> asked = mesh_lookups;
  // Both sides are sorted because the order in which references resolve is not part of the check.
  // Repeats do count: a mesh looked up twice would make the lists differ in length.
  std::sort(asked.begin(), asked.end());
  std::vector<uint32_t> named = {h("dome"), h("cloud"), h("a"), h("b"), h("lod")};
  std::sort(named.begin(), named.end());
  EXPECT_EQ(asked, named);

  unload();
  // These read through pointers taken before the unload, to see that the release emptied the
  // vectors and cleared the resolved targets.
  EXPECT_EQ(e->environments.count, 0u);
  EXPECT_EQ(e->outdoors.target, nullptr);
  EXPECT_EQ(o->day_sky.target, nullptr);
  EXPECT_EQ(lods->records.count, 0u);
  EXPECT_TRUE(capture_.text().find("left out") == std::string::npos) << capture_.text();
}

TEST_F(WorldData, ACosmeticSetIsAsLongAsItsRegionsEnvironments) {
  pack_writer w;
  w.add("global", 30, environment_image({}));
  w.add("three", 79, cosmetic_environments_image({"global", "", "nowhere"}));
  // Seven names against a region of five boxes, while the other set has three: one list has to be
  // cut and the other filled up.
  w.add("seven", 79, cosmetic_environments_image({"global", "global", "", "", "global", "x", "global"}));
  w.add("boxes", 78, environment_box_set_image(5));
  load(w);
  auto* env = find<Environment>("global", 30);
  auto* three = find<cosmetic_environments_set>("three", 79);
  auto* seven = find<cosmetic_environments_set>("seven", 79);
  ASSERT_NE(three, nullptr);
  ASSERT_NE(seven, nullptr);
  // Loading leaves the list unmade; it comes into being with the bind, when the number of boxes is
  // known.
  EXPECT_EQ(three->resolved, nullptr);
  uint32_t boxes = environment_box_count(find<environment_box_set>("boxes", 78));
  EXPECT_EQ(boxes, 5u);
  EXPECT_EQ(environment_box_count(nullptr), 0u);

  // Stands in for a region record. The bind does not look inside it, so any address will do.
  int region = 0;
  {
    // Names are looked up in the current resource context, so the pack's slot has to be made
    // current around the binds.
    resource_context_scope scope(slot());
    cosmetic_environ_bind_region(three, &region, boxes);
    cosmetic_environ_bind_region(seven, &region, boxes);
    cosmetic_environ_bind_region(nullptr, &region, boxes);
  }
  ASSERT_NE(three->resolved, nullptr);
  // One name resolves, the empty and the unknown one give null, and two more nulls fill the list
  // up to five.
  EXPECT_EQ(*three->resolved, (std::vector<Environment*>{env, nullptr, nullptr, nullptr, nullptr}));
  // The first five names decide the list; the x and the last global fall beyond the region's count
  // and are dropped.
  EXPECT_EQ(*seven->resolved, (std::vector<Environment*>{env, env, nullptr, nullptr, env}));

  // Binding again (the district loads a second time) replaces the list.
  {
    resource_context_scope scope(slot());
    cosmetic_environ_bind_region(three, &region, 1);
  }
  EXPECT_EQ(*three->resolved, (std::vector<Environment*>{env}));
  unload();
  // The list lies outside the loaded block, so the release has to drop it and clear the pointer.
  EXPECT_EQ(three->resolved, nullptr);
}

TEST_F(WorldData, ABlockMapClearsItsRunTimeFieldsAndWidensItsBounds) {
  gb_map_desc desc;
  desc.points = 3;
  // The two numbers of a pair are the lengths of a segment's two lists, so the second segment is
  // expected to have lists of 1 and 4.
  desc.blocks = {{2, 0}, {1, 4}};
  desc.links = 2;
  desc.index_lists = {3, 0};
  desc.corners = 1;
  desc.bounds_in_file = -1.0f;
  pack_writer w;
  w.add("blocks", 12, gb_map_image(desc));
  load(w);
  auto* map = find<gb_map>("blocks", 12);
  ASSERT_NE(map, nullptr);
  // The largest finite float, although the image held -1: the loaded bounds do not depend on what
  // the file says.
  for (float b : map->bounds) EXPECT_EQ(b, 3.4028235e38f);
  EXPECT_EQ(map->points.count, 3u);
  ASSERT_EQ(map->segments.count, 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    const road_segment* r = map->segments[i];
    EXPECT_EQ(r->sidewalk_cache, nullptr);
    EXPECT_EQ(r->value40, 0.0f);
    EXPECT_EQ(r->fake_ped_count, 0u);
    ASSERT_NE(r->lists, nullptr);
    // The lists pointer is set up by the load and leads to byte 56 counted from the segment's own
    // start, so it is no separate allocation.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(r->lists), reinterpret_cast<uintptr_t>(r) + 56);
  }
  EXPECT_EQ(map->segments[1]->lists[0].count, 1u);
  EXPECT_EQ(map->segments[1]->lists[1].count, 4u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(map->segments[1]->lists[1].data) % 2, 0u);
  EXPECT_EQ(map->nodes[1]->state, nullptr);
  EXPECT_EQ(map->nodes[1]->value16, 0.0f);
  // The description's index_lists become the intersections, and the first of them was given three
  // entries.
  EXPECT_EQ(map->intersections[0]->segments.count, 3u);
  EXPECT_EQ(map->profiles.count, 1u);
  unload();
  EXPECT_EQ(map->segments.count, 0u);
  EXPECT_EQ(map->points.data, nullptr);
}

// Laid out by hand: the set at 16 (24 bytes), its three names at 40, the
// data stream padded to 64, then the count.
TEST(WorldDataImages, HandLaidCosmeticSetAndItsWriterAgree) {
  byte_writer b;
  // The header's second word is the offset of the object and the third the offset of the prefix
  // stream, where the count is read.
  b.u32(0);
  b.u32(16);
  b.u32(64);
  b.u32(0);
  b.zeros(24);
  b.u32(h("a"));
  b.u32(0);
  b.u32(h("c"));
  // The names take bytes 40 to 51, so twelve bytes of padding reach 64. With the count behind them
  // the image is 68 bytes long.
  b.zeros(12);
  b.u32(3);
  EXPECT_EQ(cosmetic_environments_image({"a", "", "c"}), b.bytes);
  fixture_buffer buf(b.bytes);
  buf.set_u32(16 + 20, 0xEEEEEEEE);  // the resolved list's word is junk in a file
  auto* set = mash_fixup_resource<cosmetic_environments_set>(buf.data(), buf.size());
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->resolved, nullptr);
  ASSERT_EQ(set->environment_names.count, 3u);
  // The vector points at the names inside the buffer: fixing up turns offsets into pointers and
  // copies no elements, so the buffer has to outlive the set.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(set->environment_names.data), reinterpret_cast<uintptr_t>(buf.data() + 40));
  EXPECT_EQ(set->environment_names[2], h("c"));
  // No pack slot unloads this set, so the test releases its members itself.
  set->release_members();
}

TEST(WorldDataImages, CityLodNamesAreLiveWhileLoaded) {
  fixture_buffer buf(city_lods_image({{"downtown", ""}, {"harbour", ""}}));
  // The counter covers strings made elsewhere too, so the test compares with the value before the
  // load. Two records add two strings; their empty mesh references add none.
  uint32_t live = mString::live_count();
  auto* lods = mash_fixup_resource<CityLODs>(buf.data(), buf.size());
  ASSERT_NE(lods, nullptr);
  EXPECT_EQ(mString::live_count(), live + 2);
  EXPECT_STREQ(lods->records[1]->name.c_str(), "harbour");
  lods->release_members();
  EXPECT_EQ(mString::live_count(), live);
}

// A record's position, shadow byte and name byte lie where the renderer and
// district streaming read them (12, 32, 33 of the 72 bytes).
TEST(WorldDataImages, CityLodRecordsKeepTheirPositionAndBytes) {
  city_lod_desc d;
  d.name = "downtown";
  d.position[0] = 1.5f, d.position[1] = -2.0f, d.position[2] = 250.0f;
  d.casts_shadow = 1;
  d.name_flag = 1;
  city_lod_desc plain;
  plain.name = "harbour";
  fixture_buffer buf(city_lods_image({d, plain}));
  auto* lods = mash_fixup_resource<CityLODs>(buf.data(), buf.size());
  ASSERT_NE(lods, nullptr);
  // Reads by raw byte offset, so the check does not depend on how the struct names or orders its
  // fields. The position starts at 12, which puts z at 12 + 2 * 4 = 20.
  const auto* bytes = reinterpret_cast<const uint8_t*>(lods->records[0]);
  float x, z;
  std::memcpy(&x, bytes + 12, 4);
  std::memcpy(&z, bytes + 20, 4);
  EXPECT_EQ(x, 1.5f);
  EXPECT_EQ(z, 250.0f);
  EXPECT_EQ(bytes[32], 1);
  EXPECT_EQ(bytes[33], 1);
  EXPECT_EQ(lods->records[0]->position[1], -2.0f);
  // The second record was described without these bytes and has to load them as zero, so a flag
  // spilling over from its neighbour would show.
  EXPECT_EQ(lods->records[1]->casts_shadow, 0);
  EXPECT_EQ(lods->records[1]->name_flag, 0);
  lods->release_members();
}

// The demo's street lamp names its behaviour: loaded, the light has a
// projector over it, and the records built from the light over successive
// frames take their colour from the behaviour's colour curve, which runs it
// down and back up; the light counts as flickering once it first ran.
float lamp_clock = 0.0f;
TEST_F(WorldData, TheDemoStreetLampFlickersThroughItsBehaviour) {
  // The lamp's behaviour is a resource of the material animation classes, so their handlers and
  // mash classes are set up before the pack comes in.
  install_material_animation_resource_handlers();
  bind_material_animation_mash_classes();
  register_mash_classes();
  pack_writer w;
  add_demo_world_data(w);
  load(w);
  auto* global = find<Environment>("global", 30);
  ASSERT_NE(global, nullptr);
  ASSERT_EQ(global->lights.count, 1u);
  const qn3_light& lamp = *global->lights.data[0];
  EXPECT_STREQ(lamp.name(), "street_lamp");
  ASSERT_NE(lamp.projector, nullptr);
  EXPECT_EQ(lamp.projector->name, h(demo_lamp_flicker));

  // The counter is a running total that other tests may have raised, so the check at the end is
  // against this value.
  const uint32_t flickering_before = lights_flickered();
  // The lambda captures nothing and reads the time from namespace scope, where the loop below
  // moves it on before each record is built.
  scoped_install<render_game_services> clock{render_game, {.game_time = [] { return lamp_clock; }}};
  std::vector<float> reds;
  // Sixteen frames at 30 a second run from 0 s to 15/30 = 0.5 s, both ends included.
  for (int frame = 0; frame < 16; ++frame) {
    lamp_clock = static_cast<float>(frame) / 30.0f;
    light_render_record r;
    light_record_build(r, lamp);
    reds.push_back(r.colour[0]);
  }
  // The first key at 0 s: the lamp's red x the key's x the intensity.
  EXPECT_FLOAT_EQ(reds.front(), 1.0f * 1.0f * 2.0f);
  const auto [dimmest, brightest] = std::minmax_element(reds.begin(), reds.end());
  EXPECT_LT(*dimmest, 0.7f * *brightest) << "the curve dims the lamp between its keys";
  // Index 15 is the last frame, so a smaller one means that at least one record was built after
  // the dimmest.
  EXPECT_LT(dimmest - reds.begin(), 15) << "and it brightens again before the half second ends";
  EXPECT_GT(reds.back(), *dimmest);
  // Sixteen records were built, but the total rises by one: a light is counted the first time it
  // flickers and not again for each frame.
  EXPECT_EQ(lights_flickered(), flickering_before + 1);
  unload();
}

// A light naming a behaviour no pack holds loads unanimated, and says so;
// one naming none is quiet.
TEST_F(WorldData, ALightWhoseBehaviourIsMissingLoadsWithoutAProjector) {
  install_material_animation_resource_handlers();
  pack_writer w;
  environment_image_desc env;
  qn3_light_desc lost, plain;
  lost.name = "lost_lamp";
  lost.behaviour = "nowhere_flicker";
  plain.name = "plain_lamp";
  env.light_records = {lost, plain};
  w.add("global", 30, environment_image(env));
  load(w);
  auto* global = find<Environment>("global", 30);
  ASSERT_NE(global, nullptr);
  // The missing behaviour costs the light its projector but not its place in the environment.
  ASSERT_EQ(global->lights.count, 2u);
  EXPECT_EQ(global->lights.data[0]->projector, nullptr);
  EXPECT_EQ(global->lights.data[1]->projector, nullptr);
  // The message carries the light's name in quotes, so a maintainer can tell which light lost its
  // behaviour.
  EXPECT_NE(capture_.text().find("\"lost_lamp\": light behaviour"), std::string::npos) << capture_.text();
  EXPECT_EQ(capture_.text().find("plain_lamp"), std::string::npos) << capture_.text();
  unload();
}

TEST_F(WorldData, TheDemoWorldDataLoadsWithItsReferencesResolved) {
  pack_writer w;
  add_demo_world_data(w);
  // The 2 is the number of environment boxes, which is why the resolved list at the end has two
  // entries.
  add_district_world_data(w, "district_0_0", 2);
  load(w);
  auto* global = find<Environment>("global", 30);
  auto* outdoors = find<Outdoors>("outdoors", 46);
  ASSERT_NE(global, nullptr);
  ASSERT_NE(outdoors, nullptr);
  EXPECT_EQ(global->outdoors.target, outdoors);
  EXPECT_EQ(outdoors->day_sky.target, find<daySkyColor>("day_sky", 47));
  EXPECT_EQ(outdoors->night_sky.target, find<nightSkyColor>("night_sky", 48));
  // Without this the comparison above would also hold if the night sky had not loaded, as both
  // sides would then be null.
  EXPECT_NE(outdoors->night_sky.target, nullptr);
  auto* set = find<cosmetic_environments_set>("district_0_0", 79);
  ASSERT_NE(set, nullptr);
  {
    resource_context_scope scope(slot());
    // A null region is accepted, since the bind takes the count from its last argument.
    cosmetic_environ_bind_region(set, nullptr, environment_box_count(find<environment_box_set>("district_0_0", 78)));
  }
  EXPECT_EQ(*set->resolved, (std::vector<Environment*>{global, global}));
  EXPECT_TRUE(capture_.text().find("left out") == std::string::npos) << capture_.text();
  unload();
}

// Each image cut short by one word of its prefix stream: the load faults
// and yields nothing instead of reading past the block.
TEST(WorldDataImages, TruncatedImagesAreRefused) {
  gb_map_desc desc;
  desc.blocks = {{2, 3}};
  desc.index_lists = {2};
  environment_image_desc env;
  env.environments = {"a"};
  outdoors_image_desc out;
  out.record_meshes = {"m"};
  struct row {
    const char* name;
    std::vector<uint8_t> image;
    std::function<bool(uint8_t*, uint32_t)> load;
  };
  // The argument is a typed null pointer that is never read; it just carries the class into the
  // lambda. The loaders returned take the same arguments, so rows for different classes fit one
  // table.
  auto loads = [](auto* type) {
    using T = std::remove_pointer_t<decltype(type)>;
    return [](uint8_t* bytes, uint32_t size) { return mash_fixup_resource<T>(bytes, size) != nullptr; };
  };
  const row rows[] = {
      {"Environment", environment_image(env), loads(static_cast<Environment*>(nullptr))},
      {"Outdoors", outdoors_image(out), loads(static_cast<Outdoors*>(nullptr))},
      {"daySkyColor", day_sky_image(1), loads(static_cast<daySkyColor*>(nullptr))},
      {"nightSkyColor", night_sky_image(1), loads(static_cast<nightSkyColor*>(nullptr))},
      {"Meshmap", meshmap_image({{"a"}}), loads(static_cast<Meshmap*>(nullptr))},
      {"CityLODs", city_lods_image({{"n", "m"}}), loads(static_cast<CityLODs*>(nullptr))},
      {"gb_map", gb_map_image(desc), loads(static_cast<gb_map*>(nullptr))},
      {"cosmetic", cosmetic_environments_image({"a", "b"}), loads(static_cast<cosmetic_environments_set*>(nullptr))},
  };
  for (const row& r : rows) {
    {
      // The whole image has to load first; otherwise a refusal of the cut one could have some
      // other cause than the cut.
      fixture_buffer whole(r.image);
      EXPECT_TRUE(r.load(whole.data(), whole.size())) << r.name;
    }
    // An image like the 68-byte set laid out by hand above would keep 64 bytes, so its count would
    // start exactly at the end of the block.
    std::vector<uint8_t> cut(r.image.begin(), r.image.end() - 4);
    fixture_buffer buf(cut);
    EXPECT_FALSE(r.load(buf.data(), buf.size())) << r.name;
  }
}

TEST(IflFrames, MissingTexturesStayNullAndTheDefaultTextureIsNotTaken) {
  int default_texture = 0;
  scoped_install renderer(resource_renderer, {.default_texture = &default_texture});
  // Both frames start with a texture set, so the nulls expected below prove that resolving
  // overwrites the old value. The second has the empty name, which is not looked up.
  ifl_frame frames[2] = {{h("not_loaded"), &default_texture}, {0, &default_texture}};
  ifl_frame* slots[2] = {&frames[0], &frames[1]};
  mash_record_vector<ifl_frame> list{};
  list.count = 2;
  list.data = slots;
  list.capacity = 2;
  ifl_frame_list_resolve(list, true);
  EXPECT_EQ(frames[0].texture, nullptr);
  EXPECT_EQ(frames[1].texture, nullptr);
  // Resetting rewrites the list's fields and frees nothing, so it can be used on frames that live
  // on the stack. The ownership flag goes from 0 to 1 here.
  ifl_frame_list_resolve(list, false);
  EXPECT_EQ(list.count, 0u);
  EXPECT_EQ(list.data, nullptr);
  EXPECT_EQ(list.capacity, 0u);
  EXPECT_EQ(list.owns_elements, 1u);
}

}  // namespace
