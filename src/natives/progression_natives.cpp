#include "natives/progression_natives.h"

#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_math.h"
#include "interfaces/effects/ise_effect_services.h"
#include "interfaces/rpg/rpg_interface.h"
#include "script/library/script_native_frame.h"
#include "script/vm/script_library.h"

namespace {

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
    const uint8_t* at = script_native_pop_arguments(stack, 2 * n + script_vector3d_bytes);
    if (at == nullptr) return true;
    const float amount = script_native_num(at, 0);
    vector3d where = script_native_vector(at, 2 * n);
    if (entity_base* e = entity_base_from_handle(script_native_word(at, n))) {
      if (e->world_po != nullptr) {
        where = po_transform_point(*e->world_po, where);
      } else {
        vector3d origin;
        e->get_abs_position(origin);
        where = v3_add(origin, where);
      }
    }
    entity_base* hero = ise_game().hero();
    auto* rpg = hero != nullptr ? dynamic_cast<rpg_interface*>(entity_get_interface(hero, interface_type_rpg)) : nullptr;
    if (rpg != nullptr) rpg->add_experience(amount, proportional_kind, where, nullptr);
    return true;
  }
};

const script_core_native all[] = {
    script_native_entry<slf__create_proportional_orbs__num__entity__vector3d__t>(
        "slf__create_proportional_orbs__num__entity__vector3d__t"),
};

}  // namespace

std::span<const script_core_native> progression_natives() { return all; }
