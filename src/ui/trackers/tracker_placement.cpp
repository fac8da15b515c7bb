// The HUD's late step for the entity trackers: after the hero and the
// camera have moved, each tracker's icon is projected onto the HUD screen
// with its edge arrows, up/down frames and distance text, and its target
// ring is placed.

#include <cmath>
#include <cstdio>

#include "core/strings/mstring.h"
#include "entity/model/entity_base.h"
#include "interfaces/player/player_interface.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "render/city/passes/world_view_setup.h"
#include "render/city/view/world_view.h"
#include "ui/root/ui_game_links.h"
#include "ui/radar/poi_placement.h"
#include "ui/radar/poi_widget.h"
#include "ui/trackers/entity_tracker.h"
#include "entity/model/services/game_state.h"

namespace {

constexpr float frame_height = 20.0f;
constexpr float upright = 0.9f;
constexpr int32_t line_check_period = 15;

float length_of(const vector3d& v) { return std::sqrt(vector3d_length_squared(v)); }

}  // namespace

// Icons of these kinds can be hidden by the combat target and by the range and sight tests in
// is_icon_wanted(); place() leaves other kinds shown.
bool tracker_icon_hides(int32_t icon) { return icon == 2 || icon == 3 || icon == 16 || icon == 17; }

// Takes one snapshot of the camera and hero, so all trackers placed with it agree. Without a hero
// the hero's fields keep their defaults.
tracker_view tracker_view_now() {
  tracker_view v;
  const matrix4x4& cam = g_world_view.camera;
  v.camera = vector3d(cam.m[3][0], cam.m[3][1], cam.m[3][2]);
  v.camera_x = vector3d(cam.m[0][0], cam.m[0][1], cam.m[0][2]);
  v.view = render_view_matrix();
  v.projection = render_projection_matrix();
  v.fov_degrees = camera_fov_degrees();
  if (entity_base* hero = game_hero()) {
    hero->get_abs_position(v.hero);
    if (hero->world_po != nullptr) v.hero_up = vector3d(hero->world_po->m[1][0], hero->world_po->m[1][1], hero->world_po->m[1][2]);
    if (interface_table_has(hero, interface_type_player))
      if (auto* pi = static_cast<player_interface*>(entity_get_interface(hero, interface_type_player))) {
        entity_handle t = 0;
        pi->get_combat_target(&t);
        v.combat_target = t;
      }
  }
  return v;
}

bool entity_tracker::is_icon_wanted(const tracker_view& v, const vector3d& point) {
  if (vector3d_length_squared(vector3d_sub(point, v.camera)) > outer_ring_radius * outer_ring_radius) return false;
  if (v.occlusion && !poi_occlusion_check(outer_ring_radius, point, v.camera)) return false;
  // The line check runs on one call in 15 and its answer is reused in between. Calls that return
  // early above do not count down, so the period counts calls that get this far, not frames.
  if (line_frames <= 0) {
    line_clear = poi_line_check(v.camera, point) ? 0 : 1;
    line_frames = line_check_period;
  }
  --line_frames;
  return line_clear != 0;
}

void entity_tracker::place_wpt_widget(const vector3d& point) {
  if (entity_base* ring = wpt->ring()) ring->set_rel_position(vector3d_add(point, wpt->offset));
}

