/*
 * Runs a full-screen 3D city map: a camera looking down on the world, a pool of points drawn as
 * markers, and the black fades into and out of it. ToggleShown drives a session: opening adds the
 * points, saves the game view and takes over the free camera, and closing undoes this. While open,
 * Update moves timers, look point and camera and then projects the points to the screen. Draw
 * paints either the fade or the markers and notes which point lies under the screen centre, and
 * the buttons act on that point. The first timer serves both the fades and the glide of a snap.
 * Points live in a pool of fixed size, and the active list holds pointers into it.
 */
#include "ui/zoommap/igo_zoom_map.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <new>
#include <utility>

#include "audio/game_sound_objects.h"
#include "core/debug/debug.h"
#include "core/math/vector4.h"
#include "core/strings/string_hash.h"
#include "entity/events/event_registry.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_names.h"
#include "hero/cameras/camera.h"
#include "hero/progression/meter_manager.h"
#include "render/city/view/world_view.h"
#include "hwospc/input/devices/input_device.h"
#include "hwospc/input/input_mgr.h"
#include "ui/front_end/nav_button_widget.h"
#include "ui/movies/movie_manager.h"
#include "ui/radar/igo_radar_widget.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/root/ui_game_links.h"
#include "ui/trackers/entity_tracker.h"
#include "ui/trackers/entity_tracker_links.h"
#include "ui/text/text.h"
#include "ui/widgets/scene/camera_widget.h"
#include "ui/widgets/widget.h"
#include "ui/zoommap/zoom_map_markers.h"
#include "world/missions/quests/quest_giver_record.h"
#include "world/peds/spawn_tables/tables/active_spawn_item.h"
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"
#include "entity/model/services/game_state.h"

namespace {

// The map's own angles: half_pi is one float step below the core's and
// three_half_pi two steps above it, and the map is drawn with these.
constexpr float two_pi = 6.2831853f;
constexpr float half_pi = 1.5707963f;
constexpr float three_half_pi = 4.7123890f;

bool valid_index(int32_t index) { return index >= 0 && index < IGO3DZoomMap::poi_count; }

// Stick values below 0.1 count as rest; the rest is kept to [-1, 1].
float dead_zoned(float v) {
  // The remaining range is not rescaled, so the result jumps from 0 to 0.1 at the edge of the dead
  // zone: 0.09 gives 0, 0.1 gives 0.1 and 1.3 gives 1.
  if (std::fabs(v) < 0.1f) return 0.0f;
  return std::clamp(v, -1.0f, 1.0f);
}

matrix4x4 translation(const vector3d& at) {
  matrix4x4 m;
  matrix4x4_translation(m, at);
  return m;
}

// Every matrix of the camera's chain is affine.
matrix4x4 product(const matrix4x4& a, const matrix4x4& b) {
  matrix4x4 out;
  return matrix4x4_multiply(out, a, b);
}

}  // namespace

// The row number is the district number: the constructor stores it in each district marker and
// neighbourhood_name reads the same row, so inserting or moving a row renumbers the districts
// after it. The two numbers are ground x and z; the markers are placed at height 0.
const zoom_map_district zoom_map_districts[IGO3DZoomMap::slot_widget_count] = {
    {"LIBERTY ISLAND", 5700, -300},          {"GOVERNORS ISLAND", 5034, 1052},
    {"ELLIS ISLAND", 4763, -568},            {"BATTERY PARK CITY", 3546, 420},
    {"FINANCIAL DISTRICT", 3045, 780},       {"WORLD FINANCIAL CENTER", 2744, 2},
    {"BROOKLYN BRIDGE", 2740, 1040},         {"CITY HALL", 2457, 377},
    {"CHINATOWN", 2475, 831},                {"MANHATTAN BRIDGE", 2452, 1615},
    {"TRIBECA", 2340, -84},                  {"LOWER EAST SIDE", 2044, 1328},
    {"SOHO", 1964, 191},                     {"LITTLE ITALY", 1935, 597},
    {"WILLIAMSBURG BRIDGE", 2066, 1780},     {"WEST VILLAGE", 1713, -383},
    {"MEAT PACKING DISTRICT", 1674, -558},   {"GREENWICH VILLAGE", 1699, 46},
    {"UNION SQUARE", 1646, 118},             {"EAST VILLAGE", 1668, 1078},
    {"CHELSEA", 1118, -450},                 {"DAILY SPRANT", 1300, 180},
    {"GRAMERCY PARK", 1204, 567},            {"STUYVESANT TOWN", 1736, 920},
    {"GARMENT DISTRICT", 912, -303},         {"CLINTON", 299, -622},
    {"MIDTOWN", 299, 151},                   {"MIDTOWN EAST", 297, 603},
    {"THEATER DISTRICT", 206, -143},         {"ROOSEVELT ISLAND", -679, 1416},
    {"LINCOLN SQUARE", -437, -680},          {"CENTRAL PARK", -1056, -81},
    {"LENOX HILL", -478, 567},               {"QUEENSBORO BRIDGE", -407, 1189},
    {"UPPER WEST SIDE", -1335, -600},        {"UPPER EAST SIDE", -1151, 608},
    {"TRIBOROUGH BRIDGE", -1902, 1079},      {"MORNINGSIDE HEIGHTS", -1971, -666},
    {"EL BARRIO", -1936, 167},               {"COLUMBIA", -2258, -566},
    {"HARLEM", -2453, -244},                 {"GEORGE WASHINGTON BRIDGE", -2510, -1138},
};

namespace {
// The neighbourhood records by (name hash, kind). Nothing adds to it.
const std::map<std::pair<uint32_t, int32_t>, int32_t>& neighbourhood_records() {
  static const std::map<std::pair<uint32_t, int32_t>, int32_t> records;
  return records;
}
}  // namespace

// Kinds are tried in the order 0, 2, 1, so a name filed under several kinds resolves to kind 0
// first. A miss gives slot_widget_count, one past the last row, which neighbourhood_name answers
// with an empty string.
int32_t neighbourhood_index_of(uint32_t name_hash) {
  const auto& records = neighbourhood_records();
  for (int32_t kind : {0, 2, 1}) {
    const auto it = records.find({name_hash, kind});
    if (it != records.end()) return it->second;
  }
  return IGO3DZoomMap::slot_widget_count;
}

