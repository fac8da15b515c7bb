/*
 * Drives the effect directory with hand-built definitions of one element each, with efx_init and
 * efx_shutdown around every test. A test makes definitions in the fixture's deque, links them by
 * name hash, adds them, and then checks what lookup, resolving, removal and the seeded-random walk
 * make of them. Links become pointers only when an element is resolved, so the order of the adds
 * decides which references are bound and which stay null. The pools, the effect dictionary and the
 * renderer's registries are global, so tests count from what is already in use and take back what
 * they put in the renderer.
 */
#include "world/effects/particles/loading/efx_directory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "core/locks/spin_recursive_lock.h"
#include "core/strings/string_hash.h"
#include "fixtures/support/debug_capture.h"
#include "render/ngl/dictionaries/ngl_resource_dictionaries.h"
#include "render/ngl/meshes/ngl_material.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/ngl.h"
#include "resources/apk/apk_format.h"
#include "world/effects/particles/efx.h"
#include "world/effects/particles/loading/efx_resource_dictionary.h"
#include "world/effects/particles/efx_state.h"

namespace {

// A definition as a loaded section would hold it, with one element; the
// directory reads only the fields set here (the sections' own loading is
// efx_section_test's).
struct test_definition {
  FxEffect effect{};
  FxElement element{};
  std::string name;

  // The hash is set even when named is false, so an unnamed definition is still found by hash;
  // only the missing-components report differs, printing the hash in place of the name.
  explicit test_definition(const char* text, bool named = true) : name(text) {
    // Zeroing has to precede the assignments below. It also leaves every reference with hash 0,
    // which efx_resolve_element skips, so an untouched definition resolves with nothing missing.
    std::memset(&effect, 0, sizeof effect);
    std::memset(&element, 0, sizeof element);
    // Points into this object's own string, so the definition must neither be copied nor moved
    // once built.
    effect.name = named ? name.c_str() : nullptr;
    effect.hash = compute_string_hash(text);
    effect.group_a = 1;
    effect.elements = &element;
  }
  // Leaves the pointer null: the link exists by hash alone until efx_resolve_element finds the
  // name in the directory.
  void death_effect(const char* text) { element.death_effect = {nullptr, compute_string_hash(text)}; }
};

class EfxDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    // Read before efx_init, so that TearDown puts the generator back as it stood before start-up.
    saved_bits = efx_resource_dictionary.random_bits;
    saved_pairs = efx_resource_dictionary.pairs_left;
    efx_init();
    state = efx_get_state();
  }
  void TearDown() override {
    // The directory keeps raw pointers to the definitions. They are members of the fixture, so
    // they are still alive while this runs.
    efx_shutdown();
    // The dictionary's level generator is pinned by its own start-up test.
    efx_resource_dictionary.random_bits = saved_bits;
    efx_resource_dictionary.pairs_left = saved_pairs;
  }
  // The returned reference stays good for the whole test, because growing a deque at its end does
  // not move the elements it holds.
  test_definition& make(const char* text, bool named = true) { return definitions.emplace_back(text, named); }
  // Resolves first and adds second, so a reference to a name that is added later stays null and
  // its element is marked unresolved. Null comes back only when no entry could be had; if just the
  // element pool is empty the definition is still returned, though the directory does not hold it.
  FxEffect* add(test_definition& d) {
    efx_resolve_definition(&d.effect);
    // efx_directory_add does not take the lock itself, unlike efx_find_effect and
    // efx_directory_remove.
    global_spin_lock_enter();
    FxEffectDirectoryEntry* entry = efx_directory_add(&d.effect);
    global_spin_lock_leave();
    return entry != nullptr ? &d.effect : nullptr;
  }
  FxEffect* find(const char* text) { return efx_find_effect(compute_string_hash(text)); }
  // A live instance of a definition in the ring.
  FxInstance* live_instance(FxEffect* definition) {
    uint32_t ticket;
    uint16_t slot;
    EXPECT_TRUE(efx_ring_reserve(state, &ticket, &slot));
    FxInstance* instance = &state->instances[slot];
    instance->definition = definition;
    instance->refs = 1;
    instance->trail_list = efx_no_link;
    instance->sprite_list = efx_no_link;
    instance->other_list = efx_no_link;
    instance->parent = slot;
    // Published last, once the fields above are filled in.
    efx_ring_publish(state, ticket);
    return instance;
  }

  efx_state* state = nullptr;
  std::deque<test_definition> definitions;
  uint32_t saved_bits = 0, saved_pairs = 0;
};

