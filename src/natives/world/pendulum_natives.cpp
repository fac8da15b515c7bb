/*
 * Lets scripts attach, retune and remove a single pendulum on an entity. A native reads its
 * arguments by byte offset, resolves the first word through hung_of and does nothing when no
 * physical interface comes back. Both set natives go through hang and differ only in how they
 * place the anchor. What hang allocates is freed by clear, so the two must agree on who owns the
 * pendulum.
 */
#include "natives/world/pendulum_natives.h"

#include "core/math/vector3d.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity_base.h"
#include "interfaces/physical/pendulum.h"
#include "interfaces/physical/physical_interface.h"
#include "natives/physics/pendulum_natives.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/interpreter/script_stack.h"

namespace {

constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;
constexpr int32_t script_pendulum = 0;

// The byte count has to reach the end of the last argument that run reads, so a change to a
// native's offsets needs the same change in its table row.
template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

// A null physical covers both a gone handle and an entity without the interface, so callers test
// that one field; when it is set, e is set too.
struct hung {
  entity_base* e;
  physical_interface* physical;
};
hung hung_of(uint32_t handle) {
  entity_base* e = entity_base_from_handle(handle);
  return {e, e != nullptr ? find_physical_interface(e) : nullptr};
}

// The script pendulum of the interface, made when it has none; the anchor
// is set by `anchor` before the length, since a length below 0 means "as
// far as the entity hangs from the anchor now".
template <typename Anchor>
void hang(const hung& h, float length, Anchor anchor) {
  pendulum* p = h.physical->get_pendulum(script_pendulum);
  const bool made = p == nullptr;
  if (made) p = new pendulum();
  anchor(*p);
  p->length = pendulum_script_length(*p, h.e, length);
  p->active = 1;
  // If the interface refuses the pendulum, only one made by this call is freed; one that was there
  // before is not this call's to delete.
  if (!h.physical->set_pendulum(script_pendulum, p) && made) delete p;
}

void set_at_point(script_stack*, const uint8_t* at) {
  const hung h = hung_of(script_native_word(at, 0));
  if (h.physical == nullptr) return;
  const vector3d point = script_native_vector(at, n);
  hang(h, script_native_num(at, n + v), [&point](pendulum& p) {
    // The pendulum may be a reused one that followed an entity, so the old handle has to be
    // dropped.
    p.anchor_handle = 0;
    p.anchor_offset = point;
    p.anchor_position = point;
  });
}

void set_at_entity(script_stack*, const uint8_t* at) {
  const hung h = hung_of(script_native_word(at, 0));
  entity_base* anchor = entity_base_from_handle(script_native_word(at, n));
  // Both are checked before hang runs, so a gone anchor leaves an existing pendulum as it was.
  if (h.physical == nullptr || anchor == nullptr) return;
  hang(h, script_native_num(at, 2 * n), [anchor](pendulum& p) { p.set_anchor_entity(anchor); });
}

void clear(script_stack*, const uint8_t* at) {
  const hung h = hung_of(script_native_word(at, 0));
  if (h.physical == nullptr) return;
  // Fetched before the slot is emptied, since afterwards the interface no longer gives it out; the
  // delete comes last so that the slot does not hold a freed pointer.
  pendulum* p = h.physical->get_pendulum(script_pendulum);
  h.physical->set_pendulum(script_pendulum, nullptr);
  // A pendulum lent by the object it lives in goes back to it.
  if (p != nullptr && !pendulum_is_embedded(p)) delete p;
}

// Limbs past 9 are not asked for; the pendulum keeps the one it has.
void set_attach_limb(script_stack*, const uint8_t* at) {
  const hung h = hung_of(script_native_word(at, 0));
  pendulum* p = h.physical != nullptr ? h.physical->get_pendulum(script_pendulum) : nullptr;
  const float limb = script_native_num(at, n);
  // The range is tested as a float because converting a negative or too large one to unsigned is
  // undefined. NaN fails the test as well, and 4.7 becomes limb 4.
  if (p != nullptr && limb >= 0.0f && limb < static_cast<float>(pendulum_limb_count))
    p->set_attach_limb(static_cast<uint32_t>(limb));
}

constexpr script_core_native all[] = {
    entry<2 * n + v, set_at_point>({6, 569, "slf__entity__physical_ifc_set_pendulum__vector3d__num__t"}),
    entry<3 * n, set_at_entity>({6, 129, "slf__entity__physical_ifc_set_pendulum__entity__num__t"}),
    entry<n, clear>({6, 277, "slf__entity__physical_ifc_clear_pendulum__t"}),
    entry<2 * n, set_attach_limb>({6, 424, "slf__entity__set_pendulum_attach_limb__num__t"}),
};

}  // namespace

std::span<const script_core_native> pendulum_natives() { return all; }