const char* neighbourhood_name(int32_t index) {
  if (index < 0 || index >= IGO3DZoomMap::slot_widget_count) return "";
  return zoom_map_districts[index].label;
}

// Leaves list_index as it is, and both callers rely on that: AddFreshPoi resets after AllocPoi has
// linked the slot into the active list, and RemovePoi resets before it uses the link to take the
// slot out.
void zoom_map_poi::reset() {
  entity = 0;
  position = vector3d(0.0f, 0.0f, 0.0f);
  type = free_type;
  word = 0;
  shown = 1;
  index = -1;
  extra = 0;
  meta_title = mString();
  meta_text = mString();
}

// The w of 0 keeps any translation out, so this is a pure turn about the z axis and z comes back
// unchanged. ClampLookPoint relies on that to carry the height through both of its turns.
vector3d zoom_map_rotate(const vector3d& p, float angle) {
  matrix4x4 r;
  matrix4x4_set_rotation_about_neg_z(r, angle);
  const vector4 v = vector4_transform(vector4(p.x, p.y, p.z, 0.0f), r);
  return vector3d(v.x, v.y, v.z);
}

float zoom_map_heading(const vector3d& x) {
  // An x axis with no ground part (a camera rolled onto its side, or none
  // at all) has no heading: the map then stays north-up.
  const float vx = x.z, vz = -x.x;
  const float len = std::sqrt(vx * vx + vz * vz);
  if (len == 0.0f) return 0.0f;
  // Rounding can carry a unit axis's component just past 1.
  const float d = std::clamp(x.x, -1.0f, 1.0f);
  // This is the arc cosine of x.x, from 0 to pi, and the sign comes from x.z. An x axis of (1, 0,
  // 0) gives about 0, (0, 0, -1) gives about +1.57 and (0, 0, 1) gives about -1.57.
  const float heading = half_pi - std::asin(d);
  return vx / len > 0.0f ? -heading : heading;
}

// The pool gets its full size here and must not be resized later, because active_points and
// selected_point hold raw pointers into it. Markers are allocated without throwing, so any of them
// may be null and the code that uses them has to check.
IGO3DZoomMap::IGO3DZoomMap() : points(poi_count) {
  close_start_view.set_identity();
  view_base.set_identity();
  saved_game_view.set_identity();
  safe_zone_marker = new (std::nothrow) IGO3DZoomMapSafeZoneMarker();
  mission_marker = new (std::nothrow) IGO3DZoomMapMissionMarker();
  for (int32_t i = 0; i < slot_widget_count; ++i) {
    IGO3DZoomMapDistrictMarker* d = new (std::nothrow) IGO3DZoomMapDistrictMarker();
    district_markers[i] = d;
    if (d == nullptr) continue;
    const zoom_map_district& row = zoom_map_districts[i];
    if (d->text != nullptr) d->text->SetText(mString(row.label));
    d->district = i;
    d->world_position = vector3d(row.x, 0.0f, row.z);
  }
  meta_tag = new (std::nothrow) IGO3DZoomMapMetaTag();
  // No more than poi_count slots can be in use at once, so room for that many lets the list grow
  // without reallocating.
  active_points.reserve(poi_count);
  // Sources pair with controls by position, so reordering this list changes which control reads
  // which input.
  constexpr uint32_t control_sources[control_count] = {12, 8, 5, 4, 3, 1};
  for (int i = 0; i < control_count; ++i) {
    game_control& c = controls[i];
    c.clear();
    c.set_source(control_sources[i]);
    c.device = game_control::any_device;
    c.combine_mode = 4;
    c.press_threshold = 0.4f;
  }
}

IGO3DZoomMap::~IGO3DZoomMap() {
  delete mission_marker;
  delete safe_zone_marker;
  for (IGO3DZoomMapDistrictMarker*& d : district_markers) {
    delete d;
    d = nullptr;
  }
  delete extra_widget;
  delete meta_tag;
  for (game_control& c : controls) c.release_children();
}

// Sets up the widgets the constructor managed to create and a black quad that covers the whole
// virtual screen. Draw later changes only the colour and depth of the quad, so its size, blend and
// flags must be right from here.
void IGO3DZoomMap::Init() {
  if (safe_zone_marker != nullptr) safe_zone_marker->Init();
  if (mission_marker != nullptr) mission_marker->Init();
  for (IGO3DZoomMapDistrictMarker* d : district_markers)
    if (d != nullptr) d->Init();
  if (extra_widget != nullptr) extra_widget->Init();
  if (meta_tag != nullptr) meta_tag->Init();

  nglInitQuad(&fade_quad);
  nglSetQuadColor(&fade_quad, color32(0, 0, 0, 255));
  nglSetQuadZ(&fade_quad, 10.0f);
  nglSetQuadMapFlags(&fade_quad, 1);
  nglSetQuadBlend(&fade_quad, 0x6C10000u, 5);
  nglSetQuadRect(&fade_quad, 0.0f, 0.0f, static_cast<float>(virtual_screen_width()),
                 static_cast<float>(virtual_screen_height()));
}

// Mode 2 hides every point. In the other modes types 0 and 2 pass; mode 0 adds types 30 and 32,
// mode 1 lets all through, and an unknown mode leaves just 0 and 2.
bool IGO3DZoomMap::PassesFilter(int32_t mode, int32_t type) {
  if (mode == 2) return false;
  if (type == 0 || type == 2) return true;
  if (mode == 0) return type == 30 || type == 32;
  return mode == 1;
}

// Works as a toggle on the point last found under the screen centre: a point not yet featured
// becomes featured, while pressing again on the same point, or on empty map, drops the feature.
// Presses are ignored while the feature timer still runs.
void IGO3DZoomMap::OnButton6(uint32_t) {
  if (open == 0 || confirm_blocked != 0 || featuring != 0) return;
  if (selected_point != nullptr && selected_point->index != featured_point) {
    ui_game_links().post_sound(compute_string_hash("ui_button_ok"));
    FeaturePoi(selected_point->index);
  } else {
    UnfeaturePoi();
  }
}

