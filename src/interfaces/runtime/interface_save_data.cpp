/*
 * Lets save and load code reach four kinds of interface through plain generic_interface pointers.
 * Each function checks for null and for the expected type or class, then casts down and forwards
 * the call; on a mismatch it does nothing or answers zero or false. Three of the load-side
 * functions also log their call.
 */
#include "interfaces/runtime/interface_save_data.h"

#include <string>

#include "core/base/stub_log.h"
#include "interfaces/combo_interface.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/rpg_interface.h"
#include "interfaces/standing_interface.h"

namespace {

// The static_cast verifies nothing by itself, so the class check has to come first. Null and
// foreign interfaces both come back as null, which the callers take as nothing to do.
rpg_interface* as_rpg(generic_interface* i) {
  return i != nullptr && i->is_a(rpg_interface::mash_class_hash) ? static_cast<rpg_interface*>(i) : nullptr;
}
combo_interface* as_combo(generic_interface* i) {
  return i != nullptr && i->is_a(combo_interface::mash_class_hash) ? static_cast<combo_interface*>(i) : nullptr;
}

}  // namespace

uint32_t rpg_interface_save_size(generic_interface* rpg) {
  rpg_interface* r = as_rpg(rpg);
  return r != nullptr ? r->save_record_size() : 0;
}

// No length is passed, so out needs room for the number of bytes that rpg_interface_save_size
// reports for the same interface.
void rpg_interface_write_save(generic_interface* rpg, uint8_t* out) {
  if (rpg_interface* r = as_rpg(rpg)) r->write_save_record(out);
}

void rpg_interface_read_save(generic_interface* rpg, const uint8_t* in, uint32_t size) {
  // Logged ahead of the class check, so the call is recorded even when no block is applied.
  stub_call("rpg_interface::read_save", std::to_string(size));
  if (rpg_interface* r = as_rpg(rpg)) r->read_save_record(in, size);
}

bool damage_interface_hit_points(generic_interface* damage, float* hit_points, float* maximum) {
  // On false both outputs keep whatever the caller had in them.
  if (damage == nullptr || damage->get_type_id() != interface_type_damage) return false;
  const auto* d = static_cast<const damage_interface*>(damage);
  *hit_points = static_cast<float>(d->hit_points.current);
  *maximum = static_cast<float>(d->hit_points.maximum);
  return true;
}

void damage_interface_set_hit_points(generic_interface* damage, float hit_points) {
  if (damage == nullptr || damage->get_type_id() != interface_type_damage) return;
  // The conversion drops the fraction, so 99.9 is passed on as 99.
  static_cast<damage_interface*>(damage)->set_hit_points(static_cast<int32_t>(hit_points), false, nullptr, nullptr);
}

void combo_interface_saved_words(generic_interface* combo, uint32_t out[2]) {
  // Zeroed first, so a null or foreign interface yields two zero words instead of leftovers in the
  // caller's array.
  out[0] = out[1] = 0;
  if (combo_interface* c = as_combo(combo)) c->saved_words(out);
}

void combo_interface_restore_words(generic_interface* combo, const uint32_t words[2]) {
  stub_call("combo_interface::restore_words");
  if (combo_interface* c = as_combo(combo)) c->restore_words(words);
}

void standing_interface_settle_now(generic_interface* standing) {
  // Recorded as well: the load's order of hero resets is checked by it.
  stub_call("standing_interface::settle_now");
  if (standing == nullptr || (standing->get_class_hash() != standing_interface::mash_class_hash &&
                              !standing->derives_from(standing_interface::mash_class_hash)))
    return;
  auto* si = static_cast<standing_interface*>(standing);
  // Clearing has to come before the step, which then settles the standing afresh instead of
  // building on the state from before the load.
  si->clear_standing();
  standing_update_fixed_step(si, true, -1.0f);
}
