/*
 * Lets scripts give the hero experience and work with the upgrade store. Each native takes its
 * arguments off the script stack as one block, reads them by byte offset and pushes at most one
 * number or truth value. The experience natives look up the game's current hero and its rpg
 * interface on each call and do nothing when either is missing. The upgrade natives go to the
 * global store, and without one the queries still push an answer, so a script's stack stays
 * balanced. A table at the end pairs each class with its name for registration.
 */
#include "natives/player/progression_natives.h"

#include <cmath>

#include "core/strings/string_hash.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_math.h"
#include "interfaces/effects/ise_effect_services.h"
#include "interfaces/rpg_interface.h"
#include "script/library/script_native_frame.h"
#include "script/vm/script_library.h"
#include "script/vm/interpreter/script_stack.h"
#include "world/peds/upgrades/upgrade_manager.h"
#include "entity/model/services/game_state.h"

namespace {

// Bytes of one script slot, so argument offsets read as slot counts: 0, n, 2 * n.
constexpr uint32_t n = script_slot_bytes;

// Experience of the proportional kind: credited in pieces, one orb each.
constexpr int32_t proportional_kind = 3;

// (amount, entity, offset): the offset is a point in the entity's frame, or a
// world point when the entity is gone. A game without a hero, or a hero
// without experience, makes nothing.
class slf__create_proportional_orbs__num__entity__vector3d__t final : public script_library_function {
 public:
  explicit slf__create_proportional_orbs__num__entity__vector3d__t(script_library_class* owner)
      : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    // Amount and handle take one slot each and the vector follows them, so the block is two slots
    // plus a vector. The size popped has to match the declared arguments, or the caller's stack
    // ends up shifted.
    const uint8_t* at = script_native_pop_arguments(stack, 2 * n + script_vector3d_bytes);
    if (at == nullptr) return true;
    const float amount = script_native_num(at, 0);
    vector3d where = script_native_vector(at, 2 * n);
    if (entity_base* e = entity_base_from_handle(script_native_word(at, n))) {
      // With a placement the offset goes through the full transform, so it turns with the entity.
      // Without one the position is simply added: an entity at (10, 0, 0) and an offset of (0, 1,
      // 0) give (10, 1, 0).
      if (e->world_po != nullptr) {
        where = po_transform_point(*e->world_po, where);
      } else {
        vector3d origin;
        e->get_abs_position(origin);
        where = v3_add(origin, where);
      }
    }
    entity_base* hero = game_hero();
    // The dynamic_cast gives null for a missing interface as well as for one of another type, so
    // the single check below covers no hero, no interface and a wrong one.
    auto* rpg = hero != nullptr ? dynamic_cast<rpg_interface*>(entity_get_interface(hero, interface_type_rpg)) : nullptr;
    if (rpg != nullptr) rpg->add_experience(amount, proportional_kind, where, nullptr);
    return true;
  }
};

// A script number as an upgrade index (the fraction dropped); a negative
// number, or one outside the index range, names no upgrade (-1).
int32_t upgrade_index(float number) {
  // The tests come before the cast because converting a not-a-number or an out-of-range float to
  // an integer is undefined in C++. 2147483520 is the largest float below 2^31. The sign is tested
  // on the float, so -0.5 gives -1 and does not truncate to upgrade 0, while 2.9 gives 2.
  if (!std::isfinite(number) || number < 0.0f || number >= 2147483520.0f) return -1;
  return static_cast<int32_t>(number);
}

class slf__get_upgrade_id__str__t final : public script_library_function {
 public:
  explicit slf__get_upgrade_id__str__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, n);
    if (at == nullptr) return true;
    const char* name = script_native_str(stack, at, 0);
    // No store and no name both end in -1, and the number is pushed in either case, so the script
    // always finds a result to compare with -1.
    const int32_t id = g_upgrade_manager != nullptr && name != nullptr
                           ? g_upgrade_manager->get_upgrade_id(compute_string_hash(name))
                           : -1;
    script_stack_push_num(stack, static_cast<float>(id));
    return true;
  }
};

class slf__is_upgrade_purchased__num__t final : public script_library_function {
 public:
  explicit slf__is_upgrade_purchased__num__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, n);
    if (at == nullptr) return true;
    const int32_t id = upgrade_index(script_native_num(at, 0));
    // The order matters: the store is asked only when it exists and the index names an upgrade.
    // Otherwise the answer is false, and it is still pushed.
    script_native_push_bool(stack, g_upgrade_manager != nullptr && id >= 0 && g_upgrade_manager->is_upgrade_purchased(id));
    return true;
  }
};