TEST_F(EfxDirectory, UnknownNamesGiveTheFallback) {
  ASSERT_NE(efx_fallback_effect, nullptr) << "the built-in package's";
  EXPECT_EQ(find("spark"), efx_fallback_effect);
  // A later "efx_missing" is the fallback once resolved again.
  FxEffect* missing = add(make("efx_missing"));
  // Adding the definition does not change the fallback; this call clears the pointer and looks the
  // name up again.
  efx_resolve_fallback();
  EXPECT_EQ(efx_fallback_effect, missing);
  FxEffect* spark = add(make("Spark"));
  EXPECT_EQ(find("spark"), spark) << "names compare by their case-blind hash";
  EXPECT_EQ(find("smoke"), missing);
}

TEST_F(EfxDirectory, AddingOneDefinitionTwiceKeepsOneElement) {
  // Counted first because start-up has already taken entries and elements for the built-in
  // effects.
  const int entries = efx_directory_entries_in_use(), elements = efx_directory_elements_in_use();
  test_definition& d = make("spark");
  add(d);
  // The second add finds the entry by hash, and add_element returns early on meeting the same
  // definition in its list.
  add(d);
  EXPECT_EQ(efx_directory_entries_in_use(), entries + 1);
  EXPECT_EQ(efx_directory_elements_in_use(), elements + 1);
  FxEffectDirectoryEntry* entry = efx_directory_find_entry(d.effect.hash);
  ASSERT_NE(entry, nullptr);
  EXPECT_STREQ(entry->name_copy, "spark");
  // Compares addresses, not text: a name borrowed from the definition would dangle once that
  // definition is unloaded.
  EXPECT_NE(entry->name_copy, d.effect.name) << "the entry owns a copy";
}

TEST_F(EfxDirectory, TheLaterOfTwoLoadsWinsAndUnloadingItRebindsLiveInstances) {
  FxEffect* earlier = add(make("spark"));
  // Same name, same hash, so both share one entry; add_element links at the front, which makes the
  // later one first_definition.
  FxEffect* later = add(make("spark"));
  EXPECT_EQ(find("spark"), later);
  test_definition& user = make("burst");
  user.death_effect("spark");
  add(user);
  EXPECT_EQ(user.element.death_effect.pointer, later);
  FxInstance* instance = live_instance(later);

  // Unlinking the later one leaves the earlier as replacement, so references and ring instances
  // are switched over instead of being stopped.
  efx_directory_remove(later);
  EXPECT_EQ(find("spark"), earlier);
  EXPECT_EQ(instance->definition, earlier);
  EXPECT_EQ(instance->refs, 1u) << "the rebind gives the instance's lock back";
  // The rebind holds this at -1 while it walks the ring and must return it to 0.
  EXPECT_EQ(state->ring_access, 0);
  EXPECT_EQ(user.element.death_effect.pointer, earlier);
  EXPECT_FALSE(user.element.flags & fx_element_flags::unresolved);
}