// Stores the sticks for the next ViewStep, which clears them after use, so a held stick has to be
// passed in every frame. The height value goes in as given, without dead zone or clamp. Note that
// the vertical pan comes first.
void IGO3DZoomMap::SetInput(float pan_y, float pan_x, float tilt_value, float rotate, float height_value) {
  pan_y_input = dead_zoned(pan_y);
  pan_x_input = dead_zoned(pan_x);
  tilt_input = dead_zoned(tilt_value);
  rotate_input = dead_zoned(rotate);
  height_input = height_value;
}

// Builds the camera matrix in the order tilt, yaw, move, base. As a side effect it clamps
// look_point itself, so a look point pushed past the world's edge is brought back for later frames
// too.
matrix4x4 IGO3DZoomMap::ComposeView() {
  matrix4x4 p;
  p.set_identity();
  matrix4x4_rotate_about_negative_x(p, tilt);
  matrix4x4 y;
  matrix4x4_set_rotation_about_neg_z(y, yaw);
  vector3d o(0.0f, 0.0f, 0.0f);
  if (tilt > 0.0f) {
    const float d = height + base_height;
    // cos(three_half_pi + tilt) equals sin(tilt), so the camera swings on an arc of radius d
    // around the ground point it looks at, instead of turning on the spot. With d = 1000 and tilt
    // = 0.5 it moves about 479 sideways and 122 down.
    const float r = d * std::cos(three_half_pi + tilt);
    o = vector3d(std::cos(three_half_pi - yaw) * r, std::sin(three_half_pi - yaw) * r, (1.0f - std::cos(tilt)) * d);
  }
  ClampLookPoint(look_point);
  const matrix4x4 t = translation(vector3d(look_point.x + o.x, look_point.y + o.y, look_point.z + o.z));
  return product(product(product(p, y), t), view_base);
}

// Turns the stored inputs into a new view. Fades, blocks and the mission log stop it before the
// inputs are cleared, so they then stay stored until SetInput replaces them. During a snap it runs
// twice a frame; the second run finds the inputs at 0 and so adds no second step.
void IGO3DZoomMap::ViewStep(float dt) {
  if (in_transition != 0 || closing != 0 || input_blocked_1 != 0 || input_blocked_2 != 0 ||
      held_by_mission_log != 0)
    return;

  const float m = std::max(std::fabs(pan_y_input), std::fabs(pan_x_input));
  // Gives a whole level from 0 to 5: a deflection of 0.1 gives 0, 0.5 gives 2 (2.7 cut down) and
  // 1.0 gives 5 (5.4 cut down).
  pan_speed_level = std::min(5, static_cast<int32_t>(m * 5.4f));

  bool changed = pan_elapsed != pan_duration;
  auto pan_along = [&](float input, float angle) {
    // Full deflection pans 1000 units a second. At yaw 0 and dt 0.02, a full pan_x adds 20 to x
    // and a full pan_y takes 20 from y. Using the yaw as the angle keeps the pan lined up with the
    // turned screen.
    const float step = input * 200.0f * 5.0f * dt;
    look_point.x += std::cos(angle) * step;
    look_point.y -= std::sin(angle) * step;
    changed = true;
  };
  if (pan_x_input != 0.0f) pan_along(pan_x_input, yaw);
  if (pan_y_input != 0.0f) pan_along(pan_y_input, yaw + half_pi);
  if (height_input != 0.0f) {
    // Positive input lowers the camera, by up to 2400 units a second for an input of 1, and the
    // height stops at 0. look_point.z must stay the negative of height, so the two are always
    // written together.
    height = std::max(0.0f, height - height_input * 2400.0f * dt);
    look_point.z = -height;
    changed = true;
  }
  const bool keyboard = ui_game_links().keyboard_and_mouse();
  if (rotate_input != 0.0f) {
    yaw += rotate_input * (keyboard ? 6.0f : 2.0f) * dt;
    // Keeps yaw between 0 and two_pi: 6.2 plus a step of 0.2 becomes about 0.117. One correction
    // is enough as long as a single step is shorter than a full turn.
    if (yaw > two_pi) yaw -= two_pi;
    if (yaw < 0.0f) yaw += two_pi;
    changed = true;
  }
  bool rebuild = changed || dirty != 0;
  if (tilt_input != 0.0f) {
    tilt = std::clamp(tilt + tilt_input * (keyboard ? 4.5f : 2.0f) * dt, min_tilt, max_tilt);
    rebuild = true;
  }

  if (rebuild) {
    const float k = height / 1000.0f;
    // The pan offset grows with height, so it covers a similar part of the screen at any zoom: an
    // offset of 10 moves 3 units at height 300 and 20 at height 2000. Put ahead of tilt and yaw in
    // the product, it moves along the camera's own x and z axes.
    const matrix4x4 e = translation(vector3d(pan[0] * k, 0.0f, pan[1] * k));
    const matrix4x4 view = product(e, ComposeView());
    if (camera* c = ui_game_links().free_camera()) c->set_rel_po(view);
    dirty = 0;
  }

  pan_x_input = pan_y_input = rotate_input = tilt_input = height_input = 0.0f;
}

// The look point is held relative to origin and turned by map_angle, with its y running along
// world z. It is turned into world axes, limited there and turned back. With angle 0, origin x 100
// and a limit of 550, a look x of 500 is world 600, is cut to 550 and returns as 450.
bool IGO3DZoomMap::ClampLookPoint(vector3d& look) const {
  const vector3d turned = zoom_map_rotate(look, map_angle);
  float wx = turned.x + origin.x, wz = turned.y + origin.z;
  bool clamped = false;
  if (wx < min_world_x) wx = min_world_x, clamped = true;
  if (wx > max_world_x) wx = max_world_x, clamped = true;
  if (wz < min_world_z) wz = min_world_z, clamped = true;
  if (wz > max_world_z) wz = max_world_z, clamped = true;
  // Written back only when something was cut, so a look point inside the limits picks up no
  // rounding from the two turns, however many frames pass.
  if (clamped) look = zoom_map_rotate(vector3d(wx - origin.x, wz - origin.z, turned.z), -map_angle);
  return clamped;
}

bool IGO3DZoomMap::IsPointInBounds(const zoom_map_poi* p) const {
  if (p == nullptr) return false;
  return p->position.x >= min_world_x && p->position.x <= max_world_x && p->position.z >= min_world_z &&
         p->position.z <= max_world_z;
}

