/*
 * Turns samples of the hero's hit points and of the running respawn count into counted events with
 * the frames they were noticed on. respawn_report_sample gathers the values and
 * respawn_report_note compares them with the state kept here from the last sample, so the samples
 * must come in frame order. The line then lists the first few frames of each kind.
 */
#include "app/demo/reports/actors/respawn_report.h"

#include <cstdio>

#include "app/game/game.h"
#include "app/story_links/ui_game_link.h"
#include "app/world_frame/world.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "interfaces/runtime/interface_save_data.h"

namespace {

respawn_report_events events;
bool was_alive = false;
bool seen_alive = false;
uint32_t respawns_seen = 0;

// The count must already include the new event, so it is at least 1. The first event goes to index
// 0, and a fifth is counted but its frame is not kept.
void keep(uint32_t* frames, uint32_t count, uint32_t frame) {
  if (count <= respawn_report_events::kept) frames[count - 1] = frame;
}

// ", on frames a, b, c and N more" after the count, or nothing.
int write_frames(char* out, size_t size, const uint32_t* frames, uint32_t count) {
  if (count == 0) return std::snprintf(out, size, "%s", "");
  const uint32_t shown = count < respawn_report_events::kept ? count : respawn_report_events::kept;
  int n = std::snprintf(out, size, " (on frame%s", count == 1 ? "" : "s");
  // n adds up the wanted lengths, so once it reaches size the text is cut and writing must stop,
  // or size - n would wrap.
  for (uint32_t i = 0; i < shown && n >= 0 && static_cast<size_t>(n) < size; ++i)
    n += std::snprintf(out + n, size - n, "%s %u", i == 0 ? "" : ",", frames[i]);
  if (count > shown && n >= 0 && static_cast<size_t>(n) < size)
    n += std::snprintf(out + n, size - n, " and %u more", count - shown);
  if (n >= 0 && static_cast<size_t>(n) < size) n += std::snprintf(out + n, size - n, ")");
  return n;
}

}  // namespace

void respawn_report_note(bool hero_alive, uint32_t respawn_count, uint32_t frame) {
  // Only a hero seen standing can fall: a hero not yet placed has no hit
  // points to lose.
  if (seen_alive && was_alive && !hero_alive) {
    ++events.deaths;
    keep(events.death_frames, events.deaths, frame);
  }
  if (hero_alive) seen_alive = true;
  was_alive = hero_alive;
  // One step per respawn: a count going from 0 to 2 in a single sample on frame 9 records frame 9
  // twice.
  while (respawns_seen < respawn_count) {
    ++respawns_seen;
    ++events.respawns;
    keep(events.respawn_frames, events.respawns, frame);
  }
}

void respawn_report_sample() {
  const entity* hero = g_world != nullptr ? g_world->hero : nullptr;
  float hit_points = 0.0f;
  float maximum = 0.0f;
  // Both the hero and the hit point read must succeed; otherwise a missing hero would pass for a
  // dead one.
  const bool has_points =
      hero != nullptr &&
      damage_interface_hit_points(entity_get_interface(hero, interface_type_damage), &hit_points, &maximum);
  // Without a hero or his damage interface nothing is known: the last
  // state stands.
  const bool alive = has_points ? hit_points > 0.0f : was_alive;
  respawn_report_note(alive, ui_game_respawn_count(), g_game != nullptr ? g_game->frame_count : 0);
}

const respawn_report_events& respawn_report_get() { return events; }

void respawn_report_reset() {
  events = respawn_report_events{};
  was_alive = seen_alive = false;
  respawns_seen = 0;
}

int respawn_report_line(char* out, size_t size) {
  if (out == nullptr || size == 0) return 0;
  int n = std::snprintf(out, size, "respawns: %u", events.respawns);
  if (n >= 0 && static_cast<size_t>(n) < size)
    n += write_frames(out + n, size - n, events.respawn_frames, events.respawns);
  if (n >= 0 && static_cast<size_t>(n) < size) n += std::snprintf(out + n, size - n, "; hero deaths: %u", events.deaths);
  if (n >= 0 && static_cast<size_t>(n) < size)
    n += write_frames(out + n, size - n, events.death_frames, events.deaths);
  // A formatting error gives 0, and a cut line gives the characters that fit without the
  // terminator.
  if (n < 0) return 0;
  return static_cast<size_t>(n) < size ? n : static_cast<int>(size - 1);
}
