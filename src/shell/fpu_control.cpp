/*
 * Brings the x87 control word to fixed settings, writing it only when one of them differs, and
 * hands the earlier word to the caller for restoring.
 */
#include "shell/fpu_control.h"

#include "crt/crt.h"

namespace {
constexpr uint16_t exception_masks = 0x003F;  // bits 0-5
constexpr uint16_t precision_field = 0x0300;  // bits 8-9; 0 = 24 bits
constexpr uint16_t rounding_field = 0x0C00;   // bits 10-11; 0 = to nearest
}  // namespace

bool fpu_enforce_control_word(uint16_t* saved) {
  uint16_t word = x87_get_control_word();
  *saved = word;
  if ((word & precision_field) == 0 && (word & exception_masks) == exception_masks && (word & rounding_field) == 0)
    return false;
  // Bits outside the three fields pass through: 0x027F becomes 0x007F.
  x87_set_control_word(static_cast<uint16_t>((word & ~(precision_field | rounding_field)) | exception_masks));
  return true;
}
