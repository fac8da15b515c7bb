#pragma once
// The names the widget constructors build their records from, hashed once
// at start-up, the user interface's own development option and the start-up
// keyframe animation. Every widget reads its layout name from here so the
// table of records lives in one place.

#include <cstdint>

#include "core/options/development_option.h"
#include "core/strings/string_hash.h"

// The layout (".UIP3DW") and text (".UIP3DT") record names that particular
// widget constructors read. `empty` (value 0) selects a widget's default
// record.
struct ui_record_names {
  string_hash generic_meter_text, distance_meter, face_button_default, boss_meter, objectives;
  string_hash modal_dialog, modal_dialog_text, modal_dialog_button_text;
  string_hash district_marker, district_marker_title, unlock_message, unlock_message_text;
  string_hash combo_message, combo_message_text, combo_counter_message, combo_counter_message_text;
  string_hash hint_text_message, hint_text_message_text, mem_card_message, mem_card_message_text;
  string_hash ui_HUD_poi_simple_text, nav_button, nav_button_spacing, nav_button_text, nav_button_face;
  string_hash nav_button_face_PC_FIGS, zoom_map_district_marker_text;
  string_hash zoom_map_meta_tag_box, zoom_map_meta_tag_header, zoom_map_meta_tag_text;
  string_hash ingame_timer, ingame_timer_text, radar, radar_heightline, radar_range_info, radar_poi;
  string_hash ui_loadingscreen;
  string_hash empty;
};

// The names, hashed on the first call and kept for the run.
const ui_record_names& ui_names();
// How many times the table was hashed (once per run).
uint32_t ui_names_build_count();

// The record names in table order, for the writers of demo layouts: one
// ".UIP3DW" and one ".UIP3DT" record per name.
constexpr uint32_t ui_record_name_count = 37;
extern const char* const ui_record_name_texts[ui_record_name_count];

// "AVAILABLE_LANGUAGES" (section "SKU"): registered for the ini files and
// the command line; nothing reads it.
extern development_option<mString> option_available_languages;

// The keyframe animation of the start-up player: a key is a time, a kind and
// one value (a packed ARGB colour or a float); a track is a kind and its
// null-terminated keys.
struct ui_keyframe {
  float time;
  uint32_t kind;
  union {
    uint32_t colour;
    float number;
  };
};
struct ui_keyframe_track {
  uint32_t kind;
  const ui_keyframe* const* keys;  // null-terminated
};
// The three tracks, null-terminated, built on the first call.
const ui_keyframe_track* const* ui_startup_animation_tracks();
