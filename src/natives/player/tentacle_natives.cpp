#include "natives/player/tentacle_natives.h"

#include "core/debug/debug.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_base.h"
#include "entity/polytube/polytube.h"
#include "interfaces/effects/ise_effect_services.h"
#include "interfaces/tentacle_interface.h"
#include "script/library/script_native_frame.h"
#include "script/script_number.h"
#include "script/vm/script_library.h"

namespace {

constexpr uint32_t n = script_slot_bytes;

// The tentacle interface of the member call's entity (its first argument).
tentacle_interface* tentacles_of(const uint8_t* at) {
  return entity_tentacle_interface(entity_base_from_handle(script_native_word(at, 0)));
}

uint32_t tentacle_index(const uint8_t* at) { return script_native_word(at, n); }

class slf__entity__set_tentacle_end_target__uint__entity__t final : public script_library_function {
 public:
  explicit slf__entity__set_tentacle_end_target__uint__entity__t(script_library_class* owner)
      : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, 3 * n);
    if (at == nullptr) return true;
    if (tentacle_interface* t = tentacles_of(at)) t->set_end_target(tentacle_index(at), script_native_word(at, 2 * n));
    return true;
  }
};

class slf__entity__set_tentacle_default_pct__uint__num__t final : public script_library_function {
 public:
  explicit slf__entity__set_tentacle_default_pct__uint__num__t(script_library_class* owner)
      : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, 3 * n);
    if (at == nullptr) return true;
    if (tentacle_interface* t = tentacles_of(at)) t->set_default_pct(tentacle_index(at), script_native_num(at, 2 * n));
    return true;
  }
};

class slf__entity__set_tentacle_effect__uint__str__t final : public script_library_function {
 public:
  explicit slf__entity__set_tentacle_effect__uint__str__t(script_library_class* owner)
      : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, 3 * n);
    if (at == nullptr) return true;
    if (tentacle_interface* t = tentacles_of(at))
      t->set_effect(tentacle_index(at), string_hash(script_native_str(stack, at, 2 * n)));
    return true;
  }
};

class slf__entity__play_tentacle_effect__uint__str__t final : public script_library_function {
 public:
  explicit slf__entity__play_tentacle_effect__uint__str__t(script_library_class* owner)
      : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, 3 * n);
    if (at == nullptr) return true;
    if (tentacle_interface* t = tentacles_of(at))
      t->play_effect(tentacle_index(at), string_hash(script_native_str(stack, at, 2 * n)));
    return true;
  }
};

// A conglomerate's tentacles by name: the tentacle records carry no name and
// no stored conglomerate holds a table of named tentacles, so none is found
// and the answer is 0 (docs/not_yet.md). TODO(entity): the conglomerate's
// named tentacle table (find_tentacle_by_name), should its data gain one.
class slf__entity__get_tentacle__str__t final : public script_library_function {
 public:
  explicit slf__entity__get_tentacle__str__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, 2 * n);
    if (at == nullptr) return true;
    script_stack_push_word(stack, 0);
    return true;
  }
};

// (entity, choice, radius) on a polytube: dressed like the entity's styling
// tentacle when the entity is not the hero, or is the hero in the black suit
// and the choice is 0.
class slf__polytube__tentacle_web_set_up__entity__uint__num__t final : public script_library_function {
 public:
  explicit slf__polytube__tentacle_web_set_up__entity__uint__num__t(script_library_class* owner)
      : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, 4 * n);
    if (at == nullptr) return true;
    entity_base* tube_entity = entity_base_from_handle(script_native_word(at, 0));
    entity_base* e = entity_base_from_handle(script_native_word(at, n));
    if (tube_entity == nullptr || !tube_entity->is_polytube() || e == nullptr) return true;
    auto* tube = static_cast<polytube*>(tube_entity);
    const uint32_t choice = script_native_word(at, 2 * n);
    const float radius = script_native_num(at, 3 * n);
    if (tentacle_interface* t = entity_tentacle_interface(e)) {
      if (!e->is_hero() || (player_interface_setup().in_black_suit(e) && choice == 0)) {
        t->style_web_tube(tube, radius);
        return true;
      }
    }
    // TODO(hero): the hero's own web styling of the tube (red suit, or a
    // choice other than 0): quellan_dvx_player_interface::set_up_web_tentacle,
    // which the hero's interface does not offer yet.
    return true;
  }
};

// (polytube, count): the point list emptied, the shape marked changed and
// room made for the count (truncated) of points. A count no tube could
// hold makes no room, with a report.
constexpr int32_t most_reserved_points = 65536;
class slf__polytube__reserve_control_pts__num__t final : public script_library_function {
 public:
  using script_library_function::script_library_function;
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, 2 * n);
    if (at == nullptr) return true;
    entity_base* e = entity_base_from_handle(script_native_word(at, 0));
    if (e == nullptr || !e->is_polytube()) return true;
    int32_t count = script_number_to_int(script_native_num(at, n));
    if (count < 0 || count > most_reserved_points) {
      debug_printf("polytube reserve_control_pts: %d points is no count a polytube holds; none reserved\n", count);
      count = 0;
    }
    static_cast<polytube*>(e)->reserve_control_points(static_cast<uint32_t>(count));
    return true;
  }
};

const script_core_native all[] = {
    script_native_entry<slf__entity__set_tentacle_end_target__uint__entity__t>(
        {6, 389, "slf__entity__set_tentacle_end_target__uint__entity__t"}),
    script_native_entry<slf__entity__set_tentacle_default_pct__uint__num__t>(
        {6, 535, "slf__entity__set_tentacle_default_pct__uint__num__t"}),
    script_native_entry<slf__entity__set_tentacle_effect__uint__str__t>(
        {6, 94, "slf__entity__set_tentacle_effect__uint__str__t"}),
    script_native_entry<slf__entity__play_tentacle_effect__uint__str__t>(
        {6, 243, "slf__entity__play_tentacle_effect__uint__str__t"}),
    script_native_entry<slf__entity__get_tentacle__str__t>({6, 82, "slf__entity__get_tentacle__str__t"}),
    script_native_entry<slf__polytube__tentacle_web_set_up__entity__uint__num__t>(
        {10, 25, "slf__polytube__tentacle_web_set_up__entity__uint__num__t"}),
    script_native_entry<slf__polytube__reserve_control_pts__num__t>(
        {10, 13, "slf__polytube__reserve_control_pts__num__t"}),
};

}  // namespace

std::span<const script_core_native> tentacle_natives() { return all; }
