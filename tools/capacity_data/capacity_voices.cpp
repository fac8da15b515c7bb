#include "capacity_data/capacity_voices.h"

#include <cstdint>

#include "core/strings/string_hash.h"
#include "demo_data/demo_folder.h"
#include "fixtures/entities/entity_image_writer.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/sound/sound_resource_writers.h"

namespace {

constexpr uint32_t entity_template_type = 92;

}  // namespace

const std::vector<const char*>& capacity_sound_events() {
  static const std::vector<const char*> events = {
      // The hero: his start, his steps and hand plants, his web's stretch and
      // release and his wall attach, his suit's change and points.
      "start_hero", "play_footstep", "hand_slap", "wall_attach", "ch_quellan_web_stretch", "ch_quellan_web_release",
      "ch_quellan_red_to_black", "ch_quellan_black_to_red", "ui_gain_black_points", "ui_gain_red_points",
      // The orbs' rewards, paid out on the hero.
      "orb_xp_proportional", "orb_xp_wall", "orb_xp_air", "orb_xp_ground", "orb_xp_momentum",
      // A ragdoll against the world ("impact" itself is the demo's).
      "wall_impact",
      // The interface: the menus, dialogs, the loading screen and the HUD.
      "ui_scroll_up", "ui_scroll_down", "ui_scroll_left", "ui_scroll_right", "ui_button_ok", "ui_button_cancel",
      "ui_button_up", "ui_button_down", "ui_objectives_on", "ui_objectives_off", "ui_loading_mute",
      "ui_loading_unmute", "ui_district_on", "ui_rescue_locator", "UNPAUSE_START",
      // The missions' end.
      "stop_voice_bus"};
  return events;
}

const std::vector<const char*>& capacity_sound_parameters() {
  static const std::vector<const char*> parameters = {
      "force", "orb_xp_proportional_award_amount", "orb_xp_wall_award_amount", "orb_xp_air_award_amount",
      "orb_xp_ground_award_amount", "orb_xp_momentum_award_amount"};
  return parameters;
}

void add_capacity_voices(demo_folder_additions& additions) {
  additions.sound_index = [](sound_index_writer& index) {
    uint32_t id = static_cast<uint32_t>(index.entries.size()) + 1;
    for (const char* event : capacity_sound_events()) index.add("event", event, id++);
    for (const char* parameter : capacity_sound_parameters()) index.add("rpcp", parameter, id++);
  };
  // A plain entity is all a light vehicle needs: the pool hides and shows
  // it, places it on its record and fades it; the record draws it.
  additions.level_pack = [](pack_writer& level) {
    entity_image_contents light;
    light.id = compute_string_hash(capacity_light_vehicle_entity);
    light.name = capacity_light_vehicle_entity;
    level.add(capacity_light_vehicle_entity, entity_template_type, entity_image_write(light));
  };
}
