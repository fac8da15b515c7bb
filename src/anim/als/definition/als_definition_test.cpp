/*
 * Checks how animation logic definitions load, answer lookups, get refused and are released. One
 * image is laid out by hand to pin the writer's bytes; elsewhere a description is turned into an
 * image by the writer and loaded in place. The refusal tests change one thing in a description or
 * in the finished bytes, so a failure points at that change. An image holds its records up to the
 * offset stored at byte 8, then a stream of counts and presence markers. Mash classes must be
 * bound before a load; the fixture does it ahead of each test.
 */
#include "anim/als/definition/als_definition.h"
#include "anim/als/animation_logic_system.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "anim/als/definition/als_definition_handler.h"
#include "anim/als/definition/als_definition_test_support.h"
#include "anim/als/meta/als_meta_anim.h"
#include "anim/als/definition/als_scripted_records.h"
#include "core/strings/mstring.h"
#include "core/strings/string_hash.h"
#include "fixtures/anim_data/als_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/support/debug_capture.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/handlers/mashable_resource_handler.h"
#include "resources/packs/pack_format.h"
#include "resources/params/param_list.h"

namespace {

using als::animation_logic_system_shared;

// The writer's record sizes are the runtime's.
static_assert(als_writer_sizes::definition == sizeof(als::animation_logic_system_shared));
// Records lie one after another and are used where they lie, so a size that differs by even 4
// bytes would shift every record behind it.
static_assert(als_writer_sizes::machine == sizeof(als::state_machine_shared));
static_assert(als_writer_sizes::layer_machine == sizeof(als::layer_state_machine_shared));
static_assert(als_writer_sizes::state == sizeof(als::state));
static_assert(als_writer_sizes::category == sizeof(als::category));
static_assert(als_writer_sizes::scripted_state == sizeof(als::scripted_state));
static_assert(als_writer_sizes::base_layer_scripted_state == sizeof(als::base_layer_scripted_state));
static_assert(als_writer_sizes::scripted_category == sizeof(als::scripted_category));
static_assert(als_writer_sizes::scripted_trans_group == sizeof(als::scripted_trans_group));
static_assert(als_writer_sizes::short_entry == sizeof(als::short_entry));
static_assert(als_writer_sizes::long_entry == sizeof(als::long_entry));
static_assert(als_writer_sizes::extended_entry == sizeof(als::extended_entry));
static_assert(als_writer_sizes::transition == sizeof(als::transition));
static_assert(als_writer_sizes::animation_set == sizeof(als::animation_set));
static_assert(als_writer_sizes::param_list == sizeof(param_list));
static_assert(als_writer_sizes::event == sizeof(als::animation_event));
static_assert(als_writer_sizes::event_with_param == sizeof(als::animation_event_with_param));

// The hash ignores case as the tests use it: a state written as "Idle" is looked up with
// h("idle").
uint32_t h(const char* s) { return compute_string_hash(s); }

using loaded_als = als_loaded_definition;

class AlsDefinition : public ::testing::Test {
 protected:
  // Records name their classes by hash, so the classes have to be registered before an image can
  // be loaded.
  void SetUp() override { als_bind_definition_classes(); }
};

// The minimal definition written by hand: no layers, a base machine with one
// base-layer scripted state "Idle" (initial, animation "Idle_A", motion
// compensator "als::use_anim_only"), no parameters, no animation set.
std::vector<uint8_t> hand_minimal() {
  // m collects the records and c the counts and markers; c is appended behind m at the end. The
  // offsets in the remarks count from the start of the image.
  byte_writer m;
  m.zeros(16);                                  // header, patched below
  m.zeros(32);                                  // 16: the definition
  size_t machine = m.zeros(64);                 // 48: the base machine
  m.patch_u32(machine, h("als::state_machine_shared"));
  m.zeros(4);                                   // 112: the state slot
  size_t state = m.zeros(256);                  // 116: the state
  m.patch_u32(state, h("als::base_layer_scripted_state"));
  m.patch_u32(state + 8, h("Idle"));
  m.patch_u32(state + 16, als::INITIAL_STATE);
  m.patch_u32(state + 204, h("Idle_A"));
  m.patch(state + 208, "idle_a", 6);
  // minimal_state() does not mention these two floats, so the -1 has to match what the writer puts
  // there by itself.
  m.patch_f32(state + 236, -1.0f);
  m.patch_f32(state + 240, -1.0f);
  m.patch_u32(state + 248, h("als::use_anim_only"));
  // The state ends at 116 + 256 = 372, and rounding up to a multiple of 16 gives 384.
  m.align(16);                                  // 384
  m.patch_u32(4, 16);
  // Taken before c is appended, so 384 is both the end of the records and the place where the
  // counts begin.
  m.patch_u32(8, static_cast<uint32_t>(m.size()));

  byte_writer c;
  c.u32(0);      // layers
  c.u8(0xAF);    // base machine present
  // The marker is one byte, at 4 in this stream, while the counts are whole words; three bytes of
  // padding bring the next one to 8.
  c.align(4);
  c.u32(1);      // states
  c.u32(0);      // events
  c.u32(0);      // pre-events
  c.u32(0);      // 40-byte list
  c.u32(0);      // 64-byte lists
  c.u32(0);
  c.u8(0);       // no parameters
  c.u8(0);       // no blends list
  c.align(4);
  // From here to the raw words, the order is the one in which scripted_state::unmash reads its
  // vectors. Swapping two counts would attach records to the wrong vector.
  c.u32(0);      // group references
  c.u32(0);      // sets
  c.u32(0);      // targeted sets
  c.u32(0);      // raw words
  c.u32(0);      // categories
  c.u32(0);      // groups
  c.u8(0);       // no animation set
  m.append(c);
  return m.bytes;
}

als_state_desc minimal_state() {
  als_state_desc s;
  s.name = "Idle";
  s.flags = als::INITIAL_STATE;
  s.anim_name = "Idle_A";
  s.mocomp_class_hash = h("als::use_anim_only");
  return s;
}

TEST_F(AlsDefinition, HandFixtureMatchesTheWriterAndLoads) {
  als_definition_desc desc;
  desc.base.states.push_back(minimal_state());
  // Comparing whole images checks the writer against an independent layout, so the later tests can
  // rely on images made by the writer.
  EXPECT_EQ(als_write_definition(desc), hand_minimal());

  loaded_als als(hand_minimal());
  ASSERT_NE(als.definition, nullptr);
  const animation_logic_system_shared& d = *als.definition;
  // The hand-written definition record is all zeros, so this value comes from the load, which puts
  // the entry's name there.
  EXPECT_EQ(d.header, h("loaded_test_als"));
  EXPECT_EQ(d.layers.size(), 0u);
  EXPECT_EQ(d.anim_set, nullptr);
  ASSERT_NE(d.base, nullptr);
  EXPECT_EQ(d.base->get_layer_id(), 0u);
  ASSERT_EQ(d.base->states.size(), 1u);
  const als::state* s = d.base->find_state(h("idle"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->get_class_hash(), als::base_layer_scripted_state::mash_class_hash);
  EXPECT_TRUE(s->is_a(als::state::mash_class_hash));
  EXPECT_EQ(s->flags, static_cast<uint32_t>(als::INITIAL_STATE));
  EXPECT_EQ(s->parameters, nullptr);
  EXPECT_EQ(s->blends, nullptr);
  EXPECT_EQ(s->get_mocomp_class_hash(), h("als::use_anim_only"));
  hashed_name name;
  s->get_anim_name(&name);
  EXPECT_EQ(name.hash, h("Idle_A"));
  EXPECT_STREQ(name.text, "idle_a");
  EXPECT_EQ(d.base->find_category(h("Idle")), nullptr);
}

// A definition with a bit of everything.
als_definition_desc rich_desc() {
  als_definition_desc desc;
  als_machine_desc& base = desc.base;
  // The states are listed in no hash order, yet a loaded machine holds them by ascending name
  // hash. Index 0 is therefore Walk in the description, but not necessarily after loading.
  for (const char* n : {"Walk", "Run", "Idle", "Jump", "Fall"}) {
    als_state_desc s = minimal_state();
    s.name = n;
    s.category = "Locomotion";
    s.flags = 0;
    base.states.push_back(s);
  }
  als_state_desc& walk = base.states[0];
  // Makes Walk a plain als::scripted_state, the one state here of that class. It then has no
  // motion compensator, and the damage test can find its record by the class hash.
  walk.base_layer = false;
  walk.flags = als::QUICK_BLEND | als::FORCE_STANDING | als::USE_PREV_ANIM;
  walk.params.present = true;
  walk.params.values = {als_param_desc::of_float("playback_speed", 1.25f), als_param_desc::of_int("force_looping", 1),
                        als_param_desc::of_hash("script_obj", h("walker")),
                        als_param_desc::of_vector("capsule_base", 1.0f, 2.0f, 3.0f),
                        als_param_desc::of_variance("start_time", 0.5f, 0.25f),
                        als_param_desc::of_string("script_exe", "walk_script")};
  // The second event carries a parameter, so it is written as an animation_event_with_param whose
  // value is 7; the first stays a plain event.
  walk.events = {{h("FOOT_L"), 0.25f, false, 0, 0}, {h("FOOT_R"), 0.75f, true, 1, 7}};
  walk.pre_events = {{h("PRE"), 0.1f, false, 0, 0}};
  // Each row starts with the rate and finishes with the end of its span: the second row loads as
  // rate 0.5 up to 1.0.
  walk.rate_table = {{2.0f, 0.0f, 0.5f}, {0.5f, 0.5f, 1.0f}};
  walk.windup_end = 0.5f;
  walk.attack_end = 0.75f;
  // In a state's short entry, word is an index into the machine's groups and priority becomes
  // order(). This one refers to group 1 with order 3, a pair of words the damage test searches
  // for.
  als_entry_desc ref;
  ref.rules = {{0, {3u, 0.5f}}};  // DESIRED_SPEED... variable 3 equal to 0.5
  ref.word = 1;
  ref.priority = 3;
  walk.entries.shorts = {ref};
  // The first transition has two rules and two weighted targets. The second has neither, only kind
  // 3, which covers the path where a transition loads with a null target array.
  als_entry_desc set;
  set.priority = 2;
  set.transitions = {{{{20, {7u, 1.0f, 2.0f}}, {0, {1u, 0.0f}}}, {{h("Run"), 1.0f}, {h("Idle"), 3.0f}}, 0},
                     {{}, {}, 3}};
  walk.entries.longs = {set};
  // In an extended entry, word is a name hash, read back through target_name(), and not a group
  // index.
  als_entry_desc targeted;
  targeted.word = h("Jump");
  targeted.priority = 5;
  targeted.transitions = {{{}, {{h("Jump"), 1.0f}}, 0}};
  walk.entries.extendeds = {targeted};

  als_category_desc loco;
  loco.name = "Locomotion";
  loco.params.present = true;
  loco.params.values = {als_param_desc::of_int("maintain_script_obj", 1)};
  // For an entry block, word is what the machine is coming from, and extra set to 1 says that this
  // name is a category, here "Air".
  als_entry_desc block;
  block.rules = {{0, {2u, 1.0f}}};
  block.word = h("Air");
  block.extra = 1;
  block.transitions = {{{}, {{h("Fall"), 1.0f}}, 0}};
  loco.entry_blocks = {block};
  als_category_desc air;
  air.name = "Air";
  base.categories = {loco, air};

  // Group 0 links to group 1, and group 1 links nowhere, so the table has no loop. The group tests
  // break this by changing a single index.
  als_group_desc g0, g1;
  als_entry_desc link;
  link.rules = {{20, {4u, 0.0f, 1.0f}}};
  link.word = 1;
  link.priority = 0;
  g0.entries.shorts = {link};
  g1.entries.longs = {set};
  base.groups = {g0, g1};

  // The layer has a single state and no groups of its own, so its tables differ from those of the
  // base machine.
  als_machine_desc upper;
  upper.layer_id = 3;
  als_state_desc aim = minimal_state();
  aim.name = "Aim";
  upper.states = {aim};
  desc.layers = {upper};

  desc.has_anim_set = true;
  desc.meta_anims = {{false, "blend", {"walk_a", "walk_b"}}};
  return desc;
}

// A definition's meta-animation wrappers go with it: a definition loaded
// later where it lay (the same pack memory, another pack's image) gets
// wrappers of its own meta animations, not the gone ones'.
TEST_F(AlsDefinition, ADefinitionLoadedWhereAReleasedOneLayHasItsOwnMetaAnimationWrappers) {
  als_definition_desc first = rich_desc();
  first.meta_anims = {{false, "blend_1", {"walk_a", "walk_b"}}};
  als_definition_desc second = rich_desc();
  second.meta_anims = {{false, "blend_2", {"walk_a", "walk_b"}}};
  const std::vector<uint8_t> first_image = als_write_definition(first);
  const std::vector<uint8_t> second_image = als_write_definition(second);
  // Both images go into one buffer under one entry size, so they must be equally long; "blend_1"
  // and "blend_2" differ in one letter for that reason.
  ASSERT_EQ(first_image.size(), second_image.size());

  fixture_buffer memory(first_image);
  resource_entry entry{};
  entry.name = h("reused_als");
  entry.type = als_definition_resource_type;
  entry.size = memory.size();
  entry.data = memory.data();
  entry.object = memory.data() + 16;
  for (const auto* image : {&first_image, &second_image}) {
    // Loading rewrites the image in place and releasing empties its records, so each round needs
    // the untouched bytes again.
    std::memcpy(memory.data(), image->data(), image->size());
    auto* definition = unmash_resource<als::animation_logic_system_shared>(&entry);
    ASSERT_NE(definition, nullptr);
    const als::meta_anim_wrapper_list* wrappers = als::build_meta_anim_wrappers(definition);
    ASSERT_NE(wrappers, nullptr);
    ASSERT_EQ(wrappers->count, 1u);
    // Both images have the same layout, so a leftover wrapper could hold this very address. The
    // name in the next check is what tells the two definitions apart.
    EXPECT_EQ(wrappers->pointers[0]->target, definition->anim_set->meta_anims[0]);
    EXPECT_STREQ(wrappers->pointers[0]->name.text, image == &first_image ? "blend_1" : "blend_2");
    // The release has to come before the next copy overwrites the records, and it is also what
    // must drop the wrappers built above.
    release_resource<als::animation_logic_system_shared>(&entry);
  }
}

TEST_F(AlsDefinition, WriterRoundTrip) {
  // Strings may be alive elsewhere in the process, so the counts below are compared with this
  // starting value and not with zero.
  const uint32_t strings_before = mString::live_count();
  {
    // The inner scope ends the definition's life before the last check, which counts strings after
    // the unload.
    loaded_als als(als_write_definition(rich_desc()));
    ASSERT_NE(als.definition, nullptr);
    const animation_logic_system_shared& d = *als.definition;
    ASSERT_EQ(d.layers.size(), 1u);
    EXPECT_EQ(d.layers[0]->get_layer_id(), 3u);
    EXPECT_NE(d.layers[0]->find_state(h("aim")), nullptr);
    ASSERT_NE(d.anim_set, nullptr);
    ASSERT_EQ(d.anim_set->meta_anims.size(), 1u);
    EXPECT_EQ(d.anim_set->meta_anims[0]->get_class_hash(), mash_name_hash("als::als_meta_linear_blend"));

    const als::state_machine_shared& base = *d.base;
    ASSERT_EQ(base.states.size(), 5u);
    // The strict comparison also rules out two states with one name hash.
    for (uint32_t i = 1; i < base.states.size(); ++i) EXPECT_LT(base.states[i - 1]->name, base.states[i]->name);
    for (const char* n : {"Walk", "Run", "Idle", "Jump", "Fall"}) {
      const als::state* s = base.find_state(h(n));
      ASSERT_NE(s, nullptr) << n;
      EXPECT_EQ(s->name, h(n));
      EXPECT_EQ(s->category, h("Locomotion"));
    }
    // Names between stored ones, and past both ends, are not found.
    for (uint32_t probe : {0u, 0xFFFFFFFFu, base.states[0]->name + 1, base.states[3]->name - 1})
      EXPECT_EQ(base.find_state(probe), nullptr) << probe;

    // The cast is unchecked, so the class hash is asserted before fields that belong to
    // scripted_state are read.
    auto* walk = static_cast<const als::scripted_state*>(base.find_state(h("walk")));
    ASSERT_EQ(walk->get_class_hash(), als::scripted_state::mash_class_hash);
    EXPECT_EQ(walk->flags, static_cast<uint32_t>(als::QUICK_BLEND | als::FORCE_STANDING | als::USE_PREV_ANIM));
    EXPECT_EQ(walk->get_mocomp_class_hash(), 0u);
    EXPECT_FLOAT_EQ(walk->windup_end, 0.5f);
    EXPECT_FLOAT_EQ(walk->attack_end, 0.75f);
    ASSERT_EQ(walk->rate_entry_count(), 2u);
    EXPECT_FLOAT_EQ(walk->rate_entries()[1].rate, 0.5f);
    EXPECT_FLOAT_EQ(walk->rate_entries()[1].end, 1.0f);

    ASSERT_EQ(walk->events.size(), 2u);
    EXPECT_EQ(walk->events[0]->name, h("FOOT_L"));
    EXPECT_EQ(walk->events[1]->get_class_hash(), als::animation_event_with_param::mash_class_hash);
    EXPECT_EQ(static_cast<const als::animation_event_with_param*>(walk->events[1])->value, 7u);
    ASSERT_EQ(walk->pre_events.size(), 1u);
    EXPECT_FLOAT_EQ(walk->pre_events[0]->time, 0.1f);

    ASSERT_NE(walk->parameters, nullptr);
    const param_list& p = *walk->parameters;
    EXPECT_EQ(p.size(), 6u);
    EXPECT_FLOAT_EQ(p.get_float(h("playback_speed"), 0.0f, nullptr), 1.25f);
    EXPECT_EQ(p.get_int(h("force_looping"), 0, nullptr), 1);
    uint32_t hv = 0;
    EXPECT_EQ(*p.get_hash(&hv, h("script_obj"), 0, nullptr), h("walker"));
    vector3d v;
    p.get_vector3d_plain(&v, h("capsule_base"));
    EXPECT_FLOAT_EQ(v.z, 3.0f);
    float_variance fv;
    p.get_float_variance_plain(&fv, h("start_time"));
    EXPECT_FLOAT_EQ(fv.variance, 0.25f);
    EXPECT_STREQ(p.get_string_plain(h("script_exe")), "walk_script");

    ASSERT_EQ(walk->group_refs.size(), 1u);
    ASSERT_EQ(walk->group_refs[0]->rules.count, 1u);
    // Rule kind 0 in the description is written as the class number_compare_equal_rule; further
    // down, kind 20 comes out as bounded_number_rule.
    EXPECT_EQ(walk->group_refs[0]->rules.rules[0]->get_class_hash(), h("als::number_compare_equal_rule"));
    EXPECT_EQ(walk->group_refs[0]->group_index(), 1u);
    EXPECT_EQ(walk->group_refs[0]->order(), 3);
    ASSERT_EQ(walk->sets.size(), 1u);
    const als::long_entry& set = *walk->sets[0];
    EXPECT_EQ(set.order(), 2);
    ASSERT_EQ(set.transitions.size(), 2u);
    // The set itself has no rules; the two rules belong to its first transition. This catches a
    // reader that hands rules to the wrong level.
    ASSERT_EQ(set.rules.count, 0u);
    ASSERT_EQ(set.transitions[0]->rules.count, 2u);
    EXPECT_EQ(set.transitions[0]->rules.rules[0]->get_class_hash(), h("als::bounded_number_rule"));
    EXPECT_EQ(set.transitions[1]->rules.count, 0u);
    ASSERT_EQ(set.transitions[0]->target_count, 2u);
    EXPECT_EQ(set.transitions[0]->targets[1].name, h("Idle"));
    EXPECT_FLOAT_EQ(set.transitions[0]->targets[1].weight, 3.0f);
    EXPECT_EQ(set.transitions[1]->kind, 3u);
    // With a target count of zero no array is taken from the image, and the pointer is set to
    // null.
    EXPECT_EQ(set.transitions[1]->targets, nullptr);
    ASSERT_EQ(walk->targeted_sets.size(), 1u);
    EXPECT_EQ(walk->targeted_sets[0]->target_name(), h("Jump"));

    // A state without parameters has no list.
    EXPECT_EQ(base.find_state(h("Run"))->parameters, nullptr);

    ASSERT_EQ(base.categories.size(), 2u);
    auto* loco = static_cast<const als::scripted_category*>(base.find_category(h("Locomotion")));
    ASSERT_NE(loco, nullptr);
    ASSERT_NE(loco->parameters, nullptr);
    EXPECT_EQ(loco->parameters->get_int(h("maintain_script_obj"), 0, nullptr), 1);
    ASSERT_EQ(loco->entry_blocks.size(), 1u);
    EXPECT_EQ(loco->entry_blocks[0]->coming_from(), h("Air"));
    EXPECT_TRUE(loco->entry_blocks[0]->coming_from_is_category());
    EXPECT_EQ(loco->entry_blocks[0]->rules.count, 1u);
    EXPECT_EQ(base.find_category(h("Air"))->parameters, nullptr);

    ASSERT_EQ(base.groups.size(), 2u);
    auto* g0 = static_cast<const als::scripted_trans_group*>(base.groups[0]);
    EXPECT_EQ(g0->get_class_hash(), als::scripted_trans_group::mash_class_hash);
    ASSERT_EQ(g0->links.size(), 1u);
    EXPECT_EQ(g0->links[0]->group_index(), 1u);
    ASSERT_EQ(g0->links[0]->rules.count, 1u);
    EXPECT_EQ(g0->links[0]->rules.rules[0]->get_class_hash(), h("als::bounded_number_rule"));
    EXPECT_EQ(static_cast<const als::scripted_trans_group*>(base.groups[1])->sets.size(), 1u);
    EXPECT_EQ(mString::live_count(), strings_before + 1);  // the loaded string parameter
  }
  // Unloading released what the records held.
  EXPECT_EQ(mString::live_count(), strings_before);
}

TEST_F(AlsDefinition, UnloadEmptiesTheRecords) {
  loaded_als als(als_write_definition(rich_desc()));
  ASSERT_NE(als.definition, nullptr);
  // These pointers are fetched before the release, because lookups find nothing afterwards. The
  // records themselves stay readable, as they lie in the buffer owned by als.
  als::state_machine_shared* base = als.definition->base;
  auto* walk = static_cast<als::scripted_state*>(base->find_state(h("walk")));
  param_list* p = walk->parameters;
  release_resource<animation_logic_system_shared>(&als.entry);
  EXPECT_EQ(base->states.size(), 0u);
  EXPECT_EQ(base->groups.size(), 0u);
  EXPECT_EQ(walk->events.size(), 0u);
  EXPECT_EQ(walk->sets.size(), 0u);
  EXPECT_EQ(walk->rate_words.size(), 0u);
  EXPECT_EQ(p->entries, nullptr);
  EXPECT_EQ(als.definition->layers.size(), 0u);
  // With the pointer null, the destructor of als skips its own release, which would otherwise be a
  // second one for this entry.
  als.definition = nullptr;  // released already
}

TEST_F(AlsDefinition, OptionalMembersByTheMarker) {
  // Any marker other than 0xAF leaves the member null.
  als_definition_desc desc;
  desc.base.states.push_back(minimal_state());
  std::vector<uint8_t> image = als_write_definition(desc);
  // Two bytes of the offset are enough for so small an image. With the end at 384 the layers'
  // count takes 384 to 387, and the marker is at 388.
  const size_t marker = image[8] /* M end */ + (size_t(image[9]) << 8) + 4;  // C: layers count, then the marker
  ASSERT_EQ(image[marker], 0xAF);
  for (uint8_t other : {0x00, 0x01, 0xAE, 0xFF}) {
    // Without the base machine the walk reads the animation-set marker
    // next; the rest of the image is never reached.
    std::vector<uint8_t> bytes = image;
    bytes[marker] = other;
    // With a base machine this byte is padding; without one it is the animation-set marker, and 0
    // keeps the set absent too.
    bytes[marker + 1] = 0;
    loaded_als als(bytes);
    ASSERT_NE(als.definition, nullptr) << int(other);
    EXPECT_EQ(als.definition->base, nullptr);
    char why[128] = {};
    EXPECT_TRUE(als_definition_check(*als.definition, why, sizeof(why))) << why;
  }
}

TEST_F(AlsDefinition, LayerIdsRunBelow15) {
  for (uint32_t id : {0u, 14u, 15u, 16u, 0xFFFFFFFFu}) {
    als_definition_desc desc;
    // Without a base machine the layer is the sole machine in the image, so its id alone decides
    // whether the load succeeds.
    desc.has_base = false;
    als_machine_desc layer;
    layer.layer_id = id;
    layer.states.push_back(minimal_state());
    desc.layers.push_back(layer);
    // The load runs inside the constructor of als, so the capture has to exist first to receive
    // the report.
    debug_capture log;
    loaded_als als(als_write_definition(desc));
    if (id < 15) {
      ASSERT_NE(als.definition, nullptr) << id;
      EXPECT_EQ(als.definition->layers[0]->get_layer_id(), id);
    } else {
      EXPECT_EQ(als.definition, nullptr) << id;
      // A refused load also clears the entry's data pointer, so the entry no longer leads to the
      // rejected bytes.
      EXPECT_EQ(als.entry.data, nullptr);
      EXPECT_NE(log.text().find("layer id"), std::string::npos) << log.text();
    }
  }
}

// One damaged field at a time: the load is refused with a report, never a
// crash, and the entry keeps no half-fixed object.
TEST_F(AlsDefinition, DamagedImagesAreRefused) {
  const std::vector<uint8_t> good = als_write_definition(rich_desc());
  {
    // The undamaged image has to load, or the refusals below would prove nothing.
    loaded_als als(good);
    ASSERT_NE(als.definition, nullptr);
  }
  // The offset is stored low byte first, and here all four bytes are put together.
  const uint32_t m_end = static_cast<uint32_t>(good[8] | good[9] << 8 | good[10] << 16 | good[11] << 24);
  // Looks through the records word by word, not through the counts behind them. The search starts
  // at 16, so a result of 0 can stand for "not found".
  auto find_word = [&](uint32_t word, size_t from = 16) {
    for (size_t i = from; i + 4 <= m_end; i += 4) {
      uint32_t v;
      std::memcpy(&v, &good[i], 4);
      if (v == word) return i;
    }
    return size_t(0);
  };
  // Matches two neighbouring words, for places that a single small number would not identify.
  auto find_pair = [&](uint32_t a, uint32_t b) {
    for (size_t i = 16; i + 8 <= m_end; i += 4) {
      uint32_t v[2];
      std::memcpy(v, &good[i], 8);
      if (v[0] == a && v[1] == b) return i;
    }
    return size_t(0);
  };
  struct damage {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> apply;
  };
  const damage cases[] = {
      {"cut inside the prefix stream", [&](std::vector<uint8_t>& b) { b.resize(m_end + 20); }},
      {"cut inside the data stream",
       [&](std::vector<uint8_t>& b) {
         // The last 64 bytes of records go; the prefix stream follows at
         // once, as the header now says.
         b.erase(b.begin() + (m_end - 64), b.begin() + m_end);
         // The header is moved along with the cut, so the counts are still found and the fault
         // shows up as records running out.
         const uint32_t end = m_end - 64;
         std::memcpy(&b[8], &end, 4);
       }},
      {"cut inside the header", [&](std::vector<uint8_t>& b) { b.resize(12); }},
      {"header end beyond the image", [&](std::vector<uint8_t>& b) { b[10] = 0x7F; }},
      {"unknown class of a state",
       [&](std::vector<uint8_t>& b) {
         size_t at = find_word(h("als::scripted_state"));
         // Flipping bits in the low byte leaves a hash that no registered class is expected to
         // have.
         b[at] ^= 0x55;
       }},
      {"a category where a state belongs",
       [&](std::vector<uint8_t>& b) {
         // This class is registered, so the load has to notice that it is the wrong kind for a
         // state slot, not merely that it is unknown.
         size_t at = find_word(h("als::scripted_state"));
         uint32_t c = h("als::scripted_category");
         std::memcpy(&b[at], &c, 4);
       }},
      {"a huge event count",
       [&](std::vector<uint8_t>& b) {
         // Prefix words: the layers' count, the layer's states, then the
         // first state's events.
         b[m_end + 8] = 0xFF;
         // Together with the byte before, this makes the count 0x3F0000FF, as the layer's state
         // had no events. Its slots alone would need 0xFC0003FC bytes, a product that still fits
         // in 32 bits, so the size itself must be refused.
         b[m_end + 11] = 0x3F;
       }},
      {"a rule count with no rules behind it",
       [&](std::vector<uint8_t>& b) {
         // The group reference of "Walk": its rule count at byte 4.
         size_t at = find_pair(1, 3);  // its group index and order
         // Stops at a missed search, since 0 would make the index below wrap around.
         ASSERT_NE(at, 0u);
         // The rule count sits one word before the group index. Nine rules are now claimed where
         // one was written.
         b[at - 4] = 9;
       }},
  };
  for (const damage& d : cases) {
    // Each case damages a fresh copy, so the damages do not add up.
    std::vector<uint8_t> bytes = good;
    d.apply(bytes);
    debug_capture log;
    loaded_als als(bytes);
    EXPECT_EQ(als.definition, nullptr) << d.what;
    EXPECT_EQ(als.entry.data, nullptr) << d.what;
    EXPECT_GT(log.messages(), 0u) << d.what;
  }
}

TEST_F(AlsDefinition, RuleKindsOutside0To76RefuseTheDefinition) {
  // 76 is the last kind accepted and 77 the first one refused; 200 lies well outside.
  for (uint32_t kind : {76u, 77u, 200u}) {
    als_definition_desc desc = rich_desc();
    als_rule_desc rule(0, {3u, 0.5f});
    // The rule is built as kind 0 to get valid operands, and just its kind is replaced.
    rule.kind = kind;  // written with the kind's class (none above 76)
    desc.base.categories[0].entries.shorts.push_back({});
    desc.base.categories[0].entries.shorts.back().rules = {rule};
    debug_capture log;
    loaded_als als(als_write_definition(desc));
    EXPECT_EQ(als.definition == nullptr, kind > 76) << kind;
    EXPECT_EQ(log.text().find("outside 0-76") != std::string::npos, kind > 76) << log.text();
  }
}

// Group references and links must stay within the machine's group table,
// and no group may reach itself through its links.
TEST_F(AlsDefinition, GroupTableChecks) {
  struct {
    const char* what;
    std::function<void(als_definition_desc&)> change;
    bool loads;
  } cases[] = {
      {"as written", [](als_definition_desc&) {}, true},
      {"a state's reference past the table", [](als_definition_desc& s) { s.base.states[0].entries.shorts[0].word = 2; },
       false},
      {"a category's reference past the table",
       [](als_definition_desc& s) {
         // Category 1 is "Air", which has no entries of its own, so the bad reference is the first
         // one it gets.
         s.base.categories[1].entries.shorts.push_back({});
         s.base.categories[1].entries.shorts.back().word = 7;
       },
       false},
      {"a link past the table", [](als_definition_desc& s) { s.base.groups[0].entries.shorts[0].word = 2; }, false},
      {"two groups linking each other",
       [](als_definition_desc& s) {
         // Group 0 already links to group 1, so a link back to 0 closes the loop although both
         // indexes are within the table.
         s.base.groups[1].entries.shorts.push_back({});
         s.base.groups[1].entries.shorts.back().word = 0;
       },
       false},
      {"a group linking itself", [](als_definition_desc& s) { s.base.groups[0].entries.shorts[0].word = 0; }, false},
      {"a layer's link past its own table",
       [](als_definition_desc& s) {
         // The layer gets a table of one group whose link says 1. That index exists in the base
         // machine's table of two, so the case fails only if each machine is held to its own
         // table.
         als_group_desc g;
         g.entries.shorts.push_back({});
         g.entries.shorts.back().word = 1;
         s.layers[0].groups = {g};
       },
       false},
  };
  for (const auto& c : cases) {
    als_definition_desc desc = rich_desc();
    c.change(desc);
    debug_capture log;
    loaded_als als(als_write_definition(desc));
    EXPECT_EQ(als.definition != nullptr, c.loads) << c.what << ": " << log.text();
    if (!c.loads) {
      // The report has to say that the definition is left out, besides naming the cause.
      EXPECT_NE(log.text().find("left out"), std::string::npos) << c.what;
    }
  }
}

TEST_F(AlsDefinition, FindOnEmptyMachine) {
  // The default description still has a base machine, one without states or categories, so the
  // lookups run on empty tables and not on a null machine.
  als_definition_desc desc;
  loaded_als als(als_write_definition(desc));
  ASSERT_NE(als.definition, nullptr);
  ASSERT_NE(als.definition->base, nullptr);
  // Name 0 would match a zeroed record if the search looked at memory past an empty table.
  EXPECT_EQ(als.definition->base->find_state(0), nullptr);
  EXPECT_EQ(als.definition->base->find_category(h("x")), nullptr);
}

}  // namespace