TEST_F(EfxDirectory, UnloadingTheOnlyDefinitionKeepsAnEntryInUseAndFreesAnUnusedOne) {
  FxEffect* missing = add(make("efx_missing"));
  efx_resolve_fallback();
  test_definition& user = make("burst");
  user.death_effect("spark");
  // Added before its user, so that the user's reference is already bound when spark is unloaded.
  FxEffect* spark = add(make("spark"));
  add(user);
  FxEffectDirectoryEntry* entry = efx_directory_find_entry(spark->hash);
  // Set by hand; efx_directory_remove gives an entry back to the pool only when this is 0.
  entry->use_count = 1;  // held by a live instance
  EXPECT_EQ(efx_stop_instances_of(spark), 0);
  live_instance(spark);
  EXPECT_EQ(efx_stop_instances_of(spark), 1);

  efx_directory_remove(spark);
  EXPECT_EQ(efx_directory_find_entry(spark->hash), entry) << "still used: stays, empty";
  // The element went back to its pool even though the entry stays.
  EXPECT_EQ(entry->elements, nullptr);
  EXPECT_EQ(find("spark"), missing);
  EXPECT_EQ(user.element.death_effect.pointer, nullptr);
  EXPECT_TRUE(user.element.flags & fx_element_flags::unresolved) << "resolved again before its next spawn";

  // The next load of the name reuses the entry.
  FxEffect* again = add(make("spark"));
  EXPECT_EQ(efx_directory_find_entry(spark->hash), entry);
  // With the count at 0 and no definition left, the next removal releases the entry, so the local
  // pointer must not be read after it.
  entry->use_count = 0;
  int entries = efx_directory_entries_in_use();
  efx_directory_remove(again);
  EXPECT_EQ(efx_directory_find_entry(spark->hash), nullptr);
  EXPECT_EQ(efx_directory_entries_in_use(), entries - 1);
}

TEST_F(EfxDirectory, TheNineHundredAndFirstNameAndTheThousandAndFirstElementAreRefused) {
  // Entries and elements stay counted across start-ups (the pools are kept),
  // so this runs from whatever is free now.
  int names = efx_directory_entry_pool_size - efx_directory_entries_in_use();
  for (int i = 0; i < names; ++i) ASSERT_NE(add(make(("fx" + std::to_string(i)).c_str())), nullptr);
  {
    debug_capture capture;
    EXPECT_EQ(add(make("one_too_many")), nullptr);
    EXPECT_TRUE(capture.contains("Out of pool memory limit"));
    EXPECT_TRUE(capture.contains("Failed to allocate FxEffectDirectoryEntry from pool"));
  }
  EXPECT_EQ(find("one_too_many"), efx_fallback_effect);
  // Further definitions of known names use the elements that are left.
  int elements = efx_directory_element_pool_size - efx_directory_elements_in_use();
  for (int i = 0; i < elements; ++i) add(make("fx0"));
  debug_capture capture;
  // The name fx1 already has an entry, so only the element pool can refuse this one. The add still
  // returns the definition, hence the check by lookup below.
  test_definition& extra = make("fx1");
  add(extra);
  EXPECT_TRUE(capture.contains("Out of pool memory limit"));
  EXPECT_TRUE(capture.contains("can't allocate another FxEffectDirectoryElement"));
  EXPECT_NE(find("fx1"), &extra.effect);
}

TEST_F(EfxDirectory, MissingComponentsAreReportedAtEverySpawnUntilTheyLoad) {
  test_definition& named = make("burst");
  named.death_effect("spark");
  add(named);
  test_definition& unnamed = make("flash", false);
  unnamed.death_effect("spark");
  add(unnamed);
  {
    debug_capture capture;
    // Each call finds the element unresolved, looks spark up again, fails and reports once, so two
    // calls give two messages.
    EXPECT_FALSE(efx_has_seeded_random(&named.effect));
    EXPECT_FALSE(efx_has_seeded_random(&named.effect));
    EXPECT_EQ(capture.count(), 2u);
    EXPECT_TRUE(capture.contains("EFX: Effect burst has missing components"));
  }
  {
    debug_capture capture;
    efx_has_seeded_random(&unnamed.effect);
    char expected[64];
    std::snprintf(expected, sizeof expected, "EFX: Effect 0x%08X has missing components", unnamed.effect.hash);
    EXPECT_TRUE(capture.contains(expected));
  }
  test_definition& spark = make("spark");
  spark.element.flags = fx_element_flags::seeded_random;
  add(spark);
  debug_capture capture;
  // No explicit resolve is needed: the walk retries the unresolved element, binds spark and then
  // finds its seeded flag.
  EXPECT_TRUE(efx_has_seeded_random(&named.effect)) << "the sub-effect resolves and is seeded";
  EXPECT_EQ(named.element.death_effect.pointer, &spark.effect);
  EXPECT_EQ(capture.count(), 0u);
}

