/*
 * Checks variant picking, applying, mesh merging, texture ranges, in-place loading and the release
 * of part groups, plus the load rule of the simple variant. The VariantOwner tests give one actor
 * a variant interface and swap the game's services for lambdas over the static world_log: a test
 * sets up its world there, calls the interface, then reads back what was sent out. The fixture
 * owns the records, part lists and meshes, to which the interface and the log hold plain pointers.
 * The merge test works on local meshes without an owner, and the VariantImage tests load or
 * inspect bytes from the schema writer.
 */
#include "interfaces/variant/variant_interface.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <vector>

#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/interfaces/interface_writer_variant.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/runtime/interface_image_test_support.h"
#include "interfaces/morph/morph_interface.h"
#include "interfaces/tentacle_interface.h"
#include "interfaces/variant/variant_services.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "resources/mash/mash_memory.h"

namespace {

uint32_t h(const char* text) { return compute_string_hash(text); }

// A part mesh: `sections` sections of its own, and optional levels of detail.
struct test_mesh {
  // The nglMesh points into this object's own string and vectors, so a test_mesh must stay where
  // it was built; a short name even lives inside the string object itself. The section vectors get
  // their full size here and never grow, which keeps the slot pointers valid.
  explicit test_mesh(const char* name, uint32_t sections, uint32_t flags = 0) : sections_(sections), slots_(sections) {
    text_ = name;
    mesh.name.text = text_.data();
    mesh.name.hash = h(name);
    mesh.flags = flags;
    mesh.section_count = sections;
    mesh.sections = slots_.data();
    mesh.stat_count = sections;
    mesh.sphere = {1, 2, 3, 4};
    for (uint32_t i = 0; i < sections; ++i) slots_[i] = {0, &sections_[i]};
  }
  // The pointer and count are set again after each push, because the vector may move its storage
  // when it grows.
  void add_lod(nglMesh* m, float distance) {
    lods_.push_back({m, distance});
    mesh.lods = lods_.data();
    mesh.lod_count = static_cast<uint32_t>(lods_.size());
  }
  nglMesh mesh{};
  std::string text_;
  std::vector<nglMeshSection> sections_;
  std::vector<nglMeshSectionSlot> slots_;
  std::vector<nglMeshLod> lods_;
};

// What the variant interface told the world, and what the world answers.
struct world_log {
  // The service lambdas capture nothing, so what they read and record has to be static. It
  // outlives each test, which is why SetUp clears it.
  static inline std::map<uint32_t, nglMesh*> meshes;
  static inline std::set<const nglMesh*> unusable;
  static inline std::vector<nglMesh*> overrides;
  static inline std::vector<uint32_t> ai_values;
  static inline bool released = true;
  static void clear() {
    meshes.clear();
    unusable.clear();
    overrides.clear();
    ai_values.clear();
    released = true;
  }
};
// Only the address matters: it gives the owner a mesh set that is not null, and find_mesh ignores
// which set it is handed.
int mesh_set_word = 0;

interfaces_game_services test_services() {
  interfaces_game_services s{};
  s.mesh_set = [](entity_base*) -> void* { return &mesh_set_word; };
  // A name that no test registered answers null, which is how a test gets a part whose mesh is
  // missing.
  s.find_mesh = [](void*, uint32_t name) -> nglMesh* {
    auto it = world_log::meshes.find(name);
    return it != world_log::meshes.end() ? it->second : nullptr;
  };
  s.set_render_override = [](entity_base*, nglMesh* m) { world_log::overrides.push_back(m); };
  s.ai_set_variant = [](entity_base*, uint32_t v) { world_log::ai_values.push_back(v); };
  s.render_data_released = [](const nglMesh*) { return world_log::released; };
  s.mesh_palette_usable = [](const nglMesh* m) { return world_log::unusable.count(m) == 0; };
  return s;
}

class VariantOwner : public entity_test::world_fixture {
 protected:
  // The log is cleared and the services installed before the owner exists, so that nothing the
  // owner does can reach stale answers.
  void SetUp() override {
    world_fixture::SetUp();
    world_log::clear();
    services_.emplace(interfaces_game, test_services());
    owner_ = std::make_unique<actor>(string_hash("walker"), 0u);
    vi_ = static_cast<variant_interface*>(interface_table_get_or_create(
        owner_.get(), interface_type_variant, []() -> generic_interface* { return new variant_interface(); }));
    ASSERT_NE(vi_, nullptr);
  }
  // The order matters: destroying the owner can put its merged mesh on the waiting list, which is
  // global. Emptying the list next, whatever the released flag says, keeps one test's meshes out
  // of the next test's count, and the services go only after that.
  void TearDown() override {
    owner_.reset();
    variant_release_deferred_all();
    services_.reset();
    world_fixture::TearDown();
  }

