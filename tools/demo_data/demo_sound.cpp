#include "demo_data/demo_sound.h"

#include <cstdint>

#include "core/strings/string_hash.h"
#include "fixtures/city/city_writer.h"
#include "fixtures/entities/entity_image_writer.h"
#include "fixtures/interfaces/interface_writer_rewards.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/sound/sound_bank_writer.h"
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
  // A voice: the near records' engine sounds play on it.
  light.interface_table = true;
  light.interfaces.push_back(sound_interface_schema().table_entry());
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

namespace {

// The id the index gives a name of a kind; 0 when it has none.
uint32_t index_id(const sound_index_writer& index, const char* kind, const char* name) {
  const uint32_t k = compute_string_hash(kind);
  const uint32_t n = compute_string_hash(name);
  for (const sound_index_writer::entry& e : index.entries)
    if (e.kind == k && e.name == n) return e.id;
  return 0;
}

}  // namespace

std::vector<std::pair<std::string, std::vector<uint8_t>>> demo_sound_banks(const sound_index_writer& index,
                                                                           const sound_map_writer& map) {
  const uint32_t event_kind = compute_string_hash("event");
  const uint32_t intensity = index_id(index, "state", "music_intensity");
  const uint32_t act = index_id(index, "state", "act");
  const uint32_t time_of_day = index_id(index, "state", "time_of_day");
  const uint32_t ambience[2] = {compute_string_hash(demo_ambience_events[0]),
                                compute_string_hash(demo_ambience_events[1])};
  std::vector<std::pair<std::string, std::vector<uint8_t>>> banks;
  for (const sound_map_writer::group& g : map.groups)
    for (const std::string& name : g.banks) {
      sound_bank_writer bank = sound_bank_writer::named(name);
      if (name == "common") {
        // A blip per event, its pitch from its name so that each sounds its
        // own; the ambiences a longer hum.
        for (const sound_index_writer::entry& e : index.entries) {
          if (e.kind != event_kind) continue;
          const bool hum = e.name == ambience[0] || e.name == ambience[1];
          bank.add_tone(e.id, 200 + e.name % 1000, hum ? 2000 : 150 + e.name % 100,
                        hum ? platform::sound_shape_noise : platform::sound_shape_sine, hum ? 96 : 200);
        }
        for (uint32_t i = 0; i < 3; ++i) {
          const uint32_t value = index_id(index, "state", demo_music_intensities[i]);
          if (intensity != 0 && value != 0) bank.add_music_loop(intensity, value, 110 + 55 * i, 2000);
        }
        for (uint32_t i = 0; i < 4; ++i) {
          const uint32_t value = index_id(index, "state", demo_times_of_day[i]);
          if (time_of_day != 0 && value != 0)
            bank.add_music_loop(time_of_day, value, 65 + 8 * i, 8000, platform::sound_shape_sine, 120);
        }
      } else {
        const uint32_t value = index_id(index, "state", name.c_str());
        const uint32_t pitch = 82 + 20 * static_cast<uint32_t>(banks.size());
        if (act != 0 && value != 0) bank.add_music_loop(act, value, pitch, 4000);
      }
      banks.emplace_back(name, bank.finish());
    }
  return banks;
}
