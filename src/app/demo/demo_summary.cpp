#include "app/demo/demo_summary.h"

#include <cstdio>

#include "app/app.h"
#include "app/demo/ai_report.h"
#include "app/demo/animated_actor_report.h"
#include "app/demo/city_view_report.h"
#include "app/demo/demo_pad_script.h"
#include "app/demo/interface_report.h"
#include "app/demo/ped_report.h"
#include "app/demo/post_process_report.h"
#include "app/demo/run_checksum.h"
#include "app/district_streaming_link.h"
#include "app/game_flow.h"
#include "app/game_render.h"
#include "app/hero_meters_link.h"
#include "app/road_network_link.h"
#include "d3d9/d3d9_control.h"

void demo_summary_print(double step, int exit_code) {
  printf("ruvade: %.7g s of game time a frame\n", step);
  const game_flow_trace& trace = game_flow_trace_get();
  printf("game flow:");
  for (uint32_t i = 0; i < trace.count; ++i) {
    printf("%s %s (%d) from frame %u", i == 0 ? "" : ",", game_flow_state_name(trace.entries[i].state),
           static_cast<int>(trace.entries[i].state), trace.entries[i].frame);
  }
  if (trace.count == 0) printf(" no state ran");
  if (trace.dropped != 0) printf(", and %u more changes", trace.dropped);
  printf("\n");
  const district_streaming_tally& districts = district_streaming_tally_get();
  printf("districts loaded %u times, unloaded %u times, at most %u at once\n", districts.loads, districts.unloads,
         districts.most_loaded);
  printf("entities drawn %u times\n", frame_render_entity_draws());
  char road_line[256];
  road_network_report_line(road_line, sizeof(road_line));
  printf("%s\n", road_line);
  char traffic_line[192];
  traffic_report_line(traffic_line, sizeof(traffic_line));
  printf("%s\n", traffic_line);
  const city_view_totals city = city_view_totals_get();
  printf("city visibility over %u frames: at most %u regions in view and %u occluder quads, %llu legos drawn, "
         "%llu entities culled\n",
         city.frames, city.most_visible_regions, city.most_occluder_quads,
         static_cast<unsigned long long>(city.legos_drawn), static_cast<unsigned long long>(city.entities_culled));
  printf("mesh sections drawn %u times\n", frame_render_mesh_section_draws());
  char post_process_line[160];
  post_process_report_line(post_process_line, sizeof(post_process_line));
  printf("%s\n", post_process_line);
  char animated_line[160];
  animated_actor_report_line(animated_line, sizeof(animated_line));
  printf("%s\n", animated_line);
  char ai_line[256];
  ai_report_line(ai_line, sizeof(ai_line));
  printf("%s\n", ai_line);
  char ped_line[192];
  ped_report_line(ped_line, sizeof(ped_line));
  printf("%s\n", ped_line);
  char interface_line[256];
  interface_report_line(interface_line, sizeof(interface_line));
  printf("%s\n", interface_line);
  char damage_path_line[256];
  interface_report_damage_path_line(damage_path_line, sizeof(damage_path_line));
  printf("%s\n", damage_path_line);
  char orbiter_line[256];
  interface_report_orbiter_line(orbiter_line, sizeof(orbiter_line));
  printf("%s\n", orbiter_line);
  char meters_line[160];
  hero_meters_report_line(meters_line, sizeof(meters_line));
  printf("%s\n", meters_line);
  char combo_line[160];
  combo_tracker_report_line(combo_line, sizeof(combo_line));
  printf("%s\n", combo_line);
  char controller_line[512];
  demo_pad_script_line(controller_line, sizeof(controller_line));
  printf("%s\n", controller_line);
  // What reached the Direct3D 9 stand-in: every rendered frame presents.
  const uint32_t presented = d3d9_control_presents();
  const uint64_t device_calls = d3d9_control_total_calls();
  printf("frames presented %u, device calls per frame %llu\n", presented,
         static_cast<unsigned long long>(presented != 0 ? device_calls / presented : 0));
  run_checksum_print(stdout);
  printf("world frames %u, frames ticked %u, frames rendered %u, simulated seconds %.3f, exit code %d\n",
         trace.world_frames, app_stats.ticks, app_stats.renders, app_stats.simulated_seconds, exit_code);
  fflush(stdout);
}
