// The script event classes: their names and hashes, kind tests, sizes and
// parameter blocks, and where their memory comes from and goes back to.

#include "script/events/brisc_library_parameter_event.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/strings/string_hash.h"
#include "script/events/brisc_parameter_event.h"

namespace {

// Expected values are hashed from the spelled-out text at run time, so a failing check points to a
// name that differs and not to a stale copied number.
uint32_t h(const char* text) { return compute_string_hash(text); }

// Deletes through the event base, as the raising code's callers may hold it; that works for every
// class here because destruction and the choice between pool and heap follow the object's real
// class.
struct deleter {
  void operator()(event* e) const { delete e; }
};
using event_ptr = std::unique_ptr<brisc_library_parameter_event, deleter>;

// Three strings identify a type: the bare name, the signature with its parameter types in
// brackets, and the class name built as brisc_sle_ plus the name plus _t. The table is checked for
// all the rows, the object where a class exists.
TEST(script_event_classes, the_three_hashes_of_a_sample_of_types) {
  struct row {
    script_event_type type;
    const char* name;
    const char* signature;
    const char* class_name;
  } rows[] = {
      {script_event_type::EXTENDED_DAMAGED, "EXTENDED_DAMAGED", "EXTENDED_DAMAGED(entity)",
       "brisc_sle_EXTENDED_DAMAGED_t"},
      {script_event_type::EXTENDED_WATER_SURFACE_LEAVE, "EXTENDED_WATER_SURFACE_LEAVE",
       "EXTENDED_WATER_SURFACE_LEAVE(entity,num,water_box)", "brisc_sle_EXTENDED_WATER_SURFACE_LEAVE_t"},
      {script_event_type::MISSION_ELIGIBLE, "MISSION_ELIGIBLE", "MISSION_ELIGIBLE(uint,num)",
       "brisc_sle_MISSION_ELIGIBLE_t"},
      {script_event_type::NEIGHBORHOOD_CHANGED, "NEIGHBORHOOD_CHANGED", "NEIGHBORHOOD_CHANGED(str)",
       "brisc_sle_NEIGHBORHOOD_CHANGED_t"},
      {script_event_type::ORB_COLLECTED, "ORB_COLLECTED", "ORB_COLLECTED(vector3d)", "brisc_sle_ORB_COLLECTED_t"},
      {script_event_type::VEHICLE_EXTENDED_DAMAGED, "VEHICLE_EXTENDED_DAMAGED",
       "VEHICLE_EXTENDED_DAMAGED(entity,entity)", "brisc_sle_VEHICLE_EXTENDED_DAMAGED_t"},
      {script_event_type::REGION_UNLOADED, "REGION_UNLOADED", "REGION_UNLOADED(uint)", "brisc_sle_REGION_UNLOADED_t"},
      {script_event_type::AIRLOCK_LOCKED, "AIRLOCK_LOCKED", "AIRLOCK_LOCKED(string_hash)",
       "brisc_sle_AIRLOCK_LOCKED_t"},
      {script_event_type::CSI_MISSION_ELIGIBLE, "CSI_MISSION_ELIGIBLE", "CSI_MISSION_ELIGIBLE(uint,num)",
       "brisc_sle_CSI_MISSION_ELIGIBLE_t"},
      {script_event_type::AWARD_ACHIEVEMENT, "AWARD_ACHIEVEMENT", "AWARD_ACHIEVEMENT(num)",
       "brisc_sle_AWARD_ACHIEVEMENT_t"},
  };
  for (const row& r : rows) {
    const script_event_type_hashes& hashes = script_event_hashes(r.type);
    EXPECT_EQ(hashes.name, h(r.name)) << r.name;
    EXPECT_EQ(hashes.signature, h(r.signature)) << r.name;
    EXPECT_EQ(hashes.class_name, h(r.class_name)) << r.name;
    // The class system's own hash function has to agree with the string hash on the same text,
    // since kind tests compare the one with what the table holds as the other.
    EXPECT_EQ(hashes.class_name, mash_name_hash(r.class_name)) << r.name;
    // The factory gives null for a type that has hashes but no class, such as AIRLOCK_LOCKED or
    // AWARD_ACHIEVEMENT. Those rows end with the table checks above.
    if (event_ptr e{new_script_library_event(r.type)}) {
      EXPECT_EQ(e->name, h(r.name)) << r.name;
      EXPECT_EQ(e->get_class_hash(), h(r.class_name)) << r.name;
      string_hash signature;
      // The signature is written through the pointer, so it needs no particular starting value.
      e->get_signature(&signature);
      EXPECT_EQ(signature.value, h(r.signature)) << r.name;
    }
  }
}

// The order of the enumeration is a rule: values 0 to 23 have a class and 24 to 28 have hashes
// only. A type with a class added after the hash-only ones would break the comparison with
// script_event_class_count.
TEST(script_event_classes, twenty_four_classes_then_five_types_with_hashes_only) {
  for (uint32_t i = 0; i < script_event_type_count; ++i) {
    auto type = static_cast<script_event_type>(i);
    event_ptr e{new_script_library_event(type)};
    // Creation has to succeed for exactly the values below the class count; the name in the
    // message tells which type is on the wrong side.
    EXPECT_EQ(e != nullptr, i < script_event_class_count) << script_event_info(type).name;
    EXPECT_NE(script_event_hashes(type).name, 0u);
  }
  EXPECT_EQ(script_event_type_count, 29u);
}

// Each size is the 16-byte event part plus the parameters in 4-byte slots. EXTENDED_DAMAGED holds
// one entity, so 16 + 4 = 20; ORB_COLLECTED holds a vector3d of three floats, so 16 + 12 = 28.
TEST(script_event_classes, sizes_are_the_event_part_and_the_parameter_block) {
  struct row {
    script_event_type type;
    uint32_t size;
  } rows[] = {
      {script_event_type::EXTENDED_DAMAGED, 20},
      {script_event_type::EXTENDED_DAMAGED2, 24},
      {script_event_type::EXTENDED_CAR_COMBAT_ENGAGED, 20},
      {script_event_type::EXTENDED_CAR_COMBAT_DISENGAGED, 20},
      {script_event_type::CONVERT_SPAWNED, 20},
      {script_event_type::EXTENDED_ENTER, 20},
      {script_event_type::EXTENDED_LEAVE, 20},
      {script_event_type::EXTENDED_WATER_ENTER, 28},
      {script_event_type::EXTENDED_WATER_LEAVE, 28},
      {script_event_type::EXTENDED_WATER_SURFACE_ENTER, 28},
      {script_event_type::EXTENDED_WATER_SURFACE_LEAVE, 28},
      {script_event_type::MISSION_ELIGIBLE, 24},
      {script_event_type::MISSION_SPAWN_CREATED, 20},
      {script_event_type::CITY_LIFE_COMPLETED, 20},
      {script_event_type::CITY_LIFE_DESPAWNED, 20},
      {script_event_type::NEIGHBORHOOD_CHANGED, 20},
      {script_event_type::ORB_COLLECTED, 28},
      {script_event_type::AI_ITEM_DROPPED, 28},
      {script_event_type::AI_ITEM_GRABBED, 28},
      {script_event_type::AI_ITEM_CANCEL, 28},
      {script_event_type::AI_ITEM_RETURNED, 28},
      {script_event_type::VEHICLE_EXTENDED_DAMAGED, 24},
      {script_event_type::REGION_LOADED, 20},
      {script_event_type::REGION_UNLOADED, 20},
  };
  // Ties the table to the class count, so a class added without a row here stops the build instead
  // of going untested.
  static_assert(sizeof(rows) / sizeof(rows[0]) == script_event_class_count);
  for (const row& r : rows) {
    event_ptr e{new_script_library_event(r.type)};
    // Fatal on purpose, because the checks that follow dereference the event.
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->get_size(), r.size) << script_event_info(r.type).name;
    EXPECT_EQ(e->get_parameter_size(), r.size - 16) << script_event_info(r.type).name;
    // Script callbacks get these bytes copied to their stack as they lie, so the block must start
    // right at offset 16 with no padding before it. A wrong start would shift every argument.
    EXPECT_EQ(static_cast<const uint8_t*>(e->get_parameters()), reinterpret_cast<const uint8_t*>(e.get()) + 16)
        << "the parameters follow the event part";
  }