// Only sets up the glide; PlaceCamera moves the look point each frame until timers[0] stops. The
// open and close fades use that same timer, so a glide and a fade cannot run side by side.
void IGO3DZoomMap::SnapTo(float world_x, float world_z) {
  snap_from[0] = look_point.x;
  snap_from[1] = look_point.y;
  snap_target[0] = world_x - origin.x;
  snap_target[1] = world_z - origin.z;
  timers[0].Start(0.0f, 1.0f, glide_time);
  snapping = 1;
}

// Returns early when nothing would change, so the events go out only on a real change. An index of
// -1 clears the feature; any other index outside the pool is ignored.
void IGO3DZoomMap::FeaturePoi(int32_t index) {
  if (index == featured_point) return;
  if (index == -1) {
    featured_point = -1;
    raise_event(event_id::ZOOM_MAP_POI_UNSELECTED, 0);
    return;
  }
  if (!valid_index(index)) return;
  featured_point = index;
  raise_event(event_id::ZOOM_MAP_POI_SELECTED, 0);
  timers[1].Start(0.0f, 3.0f, 1.5f);
  // Stays set until Update3D sees timers[1] stop. Meanwhile the buttons do nothing and DrawPoint
  // hides the points other than the featured one and type 0.
  featuring = 1;
}

void IGO3DZoomMap::UnfeaturePoi() {
  if (featured_point != -1) raise_event(event_id::ZOOM_MAP_POI_UNSELECTED, 0);
  featured_point = -1;
}

// Turning it on while the centre holds no point, or holds the one already featured, clears the
// feature just as turning it off does.
void IGO3DZoomMap::FeatureCurrentPoi(bool on) {
  if (featuring != 0 || in_transition != 0 || open == 0) return;
  if (on && selected_point != nullptr && selected_point->index != featured_point)
    FeaturePoi(selected_point->index);
  else
    UnfeaturePoi();
}

// Takes over the free camera for the map. ToggleShown has already set open, which PlaceCamera
// needs to pick the map view during the fade. What is saved here is put back by BeginClose and
// GiveBackCamera.
void IGO3DZoomMap::BeginOpen() {
  ready = ready_2 = 1;
  const ui_game_services& game = ui_game_links();
  camera* const game_view = game.game_camera();
  if (game_view != nullptr && game_view->world_po != nullptr) saved_game_view = *game_view->world_po;
  // Remembered because the way back depends on it: if the free camera was already on, its hold and
  // override flags are saved and restored, otherwise GiveBackCamera switches it off again.
  free_camera_was_on = game.free_camera_enabled() ? 1 : 0;
  if (free_camera_was_on == 0) game.enable_free_camera();
  if (camera* cam = game.free_camera()) {
    if (free_camera_was_on != 0) {
      saved_hold = game.free_camera_hold() ? 1 : 0;
      saved_override = game.free_camera_override() ? 1 : 0;
    }
    // ViewStep and PlaceCamera hand world-space matrices to set_rel_po, which fits only a camera
    // that has no parent.
    cam->set_parent_rel(nullptr);
    if (game_view != nullptr) cam->apply_view(game_view);
    matrix4x4 at = cam->world_po != nullptr ? *cam->world_po : saved_game_view;
    // The saved view is lowered along with the camera, so closing the map returns to the capped
    // height and not to the one the player had before.
    if (at.m[3][1] > max_open_height) {
      cam->set_abs_position(vector3d(at.m[3][0], max_open_height, at.m[3][2]));
      if (cam->world_po != nullptr) at = *cam->world_po;
      saved_game_view = at;
    }
    if (at.m[1][1] < 0.0f) {
      // Looking on from upside down: stand the camera up on its facing.
      const vector3d facing(at.m[2][0], at.m[2][1], at.m[2][2]);
      const vector3d side(facing.z, 0.0f, -facing.x);  // facing x world up
      // The squared ground length of the facing. Under 0.01 the camera looks within about 6
      // degrees of straight up or down, where world up gives no dependable side axis, so no
      // upright matrix is built. A facing of about (0.05, -1, 0.05) gives 0.005 and is left alone.
      if (side.x * side.x + side.z * side.z >= 0.01f) {
        matrix4x4 upright;
        upright.set_from_facing_up(facing, vector3d(0.0f, 1.0f, 0.0f), vector3d(at.m[3][0], at.m[3][1], at.m[3][2]));
        cam->set_abs_po(upright);
        if (cam->world_po != nullptr) at = *cam->world_po;
      }
      saved_game_view = at;
    }
    // A camera standing in no region is forced into the hero's primary
    // region, so the map's flights still have a region to draw from.
    if (cam->region_count == 0) {
      entity_base* hero = game_hero();
      region* home = hero != nullptr ? hero->get_primary_region() : nullptr;
      if (home != nullptr) {
        cam->copy_regions_from(nullptr);  // leaves every region, marks it forced
        cam->set_regions(&home, 1);
      }
    }
    close_start_view = saved_game_view;
    origin = vector3d(close_start_view.m[3][0], close_start_view.m[3][1], close_start_view.m[3][2]);
    // The base starts as a copy of the game view, is moved to base_height over the same ground
    // spot and is then aimed at the origin. Everything ComposeView builds is relative to this
    // matrix, so origin has to be set first.
    view_base = close_start_view;
    view_base.m[3][0] = origin.x;
    view_base.m[3][1] = base_height;
    view_base.m[3][2] = origin.z;
    view_base.m[3][3] = 1.0f;
    matrix4x4_look_at(view_base, origin);
    game.set_free_camera_hold(true);
    game.set_free_camera_override(false, vector3d(0.0f, 0.0f, 0.0f));
    tilt = max_tilt;
    yaw = 0.0f;
    dirty = 1;
    height = 300.0f;
    // Follows the rule that z is the negative of height, so height must be set before this line.
    // Zero x and y centre the map on the spot where the camera stood.
    look_point = vector3d(0.0f, 0.0f, -height);
    // Takes the heading from the x axis of the saved view and turns the base by it. ClampLookPoint
    // uses the same angle to get back to world axes, so the two must change together.
    map_angle = zoom_map_heading(vector3d(close_start_view.m[0][0], close_start_view.m[0][1], close_start_view.m[0][2]));
    matrix4x4 r;
    matrix4x4_set_rotation_about_neg_z(r, map_angle);
    view_base = product(r, view_base);
  }
  // Without a free camera the cut is still covered: the fade runs, only
  // the camera steps are left out.
  timers[0].Start(0.0f, 1.0f, fade_time);
  // Makes Draw show the fade, keeps ViewStep still and lets PlaceCamera place the camera until the
  // timer stops.
  in_transition = 1;
  raise_event(event_id::ZOOM_MAP_ENTERED, 0);
  if (!game_paused()) ui_game_links().pause();
  // The UI camera may have been left at a widget's marker: the map's screen
  // looks through it from its home.
  if (UIFrontEnd* root = fe_ui_root(); root != nullptr && root->camera != nullptr) root->camera->RestoreModel();
  game.set_game_map_flag(true);
}