TEST_F(EfxDirectory, AReferenceToTheFallbackIsLookedUpAgain) {
  add(make("efx_missing"));
  efx_resolve_fallback();
  test_definition& user = make("burst");
  user.death_effect("spark");
  // A pointer to the fallback counts as not yet found, so resolving replaces it, here with null
  // because spark is not loaded.
  user.element.death_effect.pointer = efx_fallback_effect;
  add(user);
  EXPECT_EQ(user.element.death_effect.pointer, nullptr);
  FxEffect* spark = add(make("spark"));
  efx_resolve_element(&user.element);
  EXPECT_EQ(user.element.death_effect.pointer, spark);
  // efx_directory_remove skips elements without this flag when it redirects references.
  EXPECT_TRUE(user.element.flags & fx_element_flags::has_references);
}

// The game's resource lookup as a test installs it: it knows one material,
// and records the tags it is asked for.
nglMaterial* hooked_material = nullptr;
std::vector<uint32_t> hooked_tags;
// A null handle for any other hash sends resolve_renderer_visuals on to the renderer's own
// materials.
void material_hook(void** handle, uint32_t hash, uint32_t tag, void** slot) {
  hooked_tags.push_back(tag);
  *handle = hooked_material != nullptr && hash == hooked_material->name.hash.value ? hooked_material : nullptr;
  *slot = nullptr;
}

// Materials come from the resource lookup, else the renderer's materials;
// meshes from the renderer's meshes; what is not loaded stays null without
// counting as a missing component; resolved visuals and types without
// renderer visuals are left alone.
TEST_F(EfxDirectory, MaterialAndMeshVisualsResolveThroughTheRenderer) {
  // Only the address of the third matters; it stands for a visual that was bound earlier.
  nglMaterial by_resource{}, by_dictionary{}, resolved{};
  by_resource.name.hash = string_hash(compute_string_hash("efx_mat_hooked"));
  by_dictionary.name.hash = string_hash(compute_string_hash("efx_mat_listed"));
  nglMesh mesh{};
  mesh.name.hash = string_hash(compute_string_hash("efx_mesh"));
  nglSkipList& materials = ngl_resource_dictionaries[ngl_registry_materials];
  nglSkipList& meshes = ngl_resource_dictionaries[ngl_registry_meshes];
  materials.insert<ngl_resource_name_key>(&by_dictionary);
  meshes.insert<ngl_resource_name_key>(&mesh);
  const ngl_resource_hook previous_hook = nglGetResourceHook();
  hooked_material = &by_resource;
  hooked_tags.clear();
  nglSetResourceHook(material_hook);

  struct row {
    const char* name;
    uint8_t type;
    std::vector<const char*> visuals;  // null: a visual already resolved to `resolved`
    std::vector<const void*> expected;
  } rows[] = {
      {"sprite: resource, dictionary, missing", 0, {"efx_mat_hooked", "efx_mat_listed", "efx_mat_absent"},
       {&by_resource, &by_dictionary, nullptr}},
      {"tube", 6, {"efx_mat_listed"}, {&by_dictionary}},
      {"mark", 12, {"efx_mat_hooked"}, {&by_resource}},
      {"already resolved", 1, {nullptr, "efx_mat_listed"}, {&resolved, &by_dictionary}},
      {"mesh: meshes only", 8, {"efx_mesh", "efx_mat_listed"}, {&mesh, nullptr}},
      {"point light", 9, {"efx_mat_listed"}, {nullptr}},
      {"trail", 7, {"efx_mesh"}, {nullptr}},
  };
  debug_capture capture;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    test_definition& d = make(r.name);
    std::vector<FxReference> list(r.visuals.size());
    for (size_t v = 0; v < list.size(); ++v) {
      // The already bound visual carries a hash that would find by_dictionary, so a needless
      // second lookup would show as a changed pointer.
      list[v].hash = compute_string_hash(r.visuals[v] != nullptr ? r.visuals[v] : "efx_mat_listed");
      list[v].pointer = r.visuals[v] != nullptr ? nullptr : &resolved;
    }
    d.element.type = r.type;
    d.element.visual_count = static_cast<uint8_t>(list.size());
    // A single visual sits in the field itself, while several sit in an array it points at. The
    // element is never added to the directory, so the array need only last for this pass.
    if (list.size() == 1)
      d.element.visuals = list[0];
    else
      d.element.visuals.pointer = list.data();
    // Set beforehand so that the check below sees the flag being cleared.
    d.element.flags = fx_element_flags::unresolved;
    efx_resolve_element(&d.element);
    // Read back through the element, since a single visual was copied out of the list.
    FxReference* resolved_list = d.element.visual_list();
    for (size_t v = 0; v < list.size(); ++v) EXPECT_EQ(resolved_list[v].pointer, r.expected[v]) << v;
    EXPECT_FALSE(d.element.flags & fx_element_flags::unresolved);
    EXPECT_FALSE(d.element.flags & fx_element_flags::has_references);
  }
  EXPECT_EQ(capture.count(), 0u) << "a material not loaded is not reported";
  // Only materials went to the resource lookup, and only unresolved ones:
  // hooked, listed, absent, listed, hooked, listed.
  EXPECT_EQ(hooked_tags, std::vector<uint32_t>(6, apk_tag("MAT")));

  nglSetResourceHook(previous_hook);
  hooked_material = nullptr;
  // The registries hold pointers to locals of this test, so these must be taken out before it
  // returns.
  materials.remove<ngl_resource_name_key>(&by_dictionary);
  meshes.remove<ngl_resource_name_key>(&mesh);
}

