/*
 * Turns a font index into a font: an override wins, and otherwise the renderer is asked by the
 * hash of the font's name. The button font's index depends on the active input device and, for the
 * keyboard, on the language.
 */
#include "ui/text/ui_fonts.h"

#include "core/strings/string_hash.h"
#include "hwospc/input/devices/input_device.h"
#include "hwospc/input/input_mgr.h"
#include "render/ngl/dictionaries/ngl_resources.h"
#include "resources/text/language.h"

namespace {

constexpr const char* font_names[ui_font_count] = {
    "i_positec",           "i_button_icons_PC",    "i_ministry_buttons",   "i_positec",
    "i_positec_reg",       "i_button_icons_PC_en", "i_button_icons_PC_fr", "i_button_icons_PC_it",
    "i_button_icons_PC_de", "i_button_icons_PC_sp",
};

// Borrowed pointers: whoever sets one keeps the font alive until it is cleared.
nglFont* overrides[ui_font_count] = {};
// Zero means not computed yet. Only the hash is kept, never the font found, so each call sees what
// the renderer has loaded by then.
uint32_t name_hashes[ui_font_count] = {};

}  // namespace

const char* ui_font_name(int index) { return index >= 0 && index < ui_font_count ? font_names[index] : nullptr; }

nglFont* ui_font(int index) {
  if (index < 0 || index >= ui_font_count) return nullptr;
  if (overrides[index] != nullptr) return overrides[index];
  if (name_hashes[index] == 0) name_hashes[index] = compute_string_hash(font_names[index]);
  return nglGetFont(name_hashes[index]);
}

void ui_font_override(int index, nglFont* font) {
  if (index >= 0 && index < ui_font_count) overrides[index] = font;
}

void ui_font_overrides_clear() {
  for (nglFont*& f : overrides) f = nullptr;
}

int button_font_for_language(int32_t language) {
  // The numbers returned are positions in font_names, so the two must change together.
  switch (language) {
    case LANGUAGE_FRENCH:
      return 6;
    case LANGUAGE_GERMAN:
      return 8;
    case LANGUAGE_SPANISH:
      return 9;
    case LANGUAGE_ITALIAN:
      return 7;
    default:
      return 5;
  }
}

bool ui_keyboard_active() {
  if (g_input_mgr == nullptr) return false;
  input_device* device = g_input_mgr->get_device(1);
  // Slot 0 counts only when slot 1 is empty; a pad in slot 1 hides a keyboard in slot 0.
  if (device == nullptr) device = g_input_mgr->get_device(0);
  return device != nullptr && device->get_index() == static_cast<uint32_t>(input_mgr::keyboard_device);
}

int ui_button_font_index() {
  return ui_keyboard_active() ? button_font_for_language(language_index_select()) : ui_pad_button_font;
}