// Hands the game view back at once and lets the fade run over it, from black to clear. closing
// stays set during that time, and Draw clears it when the timer stops.
void IGO3DZoomMap::BeginClose() {
  ready = ready_2 = featuring = 0;
  closing = 1;
  const ui_game_services& game = ui_game_links();
  game.clear_nav_bar();
  if (camera* cam = game.free_camera()) {
    // Must come before set_rel_po below, which overwrites the map camera's last position.
    if (cam->world_po != nullptr) close_start_view = *cam->world_po;
    view_base = saved_game_view;
    cam->set_rel_po(view_base);
    game.hero_control_blend(fade_time);
  }
  timers[0].Start(0.0f, 1.0f, fade_time);
  // With this at 0, PlaceCamera never gets to its own GiveBackCamera call, so the camera is given
  // back once per close.
  in_transition = 0;
  open = 0;
  GiveBackCamera();
}

void IGO3DZoomMap::GiveBackCamera() {
  const ui_game_services& game = ui_game_links();
  const vector3d none(0.0f, 0.0f, 0.0f);
  if (free_camera_was_on != 0) {
    game.set_free_camera_hold(saved_hold != 0);
    game.set_free_camera_override(saved_override != 0, none);
  } else {
    game.set_free_camera_hold(false);
    game.disable_free_camera();
    game.set_free_camera_override(false, none);
  }
  game.set_game_map_flag(false);
  raise_event(event_id::ZOOM_MAP_EXITED, 0);
}

// Handles the two timed camera moves: the glide of a snap, and holding the camera in place during
// an opening fade. With neither under way it does nothing, and ViewStep alone drives the camera.
void IGO3DZoomMap::PlaceCamera(float dt) {
  IGOGenericDecayTimer& fade = timers[0];
  if (in_transition == 0) {
    if (snapping == 0) return;
    dirty = 1;
    if (fade.active != 0) {
      // Squaring makes the glide start slowly and finish fast: halfway through the time, a glide
      // from 100 to 500 has reached only 200.
      const float v = fade.value * fade.value;
      look_point.x = snap_from[0] + (snap_target[0] - snap_from[0]) * v;
      look_point.y = snap_from[1] + (snap_target[1] - snap_from[1]) * v;
      ViewStep(dt);
      return;
    }
    // The last step uses the target itself, so the glide ends exactly there however uneven the
    // frames were.
    look_point.x = snap_target[0];
    look_point.y = snap_target[1];
    ViewStep(dt);
    snapping = 0;
    return;
  }
  if (fade.active == 0) {
    in_transition = snapping = 0;
    if (open != 0)
      ready = ready_2 = 1;
    else
      GiveBackCamera();
    return;
  }
  matrix4x4 m = open != 0 ? ComposeView() : view_base;
  // Multiplying several rotations leaves small rounding errors in the axes; this makes them unit
  // length and square to each other again.
  matrix4x4_orthonormalize(m);
  if (camera* cam = ui_game_links().free_camera()) cam->set_rel_po(m);
}

void IGO3DZoomMap::Update(float dt) {
  if (reference_taken == 0) {
    // Without a game camera there is no point to build the map around yet.
    if (camera* c = ui_game_links().game_camera()) {
      if (c->world_po != nullptr) origin = vector3d(c->world_po->m[3][0], c->world_po->m[3][1], c->world_po->m[3][2]);
      reference_taken = 1;
    }
  }
  Update3D(dt);
  // Once past 2.5 the value drops by 1.5, so it then climbs from 1 to 2.5 every 0.75 seconds; 2.53
  // becomes 1.03. DrawPoint multiplies the featured marker's scale by it. The loop also copes with
  // a long frame that passes the limit several times.
  pulse += 2.0f * dt;
  while (pulse > 2.5f) pulse -= 1.5f;
  if (mission_marker != nullptr) mission_marker->Update(dt);
  if (safe_zone_marker != nullptr) safe_zone_marker->Update(dt);
  if (extra_widget != nullptr) extra_widget->Update(dt);
  if (meta_tag != nullptr) meta_tag->Update(dt);
  if ((in_transition != 0 || closing != 0) && g_movie_manager != nullptr) g_movie_manager->stop();
}

// Order matters: the timers advance first because the feature check, ViewStep and PlaceCamera read
// them, and the points are projected only after the camera has been placed.
void IGO3DZoomMap::Update3D(float dt) {
  for (game_control& c : controls) c.update(dt, false, false);
  for (IGOGenericDecayTimer& t : timers) t.Update(dt);
  if (featuring != 0 && timers[1].active == 0) {
    featuring = 0;
    return;
  }

  pan_elapsed += dt;
  // Also catches a duration of 0, which would otherwise be divided by in the other branch.
  if (pan_elapsed >= pan_duration) {
    // A pan of no length lands at once.
    pan_elapsed = pan_duration;
    pan[0] = pan_target[0];
    pan[1] = pan_target[1];
  } else {
    // The square root makes the pan start fast and slow down: after a quarter of the time it has
    // covered half the distance.
    const float k = std::sqrt(pan_elapsed / pan_duration);
    for (int i = 0; i < 2; ++i) pan[i] = pan_start[i] + (pan_target[i] - pan_start[i]) * k;
  }

  // TODO(ui): how the map's model entities are placed each frame
  // (PlaceMapModel) is not known beyond their being the map's own.
  if (open != 0) ViewStep(dt);
  PlaceCamera(dt);
  UpdatePointScreenPositions();

  // Adds the point at the world's origin once and keeps it hidden. If the pool is full the index
  // stays -1 and the next frame tries again.
  if (origin_point < 0) {
    origin_point = AddPoi(vector3d(0.0f, 0.0f, 0.0f), 2, 0);
    if (valid_index(origin_point)) points[origin_point].shown = 0;
  }
}

