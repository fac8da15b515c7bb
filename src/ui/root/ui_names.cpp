/*
 * Hashes the record name texts into one struct, and holds the language option and a small keyframe
 * animation. Both accessors keep their data in a function-local static, so the first caller builds
 * it and later callers get the same object. The struct is filled by position through a pointer to
 * its start, so text i must stand where hash member i stands.
 */
#include "ui/root/ui_names.h"

const char* const ui_record_name_texts[ui_record_name_count] = {
    "generic_meter_text", "distance_meter", "face_button_default", "boss_meter", "objectives",
    "modal_dialog", "modal_dialog_text", "modal_dialog_button_text",
    "district_marker", "district_marker_title", "unlock_message", "unlock_message_text",
    "combo_message", "combo_message_text", "combo_counter_message", "combo_counter_message_text",
    "hint_text_message", "hint_text_message_text", "mem_card_message", "mem_card_message_text",
    "ui_HUD_poi_simple_text", "nav_button", "nav_button_spacing", "nav_button_text", "nav_button_face",
    "nav_button_face_PC_FIGS", "zoom_map_district_marker_text",
    "zoom_map_meta_tag_box", "zoom_map_meta_tag_header", "zoom_map_meta_tag_text",
    "ingame_timer", "ingame_timer_text", "radar", "radar_heightline", "radar_range_info", "radar_poi",
    "ui_loadingscreen",
};

// The table's hashes are laid out in the order of the texts above, with the
// empty name after them.
static_assert(sizeof(ui_record_names) == (ui_record_name_count + 1) * sizeof(string_hash));

namespace {

uint32_t build_count = 0;

ui_record_names build_names() {
  ++build_count;
  ui_record_names names;
  string_hash* out = reinterpret_cast<string_hash*>(&names);
  // Index 0 fills generic_meter_text and index 36 ui_loadingscreen; empty is at index 37, past the
  // loop, and is set separately.
  for (uint32_t i = 0; i < ui_record_name_count; ++i) out[i] = string_hash(ui_record_name_texts[i]);
  names.empty.value = 0;
  return names;
}

}  // namespace

const ui_record_names& ui_names() {
  static const ui_record_names names = build_names();
  return names;
}

uint32_t ui_names_build_count() { return build_count; }

development_option<mString> option_available_languages("SKU", "", "AVAILABLE_LANGUAGES", "", "EN FR IT DE ES");

namespace {

ui_keyframe colour_key(float time, uint32_t kind, uint32_t colour) {
  ui_keyframe k{time, kind, {}};
  k.colour = colour;
  return k;
}
// The empty braces zero the union through its first member, colour; assigning number afterwards
// makes it the member to read.
ui_keyframe number_key(float time, uint32_t kind, float number) {
  ui_keyframe k{time, kind, {}};
  k.number = number;
  return k;
}

// The lists and tracks point into this same object, so a copy would still refer to the source's
// keys. Members initialise in declaration order, which puts the keys before the lists that take
// their addresses.
struct startup_animation {
  ui_keyframe colour_keys[3];
  ui_keyframe alpha_keys[2];
  const ui_keyframe* colour_list[4];
  const ui_keyframe* alpha_list[3];
  const ui_keyframe* empty_list[1];
  ui_keyframe_track tracks[3];
  const ui_keyframe_track* track_list[4];

  startup_animation()
      : colour_keys{colour_key(0.5f, 2, 0xff800000u), colour_key(2.5f, 1, 0x80800000u),
                    colour_key(0.2f, 1, 0x00800000u)},
        alpha_keys{number_key(1.0f, 3, 1.0f), number_key(0.2f, 3, 0.0f)},
        colour_list{&colour_keys[0], &colour_keys[1], &colour_keys[2], nullptr},
        alpha_list{&alpha_keys[0], &alpha_keys[1], nullptr},
        empty_list{nullptr},
        tracks{{0, colour_list}, {1, alpha_list}, {3, empty_list}},
        track_list{&tracks[0], &tracks[1], &tracks[2], nullptr} {}
};

}  // namespace

const ui_keyframe_track* const* ui_startup_animation_tracks() {
  static const startup_animation animation;
  return animation.track_list;
}