  // A variant of parts named by the meshes; each name starts its own group
  // unless it follows a "+".
  variant_record* add(const char* name, uint16_t weight, std::vector<const char*> parts = {"body"}) {
    // Growing the outer vector moves the inner ones but leaves their elements in place, so the
    // parts pointers of earlier records stay valid. For torso, +, arms the list holds two entries,
    // with group_start 1 and 0.
    auto& list = part_lists_.emplace_back();
    bool join = false;
    for (const char* p : parts) {
      if (std::strcmp(p, "+") == 0) {
        join = true;
        continue;
      }
      list.push_back({h(p), static_cast<uint8_t>(join ? 0 : 1), 0, {}});
      join = false;
    }
    // Each record has its own allocation because the interface's list keeps the raw pointer while
    // records_ grows.
    auto& r = records_.emplace_back(std::make_unique<variant_record>());
    *r = {};
    r->name = h(name);
    r->weight = weight;
    r->part_count = static_cast<uint16_t>(list.size());
    r->parts = list.empty() ? nullptr : list.data();
    EXPECT_NE(vi_->variants.push_back(r.get()), nullptr);
    return r.get();
  }
  // Registers the mesh under its name's hash for find_mesh. The separate allocation keeps both the
  // logged pointer and the returned reference valid when more meshes are added.
  test_mesh& mesh(const char* name, uint32_t sections, uint32_t flags = 0) {
    meshes_.push_back(std::make_unique<test_mesh>(name, sections, flags));
    world_log::meshes[h(name)] = &meshes_.back()->mesh;
    return *meshes_.back();
  }