// Refreshes the position of points tied to an entity and projects each visible point. When the
// handle no longer resolves, the point keeps its last known position.
void IGO3DZoomMap::UpdatePointScreenPositions() {
  if (!IsShowing() || ready == 0) return;
  const matrix4x4& view = render_view_matrix();
  const matrix4x4& projection = render_projection_matrix();
  for (zoom_map_poi* p : active_points) {
    if (p->shown == 0 || !PassesFilter(filter_mode, p->type)) continue;
    if (p->entity != 0)
      if (keld_base* e = entity_from_handle(p->entity))
        if (entity_base* b = static_cast<entity_base*>(e)) b->get_abs_position(p->position);
    const vector4 v = vector4_transform(vector4(p->position.x, p->position.y, p->position.z, 1.0f), view);
    const vector4 c = vector4_transform(vector4(v.x, v.y, v.z, 1.0f), projection);
    // A w of 0 cannot be divided by; the point then lands at 0, 0.
    const float inv = c.w != 0.0f ? 1.0f / c.w : 0.0f;
    // DrawPoint compares these with 640 and 480 without scaling them, so the projection matrix has
    // to deliver coordinates in those units.
    p->screen_x = c.x * inv;
    p->screen_y = c.y * inv;
  }
}

void IGO3DZoomMap::Draw() {
  if (in_transition != 0 || closing != 0) {
    const IGOGenericDecayTimer& fade = timers[0];
    if (fade.active == 0) {
      closing = 0;
      return;
    }
    // The timer runs from 0 to 1, so the screen begins black and clears: a value of 0.25 gives 255
    // - 63 = 192.
    const int32_t alpha = 255 - static_cast<int32_t>(fade.value * 255.0f);
    nglSetQuadColor(&fade_quad, color32(0, 0, 0, static_cast<uint8_t>(std::clamp(alpha, 0, 255))));
    nglSetQuadZ(&fade_quad, 0.0f);
    nglListAddQuad(&fade_quad);
    return;
  }
  if (open == 0) return;
  zoom_map_draw_view view;
  zoom_map_poi* under_centre = nullptr;
  if (BeginPointDraw(&view)) {
    // A point added or removed while drawing (by a widget's sound or a
    // script reached from it) must not disturb the walk.
    const std::vector<zoom_map_poi*> copy = active_points;
    for (zoom_map_poi* p : copy) DrawPoint(p, view, under_centre);
  }
  // Runs even when the points could not be drawn, so that the meta tag is hidden and the old
  // selection is dropped.
  EndPointDraw(view, under_centre);
}

// Collects what is the same for every point of this frame. If a marker or the camera is absent it
// returns false with only ready filled in, so the other fields must not be read then.
bool IGO3DZoomMap::BeginPointDraw(zoom_map_draw_view* v) {
  camera* const cam = ui_game_links().free_camera();
  v->ready = mission_marker != nullptr && safe_zone_marker != nullptr && cam != nullptr && cam->world_po != nullptr;
  if (!v->ready) return false;
  v->tilted = tilt > 0.0f;
  const float lean = v->tilted ? tilt : 0.0f;
  mission_marker->SetTilt(lean);
  safe_zone_marker->SetTilt(lean);
  if (extra_widget != nullptr) extra_widget->SetTilt(lean);
  const matrix4x4& eye = *cam->world_po;
  v->eye = vector3d(eye.m[3][0], eye.m[3][1], eye.m[3][2]);
  v->forward = vector3d(eye.m[2][0], eye.m[2][1], eye.m[2][2]);
  const float y = v->eye.y;
  // Full size up to a camera height of 500, nothing extra from 3000 on, and a straight line
  // between: 1750 gives 0.5.
  v->height_factor = y <= 500.0f ? 1.0f : y >= 3000.0f ? 0.0f : 1.0f - (y - 500.0f) / 2500.0f;
  v->focusing = featuring != 0 && featured_point >= 0;
  return true;
}

// Draws one point and reports it through under_centre if it lies near the screen centre. The
// mission and safe zone markers need no null check here because BeginPointDraw has made it.
void IGO3DZoomMap::DrawPoint(zoom_map_poi* p, const zoom_map_draw_view& v, zoom_map_poi*& under_centre) {
  if (p->shown == 0 || !PassesFilter(filter_mode, p->type)) return;
  if (v.focusing && p->index != featured_point && p->type != 0) return;
  if (p->screen_x < 0.0f || p->screen_x > 640.0f || p->screen_y < 0.0f || p->screen_y > 480.0f) return;
  const vector3d to_eye(v.eye.x - p->position.x, v.eye.y - p->position.y, v.eye.z - p->position.z);
  // A positive product means the point is behind the camera, where the perspective divide can
  // still give it a place on the screen. The test is made only for a tilted view.
  if (v.tilted && to_eye.x * v.forward.x + to_eye.y * v.forward.y + to_eye.z * v.forward.z > 0.0f) return;
  const float distance = std::sqrt(to_eye.x * to_eye.x + to_eye.y * to_eye.y + to_eye.z * to_eye.z);
  const float n = std::clamp(500.0f - distance, 0.0f, 500.0f);
  // Markers grow as the camera comes near: with a height factor of 1 the size is 0.8 from 500
  // units on, 1.8 at 250 and 2.8 at 0. At a height factor of 0 it stays 0.8.
  const float size = n * 2.0f / 500.0f * v.height_factor + 0.8f;
  const float pulse_k = p->index == featured_point && p->type != 0 ? pulse : 1.0f;
  if (p->type == 2 || p->type == 3) {
    // The origin and kind 3 have no marker.
  } else if (p->type == safe_zone_type) {
    // One marker object serves all points of its kind, so scale, position and state have to be set
    // again before each Draw or the values of the previous point would show.
    safe_zone_marker->SetScale(pulse_k * size * 0.4f);
    safe_zone_marker->SetPosition(p->screen_x, p->screen_y, 1000.0f);
    safe_zone_marker->SetState(p->safe_zone_state);
    safe_zone_marker->Draw();
  } else {
    mission_marker->SetPictureByType(p->type);
    mission_marker->SetPosition(p->screen_x, p->screen_y, 1000.0f);
    mission_marker->SetScale(size * 0.75f * pulse_k * 4.5f);
    mission_marker->pulse_on = p->type != 0 && p->type != 1 && p->follows_entity != 0 ? 1 : 0;
    mission_marker->Draw();
  }
  if (p->type != 0 && p->type != 2 && std::fabs(p->screen_x - 320.0f) < centre_pick &&
      std::fabs(p->screen_y - 240.0f) < centre_pick)
    under_centre = p;
}