bool entity_tracker::place(const tracker_view& v) {
  auto* e = static_cast<entity_base*>(entity_from_handle(entity));
  const bool poi_active = poi != nullptr && poi->active != 0;
  if (e == nullptr || (!poi_active && wpt_active == 0)) {
    // An inactive POI of this icon kind also switches its fog off here, because the rest of the
    // placement is skipped.
    if (e != nullptr && poi != nullptr && poi->active == 0 && poi->icon == 3) set_fog_active(false);
    return false;
  }
  vector3d at;
  e->get_abs_position(at);
  const vector3d a = vector3d_add(at, icon_offset), b = vector3d_add(at, stealth_widget_offset);
  bool shown = poi_active;
  const bool in_range = wpt_active != 0 &&
                        vector3d_length_squared(vector3d_sub(a, v.camera)) <= inner_ring_radius * inner_ring_radius;
  IGO3DPoiSimpleWidget* icon = poi != nullptr ? poi->icon_widget : nullptr;
  // Cleared for each tracker, so that one tracker's occlusion cannot leak into the projection of
  // the next.
  g_poi_occluded = 0;
  // An icon showing its life bar skips the hiding tests altogether.
  if (shown && !(icon != nullptr && icon->life_bar_shown != 0) && tracker_icon_hides(poi->icon))
    shown = v.combat_target != entity && is_icon_wanted(v, a);

  poi_edge_flags flags;
  const vector3d screen =
      hud_project_point_with(shown ? a : b, v.view, v.projection, v.fov_degrees, g_poi_occluded != 0, flags);
  const bool behind = screen.z < 0.0f;
  const vector3d d = vector3d_sub(poi_active ? a : b, v.camera);
  const vector3d n = vector3d_cross(v.camera_x, v.hero_up);
  const bool behind_plane = vector3d_dot(d, n) < 0.0f;

  bool up = false, down = false;
  // While the hero stands nearly upright, the up and down frames come from the height against the
  // camera: a point 25 above it lights the up frame, one 15 above lights neither. When the hero is
  // tilted further, world height says little about the screen, so the projection's edge flags
  // decide.
  if (v.hero_up.y > upright) {
    // Distance here is measured across the ground only, and always_draw_up_down lifts the limit.
    if (std::sqrt(d.x * d.x + d.z * d.z) < outer_ring_radius || always_draw_up_down != 0) {
      up = d.y > frame_height;
      if (!up) down = d.y < -frame_height;
    }
  } else {
    up = flags.above != 0;
    down = flags.below != 0;
  }

  if (stealth_widget != nullptr) {
    stealth_widget->set_facing(behind_plane, behind);
    stealth_widget->set_position(screen.x, screen.y);
  }
  if (icon != nullptr) {
    icon->SetPosition2D(screen.x, screen.y);
    icon->left_arrow_on = flags.off_left;
    icon->right_arrow_on = flags.off_right;
    icon->frame_up_on = up ? 1 : 0;
    icon->frame_down_on = down ? 1 : 0;
    if (poi->icon == 2 || poi->icon == 3 || poi->icon == 17) icon->last_flag = (flags.off_left | flags.off_right) != 0;
  }
  if (wpt_active != 0) {
    // wpt is used without a null test, so wpt_active may be nonzero only while wpt is set.
    wpt->set_in_range(in_range);
    place_wpt_widget(a);
  }
  // Measured from the hero, not the camera, to the entity itself without the icon's offset, and
  // cut to a whole number: 12.9 reads 12.
  const int32_t distance = static_cast<int32_t>(length_of(vector3d_sub(at, v.hero)));
  if (poi_active) {
    if (icon != nullptr) icon->text_shown = show_distance_info;
    // This is how the placement tells draw_pois() whether to draw, so placing has to come before
    // drawing in a frame.
    poi->last_active = shown && poi->dot_visible != 0 ? 1 : 0;
    if (show_distance_info != 0) std::snprintf(poi->distance_text, sizeof poi->distance_text, "%d", distance);
  }
  if (icon != nullptr) {
    char text[32];
    std::snprintf(text, sizeof text, "%d", distance);
    icon->SetTimerText(mString(text));
    icon->timer_value = static_cast<float>(distance);
  }
  // TODO(ui): the stealth widget's inner widget would take camera_scale_at
  // (the current camera, d) here; nothing makes a stealth widget, since
  // what makes one is not known.
  return true;
}

void entity_tracker_table::place_on_screen(const tracker_view& v) {
  // Each tracker is placed under the table's lock: a script thread may
  // remove one between two placements, never during one.
  guard held(*this);
  // lookup() enters the same lock again, which works because it is recursive. place() must not add
  // or remove entries of entity_map while this loop walks it.
  for (const auto& [entity, handle] : entity_map)
    if (entity_tracker* t = lookup(handle)) t->place(v);
}

void entity_tracker_table::place_on_screen() { place_on_screen(tracker_view_now()); }

void entity_tracker_table::draw_pois() {
  for_each([](uint32_t, entity_tracker& t) {
    if (t.poi != nullptr && t.poi->active != 0 && t.poi->last_active != 0 && t.poi->icon_widget != nullptr)
      t.poi->icon_widget->Draw();
    // Drawn whether or not the POI is active, as it does not depend on last_active.
    if (t.stealth_widget != nullptr) t.stealth_widget->draw();
  });
}
