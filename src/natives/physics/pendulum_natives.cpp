/*
 * Lets scripts add, tune and remove the dynamic pendulums of an entity's physical interface. Each
 * native reads its arguments at fixed byte offsets from the start of its frame, and the table near
 * the end pairs it with the total size of those arguments. The length, limb and orientation
 * natives share one lookup from handle and index to pendulum, and fall back to a neutral answer or
 * do nothing when it finds none. Adding allocates a pendulum and hands it to the interface, which
 * returns the id that later calls pass as the index; removing takes it back and frees it.
 */
#include "natives/physics/pendulum_natives.h"

#include <cmath>

#include "core/math/vector3d.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "interfaces/physical/pendulum.h"
#include "interfaces/physical/physical_interface.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/script_number.h"
#include "script/vm/interpreter/script_stack.h"

namespace {

constexpr uint32_t n = script_slot_bytes;

// (entity, index): the dynamic pendulum of that index, or null.
pendulum* pendulum_at(const uint8_t* at) {
  // The steps guard each other: a dead handle ends the lookup before the table is asked, and the
  // cast is reached only for an entity whose table has a physical interface.
  entity_base* e = entity_base_from_handle(script_native_word(at, 0));
  if (e == nullptr || !interface_table_has_physical(e)) return nullptr;
  auto* pi = static_cast<physical_interface*>(entity_get_interface(e, interface_type_physical));
  return pi != nullptr ? pi->get_dynamic_pendulum(script_number_to_int(script_native_num(at, n))) : nullptr;
}

void set_length(script_stack*, const uint8_t* at) {
  // The length is stored as given; a negative one is not measured here as it is when a pendulum is
  // added.
  if (pendulum* p = pendulum_at(at)) p->length = script_native_num(at, 2 * n);
}

void get_length(script_stack* s, const uint8_t* at) {
  const pendulum* p = pendulum_at(at);
  script_stack_push_num(s, p != nullptr ? p->length : 0.0f);
}

// Limbs past the ragdoll's ten are ignored by the pendulum itself.
void set_attach_limb(script_stack*, const uint8_t* at) {
  pendulum* p = pendulum_at(at);
  const int32_t limb = script_number_to_int(script_native_num(at, 2 * n));
  // The sign is checked before the cast, since -1 would turn into 4294967295 as an unsigned limb.
  if (p != nullptr && limb >= 0) p->set_attach_limb(static_cast<uint32_t>(limb));
}

void get_attach_limb(script_stack* s, const uint8_t* at) {
  const pendulum* p = pendulum_at(at);
  // Missing is answered with -1 and not 0, because 0 is a limb the setter accepts.
  script_stack_push_num(s, p != nullptr ? static_cast<float>(p->wanted_limb) : -1.0f);
}

// A switch that changes asks the pendulum to be built again.
template <uint8_t pendulum::*flag>
void set_orientation(script_stack*, const uint8_t* at) {
  pendulum* p = pendulum_at(at);
  if (p == nullptr) return;
  const uint8_t on = script_native_above(script_native_num(at, 2 * n), 0.0001f) ? 1 : 0;
  // The comparison has to come before the store. Setting the same state twice asks for no rebuild,
  // and a request already pending is left standing.
  if (p->*flag != on) p->rebuild = 1;
  p->*flag = on;
}

// (entity, anchor, length, attach offset): a new dynamic pendulum whose id
// the script keeps, or -1.0 when there is nothing to hang it on.
template <typename Anchor>
float add_dynamic(entity_base* e, float asked, const vector3d& attach, Anchor anchor) {
  physical_interface* pi = e != nullptr ? find_physical_interface(e) : nullptr;
  if (pi == nullptr) return -1.0f;
  auto* p = new pendulum();
  // The anchor is set before the length, because a negative length is measured from the anchor's
  // position.
  anchor(*p);
  p->length = pendulum_script_length(*p, e, asked);
  p->body_attach_offset = attach;
  p->active = 1;
  const int32_t id = pi->add_dynamic_pendulum(p);
  // A negative id means the interface did not take the pendulum, so it is still owned here and
  // must be freed; otherwise the interface holds it from now on.
  if (id < 0) delete p;
  return static_cast<float>(id);
}
constexpr uint32_t v = script_vector3d_bytes;
void add_at_point(script_stack* s, const uint8_t* at) {
  const vector3d point = script_native_vector(at, n);
  script_stack_push_num(s, add_dynamic(entity_base_from_handle(script_native_word(at, 0)), script_native_num(at, n + v),
                                       script_native_vector(at, 2 * n + v), [&point](pendulum& p) {
                                         p.anchor_offset = point;
                                         p.anchor_position = point;
                                       }));
}
void add_at_entity(script_stack* s, const uint8_t* at) {
  entity_base* anchor = entity_base_from_handle(script_native_word(at, n));
  // A dead anchor also drops the entity, so add_dynamic answers -1 before anything is allocated
  // and its callback never sees a null anchor.
  entity_base* e = anchor != nullptr ? entity_base_from_handle(script_native_word(at, 0)) : nullptr;
  script_stack_push_num(s, add_dynamic(e, script_native_num(at, 2 * n), script_native_vector(at, 3 * n),
                                       [anchor](pendulum& p) { p.set_anchor_entity(anchor); }));
}
void remove_dynamic(script_stack*, const uint8_t* at) {
  entity_base* e = entity_base_from_handle(script_native_word(at, 0));
  physical_interface* pi = e != nullptr ? find_physical_interface(e) : nullptr;
  if (pi == nullptr) return;
  pendulum* p = pi->remove_dynamic_pendulum(script_number_to_int(script_native_num(at, n)));
  // Only pendulums allocated on their own may be deleted; an embedded one is part of another
  // object's storage. An index that yields nothing gives null and ends here.
  if (p != nullptr && !pendulum_is_embedded(p)) delete p;
}

// Each size must cover exactly the offsets its function reads. For add_at_point these are handle,
// point, length and attach offset, so 2 * n + 2 * v.
const script_core_native all[] = {
    script_argument_entry<3 * n, set_length>(
        {6, 239, "slf__entity__physical_ifc_set_dynamic_pendulum_length__num__num__t"}),
    script_argument_entry<2 * n, get_length>({6, 386, "slf__entity__physical_ifc_get_dynamic_pendulum_length__num__t"}),
    script_argument_entry<3 * n, set_attach_limb>(
        {6, 532, "slf__entity__physical_ifc_set_dynamic_pendulum_attach_limb__num__num__t"}),
    script_argument_entry<2 * n, get_attach_limb>(
        {6, 91, "slf__entity__physical_ifc_get_dynamic_pendulum_attach_limb__num__t"}),
    script_argument_entry<3 * n, set_orientation<&pendulum::maintain_relative_orientation>>(
        {6, 240, "slf__entity__physical_ifc_set_dynamic_pendulum_maintain_rel_orient__num__num__t"}),
    script_argument_entry<3 * n, set_orientation<&pendulum::maintain_absolute_orientation>>(
        {6, 387, "slf__entity__physical_ifc_set_dynamic_pendulum_maintain_abs_orient__num__num__t"}),
    script_argument_entry<2 * n + 2 * v, add_at_point>(
        {6, 385, "slf__entity__physical_ifc_add_dynamic_pendulum__vector3d__num__vector3d__t"}),
    script_argument_entry<3 * n + v, add_at_entity>(
        {6, 531, "slf__entity__physical_ifc_add_dynamic_pendulum__entity__num__vector3d__t"}),
    script_argument_entry<2 * n, remove_dynamic>({6, 90, "slf__entity__physical_ifc_remove_dynamic_pendulum__num__t"}),
};

}  // namespace

std::span<const script_core_native> dynamic_pendulum_natives() { return all; }

float pendulum_script_length(pendulum& p, entity_base* e, float asked) {
  // Zero is a valid length and is kept. A negative one, or NaN, which fails this comparison, gives
  // the present distance instead: an anchor at (0, 0, 10) and an entity at (3, 4, 10) give 5. Only
  // that path uses e, which must then not be null.
  if (asked >= 0.0f) return asked;
  const vector3d from = p.get_anchor_position();
  vector3d at;
  e->get_abs_position(at);
  const float dx = at.x - from.x, dy = at.y - from.y, dz = at.z - from.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}