// Data whose sub-effects lead back to themselves ends the walk and counts as
// missing components instead of running the stack out.
TEST_F(EfxDirectory, ASubEffectCycleStopsAndIsReportedMissing) {
  test_definition& a = make("ping");
  test_definition& b = make("pong");
  a.death_effect("pong");
  b.death_effect("ping");
  add(a);
  add(b);
  // When ping was added pong was not yet in the directory; this second resolve closes the loop.
  efx_resolve_definition(&a.effect);
  ASSERT_EQ(a.element.death_effect.pointer, &b.effect);
  ASSERT_EQ(b.element.death_effect.pointer, &a.effect);
  debug_capture capture;
  // The walk goes ping, pong, then ping again, which is still on the path, so it reports once and
  // gives up that branch.
  EXPECT_FALSE(efx_has_seeded_random(&a.effect));
  EXPECT_TRUE(capture.contains("has missing components"));
}

// Each definition leads to the next twice: a walk by paths would take 2^n
// steps; each definition is walked once, and past 16 the rest is missing.
TEST_F(EfxDirectory, SharedSubEffectsAreWalkedOnceAndDepthStopsAtSixteen) {
  struct chain_case {
    int length;
    bool seeded_at_end;
    bool reported;
  } cases[] = {{10, true, false}, {17, false, false}, {40, false, true}, {40, true, true}};
  for (const chain_case& c : cases) {
    std::vector<test_definition*> chain;
    for (int i = 0; i < c.length; ++i) {
      // The length and the s or u keep the cases apart, because definitions of earlier cases stay
      // in the directory.
      std::string name = "chain" + std::to_string(c.length) + (c.seeded_at_end ? "s" : "u") + std::to_string(i);
      chain.push_back(&make(name.c_str()));
    }
    for (int i = 0; i + 1 < c.length; ++i) {
      chain[i]->element.death_effect = {nullptr, chain[i + 1]->effect.hash};
      chain[i]->element.collision_effect = {nullptr, chain[i + 1]->effect.hash};
    }
    if (c.seeded_at_end) chain.back()->element.flags = fx_element_flags::seeded_random;
    for (test_definition* d : chain) add(*d);
    // On adding, each link named a definition not yet present, so all are resolved again once the
    // chain is complete.
    for (test_definition* d : chain) efx_resolve_definition(&d->effect);
    debug_capture capture;
    const bool seeded = efx_has_seeded_random(&chain[0]->effect);
    // The walk enters definitions at depths 0 to 16, which makes 17. In the chains of 40 the
    // eighteenth is cut and reported, and a seed at the last is never reached. The second link to
    // the cut definition finds it already seen and stays silent.
    EXPECT_EQ(seeded, c.seeded_at_end && c.length <= 17) << c.length;
    // Once, not once per path to the cut.
    EXPECT_EQ(capture.count(), c.reported ? 1u : 0u) << c.length;
  }
}

}  // namespace