void IGO3DZoomMap::EndPointDraw(const zoom_map_draw_view& v, zoom_map_poi* under_centre) {
  if (meta_tag != nullptr) {
    if (!v.ready || under_centre == nullptr)
      meta_tag->Hide();
    else if (!under_centre->meta_title.empty())
      meta_tag->Show(under_centre->meta_title, under_centre->meta_text, static_cast<int32_t>(under_centre->extra));
  }
  // This is the point that OnButton6 and FeatureCurrentPoi act on until the next draw, so it is
  // replaced every time, with null when nothing is under the centre.
  selected_point = under_centre;
  if (extra_widget != nullptr) extra_widget->Draw();
  if (meta_tag != nullptr) meta_tag->Draw();
}

bool IGO3DZoomMap::IsCandidate(const zoom_map_poi* p) const {
  return p != nullptr && p->shown != 0 && PassesFilter(filter_mode, p->type) && IsPointInBounds(p);
}

zoom_map_poi* IGO3DZoomMap::SelectNextPoi() { return SelectPoi(true); }

zoom_map_poi* IGO3DZoomMap::SelectPreviousPoi() { return SelectPoi(false); }

// Walks the active list from the cursor and wraps round, trying the cursor's own entry last, so a
// lone candidate is returned again. With 5 points and the cursor at 3, next tries 4, 0, 1, 2, 3
// and previous tries 2, 1, 0, 4, 3. If none fits, it returns null and the cursor stays.
zoom_map_poi* IGO3DZoomMap::SelectPoi(bool forward) {
  // A copy: the candidate test reads the points, and the list is not ours
  // to hold still while a script may add to it.
  const std::vector<zoom_map_poi*> copy = active_points;
  const int32_t n = static_cast<int32_t>(copy.size());
  const int32_t c = selection_cursor;
  auto scan = [&](int32_t from, int32_t to, int32_t step) -> zoom_map_poi* {
    for (int32_t i = from; step > 0 ? i <= to : i >= to; i += step)
      if (i >= 0 && i < n && IsCandidate(copy[i])) {
        selection_cursor = i;
        return copy[i];
      }
    return nullptr;
  };
  if (n == 0) return nullptr;
  if (forward) {
    if (zoom_map_poi* p = scan(c + 1, n - 1, 1)) return p;
    return c >= 0 ? scan(0, c, 1) : nullptr;
  }
  // Points may have been removed since the last call, so a cursor past the end starts from the
  // last entry.
  if (zoom_map_poi* p = scan(c >= n ? n - 1 : c - 1, 0, -1)) return p;
  return scan(n - 1, c, -1);
}

// Fills the map with the points that exist only while it is open; MapOff takes them out again.
void IGO3DZoomMap::MapOn() {
  selection_cursor = 0;
  selected_point = nullptr;
  ui_game_links().post_sound(compute_string_hash("map_on"));
  AddCityLifeMarkers();
  AddQuestGiverPois();
  std::fill(std::begin(pan), std::end(pan), 0.0f);
  std::fill(std::begin(pan_start), std::end(pan_start), 0.0f);
  std::fill(std::begin(pan_target), std::end(pan_target), 0.0f);
  // With both at 0 Update3D treats the pan as finished and holds it at its target, which was just
  // zeroed.
  pan_elapsed = pan_duration = 0.0f;
  // The black suit shows once meter 1 has run out.
  const int32_t hero_kind = g_meter_manager == nullptr || g_meter_manager->get_meter_value(1) > 0.0f ? 0 : 1;
  // Keeps a second hero point from being added. If there is no hero or no free slot the index
  // stays -1, and the next opening tries again.
  if (hero_point == -1) {
    entity_base* hero = game_hero();
    if (hero != nullptr && hero->handle != 0) hero_point = AddEntityPoi(hero->handle, hero_kind, 0);
  }
}

void IGO3DZoomMap::ToggleShown() {
  scrapbook_float = 0.0f;
  // Flipped before the calls below, because they and the camera code read it as the new state.
  open = open != 0 ? 0 : 1;
  if (open != 0) {
    brought_up = 0;
    MapOn();
    BeginOpen();
  } else {
    MapOff();
    BeginClose();
  }
}

void IGO3DZoomMap::MapOff() {
  selected_point = nullptr;
  ui_game_links().post_sound(compute_string_hash("map_off"));
  RemoveTrackerPois();
  RemoveQuestGiverPois();
  RemovePoi(hero_point);
  hero_point = -1;
}

// Searches from just past the last slot handed out and then wraps, so a freed slot is not reused
// at once. With the cursor at 10, everything from there taken and slot 3 free, it gives 3 and
// moves the cursor to 4. The slot still reads as free until the caller sets its type.
int32_t IGO3DZoomMap::AllocPoi() {
  int32_t found = -1;
  for (int32_t i = std::max(alloc_cursor, 0); i < poi_count && found < 0; ++i)
    if (points[i].type == zoom_map_poi::free_type) found = i;
  if (found < 0 && alloc_cursor > 0)
    for (int32_t i = 0; i < alloc_cursor && i < poi_count && found < 0; ++i)
      if (points[i].type == zoom_map_poi::free_type) found = i;
  if (found < 0) return -1;
  alloc_cursor = found + 1;
  active_points.push_back(&points[found]);
  // Each active point knows its own place in the list, which lets RemovePoi take it out without a
  // search. Whoever reorders the list must update this.
  points[found].list_index = static_cast<int32_t>(active_points.size()) - 1;
  return found;
}