  std::optional<scoped_install<interfaces_game_services>> services_;
  std::unique_ptr<actor> owner_;
  variant_interface* vi_ = nullptr;
  std::vector<std::vector<variant_part>> part_lists_;
  std::vector<std::unique_ptr<variant_record>> records_;
  std::vector<std::unique_ptr<test_mesh>> meshes_;
};

// Weights 1 and 3 give 1:2, not 1:3: the draw is scaled by W − 1.001, so it
// never reaches the last unit. With large weights the lost unit does not show.
TEST_F(VariantOwner, WeightedPickNeverDrawsTheLastUnitOfTheTotal) {
  // With weights 1 and 3 the draw is trunc(x * 2.999), so 0, 1 or 2: 0 gives the first and 1 or 2
  // the second. With 1000 and 3000 it runs from 0 to 3998, which is 1000 values against 2999.
  struct {
    uint16_t first, second;
    double ratio;
  } cases[] = {{1, 3, 2.0}, {1000, 3000, 3.0}};
  for (const auto& c : cases) {
    // The previous case's records stay alive in records_; only the interface's list starts again.
    // No mesh called body is registered in this test, and the variants are still drawn by weight,
    // so a part mesh that is not found does not rule a variant out.
    vi_->variants.release();
    variant_record* a = add("a", c.first);
    variant_record* b = add("b", c.second);
    std::srand(7);
    int count_a = 0, count_b = 0;
    for (int i = 0; i < 40000; ++i) {
      variant_record* r = vi_->pick_random_variant();
      count_a += r == a;
      count_b += r == b;
    }
    EXPECT_EQ(count_a + count_b, 40000);
    // Six percent of 2.0 is 0.12, narrow enough to tell the 1:2 result from a plain 1:3.
    EXPECT_NEAR(static_cast<double>(count_b) / count_a, c.ratio, c.ratio * 0.06) << c.first << ":" << c.second;
  }
}

TEST_F(VariantOwner, AVariantWhoseMeshFailsThePaletteTestIsNeverPicked) {
  mesh("body", 1);
  test_mesh& bad = mesh("bad_body", 1);
  world_log::unusable.insert(&bad.mesh);
  variant_record* a = add("a", 1);
  // The weight is huge on purpose. The total must leave it out: then W is 4 and c takes two of the
  // three draws. Were it counted, the draw would range over some 60000 values and c would almost
  // never come up in 2000 tries.
  add("b", 60000, {"bad_body"});
  variant_record* c = add("c", 3);
  std::srand(3);
  int seen_c = 0;
  for (int i = 0; i < 2000; ++i) {
    variant_record* r = vi_->pick_random_variant();
    ASSERT_TRUE(r == a || r == c);
    seen_c += r == c;
  }
  EXPECT_GT(seen_c, 0);
}

TEST_F(VariantOwner, NoPositiveWeightPicksTheFirstVariant) {
  // An empty list has no first variant to fall back on, so the answer is null.
  EXPECT_EQ(vi_->pick_random_variant(), nullptr);
  variant_record* a = add("a", 0);
  add("b", 0);
  EXPECT_EQ(vi_->pick_random_variant(), a);
}

TEST_F(VariantOwner, NamesChooseTheirVariantAndUnknownNamesDoNothing) {
  mesh("body", 1);
  variant_record* only = add("only", 5);
  vi_->set_variant(h("nobody"));
  EXPECT_EQ(vi_->current, nullptr);
  EXPECT_EQ(vi_->changed, 0);
  // A single variant has no index 1: "__default" falls back to the pick.
  vi_->set_variant(h("__default"));
  EXPECT_EQ(vi_->current, only);
  EXPECT_EQ(vi_->changed, 1);

  variant_record* second = add("second", 0);
  variant_record* third = add("third", 9);
  vi_->set_variant(h("__default"));
  EXPECT_EQ(vi_->current, second);  // index 1, whatever its weight
  vi_->set_variant(h("third"));
  EXPECT_EQ(vi_->current, third);

  // An index without parts, or outside the list, is a weighted pick
  // (weights 5, 0, 9: never the weightless second).
  variant_record* empty = add("empty", 0, {});
  // The total is 14, so the draw runs from 0 to 12: 0 to 4 give the first variant and 5 to 12 the
  // third. Index 3 exists but has no parts, 7 is past the end and -1 is negative.
  std::srand(11);
  for (int32_t index : {3, 7, -1}) {
    vi_->set_variant_id(index);
    EXPECT_TRUE(vi_->current == only || vi_->current == third) << index;
  }
  // Asking by index ignores the weight: the second variant has weight 0 but has parts, so it is
  // taken as asked.
  vi_->set_variant_id(1);
  EXPECT_EQ(vi_->current, second);
  EXPECT_NE(vi_->current, empty);
}

TEST_F(VariantOwner, QueriesAnswerErrorZeroAndMinusOneForBadIndexes) {
  add("a", 65535);
  add("b", 0);
  EXPECT_EQ(vi_->get_variant_name(1), h("b"));
  // Index 2 equals the count, the first one past the end.
  EXPECT_EQ(vi_->get_variant_name(2), h("error"));
  EXPECT_EQ(vi_->get_variant_name(-1), h("error"));
  EXPECT_FLOAT_EQ(vi_->get_variant_weight(0), 1.0f);
  EXPECT_FLOAT_EQ(vi_->get_variant_weight(5), 0.0f);
  EXPECT_EQ(vi_->find_variant(h("b")), 1);
  EXPECT_EQ(vi_->find_variant(h("c")), -1);
  EXPECT_EQ(vi_->variant_count(), 2u);
}

TEST_F(VariantOwner, ApplyMergesTheFoundGroupsAndTellsTheOwnersInterfaces) {
  test_mesh& torso = mesh("torso", 2, 0xF0FFFFFFu);
  mesh("arms", 5);  // joined to torso's group: the group takes torso
  test_mesh& head = mesh("head", 3);
  // The interfaces must be on the owner before the variant is applied, since applying hands its
  // values to those it finds there.
  auto* ise = static_cast<ise_variant_interface*>(interface_table_get_or_create(
      owner_.get(), interface_type_ise, []() -> generic_interface* { return new ise_variant_interface(); }));
  auto* morph = static_cast<morph_interface*>(interface_table_get_or_create(
      owner_.get(), interface_type_morph, []() -> generic_interface* { return new morph_interface(); }));
  auto* tentacles = static_cast<tentacle_interface*>(interface_table_get_or_create(
      owner_.get(), interface_type_tentacle, []() -> generic_interface* { return new tentacle_interface(); }));

  // No mesh is registered for hat, so its group finds nothing to merge.
  variant_record* v = add("thug", 1, {"torso", "+", "arms", "hat", "head"});
  v->ai_value = 0x1234;
  v->tentacle_value = 3;
  // Slot 0 ranges from 1 to 3 and slot 1 from 2 to 4; the interface takes both words over
  // unchanged.
  v->min_textures = 0x21;
  v->max_textures = 0x43;
  // The plus sign takes no entry of its own, so the list is torso, arms, hat, head and the last
  // has index 3.
  part_lists_.back()[3].morph_part = 1;  // "head"
  vi_->apply_variant(v);

  ASSERT_NE(vi_->merged_mesh, nullptr);
  nglMesh* merged = vi_->merged_mesh;
  // torso's two sections, then head's three; the missing "hat" is left out.
  ASSERT_EQ(merged->section_count, 5u);
  EXPECT_EQ(merged->sections[0].section, &torso.sections_[0]);
  EXPECT_EQ(merged->sections[2].section, &head.sections_[0]);
  EXPECT_EQ(merged->sections[4].section, &head.sections_[2]);
  // Clearing 0xF6FFFF from 0xF0FFFFFF leaves 0xF0090000, which already holds the 0x90000 bits. The
  // top four bits survive and become texture_mode; head has no flags, so they can only come from
  // torso, the first mesh of the merge.
  EXPECT_EQ(merged->flags, (0xF0FFFFFFu & ~0xF6FFFFu) | 0x90000u);
  EXPECT_EQ(vi_->texture_mode, 0xF0000000u);
  EXPECT_EQ(merged->sphere.w, 4.0f);
  EXPECT_EQ(vi_->current, v);
  EXPECT_EQ(vi_->min_textures, 0x21u);
  EXPECT_EQ(vi_->max_textures, 0x43u);
  ASSERT_EQ(world_log::overrides.size(), 1u);
  EXPECT_EQ(world_log::overrides[0], merged);
  EXPECT_EQ(world_log::ai_values, std::vector<uint32_t>{0x1234});
  EXPECT_EQ(ise->variant, h("thug"));
  EXPECT_STREQ(morph->morph_name.c_str(), "head");
  EXPECT_EQ(tentacles->style_index, 3u);

  // A second apply lets the first mesh go: it waits while the renderer
  // still draws it.
  world_log::released = false;
  vi_->apply_variant(v);
  EXPECT_EQ(variant_deferred_count(), 1u);
  variant_release_deferred();
  EXPECT_EQ(variant_deferred_count(), 1u);
  world_log::released = true;
  // This frees the first merged mesh, so the local pointer to it must not be used from here on.
  variant_release_deferred();
  EXPECT_EQ(variant_deferred_count(), 0u);
}

TEST_F(VariantOwner, AVariantWithoutPartsIsMarkedButNotApplied) {
  mesh("body", 1);
  variant_record* full = add("full", 1);
  variant_record* bare = add("bare", 1, {});
  vi_->apply_variant(full);
  nglMesh* merged = vi_->merged_mesh;
  // Reset so that the check below sees the mark set by the variant without parts, not the one left
  // by the first apply.
  vi_->changed = 0;
  vi_->apply_variant(bare);
  EXPECT_EQ(vi_->changed, 1);
  EXPECT_EQ(vi_->current, full);
  EXPECT_EQ(vi_->merged_mesh, merged);
}

TEST(VariantMerge, LevelsOfDetailMergeFromEachMeshsOwnLevelUpToDepthThree) {
  test_mesh far_a("a_far", 1), far_b("b_far", 2);
  // Both levels add up to three sections (2 + 1 near, 1 + 2 far), so the counts alone cannot tell
  // them apart; the check on the far level's section 1 does.
  test_mesh a("a", 2), b("b", 1);
  a.add_lod(&far_a.mesh, 30.0f);
  b.add_lod(&far_b.mesh, 99.0f);
  variant_record v{};
  nglMesh* meshes[] = {&a.mesh, &b.mesh};

  // No template is passed, and the first mesh serves as one: its distance of 30 is kept and the
  // second mesh's 99 is dropped.
  nglMesh* merged = variant_merge_meshes(meshes, 2, &v, 0, nullptr, nullptr);
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(merged->section_count, 3u);
  ASSERT_EQ(merged->lod_count, 1u);
  EXPECT_EQ(merged->lods[0].switch_distance, 30.0f);  // the template's
  ASSERT_NE(merged->lods[0].mesh, nullptr);
  EXPECT_EQ(merged->lods[0].mesh->section_count, 3u);
  EXPECT_EQ(merged->lods[0].mesh->sections[1].section, &far_b.sections_[0]);
  // Frees the node and its far level only; the sections belong to the local meshes, which are used
  // again below.
  variant_free_merged_mesh(merged);

  // Depth counts levels of detail from 0, so merging stops before a fourth level. Each of these
  // calls breaks one condition and answers null.
  EXPECT_EQ(variant_merge_meshes(meshes, 2, &v, 3, nullptr, nullptr), nullptr);
  EXPECT_EQ(variant_merge_meshes(meshes, 2, nullptr, 0, nullptr, nullptr), nullptr);
  EXPECT_EQ(variant_merge_meshes(meshes, 0, &v, 0, nullptr, nullptr), nullptr);
  test_mesh empty("empty", 0);
  EXPECT_EQ(variant_merge_meshes(meshes, 2, &v, 0, &empty.mesh, nullptr), nullptr);
}

// Per slot: minimum and maximum nibbles, and what the default and the random
// textures may give.
TEST_F(VariantOwner, TextureRangesPerSlot) {
  // A maximum below the minimum pins the slot to its minimum: 3 and 0 give 3. A minimum of 15 is
  // cut to 14, so 15 and 0 give 14.
  struct {
    uint32_t min, max, lowest, highest;
  } slots[8] = {{3, 3, 3, 3}, {3, 0, 3, 3}, {15, 0, 14, 14}, {2, 5, 2, 5},
                {0, 0, 0, 0}, {0, 15, 0, 15}, {7, 2, 7, 7},  {14, 15, 14, 15}};
  // The loop only sets bits, so both words must start at zero. Slot 1's minimum of 3 lands as
  // 0x30.
  vi_->min_textures = vi_->max_textures = 0;
  for (uint32_t i = 0; i < 8; ++i) {
    vi_->min_textures |= slots[i].min << (4 * i);
    vi_->max_textures |= slots[i].max << (4 * i);
  }
  vi_->set_default_textures();
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ((vi_->texture_choice >> (4 * i)) & 0xF, slots[i].lowest) << i;

  std::srand(5);
  std::set<uint32_t> seen[8];
  for (int n = 0; n < 400; ++n) {
    vi_->set_random_textures();
    for (uint32_t i = 0; i < 8; ++i) {
      uint32_t t = (vi_->texture_choice >> (4 * i)) & 0xF;
      ASSERT_GE(t, slots[i].lowest) << i;
      ASSERT_LE(t, slots[i].highest) << i;
      seen[i].insert(t);
    }
    // The owner's new seed is never a multiple of 23.
    ASSERT_NE(owner_->random_seed % 23, 0u);
  }
  // Slot 3 can give 2 to 5 and slot 5 can give 0 to 15. Seeing 4 and 16 different values shows
  // that both ends of a range are drawn; 400 rounds make a missed value very unlikely.
  EXPECT_EQ(seen[3].size(), 4u);
  EXPECT_EQ(seen[5].size(), 16u);

  EXPECT_EQ(vi_->get_min_texture(2), 14u);
  EXPECT_EQ(vi_->get_max_texture(5), 15u);
  EXPECT_EQ(vi_->get_min_texture(8), 0u);  // no slot 8: refused, no shift past the word
  EXPECT_EQ(vi_->get_max_texture(40), 0u);

  // The last index is too wide for its four bits: 0x1F is masked to 0xF, so it cannot spill out of
  // slot 7.
  const uint32_t indices[8] = {1, 2, 3, 4, 5, 6, 7, 0x1F};
  vi_->set_textures(indices);
  EXPECT_EQ(vi_->texture_choice, 0xF7654321u);
}

class VariantImage : public interface_image_test {};

TEST_F(VariantImage, LoadsRecordsPartListsAndGroupsAndClearsTheRunTimeWords) {
  variant_interface_desc d;
  variant_record_desc a;
  a.name = h("thug_a");
  a.ai_value = 7;
  a.tentacle_value = 2;
  a.weight = 300;
  a.min_textures = 0x11;
  a.max_textures = 0x33;
  a.parts = {{h("torso"), 1, 0}, {h("head"), 0, 1}};
  variant_record_desc b;  // claims two parts but carries no list
  b.name = h("thug_b");
  b.part_count = 2;
  b.list_present = false;
  d.variants = {a, b};
  variant_group_desc g;
  g.values = {5, 6, 7};
  g.object[0] = 0xABCD;
  d.groups = {g};

  loaded_interface_image<variant_interface> img(variant_interface_schema(d).image());
  variant_interface* v = img.object;
  ASSERT_NE(v, nullptr);
  // Zero marks an object loaded in place rather than made by its constructor.
  EXPECT_EQ(v->constructed, 0);
  EXPECT_EQ(v->owner, nullptr);
  EXPECT_EQ(v->changed, 0);
  EXPECT_EQ(v->current, nullptr);
  EXPECT_EQ(v->merged_mesh, nullptr);
  EXPECT_EQ(v->mesh_source, nullptr);
  ASSERT_EQ(v->variants.count, 2u);
  const variant_record* ra = v->variants.data[0];
  EXPECT_EQ(ra->name, h("thug_a"));
  EXPECT_EQ(ra->ai_value, 7u);
  EXPECT_EQ(ra->tentacle_value, 2u);
  EXPECT_EQ(ra->weight, 300u);
  EXPECT_EQ(ra->max_textures, 0x33u);
  ASSERT_EQ(ra->part_count, 2u);
  ASSERT_NE(ra->parts, nullptr);
  EXPECT_EQ(ra->parts[1].mesh_name, h("head"));
  EXPECT_EQ(ra->parts[1].morph_part, 1);
  EXPECT_EQ(ra->parts[0].group_start, 1);
  const variant_record* rb = v->variants.data[1];
  EXPECT_EQ(rb->parts, nullptr);
  EXPECT_EQ(rb->part_count, 0u);  // refused: no list to hold the parts
  ASSERT_EQ(v->part_groups.count, 1u);
  EXPECT_EQ(v->part_groups.data[0]->values.count, 3u);
  EXPECT_EQ(v->part_groups.data[0]->values.data[2], 7u);
  EXPECT_EQ(v->part_groups.data[0]->object[0], 0xABCDu);
}

// Hand-written bytes of one variant with one part and no groups.
TEST_F(VariantImage, HandWrittenBytesMatchTheWriter) {
  variant_interface_desc d;
  variant_record_desc a;
  a.name = 0x11223344;
  a.weight = 2;
  a.parts = {{0x55667788, 1, 0}};
  d.variants = {a};
  d.changed = 0;
  const std::vector<uint8_t> bytes = variant_interface_schema(d).image();
  // Object at 16: 80 bytes; slot array (4), record (36), part (8).
  ASSERT_GE(bytes.size(), 16u + 80 + 4 + 36 + 8);
  // Copies the word out, since a byte vector cannot be read as 32-bit values directly.
  auto word = [&](size_t at) {
    uint32_t w;
    std::memcpy(&w, &bytes[at], 4);
    return w;
  };
  EXPECT_EQ(word(16), mash_name_hash("variant_interface"));
  EXPECT_EQ(word(16 + 80 + 4), 0x11223344u);
  // Offset 20 of the record holds two 16-bit fields, the part count in the low half and the weight
  // in the high half.
  EXPECT_EQ(word(16 + 80 + 4 + 20), 0x00020001u);  // one part, weight 2
  EXPECT_EQ(word(16 + 80 + 4 + 36), 0x55667788u);
  EXPECT_EQ(word(16 + 80 + 4 + 36 + 4), 0x00000001u);  // starts a group
}

TEST(VariantInterface, ReleasingPartGroupsFreesOnlyWhatLiesOutsideTheLoadedBytes) {
  auto* block = static_cast<unsigned char*>(mash_heap_alloc(256));
  std::memset(block, 0, 256);
  // Lays out a loaded list by hand in one block: the list at 0, its slots at 16, a group at 32 and
  // that group's values at 64. Both extents are measured from their own vector, so 48 from the
  // group and 128 from the list cover what belongs to each.
  auto* list = new (block) mash_vector<variant_part_group*>;
  auto** slots = reinterpret_cast<variant_part_group**>(block + 16);
  auto* loaded = reinterpret_cast<variant_part_group*>(block + 32);
  loaded->values.in_place_extent = 48;  // to block + 80
  loaded->values.count = 2;
  loaded->values.data = reinterpret_cast<uint32_t*>(block + 64);
  loaded->values.capacity = 2;

  auto* made = static_cast<variant_part_group*>(mash_heap_alloc(sizeof(variant_part_group)));
  // All zero is an empty vector with no loaded bytes, so the push below has to allocate its values
  // on the heap.
  std::memset(static_cast<void*>(made), 0, sizeof(*made));
  ASSERT_NE(made->values.push_back(7), nullptr);
  ASSERT_FALSE(made->values.lies_in_place(made->values.data));

  slots[0] = loaded;
  slots[1] = made;
  list->in_place_extent = 128;
  list->count = 2;
  list->data = slots;
  list->capacity = 2;

  variant_list_entry_release(*list, list->data[1]);
  EXPECT_EQ(slots[1], nullptr);
  // Neither the group nor its values may go to the heap here, because both sit in the middle of
  // the block. The group is only emptied, which is why it can still be read below.
  variant_list_entry_release(*list, list->data[0]);
  EXPECT_EQ(slots[0], nullptr);
  EXPECT_EQ(loaded->values.data, nullptr);
  EXPECT_EQ(loaded->values.count, 0u);
  variant_list_entry_release(*list, list->data[0]);  // an empty slot stays empty
  // One call frees the list, the slots and the loaded group together, as they share this
  // allocation.
  mash_heap_free(block);
}

TEST(SimpleVariant, ALoadKeepsItsModeAndClearsTheOwner) {
  simple_variant_interface s;
  s.mode = 3;
  s.post_unmash();
  EXPECT_EQ(s.constructed, 0);
  EXPECT_EQ(s.owner, nullptr);
  EXPECT_EQ(s.mode, 3);  // loaded values stay
  EXPECT_EQ(s.get_type_id(), 13u);
  EXPECT_EQ(s.get_owner_level(), 3u);
}

}  // namespace
