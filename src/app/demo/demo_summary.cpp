/*
 * Prints the closing report of a run to stdout, mostly one line a topic, from tallies that other
 * areas kept while the game ran. Most lines come from writer functions that fill a buffer lent by
 * print_line; the rest are formatted here from counters. Nothing is gathered here, so the call has
 * to come while those tallies still hold the run's figures. The order of the calls is the order of
 * the report, which ends with the frame counts and the exit code.
 */
#include "app/demo/demo_summary.h"

#include <cstdio>

#include "app/app.h"
#include "app/demo/reports/actors/ai_report.h"
#include "app/demo/reports/actors/animated_actor_report.h"
#include "app/demo/reports/actors/anim_report.h"
#include "app/demo/reports/city/city_life_report.h"
#include "app/demo/reports/city/city_view_report.h"
#include "app/demo/reports/story/cut_scene_report.h"
#include "app/demo/drives/demo_pad_script.h"
#include "app/demo/drives/demo_walk.h"
#include "app/demo/reports/actors/impact_report.h"
#include "app/demo/reports/actors/interface_report.h"
#include "app/demo/reports/city/light_report.h"
#include "app/demo/reports/story/mission_report.h"
#include "app/demo/reports/actors/ped_report.h"
#include "app/demo/reports/engine/pool_report.h"
#include "app/demo/reports/engine/polytube_report.h"
#include "app/demo/reports/engine/post_process_report.h"
#include "app/demo/reports/story/quest_report.h"
#include "app/demo/reports/actors/respawn_report.h"
#include "app/demo/reports/actors/fight_report.h"
#include "app/demo/reports/actors/weapon_report.h"
#include "app/demo/reports/city/world_objects_report.h"
#include "app/demo/reports/engine/draw_digest.h"
#include "app/demo/reports/engine/run_checksum.h"
#include "app/demo/reports/story/save_report.h"
#include "app/demo/reports/engine/sound_bank_report.h"
#include "app/demo/reports/engine/ui_report.h"
#include "app/city_links/district_streaming_link.h"
#include "app/game/game_flow.h"
#include "app/game/game_render.h"
#include "app/game/start_up_failures.h"
#include "app/hero_links/progression/hero_meters_link.h"
#include "app/seams/seam_report.h"
#include "app/city_links/road_network_link.h"
#include "d3d9/d3d9_control.h"
#include "render/scene_nodes/facades.h"

namespace {

// One summary line, as the area that kept the tally writes it.
template <class R>
void print_line(R (*write)(char* out, size_t size)) {
  // The writer must end its text with a zero within the 512 bytes, even when it has nothing to
  // tell, because printf reads the buffer next. Its return value is ignored, and R lets writers
  // with different return types share this template.
  char line[512];
  write(line, sizeof line);
  printf("%s\n", line);
}

// How long the game stood in its pause state (the pause menu, or a dialog
// that holds the game, as the respawn dialog does), from the game flow's
// trace: each stay runs from the frame the pause began to the frame the next
// state began, or to the run's last frame.
void print_paused_line(const game_flow_trace& trace, uint32_t last_frame) {
  // Only the first four stays are spelled out; later ones still count in the total.
  constexpr uint32_t shown = 4;
  uint32_t total = 0;
  uint32_t stays = 0;
  char spans[256] = "";
  int used = 0;
  for (uint32_t i = 0; i < trace.count; ++i) {
    if (trace.entries[i].state != flow_state_pause) continue;
    const uint32_t from = trace.entries[i].frame;
    const bool to_end = i + 1 == trace.count;
    // The end is exclusive. A pause from frame 90 that is the last entry of a run ending at frame
    // 100 gives 101 - 90 = 11 frames, the last one included.
    const uint32_t until = to_end ? last_frame + 1 : trace.entries[i + 1].frame;
    // A pause left in the frame it began has no length and is not counted as a stay. The test also
    // keeps the unsigned subtraction below from wrapping.
    if (until <= from) continue;
    total += until - from;
    // The count goes up here even when the stay is not printed, so the first stay already sees
    // stays == 1 below and gets no comma. snprintf returns the length it wanted, which can pass
    // the end of the buffer, or a negative number on error; in either case the guard stops further
    // writes, as the remaining size would wrap.
    if (stays++ < shown && used >= 0 && static_cast<size_t>(used) < sizeof spans) {
      // The printed last frame is inclusive: a pause from frame 120 with the next state at 150
      // counts 30 frames and reads "frames 120 to 149".
      if (to_end)
        used += snprintf(spans + used, sizeof spans - used, "%sfrom frame %u to the end", stays == 1 ? "" : ", ", from);
      else
        used += snprintf(spans + used, sizeof spans - used, "%sframes %u to %u", stays == 1 ? "" : ", ", from,
                         until - 1);
    }
  }
  if (stays == 0) {
    printf("game paused: 0 frames\n");
    return;
  }
  printf("game paused: %u frames (%s%s)\n", total, spans, stays > shown ? ", and more" : "");
}

}  // namespace

