/*
 * Checks the checked-in class list against fixed expectations: row counts, hashes, base chains and
 * recorded sizes. Most tests hash a name with the run-time function, find its row through the
 * index and compare what the row says; others walk the whole table so that a new row is covered
 * without touching the test. The size check used by the class glue is tested by static_assert, so
 * a failure there stops the build instead of the test run. No test changes any state, so their
 * order does not matter.
 */
#include "resources/classes/mash_class_table.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "core/strings/string_hash.h"

namespace {

// The three counts add up to 769 rows. Abstract rows are counted together whatever their library,
// so adding, removing or re-flagging a class means changing a number here.
TEST(MashClassTable, ListsTheGameAndEffectClasses) {
  uint32_t game = 0, effect = 0, abstract = 0;
  for (const mash_class_info& row : mash_class_table) {
    if (row.registered)
      (row.library == mash_library_game ? game : effect)++;
    else
      ++abstract;
  }
  EXPECT_EQ(game, 692u);
  EXPECT_EQ(effect, 27u);
  EXPECT_EQ(abstract, 50u);
}

// The glue hashes names at compile time and other code hashes them at run time; both must give the
// stored value, or a class would be registered under one hash and looked up under another.
TEST(MashClassTable, HashesAreTheStringHashOfTheHashedText) {
  std::set<uint32_t> seen;
  for (const mash_class_info& row : mash_class_table) {
    EXPECT_EQ(row.hash, compute_string_hash(row.hash_text)) << row.name;
    EXPECT_EQ(row.hash, mash_name_hash(row.hash_text)) << row.name;
    // insert reports false for a value already in the set, so two names that collide are caught
    // here. The registry keeps one entry per hash and could not hold both.
    EXPECT_TRUE(seen.insert(row.hash).second) << row.name << " shares its hash";
    // Comparing addresses shows that the index leads back to this very row, not merely to one with
    // equal contents.
    EXPECT_EQ(mash_class_info_find(row.hash), &row);
  }
  // An absent hash must give null, not the neighbouring row at which the binary search stops.
  EXPECT_EQ(mash_class_info_find(0x0BADC1A5u), nullptr);
}

TEST(MashClassTable, EveryChainEndsAtTheRoot) {
  const uint32_t root = compute_string_hash("mash_virtual_base");
  for (const mash_class_info& row : mash_class_table) {
    // The root is the one row allowed a base_hash of 0. It has no base and derives from nothing,
    // so the checks below would fail for it.
    if (row.hash == root) {
      EXPECT_EQ(row.base_hash, 0u);
      continue;
    }
    // A base_hash that names no row would cut the chain short here.
    EXPECT_NE(mash_class_info_base(&row), nullptr) << row.name;
    // Reaching the root proves the whole chain is listed: a missing link ends the walk early, and
    // a loop uses up its step limit, both giving false.
    EXPECT_TRUE(mash_class_info_derives_from(&row, root)) << row.name;
    // This would be true if the chain led back to the class itself.
    EXPECT_FALSE(mash_class_info_derives_from(&row, row.hash)) << row.name;
    EXPECT_TRUE(mash_class_info_is_a(&row, row.hash)) << row.name;
  }
}

// Pairs a class with a possible base, both given as hashed text. The true rows cover direct and
// indirect bases, abstract ones and names with a namespace; the false rows cover the class itself
// and classes outside its chain.
TEST(MashClassTable, NamesAndBases) {
  struct row {
    const char* cls;         // hashed text
    const char* base;        // a hash tested against the class
    bool derives;
  } rows[] = {
      {"spawn_data_str", "spawn_data_base", true},
      {"spawn_data_str", "mash_virtual_base", true},
      {"spawn_data_str", "spawn_data_str", false},
      {"keld_base", "mash_virtual_base", true},
      {"keld_base", "entity_base", false},
      {"AdjustmentHue", "Adjustment", true},  // abstract, never registered
      {"vehicle", "conglomerate", true},
      {"vehicle", "keld_base", true},
      {"vehicle", "door", false},
      {"quellan_dvx_special_b_attack", "quellan_dvx_melee_or_car_combat_attack", true},
      {"als::layer_state_machine_shared", "als::state_machine_shared", true},
      {"gun_weapon_interface", "generic_interface", true},
      {"CamShake", "Ise::Effect", true},
      {"RumbleEffect", "Effect3d", true},
      {"SplinePointEmitter", "Trail::Emitter", true},
      {"post_process_effect_param_collection::post_process_effect_param", "mash_virtual_base", true},
  };
  for (const row& r : rows) {
    const mash_class_info* info = mash_class_info_find(compute_string_hash(r.cls));
    // The derivation test answers false for a null row, so without this stop a class missing from
    // the list would pass each case that expects false.
    ASSERT_NE(info, nullptr) << r.cls;
    EXPECT_EQ(mash_class_info_derives_from(info, compute_string_hash(r.base)), r.derives)
        << r.cls << " / " << r.base;
  }
}

// A game class is found by its full name only: the part after "::" must not find it. For the
// effect library's CamShake it is the other way round, and the name with the namespace must miss.
TEST(MashClassTable, KeysAreFullNames) {
  const mash_class_info* ns = mash_class_info_find(compute_string_hash("als::state_machine_shared"));
  ASSERT_NE(ns, nullptr);
  EXPECT_STREQ(ns->name, "als::state_machine_shared");
  EXPECT_TRUE(ns->registered);
  EXPECT_EQ(mash_class_info_find(compute_string_hash("state_machine_shared")), nullptr);
  const mash_class_info* nested =
      mash_class_info_find(compute_string_hash("entity_class_entry::cutscene_animation_event"));
  ASSERT_NE(nested, nullptr);
  EXPECT_TRUE(nested->registered);
  // The effect library hashes its classes without their namespace.
  EXPECT_EQ(compute_string_hash("CamShake"), 0x8EE458DDu);
  // Short enough to follow by hand: m, e, t, a are 109, 101, 116, 97, and h = h * 33 + c runs 109,
  // 3698, 122150, 4031047, which is 0x3D8247. The capital M counts as m.
  EXPECT_EQ(compute_string_hash("Meta"), 0x003D8247u);
  const mash_class_info* cam = mash_class_info_find(0x8EE458DDu);
  ASSERT_NE(cam, nullptr);
  EXPECT_STREQ(cam->name, "Ise::CamShake");
  EXPECT_EQ(cam->library, mash_library_effect);
  // The size is in bytes and counts the class table pointer at the front.
  EXPECT_EQ(cam->size, 176u);
  EXPECT_EQ(mash_class_info_find(compute_string_hash("Ise::CamShake")), nullptr);
  // "Ise::Effect" is the one effect-library class hashed with its namespace.
  EXPECT_NE(mash_class_info_find(compute_string_hash("Ise::Effect")), nullptr);
}

// Pins sizes in bytes for a sample of classes. The 4 bytes of mash_virtual_base are its class
// table pointer alone, so these sizes belong to a target with 4-byte pointers. As the glue
// compares sizeof with the same rows, a changed number here also means a changed layout for any
// class built under that name.
TEST(MashClassTable, RecordedSizes) {
  struct row {
    const char* cls;  // hashed text
    uint32_t size;
  } rows[] = {
      {"mash_virtual_base", 4},
      {"keld_base", 8},
      {"entity_base", 80},
      {"entity", 160},
      {"actor", 232},
      {"conglomerate_clone", 236},
      {"sign", 244},
      {"water_box", 280},
      {"door", 412},
      {"vehicle", 788},
      {"marker", 164},
      {"ai_cover_marker", 180},
      {"ise_interface", 72},
      {"red_and_black_ise_interface", 212},
      {"fakir", 192},
      {"event", 16},
      {"anim_event", 32},
      {"brisc_parameter_event", 84},
      {"player_interface", 1328},
      {"quellan_dvx_player_interface", 3248},
      {"als::state", 128},
      {"als::base_layer_scripted_state", 256},
      {"info_node", 48},
      {"ai_basic_inode", 520},
      {"param_vector3d", 24},
      {"spawn_data_str", 28},
      {"cross_neighborhood_spawn", 220},
      {"static_quest_giver_location", 64},
      {"hybrid_pathed_goto_state", 376},
      {"region_wall_point", 56},
      {"Trail", 272},
      {"Meta", 124},
  };
  for (const row& r : rows) {
    const mash_class_info* info = mash_class_info_find(compute_string_hash(r.cls));
    ASSERT_NE(info, nullptr) << r.cls;
    EXPECT_EQ(info->size, r.size) << r.cls;
  }
}

// A recorded size is whole words, never below its base's, and a registered
// class fits the block the registry builds it in.
TEST(MashClassTable, RecordedSizesAgreeWithTheirBases) {
  for (const mash_class_info& row : mash_class_table) {
    // 0 means not recorded, so there is nothing to compare yet.
    if (row.size == 0) continue;
    EXPECT_EQ(row.size % 4, 0u) << row.name;
    // Abstract bases are never built in the registration block, so its limit does not apply to
    // them.
    if (row.registered) {
      EXPECT_LE(row.size, 8192u) << row.name;
    }
    const mash_class_info* base = mash_class_info_base(&row);
    if (base != nullptr) {
      // A base whose own size is still 0 passes against any derived size, so the check gains force
      // only once both sizes are recorded.
      EXPECT_LE(base->size, row.size) << row.name << " / " << base->name;
    }
  }
}

// The glue's compile-time size check: a listed class must match its row, a
// listed class with no size yet fails, an unlisted name passes.
constexpr uint32_t first_unsized_hash() {
  // Finds a row for the static_assert below without naming a class, so recording that class's size
  // later does not break the build.
  for (const mash_class_info& row : mash_class_table)
    if (row.size == 0) return row.hash;
  // Stands for "every row has a size"; the static_assert tests for it first and then has nothing
  // left to prove.
  return 0;
}
static_assert(mash_class_listed_size_is(mash_name_hash("keld_base"), 8));
static_assert(!mash_class_listed_size_is(mash_name_hash("keld_base"), 12));
// The 4 could be any size but 0: a row that still says 0 must refuse it.
static_assert(first_unsized_hash() == 0 || !mash_class_listed_size_is(first_unsized_hash(), 4));
// An unlisted name passes with any size. The registration tests depend on this for their own
// classes, which use this name.
static_assert(mash_class_listed_size_is(mash_name_hash("registry_test_class"), 12));

// The classes whose hashes the start-up builds in this stretch, group by
// group: world and collision, light animation, wall retrofits, material
// animation, colour adjustments, matrix and texture-coordinate adjustments,
// quest giver locations, cut-scene events.
TEST(MashClassTable, TheStartUpClassHashesAreListedUnderTheHashOfTheirNames) {
  // Kept in the names' original spelling, because the loop compares it with the row's name letter
  // by letter as well as by hash.
  const char* const names[] = {
      "light_source", "collision_capsule", "collision_geometry", "cg_mesh", "particle_generator",
      "qn3light_container", "cg_convex_hull",
      "Flicker", "BasicFlicker", "SimpleFlicker", "PositionFlicker", "IntensityFlicker", "AttenuationFlicker",
      "MeshFlicker", "TrajectoriesFlicker", "RotateFlicker", "AxisFlicker", "SpinFlicker", "OscillateFlicker",
      "SpotFlicker", "ArrayFlicker", "LightBehaviorFlicker", "EnvironmentFlicker", "CloneFlicker",
      "RandomDelayFlicker", "RandomSpeedFlicker", "GoboSpinFlicker", "GoboOscillateFlicker",
      "GoboAnimationFlicker", "GoboPathFlicker", "GoboIFLFlicker", "AnimationClockFlicker", "SpawnClockFlicker",
      "WallRetrofit", "WallRetrofitMesh", "WallRetrofitSimple", "WallRetrofitRow", "WallRetrofitColumn",
      "Cowbell", "CowbellMode", "CowbellVariation", "CowbellBasic", "CowbellTexcoordScale",
      "CowbellTexcoordScroll", "CowbellTexcoordAnimation", "CowbellTexcoordPath", "CowbellTint",
      "CowbellPosition", "CowbellScale", "CowbellAlpha", "CowbellAxis", "CowbellSpin", "CowbellTexcoordSpin",
      "CowbellOscillate", "CowbellArray", "CowbellPivot", "CowbellRandomDelay", "CowbellRandomSpeed",
      "CowbellPhatAdjustment", "CowbellPhatSet", "CowbellPhatIncrease", "CowbellPhatDecrease",
      "CowbellPhatMultiply", "CowbellPhatInvert", "CowbellPhatRegular", "CowbellPhatFancy", "CowbellSimplePhat",
      "CowbellPhat", "CowbellPhatDiffuse", "CowbellPhatEmissive", "CowbellPhatAmbience",
      "CowbellPhatSpecularExponent", "CowbellPhatOpacity", "CowbellPhatSpecularity", "CowbellPhatReflectivity",
      "CowbellFresnel", "CowbellAwesomeFresnel", "CowbellRimLight", "CowbellIFL", "CowbellTexcoordPivot",
      "CowbellAdjustment", "CowbellAdjustments", "CowbellAdjustmentsOverTime", "CowbellRandomVariation",
      "CowbellCowbell", "CowbellArrayByMode", "CowbellArrayByVariation", "CowbellPhatHeight",
      "CowbellFourFamilies", "CowbellEightFamilies", "CowbellBy", "CowbellByConstant", "CowbellByDistance",
      "CowbellByAltitude", "CowbellByVariation", "CowbellBySomething", "CowbellAdjustmentLayersLibrary",
      "CowbellFilter", "CowbellNormalScale", "CowbellRealtime", "CowbellMeshKill",
      "Adjustment", "AdjustmentHue", "AdjustmentSaturation", "AdjustmentValue", "AdjustmentBrightness",
      "AdjustmentContrast", "AdjustmentColor", "AdjustmentMultiply", "AdjustmentAdd", "AdjustmentSubtract",
      "AdjustmentComplement", "AdjustmentColorize", "AdjustmentInvert", "AdjustmentInvertLuma", "AdjustmentSet",
      "AdjustmentBlend", "AdjustmentDuotone", "AdjustmentArray",
      "MatrixAdjustment", "MatrixAdjustmentArray", "MatrixAdjustmentScale", "MatrixAdjustmentOffset",
      "MatrixAdjustmentScaleOffset", "MatrixAdjustmentRotation", "MatrixAdjustmentPivot", "UVAnimation",
      "UVScroll", "UVPath", "UVAnimationArray",
      "quest_giver_location_item", "patrol_quest_giver_location", "static_quest_giver_location",
      "despawn_quest_giver_location",
      "entity_class_entry::cutscene_animation_event",
  };
  for (const char* name : names) {
    const mash_class_info* info = mash_class_info_find(compute_string_hash(name));
    ASSERT_NE(info, nullptr) << name;
    // Holds only where the hashed text and the full name are the same, so a class hashed without
    // its namespace cannot join this list.
    EXPECT_STREQ(info->name, name);
    std::string lower(name);
    // tolower is undefined for negative values other than EOF, and a plain char may be negative,
    // hence the step through unsigned char.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(compute_string_hash(lower.c_str()), info->hash) << name << ": the case of the letters does not count";
  }
  // Values packs carry, the second written in the program as a signed word.
  EXPECT_EQ(compute_string_hash("BasicFlicker"), 0xE9CECEE2u);
  EXPECT_EQ(compute_string_hash("basicflicker"), 0xE9CECEE2u);
  // The cast keeps the bits and changes only how they are read: -7535224 is 4294967296 - 7535224 =
  // 4287432072, or 0xFF8D0588, as unsigned.
  EXPECT_EQ(static_cast<int32_t>(compute_string_hash("light_source")), -7535224);
}

// Follows one chain through all its levels up to the root, then tries two classes that must not
// match, one of them another flicker class. A match by similar names or shared bases would fail
// there.
TEST(MashClassTable, ASpinFlickerIsEachOfItsBasesAndNoSibling) {
  const mash_class_info* spin = mash_class_info_find(compute_string_hash("SpinFlicker"));
  ASSERT_NE(spin, nullptr);
  const struct {
    const char* name;
    bool is_a;
  } cases[] = {{"SpinFlicker", true},  {"AxisFlicker", true},      {"BasicFlicker", true},
               {"Flicker", true},      {"mash_virtual_base", true}, {"OscillateFlicker", false},
               {"light_source", false}};
  for (const auto& c : cases)
    EXPECT_EQ(mash_class_info_is_a(spin, compute_string_hash(c.name)), c.is_a) << c.name;
  // is_a accepted this same hash above; only derives_from leaves the class itself out.
  EXPECT_FALSE(mash_class_info_derives_from(spin, spin->hash));
}

}  // namespace