// A script's purchase skips the quest check.
class slf__try_to_purchase_upgrade__num__t final : public script_library_function {
 public:
  explicit slf__try_to_purchase_upgrade__num__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, n);
    if (at == nullptr) return true;
    // The index is handed on as it is, -1 included, so turning down a bad one is left to the
    // store. Nothing is pushed: a script that needs the outcome has to ask whether the upgrade is
    // purchased.
    if (g_upgrade_manager != nullptr) g_upgrade_manager->try_to_purchase(upgrade_index(script_native_num(at, 0)), true);
    return true;
  }
};

class slf__temporarily_purchase_upgrade__num__t final : public script_library_function {
 public:
  explicit slf__temporarily_purchase_upgrade__num__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, n);
    if (at == nullptr) return true;
    // Takes the same path as the real purchase, but without the flag for the quest check. Again -1
    // is passed on and no result comes back.
    if (g_upgrade_manager != nullptr) g_upgrade_manager->temporarily_purchase(upgrade_index(script_native_num(at, 0)));
    return true;
  }
};

class slf__temporarily_purchase_all_upgrades__t final : public script_library_function {
 public:
  explicit slf__temporarily_purchase_all_upgrades__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    // There are no arguments, so nothing is popped. The store has to be tested before the loop,
    // whose condition already reads the upgrade count from it.
    if (g_upgrade_manager == nullptr) return true;
    for (int32_t i = 0; i < g_upgrade_manager->get_upgrade_count(); ++i) g_upgrade_manager->temporarily_purchase(i);
    return true;
  }
};

class slf__get_collectible_level__t final : public script_library_function {
 public:
  explicit slf__get_collectible_level__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    // Without a store the level is 0, the same answer a script gets before the first threshold is
    // reached.
    const int32_t level = g_upgrade_manager != nullptr ? g_upgrade_manager->get_collectible_level() : 0;
    script_stack_push_num(stack, static_cast<float>(level));
    return true;
  }
};

// Experience of the unified kind, credited to the hero's stats at once: no
// orbs, no sound.
constexpr int32_t unified_kind = 0;

class slf__award_unified_xp__num__t final : public script_library_function {
 public:
  explicit slf__award_unified_xp__num__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, n);
    if (at == nullptr) return true;
    entity_base* hero = game_hero();
    auto* rpg = hero != nullptr ? dynamic_cast<rpg_interface*>(entity_get_interface(hero, interface_type_rpg)) : nullptr;
    // Same hero lookup as for the orbs, but the credit needs no starting point, so the amount is
    // the sole argument.
    if (rpg != nullptr) rpg->award_experience(script_native_num(at, 0), unified_kind);
    return true;
  }
};

// The name in an entry must be the one of the class it makes, since a native can be looked up by
// this text.
const script_core_native all[] = {
    script_native_entry<slf__get_upgrade_id__str__t>({0, 813, "slf__get_upgrade_id__str__t"}),
    script_native_entry<slf__is_upgrade_purchased__num__t>({0, 126, "slf__is_upgrade_purchased__num__t"}),
    script_native_entry<slf__try_to_purchase_upgrade__num__t>({0, 590, "slf__try_to_purchase_upgrade__num__t"}),
    script_native_entry<slf__temporarily_purchase_upgrade__num__t>(
        {0, 125, "slf__temporarily_purchase_upgrade__num__t"}),
    script_native_entry<slf__temporarily_purchase_all_upgrades__t>(
        {0, 361, "slf__temporarily_purchase_all_upgrades__t"}),
    script_native_entry<slf__get_collectible_level__t>({0, 812, "slf__get_collectible_level__t"}),
    script_native_entry<slf__create_proportional_orbs__num__entity__vector3d__t>(
        {0, 652, "slf__create_proportional_orbs__num__entity__vector3d__t"}),
    script_native_entry<slf__award_unified_xp__num__t>({0, 426, "slf__award_unified_xp__num__t"}),
};

}  // namespace

// The span looks into the constant table above, which has static storage, so callers may keep it
// without copying.
std::span<const script_core_native> progression_natives() { return all; }
