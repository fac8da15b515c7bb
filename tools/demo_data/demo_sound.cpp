#include "demo_data/demo_sound.h"

#include <cstdint>

#include "core/strings/string_hash.h"
#include "fixtures/city/city_writer.h"
#include "fixtures/entities/entity_image_writer.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/sound/sound_resource_writers.h"

namespace {

constexpr uint32_t audio_box_set_type = 87;
constexpr uint32_t entity_template_type = 92;
// The box reaches from under the street to over the roofs.
constexpr float ambience_height = 120.0f;

}  // namespace

const std::vector<const char*>& demo_sound_game_events() {
  static const std::vector<const char*> events = {
      // The hero: his start, his steps and hand plants, his web's stretch and
      // release and his wall attach, his suit's change and points.
      "start_hero", "play_footstep", "hand_slap", "wall_attach", "ch_quellan_web_stretch", "ch_quellan_web_release",
      "ch_quellan_red_to_black", "ch_quellan_black_to_red", "ui_gain_black_points", "ui_gain_red_points",
      // The orbs' rewards, paid out on the hero.
      "orb_xp_proportional", "orb_xp_wall", "orb_xp_air", "orb_xp_ground", "orb_xp_momentum",
      // A ragdoll against the world ("impact" itself is the vehicles').
      "wall_impact",
      // The interface: the menus, dialogs, the loading screen and the HUD.
      "ui_scroll_up", "ui_scroll_down", "ui_scroll_left", "ui_scroll_right", "ui_button_ok", "ui_button_cancel",
      "ui_button_up", "ui_button_down", "ui_objectives_on", "ui_objectives_off", "ui_loading_mute",
      "ui_loading_unmute", "ui_district_on", "ui_rescue_locator", "UNPAUSE_START",
      // The missions' end.
      "stop_voice_bus"};
  return events;
}

const std::vector<const char*>& demo_sound_game_parameters() {
  static const std::vector<const char*> parameters = {
      "force", "orb_xp_proportional_award_amount", "orb_xp_wall_award_amount", "orb_xp_air_award_amount",
      "orb_xp_ground_award_amount", "orb_xp_momentum_award_amount"};
  return parameters;
}

uint32_t add_demo_sound_game_names(sound_index_writer& index, uint32_t next) {
  for (const char* event : demo_sound_game_events()) index.add("event", event, next++);
  for (const char* parameter : demo_sound_game_parameters()) index.add("rpcp", parameter, next++);
  for (const char* ambience : demo_ambience_events) index.add("event", ambience, next++);
  return next;
}

void add_demo_light_vehicle(pack_writer& level_pack) {
  entity_image_contents light;
  light.id = compute_string_hash(demo_light_vehicle_entity);
  light.name = demo_light_vehicle_entity;
  level_pack.add(demo_light_vehicle_entity, entity_template_type, entity_image_write(light));
}

const char* demo_district_ambience(const city_region_layout& district) {
  return demo_ambience_events[(district.column + district.row) % 2];
}

void add_demo_district_ambience(pack_writer& district_pack, const city_region_layout& district) {
  region_audio_box_writer set;
  region_audio_box_writer::box box;
  box.id = compute_string_hash(district.name.c_str());
  // The same ambience in every act, low and high alike; leaving stops it.
  const uint32_t event = compute_string_hash(demo_district_ambience(district));
  box.start_low = box.start_high = {event, event, event};
  const uint32_t stop = compute_string_hash("stop_voice_bus");
  box.stop_low = box.stop_high = {stop, stop, stop};
  box.centre = vector3d(district.centre[0], 0.0f, district.centre[2]);
  box.half = vector3d(district.half_extents[0], ambience_height, district.half_extents[2]);
  set.boxes.push_back(box);
  district_pack.add(district.name, audio_box_set_type, set.finish());
}