int32_t IGO3DZoomMap::AddFreshPoi(int32_t type, int32_t extra) {
  // A slot with this type would sit in the active list and yet be given out again by AllocPoi.
  if (type == zoom_map_poi::free_type) {
    debug_printf("zoom map: a point of kind %d (the free-slot kind) is refused\n", type);
    return -1;
  }
  const int32_t slot = AllocPoi();
  if (slot < 0) return -1;
  zoom_map_poi& p = points[slot];
  p.reset();
  p.type = type;
  p.index = slot;
  p.extra = static_cast<uint32_t>(extra);
  return slot;
}

int32_t IGO3DZoomMap::AddPoi(const vector3d& position, int32_t type, int32_t extra) {
  const int32_t slot = AddFreshPoi(type, extra);
  if (slot >= 0) points[slot].position = position;
  return slot;
}

// The position stays at 0 until UpdatePointScreenPositions first reads it from the entity, which
// needs the map to be showing and the point to pass the filter.
int32_t IGO3DZoomMap::AddEntityPoi(uint32_t entity_handle, int32_t type, int32_t extra) {
  const int32_t slot = AddFreshPoi(type, extra);
  if (slot < 0) return -1;
  points[slot].entity = entity_handle;
  points[slot].follows_entity = 1;
  return slot;
}

void IGO3DZoomMap::RemovePoi(int32_t index) {
  // The unsigned compare also rejects negative numbers, so callers may pass the -1 of a failed
  // add.
  if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(poi_count)) return;
  zoom_map_poi& p = points[index];
  if (p.type == zoom_map_poi::free_type) return;
  p.reset();
  p.shown = 0;
  const int32_t at = p.list_index;
  if (at < 0 || at >= static_cast<int32_t>(active_points.size()) || active_points[at] != &p) return;
  if (active_points.size() > 1) {
    // The last entry moves into the gap, so removal is quick but changes the list order, and with
    // it the order in which points are drawn and stepped through. The moved point's list_index has
    // to follow.
    active_points[at] = active_points.back();
    active_points[at]->list_index = at;
  }
  active_points.pop_back();
}

void IGO3DZoomMap::RemoveTrackerPois() {
  entity_tracker_table* table = ui_entity_trackers();
  if (table == nullptr) return;
  for (auto& [id, tracker] : table->city_life_map)
    if (tracker != nullptr && tracker->marker != nullptr && tracker->marker->shown_on_mini_map != 0) {
      RemovePoi(tracker->marker->zoom_map_marker);
      // The slot may go to another point: the marker keeps no stale link.
      tracker->marker->zoom_map_marker = -1;
    }
}

void IGO3DZoomMap::RemoveQuestGiverPois() {
  while (!quest_giver_points.empty()) {
    // The list may hold -1 entries from adds that found the pool full; RemovePoi ignores them.
    RemovePoi(quest_giver_points.front());
    quest_giver_points.erase(quest_giver_points.begin());
  }
}

// Checks only the range, so it also returns free slots. Use IsPoiUsed to learn whether a point
// exists there; text set on a free slot is lost when the slot is next given out.
zoom_map_poi* IGO3DZoomMap::Poi(int32_t index) { return valid_index(index) ? &points[index] : nullptr; }

void IGO3DZoomMap::SetPoiShown(int32_t index, bool shown) {
  if (zoom_map_poi* p = Poi(index)) p->shown = shown ? 1 : 0;
}

void IGO3DZoomMap::SetPoiMetaTitle(int32_t index, const mString& text) {
  if (zoom_map_poi* p = Poi(index)) p->meta_title = text;
}

void IGO3DZoomMap::SetPoiMetaText(int32_t index, const mString& text) {
  if (zoom_map_poi* p = Poi(index)) p->meta_text = text;
}

mString IGO3DZoomMap::GetPoiMetaTitle(const zoom_map_poi* p) const { return p != nullptr ? p->meta_title : mString(); }

mString IGO3DZoomMap::GetPoiMetaText(const zoom_map_poi* p) const { return p != nullptr ? p->meta_text : mString(); }

void IGO3DZoomMap::SetSafeZoneState(int32_t index, int32_t state) {
  if (zoom_map_poi* p = Poi(index)) p->safe_zone_state = state;
}

bool IGO3DZoomMap::IsPoiUsed(int32_t index) const {
  return valid_index(index) && points[index].type != zoom_map_poi::free_type;
}

namespace {
// Farther than 0.1 from the world's origin: a position never set is 0.
bool placed(const vector3d& at) { return at.x * at.x + at.y * at.y + at.z * at.z > 0.1f * 0.1f; }
}  // namespace

// Live items whose position is still at the world's origin count as not yet placed and get no
// point. Kind 30 is one that PassesFilter shows in modes 0 and 1.
void IGO3DZoomMap::AddSpawnItemMarkers() {
  if (g_spawn_table_manager == nullptr) return;
  for (const active_spawn_item* item : g_spawn_table_manager->selection.live_items) {
    if (item == nullptr) continue;
    const vector3d at = item->get_position();
    if (!placed(at)) continue;
    spawn_item_markers.push_back(AddPoi(at, 30, 0));
  }
}

void IGO3DZoomMap::AddCityLifeMarkers() {
  entity_tracker_table* table = ui_entity_trackers();
  if (table == nullptr) return;
  for (auto& [id, tracker] : table->city_life_map) {
    radar_marker* m = tracker != nullptr ? tracker->marker : nullptr;
    if (m == nullptr || m->shown_on_mini_map == 0) continue;
    // The radar image number serves as the point's type, so it decides both the picture and the
    // filtering. The slot is stored in the radar marker, where RemoveTrackerPois finds it when the
    // map closes.
    m->zoom_map_marker = AddPoi(m->position, m->image, 0);
  }
}

void IGO3DZoomMap::AddQuestGiverPois() {
  // Where the quest-giver manager keeps its list of location items is not
  // known, so the spawn table selection's quest givers stand for their
  // locations.
  if (g_spawn_table_manager == nullptr) return;
  for (quest_giver_record* giver : g_spawn_table_manager->selection.quest_givers) {
    if (giver == nullptr) continue;
    const vector3d at = giver->get_position();
    if (!placed(at)) continue;
    // The slots are remembered in a list of their own because the records keep no link to their
    // points; RemoveQuestGiverPois empties it.
    quest_giver_points.push_back(AddPoi(at, 30, 0));
  }
}