  // The base class on its own is an event without parameters: size 16, a count of 0 and a null
  // block, which script_event_parameters turns into no arguments at all.
  brisc_library_parameter_event base;
  EXPECT_EQ(base.get_size(), 16u);
  EXPECT_EQ(base.get_parameter_size(), 0u);
  EXPECT_EQ(base.get_parameters(), nullptr);
  // Starts at a value other than 0, so that reading 0 afterwards proves the base wrote its empty
  // signature and did not just leave the variable alone.
  string_hash signature(12345u);
  base.get_signature(&signature);
  EXPECT_EQ(signature.value, 0u);
  EXPECT_EQ(base.name, 0u);

  // 16 bytes of event, 4 for blob_size and 64 for the blob make 84, and this stays so when nothing
  // is copied in.
  brisc_parameter_event p(h("X"), nullptr, 0);
  EXPECT_EQ(p.get_size(), 84u);
}

// is_a accepts the object's own class and its ancestors, while derives_from accepts the ancestors
// alone. Asked for its own hash, the orb therefore answers true and then false.
TEST(script_event_classes, kind_tests_of_the_three_kinds) {
  const uint32_t own = mash_name_hash("brisc_sle_ORB_COLLECTED_t");
  const uint32_t library = mash_name_hash("brisc_library_parameter_event");
  const uint32_t parameter = mash_name_hash("brisc_parameter_event");
  const uint32_t other_class = mash_name_hash("brisc_sle_EXTENDED_DAMAGED_t");
  const uint32_t plain = mash_name_hash("event");
  const uint32_t root = mash_name_hash("mash_virtual_base");

  brisc_sle_ORB_COLLECTED_t orb;
  brisc_library_parameter_event base;
  // Carries the same event name as the orb but is no relative of its class: the kind follows the
  // C++ class, never the name. script_event_parameters depends on this to choose the right cast.
  brisc_parameter_event script_raised(h("ORB_COLLECTED"), nullptr, 0);
  struct row {
    const event* e;
    uint32_t hash;
    bool is_a;
    bool derives;
  } rows[] = {
      {&orb, own, true, false},          {&orb, library, true, true},      {&orb, plain, true, true},
      {&orb, root, true, true},          {&orb, parameter, false, false},  {&orb, other_class, false, false},
      {&base, library, true, false},     {&base, plain, true, true},       {&base, root, true, true},
      {&base, own, false, false},        {&base, parameter, false, false}, {&script_raised, parameter, true, false},
      {&script_raised, plain, true, true}, {&script_raised, root, true, true},
      {&script_raised, library, false, false}, {&script_raised, own, false, false},
  };
  for (const row& r : rows) {
    EXPECT_EQ(r.e->is_a(r.hash), r.is_a) << r.e->get_class_hash() << " asked " << r.hash;
    EXPECT_EQ(r.e->derives_from(r.hash), r.derives) << r.e->get_class_hash() << " asked " << r.hash;
  }
  EXPECT_EQ(base.get_class_hash(), library);
  EXPECT_EQ(script_raised.get_class_hash(), parameter);
}

