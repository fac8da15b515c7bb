/*
 * Hooks the demo's reports and drives into the game's frame through one constant table that pairs
 * a point of the frame with a callback. Install walks the table to register each entry, and remove
 * walks the same table to take each one out, so a new entry needs no change to either function.
 * The callbacks are small lambdas that drop whichever of the world and time step their target does
 * not need. Entries of one point depend on their place in the table: the run checksum, for
 * example, comes after the walk, crate drop, pad script and capacity scene steps of the same
 * frame.
 */
#include "app/demo/demo_observers.h"

#include "app/demo/reports/actors/ai_report.h"
#include "app/demo/reports/actors/animated_actor_report.h"
#include "app/demo/reports/city/city_life_report.h"
#include "app/demo/reports/city/city_view_report.h"
#include "app/demo/reports/engine/draw_digest.h"
#include "app/demo/reports/actors/fight_report.h"
#include "app/demo/reports/actors/respawn_report.h"
#include "app/demo/reports/actors/weapon_report.h"
#include "app/demo/drives/capacity_scene.h"
#include "app/demo/drives/demo_crate_drop.h"
#include "app/demo/drives/demo_pad_script.h"
#include "app/demo/drives/demo_pause.h"
#include "app/demo/drives/demo_walk.h"
#include "app/demo/drives/hero_ground_probe.h"
#include "app/demo/reports/actors/interface_report.h"
#include "app/demo/reports/story/mission_report.h"
#include "app/demo/reports/story/quest_report.h"
#include "app/demo/reports/actors/ped_report.h"
#include "app/demo/reports/engine/pool_report.h"
#include "app/demo/reports/engine/run_checksum.h"
#include "app/demo/reports/story/save_report.h"
#include "app/demo/reports/engine/ui_report.h"
#include "app/demo/reports/city/world_objects_report.h"
#include "app/world_frame/frame_observers.h"

namespace {

// One row of the table. A function that must run at two points gets two rows, each with its own
// lambda, as respawn_report_sample does after the AI step and once the world is rendered.
struct placed_observer {
  uint32_t point;
  frame_observer observer;
};

// In the order they run at each point: the walk moves the hero before the
// probe looks under him.
constexpr placed_observer observers[] = {
    {frame_point_after_animation, [](world*, float) { animated_actor_report_sample(); }},
    {frame_point_after_animation, [](world*, float) { interface_report_sample(); }},
    {frame_point_after_ai, [](world*, float) { ai_report_sample(); }},
    {frame_point_after_ai, [](world*, float) { ped_report_sample(); }},
    {frame_point_after_ai, [](world*, float) { mission_report_sample(); }},
    {frame_point_after_ai, [](world*, float) { quest_report_sample(); }},
    {frame_point_after_ai, [](world*, float) { save_report_sample(); }},
    {frame_point_after_ai, [](world*, float) { fight_report_sample(); }},
    {frame_point_after_ai, [](world*, float) { respawn_report_sample(); }},
    {frame_point_after_ai, [](world*, float) { weapon_report_sample(); }},
    {frame_point_after_ai, [](world*, float) { city_life_report_sample(); }},
    {frame_point_after_triggers, [](world* w, float dt) { demo_walk_step(w, dt); }},
    {frame_point_after_triggers, [](world* w, float) { hero_ground_probe_step(w); }},
    {frame_point_after_triggers, [](world* w, float) { demo_crate_drop_step(w); }},
    {frame_point_after_triggers, [](world* w, float) { demo_pad_script_step(w); }},
    {frame_point_after_triggers, [](world* w, float) { capacity_scene_step(w); }},
    {frame_point_after_triggers, [](world* w, float) { run_checksum_frame(w); }},
    {frame_point_after_triggers, [](world*, float) { pool_report_sample(); }},
    {frame_point_after_triggers, [](world*, float) { world_objects_report_sample(); }},
    {frame_point_world_rendered, [](world*, float) { city_view_report_frame(); }},
    {frame_point_world_rendered, [](world*, float) { draw_digest_frame(); }},
    {frame_point_world_rendered, [](world*, float) { ui_report_frame(); }},
    {frame_point_world_rendered, [](world*, float) { demo_pause_drive_step(); }},
    // The respawn comes from the dialog's close, while the world stands.
    {frame_point_world_rendered, [](world*, float) { respawn_report_sample(); }},
    {frame_point_world_rendered, [](world*, float) { demo_pad_script_paused_step(); }},
    {frame_point_front_end_rendered, [](world*, float) { ui_report_front_end_frame(); }},
};

}  // namespace

void demo_observers_install() {
  // On a first install this asks to remove callbacks that were never added, so
  // frame_observer_remove has to accept unknown ones. Without this call, two installs followed by
  // two frames would give four samples instead of two.
  demo_observers_remove();  // installed twice, each still runs once a point
  for (const placed_observer& o : observers) frame_observer_add(o.point, o.observer);
}

void demo_observers_remove() {
  // The callback alone identifies an entry, without its point. That works because both functions
  // read the same table and so pass the same callback values.
  for (const placed_observer& o : observers) frame_observer_remove(o.observer);
}
