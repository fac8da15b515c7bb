#include "ui/zoommap/igo_zoom_map.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "audio/game_sound_objects.h"
#include "core/math/vector4.h"
#include "core/strings/string_hash.h"
#include "entity/events/event_registry.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_names.h"
#include "render/city/view/world_view.h"
#include "ui/widgets/widget.h"
#include "ui/zoommap/zoom_map_markers.h"
#include "world/peds/spawn_tables/active_spawn_item.h"
#include "world/peds/spawn_tables/spawn_table_manager.h"

namespace {

// The global sound object the UI posts its sounds on.
constexpr uint32_t ui_sound_object = 0x10000000u;
constexpr float two_pi = 6.2831853f;
constexpr float half_pi = 1.5707963f;
constexpr float three_half_pi = 4.7123890f;

constexpr zoom_map_game_services defaults = [] {
  zoom_map_game_services s = answering_nothing<zoom_map_game_services>();
  s.post_sound = [](uint32_t name_hash) { sound_post_event(name_hash, ui_sound_object); };
  return s;
}();

bool valid_index(int32_t index) { return index >= 0 && index < IGO3DZoomMap::poi_count; }

// Stick values below 0.1 count as rest; the rest is kept to [-1, 1].
float dead_zoned(float v) {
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

constinit service_table<zoom_map_game_services> zoom_map_links{defaults};

vector3d zoom_map_rotate(const vector3d& p, float angle) {
  matrix4x4 r;
  matrix4x4_set_rotation_about_neg_z(r, angle);
  const vector4 v = vector4_transform(vector4(p.x, p.y, p.z, 0.0f), r);
  return vector3d(v.x, v.y, v.z);
}

IGO3DZoomMap::IGO3DZoomMap() : points(poi_count) {
  close_start_view.set_identity();
  view_base.set_identity();
  saved_game_view.set_identity();
  safe_zone_marker = new (std::nothrow) IGO3DZoomMapSafeZoneMarker();
  mission_marker = new (std::nothrow) IGO3DZoomMapMissionMarker();
  // TODO(ui): the 42 district labels, one per row of the district table.
  meta_tag = new (std::nothrow) IGO3DZoomMapMetaTag();
  active_points.reserve(poi_count);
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

bool IGO3DZoomMap::PassesFilter(int32_t mode, int32_t type) {
  if (mode == 2) return false;
  if (type == 0 || type == 2) return true;
  if (mode == 0) return type == 30 || type == 32;
  return mode == 1;
}

void IGO3DZoomMap::OnButton6(uint32_t) {
  if (open == 0 || confirm_blocked != 0 || featuring != 0) return;
  if (selected_point != nullptr && selected_point->index != featured_point) {
    zoom_map_links().post_sound(compute_string_hash("ui_button_ok"));
    FeaturePoi(selected_point->index);
  } else {
    UnfeaturePoi();
  }
}

void IGO3DZoomMap::SetInput(float pan_y, float pan_x, float tilt_value, float rotate, float height_value) {
  pan_y_input = dead_zoned(pan_y);
  pan_x_input = dead_zoned(pan_x);
  tilt_input = dead_zoned(tilt_value);
  rotate_input = dead_zoned(rotate);
  height_input = height_value;
}

void IGO3DZoomMap::ViewStep(float dt) {
  if (in_transition != 0 || closing != 0 || input_blocked_1 != 0 || input_blocked_2 != 0) return;

  const float m = std::max(std::fabs(pan_y_input), std::fabs(pan_x_input));
  pan_speed_level = std::min(5, static_cast<int32_t>(m * 5.4f));

  bool changed = eye_offset_elapsed != eye_offset_duration;
  auto pan_along = [&](float input, float angle) {
    const float step = input * 200.0f * 5.0f * dt;
    look_point.x += std::cos(angle) * step;
    look_point.y -= std::sin(angle) * step;
    changed = true;
  };
  if (pan_x_input != 0.0f) pan_along(pan_x_input, yaw);
  if (pan_y_input != 0.0f) pan_along(pan_y_input, yaw + half_pi);
  if (height_input != 0.0f) {
    height = std::max(0.0f, height - height_input * 2400.0f * dt);
    look_point.z = -height;
    changed = true;
  }
  const bool keyboard = zoom_map_links().keyboard_and_mouse();
  if (rotate_input != 0.0f) {
    yaw += rotate_input * (keyboard ? 6.0f : 2.0f) * dt;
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
    const matrix4x4 e = translation(vector3d(eye_offset[0] * k, 0.0f, eye_offset[1] * k));
    matrix4x4 p;
    p.set_identity();
    matrix4x4_rotate_about_negative_x(p, tilt);
    matrix4x4 y;
    matrix4x4_set_rotation_about_neg_z(y, yaw);
    vector3d o(0.0f, 0.0f, 0.0f);
    if (tilt > 0.0f) {
      const float d = height + 700.0f;
      const float r = d * std::cos(three_half_pi + tilt);
      o = vector3d(std::cos(three_half_pi - yaw) * r, std::sin(three_half_pi - yaw) * r, (1.0f - std::cos(tilt)) * d);
    }
    ClampLookPoint(look_point);
    const matrix4x4 t = translation(vector3d(look_point.x + o.x, look_point.y + o.y, look_point.z + o.z));
    const matrix4x4 camera = product(product(product(product(e, p), y), t), view_base);
    zoom_map_links().place_free_camera(camera);
    dirty = 0;
  }

  pan_x_input = pan_y_input = rotate_input = tilt_input = height_input = 0.0f;
}

bool IGO3DZoomMap::ClampLookPoint(vector3d& look) const {
  const vector3d turned = zoom_map_rotate(look, map_angle);
  float wx = turned.x + origin.x, wz = turned.y + origin.z;
  bool clamped = false;
  if (wx < min_world_x) wx = min_world_x, clamped = true;
  if (wx > max_world_x) wx = max_world_x, clamped = true;
  if (wz < min_world_z) wz = min_world_z, clamped = true;
  if (wz > max_world_z) wz = max_world_z, clamped = true;
  if (clamped) look = zoom_map_rotate(vector3d(wx - origin.x, wz - origin.z, turned.z), -map_angle);
  return clamped;
}

bool IGO3DZoomMap::IsPointInBounds(const zoom_map_poi* p) const {
  if (p == nullptr) return false;
  return p->position.x >= min_world_x && p->position.x <= max_world_x && p->position.z >= min_world_z &&
         p->position.z <= max_world_z;
}

void IGO3DZoomMap::SnapTo(float world_x, float world_z) {
  snap_from = look_point;
  snap_target[0] = world_x - origin.x;
  snap_target[1] = world_z - origin.z;
  snap_tween.Start(0.0f, 1.0f, 0.3f);
  snapping = 1;
}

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
  feature_tween.Start(0.0f, 3.0f, 1.5f);
  featuring = 1;
}

void IGO3DZoomMap::UnfeaturePoi() {
  if (featured_point != -1) raise_event(event_id::ZOOM_MAP_POI_UNSELECTED, 0);
  featured_point = -1;
}

void IGO3DZoomMap::Close() {
  ready = ready_2 = featuring = 0;
  closing = 1;
  const zoom_map_game_services& game = zoom_map_links();
  game.clear_nav_bar();
  matrix4x4 camera;
  if (game.free_camera_transform(&camera)) {
    close_start_view = camera;
    view_base = saved_game_view;
    game.place_free_camera(view_base);
    snap_tween.Start(0.0f, 1.0f, 0.25f);
    in_transition = 0;
    game.lock_hero_input(0.25f);
  }
  open = 0;
  in_transition = 0;
  GiveBackCamera();
}

void IGO3DZoomMap::GiveBackCamera() {
  const zoom_map_game_services& game = zoom_map_links();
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

void IGO3DZoomMap::Update(float dt) {
  for (game_control& c : controls) c.update(dt, false, false);
  for (IGOGenericDecayTimer& t : timers) t.Update(dt);
  if (hold_back != 0 && timers[1].active == 0) {
    hold_back = 0;
    return;
  }

  pan_elapsed += dt;
  if (pan_elapsed >= pan_duration) {
    // A pan of no length lands at once.
    pan_elapsed = pan_duration;
    pan[0] = pan_target[0];
    pan[1] = pan_target[1];
  } else {
    const float k = std::sqrt(pan_elapsed / pan_duration);
    for (int i = 0; i < 2; ++i) pan[i] = pan_start[i] + (pan_target[i] - pan_start[i]) * k;
  }

  if (snapping != 0) {
    snap_tween.Update(dt);
    if (snap_tween.active != 0) {
      const float v = snap_tween.value * snap_tween.value;
      look_point.x = snap_from.x + (snap_target[0] - snap_from.x) * v;
      look_point.y = snap_from.y + (snap_target[1] - snap_from.y) * v;
    } else {
      look_point.x = snap_target[0];
      look_point.y = snap_target[1];
      snapping = 0;
    }
    dirty = 1;
  }
  if (featuring != 0) {
    feature_tween.Update(dt);
    if (feature_tween.active == 0) featuring = 0;
  }
  // TODO(ui): the map model's placement, and the opening that takes the
  // free camera over (its parent, the game camera's view, the height and
  // upright fixes, its region) with the fade quad's open and close fades;
  // they wait for the map's screen and those free-camera services. The view
  // step runs while open.
  if (open != 0) ViewStep(dt);
  UpdatePointScreenPositions();

  if (hero_point < 0) {
    hero_point = AddPoi(origin, 2, 0);
    if (valid_index(hero_point)) points[hero_point].follows_entity = 0;
  }

  pulse += 2.0f * dt;
  while (pulse > 2.5f) pulse -= 1.5f;
  if (mission_marker != nullptr) mission_marker->Update(dt);
  if (safe_zone_marker != nullptr) safe_zone_marker->Update(dt);
  if (extra_widget != nullptr) extra_widget->Update(dt);
  if (meta_tag != nullptr) meta_tag->Update(dt);
}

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
    const float inv = c.w != 0.0f ? 1.0f / c.w : 0.0f;
    p->screen_x = c.x * inv;
    p->screen_y = c.y * inv;
  }
}

int32_t IGO3DZoomMap::AddPoi(const vector3d& position, int32_t type, int32_t extra) {
  for (int32_t i = 0; i < poi_count; ++i) {
    zoom_map_poi& p = points[i];
    if (p.type != zoom_map_poi::free_type || p.index != -1) continue;
    p = zoom_map_poi{};
    p.position = position;
    p.type = type;
    p.extra = static_cast<uint32_t>(extra);
    p.index = i;
    active_points.push_back(&p);
    return i;
  }
  return -1;
}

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

void IGO3DZoomMap::AddSpawnItemMarkers() {
  if (g_spawn_table_manager == nullptr) return;
  for (const active_spawn_item* item : g_spawn_table_manager->selection.live_items) {
    if (item == nullptr) continue;
    const vector3d at = item->get_position();
    const float dx = at.x - origin.x, dy = at.y - origin.y, dz = at.z - origin.z;
    if (dx * dx + dy * dy + dz * dz <= 0.1f * 0.1f) continue;
    spawn_item_markers.push_back(AddPoi(at, 30, 0));
  }
}