// Zeroed parameters matter because a raiser may leave some unset, and a callback would then read
// leftover memory as an entity or a number.
TEST(script_event_classes, a_new_event_has_its_name_and_zero_parameters) {
  brisc_sle_EXTENDED_WATER_ENTER_t e;
  EXPECT_EQ(e.name, h("EXTENDED_WATER_ENTER"));
  EXPECT_EQ(e.raise_frame, 0u);
  EXPECT_EQ(e.default_flag, 0u);
  EXPECT_EQ(e.parameters.entity, 0u);
  EXPECT_EQ(e.parameters.number, 0.0f);
  EXPECT_EQ(e.parameters.water_box, 0u);
}

TEST(script_event_classes, post_unmash_restores_the_class_name_and_leaves_the_base_name) {
  brisc_sle_REGION_LOADED_t loaded;
  // Overwrites the name so that the check can tell a restored name from one that was merely left
  // in place.
  loaded.name = 0xDEADBEEF;
  loaded.post_unmash();
  EXPECT_EQ(loaded.name, h("REGION_LOADED"));
  EXPECT_EQ(loaded.from_pack, 1u);

  brisc_library_parameter_event base;
  base.name = 0x1234;
  base.post_unmash();
  // A base object has no class name of its own to restore, so whatever name it held must survive.
  EXPECT_EQ(base.name, 0x1234u) << "the base keeps the event's own unmash";
  EXPECT_EQ(base.from_pack, 1u);
}

TEST(script_event_classes, the_base_comes_from_the_event_pool_and_the_classes_from_the_heap) {
  // The pool is shared by the whole program, so the counts are compared with this starting value
  // and not with 0.
  const uint32_t before = event::pool.in_use();
  auto* base = new brisc_library_parameter_event();
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(event::pool.in_use(), before + 1);
  // Deleting through the event pointer checks that the element still finds its way back to the
  // pool when the static type is the base.
  event* as_event = base;
  delete as_event;
  EXPECT_EQ(event::pool.in_use(), before);

  event* orb = new brisc_sle_ORB_COLLECTED_t();
  ASSERT_NE(orb, nullptr);
  // The count has to stand still on both the new and the delete. Were only one of them to use the
  // pool, memory would go back to a place it did not come from.
  EXPECT_EQ(event::pool.in_use(), before) << "28 bytes outgrow the pool's elements";
  delete orb;  // the sanitizer build checks the heap gets it back
  EXPECT_EQ(event::pool.in_use(), before);
}

// Six bytes leave 58 of the 64 to be cleared. The loop over the rest would catch a constructor
// that copied the block and left the tail as it found it.
TEST(script_event_classes, the_parameter_event_copies_its_block_and_zeroes_the_rest) {
  const uint8_t block[6] = {1, 2, 3, 4, 5, 6};
  brisc_parameter_event e(h("SOME_EVENT"), block, sizeof block);
  EXPECT_EQ(e.name, h("SOME_EVENT"));
  EXPECT_EQ(e.blob_size, 6u);
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(e.blob[i], block[i]);
  for (uint32_t i = 6; i < brisc_parameter_event::blob_capacity; ++i) EXPECT_EQ(e.blob[i], 0u) << i;

  // The count of 40 is deliberately wrong for a null block; trusting it would make the constructor
  // read from address 0.
  brisc_parameter_event none(h("SOME_EVENT"), nullptr, 40);
  EXPECT_EQ(none.blob_size, 0u) << "a null block has no bytes, whatever its count says";
}

}  // namespace