void demo_summary_print(double step, int exit_code) {
  // Seven significant digits, so a step of 1/30 prints as 0.03333333.
  printf("ruvade: %.7g s of game time a frame\n", step);
  const game_flow_trace& trace = game_flow_trace_get();
  printf("game flow:");
  for (uint32_t i = 0; i < trace.count; ++i) {
    printf("%s %s (%d) from frame %u", i == 0 ? "" : ",", game_flow_state_name(trace.entries[i].state),
           static_cast<int>(trace.entries[i].state), trace.entries[i].frame);
  }
  if (trace.count == 0) printf(" no state ran");
  // The trace counts changes it did not keep, so a cut list can be told from a full one.
  if (trace.dropped != 0) printf(", and %u more changes", trace.dropped);
  printf("\n");
  // The tick count serves as the number of the run's last frame, which closes a pause still open
  // at the end.
  print_paused_line(trace, app_stats.ticks);
  const district_streaming_tally& districts = district_streaming_tally_get();
  printf("districts loaded %u times, unloaded %u times, at most %u at once\n", districts.loads, districts.unloads,
         districts.most_loaded);
  printf("entities drawn %u times\n", frame_render_entity_draws());
  print_line(road_network_report_line);
  print_line(traffic_report_line);
  const city_view_totals city = city_view_totals_get();
  // The casts give %llu exactly the type it reads, whatever integer type the totals use.
  printf("city visibility over %u frames: at most %u regions in view and %u occluder quads, %llu legos drawn, "
         "%llu entities culled\n",
         city.frames, city.most_visible_regions, city.most_occluder_quads,
         static_cast<unsigned long long>(city.legos_drawn), static_cast<unsigned long long>(city.entities_culled));
  printf("mesh sections drawn %u times\n", frame_render_mesh_section_draws());
  printf("building facades: %llu face quads and %llu near cells added\n",
         static_cast<unsigned long long>(g_building_facade_totals.quads),
         static_cast<unsigned long long>(g_building_facade_totals.near_cells));
  print_line(post_process_report_line);
  print_line(polytube_report_line);
  print_line(light_report_line);
  print_line(ui_report_front_end_line);
  print_line(ui_report_line);
  print_line(ui_report_events_line);
  print_line(animated_actor_report_line);
  print_line(anim_report_line);
  print_line(ai_report_line);
  print_line(ped_report_line);
  print_line(zombie_report_line);
  print_line(mission_report_line);
  print_line(cut_scene_report_line);
  print_line(respawn_report_line);
  print_line(quest_report_line);
  print_line(quest_report_notices_line);
  print_line(save_report_line);
  print_line(city_life_report_line);
  print_line(interface_report_line);
  print_line(interface_report_damage_path_line);
  print_line(fight_report_line);
  print_line(weapon_report_line);
  print_line(world_objects_report_line);
  print_line(world_objects_engine_line);
  print_line(interface_report_orbiter_line);
  print_line(impact_report_line);
  print_line(hero_meters_report_line);
  print_line(combo_tracker_report_line);
  print_line(interface_report_hero_script_line);
  print_line(demo_pad_script_line);
  print_line(demo_pad_script_moves_line);
  print_line(demo_pad_script_reel_line);
  {
    // Only a run with a walk has its line.
    char line[512];
    demo_walk_line(line, sizeof line);
    // print_line would put out a blank line for an empty text, so this one is tested first.
    if (line[0] != '\0') printf("%s\n", line);
  }
  // How full each of the engine's fixed pools got, so a pool that never
  // filled shows.
  for (uint32_t i = 0; i < pool_report_pool_count; ++i) {
    // The writer also takes the pool's index, which print_line cannot pass on.
    char line[256];
    pool_report_line(i, line, sizeof line);
    printf("%s\n", line);
  }
  print_line(pool_report_traffic_line);
  print_line(pool_report_voices_line);
  print_line(sound_bank_report_line);
  // What reached the Direct3D 9 stand-in: every rendered frame presents.
  const uint32_t presented = d3d9_control_presents();
  const uint64_t device_calls = d3d9_control_total_calls();
  // Whole-number division: 1259 calls over 10 frames shows as 125. A run that presented nothing
  // shows 0 instead of dividing by zero.
  printf("frames presented %u, device calls per frame %llu\n", presented,
         static_cast<unsigned long long>(presented != 0 ? device_calls / presented : 0));
  print_line(draw_digest_line);
  print_line(run_checksum_line);
  // What of the data the game needs did not load, next to the exit code it
  // gives.
  print_line(start_up_failures_line);
  // The service-table members play left at their defaults, as the world
  // first stood loaded.
  if (const seam_report* seams = seam_report_taken()) {
    char line[128];
    seam_report_count_line(*seams, line, sizeof line);
    printf("%s\n", line);
  } else {
    // The line is printed even without a report, so a missing count is not mistaken for a count of
    // zero.
    printf("seams: not taken, no world frame ran\n");
  }
  printf("world frames %u, frames ticked %u, frames rendered %u, simulated seconds %.3f, exit code %d\n",
         trace.world_frames, app_stats.ticks, app_stats.renders, app_stats.simulated_seconds, exit_code);
  // Output to a file or pipe is usually held in a buffer, so the flush hands the report over
  // before whatever the process does next.
  fflush(stdout);
}
