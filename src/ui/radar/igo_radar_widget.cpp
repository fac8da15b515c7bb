/*
 * Draws a city map with markers laid over it. Markers enter the radar's lists from their own
 * constructor and advance their own fades and pulses; the radar's Update eases the two zooms, and
 * its draw opens a scene, renders the streets and then places and sizes each marker from those
 * zooms. A few shared widgets do all the marker drawing, so their scale, colour and pulse are
 * rewritten per marker and put back for the next user. The radar owns its widgets and fog markers
 * but not the radar_markers: an owner must call RemoveMarker before freeing one.
 */
#include "ui/radar/igo_radar_widget.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/base/stub_log.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity.h"
#include "entity/model/entity_base.h"
#include "render/city/radar_city_view.h"
#include "render/city/view/world_view.h"
#include "render/ngl/frame/ngl_scene.h"
#include "ui/root/ui_game_links.h"
#include "ui/radar/radar_marker_widgets.h"
#include "ui/trackers/fog_marker.h"
#include "ui/widgets/widget_records.h"
#include "world/objects/finger_of_god.h"
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"
#include "world/peds/upgrades/upgrade_manager.h"
#include "entity/model/services/game_state.h"

// ---- markers ----

const char* const radar_city_life_image_names[27] = {
    "radar_pol",     "quellan_red",   "quellan_black", "quest_giver",   "radar_par",     "radar_ped",
    "radar_pol",     "radar_rol",     "radar_shi",     "radar_sym",     "radar_tec",     "radar_uni",
    "radar_par_shi", "radar_par_tec", "radar_shi_rol", "radar_sym_ped", "radar_sym_pol", "radar_tec_pol",
    "radar_tec_rol", "radar_par_pol", "radar_par_rol", "radar_pol_rol", "radar_shi_sym", "radar_shi_tec",
    "radar_sym_tec", "radar_sym_uni", "radar_orb"};

// Icons without a case of their own, negative ones included, get the grey of the default.
color32 radar_marker_colour(int32_t icon) {
  switch (icon) {
    case 0: return color32(60, 180, 60, 255);
    case 1: case 3: case 7: case 9: case 12: case 14: return color32(230, 208, 63, 255);
    case 2: return color32(160, 48, 48, 255);
    case 4: case 10: return color32(80, 205, 32, 255);
    case 5: return color32(100, 90, 20, 255);
    case 6: case 11: case 13: return color32(70, 140, 220, 255);
    case 8: return color32(190, 190, 190, 255);
    case 15: return color32(220, 150, 40, 255);
    case 16: return color32(208, 191, 61, 255);
    case 17: return color32(195, 97, 28, 255);
    case 18: return color32(95, 115, 176, 255);
    default: return color32(180, 180, 180, 255);
  }
}

// Images 33 to 55 land on 4 to 26 (33 gives 4, 55 gives 26), so every result is a valid index into
// radar_city_life_image_names.
int32_t radar_marker_city_life_image(int32_t image) {
  if (image == 0) return 1;
  if (image == 1) return 2;
  if (image == 23) return 0;
  if (image >= 33 && image <= 55) return image - 29;
  return 3;
}

// The colour is worked out from the icon once, here; changing icon later does not recolour the
// marker. The list stores this very address, which is why markers cannot be copied. It tests
// root_member instead of calling instance(), so a marker made without a root radar joins no list.
radar_marker::radar_marker(int32_t icon_, int32_t image_)
    : colour(radar_marker_colour(icon_)), icon(icon_), image(image_) {
  IGO3DRadarWidget* radar = IGO3DRadarWidget::root_member;
  if (radar == nullptr) return;
  if (icon == city_life_icon)
    radar->AddCityLifeMarker(this);
  else
    radar->AddMarker(this);
}

void radar_marker::Update(float dt) {
  for (int i = 0; i < 2; ++i) {
    // The two slots fade independently, and fade in wins if both flags are set. The timer is not
    // reset here, so whoever starts a fade must also zero fade_timer, or the fade ends at the next
    // update. At 0.05 s of 0.15 a fade in stands at 0.33 and a fade out at 0.67; shown is cleared
    // only when a fade out completes.
    if (fade_in[i] == 0 && fade_out[i] == 0) continue;
    fade_timer[i] += dt;
    if (fade_timer[i] >= fade_time) {
      if (fade_in[i] != 0) {
        fade_value[i] = 1.0f;
      } else {
        fade_value[i] = 0.0f;
        shown[i] = 0;
      }
      fade_in[i] = fade_out[i] = 0;
    } else {
      const float k = fade_timer[i] / fade_time;
      fade_value[i] = fade_in[i] != 0 ? k : 1.0f - k;
    }
  }
  if (pulsing == 0) {
    pulse_value = 1.0f;
    return;
  }
  pulse_timer += dt;
  if (pulse_timer >= pulse_time) {
    pulse_timer = 0.0f;
    pulse_value = 1.0f;
    // Running out of counted pulses does not stop the pulsing: later pulses just grow to 10
    // instead of 80, until pulsing is cleared.
    if (pulse_count > 0) --pulse_count;
    return;
  }
  const float largest = pulse_count >= 1 ? 80.0f : 10.0f;
  // Half way through a pulse, at 0.625 s, this gives 40.5 for a counted pulse and 5.5 for an
  // uncounted one.
  pulse_value = 1.0f + pulse_timer / pulse_time * (largest - 1.0f);
}

// ---- the radar ----

IGO3DRadarWidget* IGO3DRadarWidget::root_member = nullptr;

// The fallback radar is built on the first call made without a root and does not set root_member.
// Callers should ask again rather than keep the reference, since the answer changes once a root
// radar exists.
IGO3DRadarWidget& IGO3DRadarWidget::instance() {
  if (root_member != nullptr) return *root_member;
  static IGO3DRadarWidget widget;
  return widget;
}

namespace {

// The marker widgets draw 18 times their layout size.
constexpr float marker_scale = 18.0f;
// The radar's eye sits range zoom x 200 above the centre and sees 100
// degrees across: a radar radius is that height times tan(50 degrees).
constexpr float eye_height = 200.0f;
constexpr float tan_half_view = 1.1917536f;

}  // namespace

IGO3DRadarWidget::IGO3DRadarWidget()
    : IGO3DWidget(compute_string_hash("radar")),
      default_widget(new IGO3DRadarPoi("radar_poi_default")),
      hero_widget(new IGO3DRadarHeroPoi()),
      city_life_widget(new IGO3DRadarCityLifePoi()),
      height_line(new IGO3DRadarHeightLine()),
      range_info(new IGO3DRadarRangeInfo()),
      ring_widget(new IGO3DRadarRingPoi()),
      city_life_ring_widget(new IGO3DRadarCityLifeRingPoi()) {
  hero_base_scale = hero_widget->GetScale();
  default_base_scale = default_widget->GetScale();
  city_life_base_scale = city_life_widget->GetScale();
  hero_widget->SetScale(hero_base_scale * marker_scale);
  default_widget->SetScale(default_base_scale * marker_scale);
  city_life_widget->SetScale(city_life_base_scale * marker_scale);
}

IGO3DRadarWidget::~IGO3DRadarWidget() {
  // Only the radar that root_member points at clears it; destroying another one must leave the
  // root's pointer alone.
  if (root_member == this) root_member = nullptr;
  RemoveAllFogs();
  delete default_widget;
  delete hero_widget;
  delete city_life_widget;
  delete height_line;
  delete range_info;
  delete ring_widget;
  delete city_life_ring_widget;
}

void IGO3DRadarWidget::BindAssets() {
  IGO3DWidget::BindAssets();
  north_arrow_member = FindMemberIndex(compute_string_hash("NORTHARROW"));
  vector_path_member = FindMemberIndex(compute_string_hash("VECTOR_PATH"));
}

void IGO3DRadarWidget::UpdateFogMarkers(float) { fog_markers_switch(fog_markers, fog_markers_in_mission()); }

void IGO3DRadarWidget::RemoveFog(finger_of_god* marker) {
  if (marker == nullptr) return;
  auto it = std::find(fog_markers.begin(), fog_markers.end(), marker);
  if (it == fog_markers.end()) return;
  fog_markers.erase(it);
  delete marker;
}

void IGO3DRadarWidget::RemoveAllFogs() {
  for (finger_of_god* m : fog_markers) delete m;
  fog_markers.clear();
}

bool IGO3DRadarWidget::MatchesCode(int32_t code) const {
  return code == 4 || code == 23 || code == 27 || code == 31;
}

void IGO3DRadarWidget::LockMinimap(const vector3d& point, float zoom) {
  // The negated comparison refuses NaN as well as zero and negative zooms, so a locked map keeps
  // the positive range zoom that the radius and size calculations need.
  if (!(zoom > 0.0f)) return;
  map_locked = 1;
  locked_centre = point;
  range_zoom = zoom;
}

void IGO3DRadarWidget::UnlockMinimap() {
  map_locked = 0;
  range_zoom = 1.0f;
}

vector3d IGO3DRadarWidget::GetCentre() const {
  if (map_locked != 0) return locked_centre;
  if (entity_base* hero = game_hero()) {
    vector3d at;
    hero->get_abs_position(at);
    return at;
  }
  const matrix4x4& cam = g_world_view.camera;
  return vector3d(cam.m[3][0], cam.m[3][1], cam.m[3][2]);
}

float IGO3DRadarWidget::TweenZoom(float current, float start, float target) const {
  if (tween != tween_zooming_in && tween != tween_zooming_out) return current;
  if (tween_elapsed >= tween_length) return target;
  // The curve runs from log10(1) = 0 to log10(10) = 1, fast at first and slow at the end. Half
  // way, at 0.175 s, k is log10(5.5) = 0.74, so a zoom in from 1.0 to 0.45 already stands at about
  // 0.59.
  const float k = std::log10(tween_elapsed / tween_length * 9.0f + 1.0f);
  return start + (target - start) * k;
}

bool IGO3DRadarWidget::StartZoomIn() {
  if (map_locked != 0 || tween != tween_none) return false;
  tween_elapsed = 0.0f;
  tween = tween_zooming_in;
  // The tween starts from the present zooms rather than from 1.0, so the picture does not jump.
  range_start = range_zoom;
  range_target = 0.45f;
  icon_start = icon_zoom;
  icon_target = 0.7f;
  return true;
}

bool IGO3DRadarWidget::StartZoomOut() {
  // Only a finished zoom in can be reversed. A request made while still zooming in is refused, and
  // the caller has to ask again after a false.
  if (map_locked != 0 || tween != tween_zoomed_in) return false;
  tween_elapsed = 0.0f;
  tween = tween_zooming_out;
  range_start = range_zoom;
  range_target = 1.0f;
  icon_start = icon_zoom;
  icon_target = 1.0f;
  return true;
}

void IGO3DRadarWidget::Update(float dt) {
  frame_trace("IGO3DRadarWidget::Update", dt);
  if (!IsVisible()) return;
  if (tween != tween_zooming_in && tween != tween_zooming_out) {
    RescaleMarkerWidgets();
    return;
  }
  // The order matters: the time advances first, then both zooms are computed, and only then does
  // the state change. TweenZoom returns its current value outside the moving states, so ending the
  // tween earlier would leave both zooms short of their targets.
  tween_elapsed += dt;
  range_zoom = TweenZoom(range_zoom, range_start, range_target);
  icon_zoom = TweenZoom(icon_zoom, icon_start, icon_target);
  if (tween_elapsed >= tween_length) tween = tween == tween_zooming_in ? tween_zoomed_in : tween_none;
  RescaleMarkerWidgets();
}

void IGO3DRadarWidget::Draw() { draw(); }

void IGO3DRadarWidget::draw() {
  if (!IsVisible()) return;
  radar_city_view_state& view = g_radar_city_view;
  view.has_focus = map_locked != 0;
  // The focus is written only while locked; has_focus tells whether it counts, so an old point may
  // remain in the shared view state.
  if (map_locked != 0) view.focus = locked_centre;
  view.background = background;
  view.mask = mask;
  // Without a scene nothing is drawn and nglListEndScene is not called, which keeps begin and end
  // paired.
  if (nglListBeginScene(0) == nullptr) return;
  radar_city_view_render(range_zoom, wall_mode_disabled != 0, buildings_invisible != 0);
  DrawMarkers();
  nglListEndScene();
}

void IGO3DRadarWidget::AddMarker(radar_marker* m) {
  if (m != nullptr) general_markers.push_back(m);
}

void IGO3DRadarWidget::AddCityLifeMarker(radar_marker* m) {
  if (m != nullptr) city_life_markers.push_back(m);
}

// Takes out one entry only, the first found, with the general list searched first. The Add methods
// do not check for duplicates, so a marker added twice needs two removals.
void IGO3DRadarWidget::RemoveMarker(radar_marker* m) {
  for (std::vector<radar_marker*>* list : {&general_markers, &city_life_markers}) {
    auto it = std::find(list->begin(), list->end(), m);
    if (it != list->end()) {
      list->erase(it);
      return;
    }
  }
}

// DrawMarkers leaves the hero widget at the last size it drew, and takes its reference sizes from
// the other two widgets, so all three are brought back to a known scale here.
void IGO3DRadarWidget::RescaleMarkerWidgets() {
  const std::pair<IGO3DWidget*, float> widgets[] = {
      {hero_widget, hero_base_scale}, {default_widget, default_base_scale}, {city_life_widget, city_life_base_scale}};
  for (auto [w, base] : widgets)
    if (w != nullptr && w->GetScale() != base * marker_scale) w->SetScale(base * marker_scale);
}

// At range zoom 1 the radar radius is 200 x 1.19 = 238. A point 300 away has d = 1.26; with a rim
// radius of 0.9 it is scaled by 0.9 / 1.26 and lands about 214.5 from the centre, in the same
// direction. The height cap applies whether or not the point is pulled.
vector3d IGO3DRadarWidget::PlaceOnRadar(const vector3d& point, float rim_radius, bool& pulled) const {
  const vector3d c = GetCentre();
  vector3d p(point.x, std::min(point.y, c.y + range_zoom * eye_height * 0.5f), point.z);
  const float radius = range_zoom * eye_height * tan_half_view;
  const float dx = p.x - c.x, dz = p.z - c.z;
  const float d = radius > 0.0f ? std::sqrt(dx * dx + dz * dz) / radius : 0.0f;
  pulled = d >= rim_radius;
  if (pulled && d > 0.0f) {
    const float k = rim_radius / d;
    p.x = c.x + dx * k;
    p.z = c.z + dz * k;
  }
  return p;
}

// With range zoom 1 and the centre at y 0 the eye is at 200: y 0 gives 1, and y -100, 300 below
// the eye, gives 1.2. Zoomed in to 0.45 the eye is at 90, and a marker at the height cap of 45
// gives 0.55. That cap keeps the result positive, as the square roots in the drawing code need.
float IGO3DRadarWidget::HeightFactor(float y) const {
  const float top = range_zoom * eye_height + GetCentre().y;
  const float h = top - y;
  if (h / 250.0f >= 1.0f) return h / 250.0f;
  return std::min(h / 100.0f + 0.1f, 1.0f);
}

namespace {

// Fades a pulse out as it grows: 0.9 at value 1, 0.45 at 5.5 and nothing from 10 on. A counted
// pulse, which grows to 80, is therefore invisible after about 0.14 s of its 1.25.
float pulse_alpha_of(const radar_marker& m) {
  return m.pulsing != 0 ? std::clamp(1.0f - m.pulse_value / 10.0f, 0.0f, 1.0f) : 0.0f;
}

void tint_of(IGO3DWidget& w, color32 c) { w.SetColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f); }

void put_at(IGO3DWidget& w, const vector3d& at) { w.SetPosition(at.x, at.y, at.z); }

}  // namespace

void IGO3DRadarWidget::DrawMarkers() {
  if (default_widget == nullptr || hero_widget == nullptr || city_life_widget == nullptr) return;
  const std::vector<radar_marker*> general = general_markers;
  const std::vector<radar_marker*> city_life = city_life_markers;
  // Read before the loop, because the loop rescales this same widget; reading it per marker would
  // multiply one marker's size into the next.
  const float b = default_widget->GetScale();
  // The visible radius shrinks with range zoom but markers only with its square root. Zoomed in,
  // 0.67 x icon zoom 0.7 = 0.47 against a radius factor of 0.45, so markers keep nearly the same
  // size on the radar.
  const float root_range = std::sqrt(range_zoom);

  for (radar_marker* m : general) {
    if (m == nullptr || m->shown_on_mini_map == 0 || m->enabled == 0) continue;
    const bool rim_icon = m->icon == 3 || m->icon == radar_marker::hero_icon || m->icon == 17;
    bool pulled = false;
    const vector3d at = PlaceOnRadar(m->position, rim_icon ? 0.9f : 1.0f, pulled);
    // Stored before the marker can be dropped, so pulled_to_rim is also current for one out of
    // range; markers skipped above keep their old value.
    m->pulled_to_rim = pulled ? 1 : 0;
    // Out of range, only the rim icons stay, held at 0.9 of the radius; the others are not drawn.
    if (pulled && !rim_icon) continue;
    const float s = HeightFactor(at.y);
    IGO3DRadarPoi* w = default_widget;
    if (m->icon == radar_marker::hero_icon) {
      w = hero_widget;
      w->SetScale(std::sqrt(s) * icon_zoom * b * 1.75f * root_range);
      w->tint_alpha = 1.0f;
      w->orientation.set_identity();
      if (entity_base* hero = game_hero(); hero != nullptr && hero->world_po != nullptr)
        matrix3x4_copy(w->orientation, *hero->world_po);
      // Clears the translation copied with the hero's matrix, leaving the rotation alone: put_at
      // supplies the place on the radar.
      for (int i = 0; i < 3; ++i) w->orientation.m[i][3] = 0.0f;
    } else {
      w->SetScale(root_range * icon_zoom * b * s);
      w->orientation.set_identity();
    }
    tint_of(*w, m->colour);
    put_at(*w, at);
    w->pulse_value = m->pulse_value;
    w->pulse_alpha = pulse_alpha_of(*m);
    w->Draw();
  }
  // The default widget is used again below for missing pictures and perhaps for orbs, neither of
  // which sets a pulse, so the last marker's pulse must not linger.
  for (IGO3DRadarPoi* w : {static_cast<IGO3DRadarPoi*>(default_widget), static_cast<IGO3DRadarPoi*>(hero_widget)})
    w->pulse_value = w->pulse_alpha = 1.0f;

  const float bc = city_life_widget->GetScale();
  for (radar_marker* m : city_life) {
    if (m == nullptr || m->shown_on_mini_map == 0 || m->enabled == 0) continue;
    const int32_t image = radar_marker_city_life_image(m->image);
    bool pulled = false;
    // City-life markers are never dropped for distance: beyond 0.9 of the radius they sit on the
    // rim.
    const vector3d at = PlaceOnRadar(m->position, 0.9f, pulled);
    m->pulled_to_rim = pulled ? 1 : 0;
    const float size = std::sqrt(HeightFactor(at.y)) * bc * icon_zoom * root_range;
    if (city_life_widget->HasImage(image)) {
      IGO3DRadarCityLifePoi* w = city_life_widget;
      w->selected_image = image;
      w->pulse_value = m->pulse_value;
      w->pulse_alpha = pulse_alpha_of(*m);
      // White is set for each marker because DrawCollectibles may have left its own tint on this
      // shared widget.
      w->SetColor(1.0f, 1.0f, 1.0f);
      w->SetScale(size);
      put_at(*w, at);
      w->Draw();
    } else {
      // A picture the model lacks: the default marker in the marker's colour.
      IGO3DRadarPoi* w = default_widget;
      w->orientation.set_identity();
      tint_of(*w, m->colour);
      w->SetScale(size);
      put_at(*w, at);
      w->Draw();
    }
  }
  city_life_widget->pulse_value = city_life_widget->pulse_alpha = 1.0f;
  // Both scales go back before the orbs are drawn, since DrawCollectibles saves and restores
  // whatever scale it finds.
  default_widget->SetScale(b);
  city_life_widget->SetScale(bc);
  DrawCollectibles(b);
}

void IGO3DRadarWidget::DrawCollectibles(float b) {
  const spawn_table_manager* spawns = g_spawn_table_manager;
  if (spawns == nullptr || spawns->collectibles_disabled != 0) return;
  if (g_upgrade_manager == nullptr || g_upgrade_manager->get_level() < 10) return;
  const bool orb_picture = city_life_widget->HasImage(26);
  IGO3DWidget* w = orb_picture ? static_cast<IGO3DWidget*>(city_life_widget) : default_widget;
  const float kept_scale = w->GetScale(), kept_tilt = w->GetTilt();
  if (orb_picture) city_life_widget->selected_image = 26;
  if (!orb_picture) default_widget->orientation.set_identity();
  for (entity* orb : spawns->selection.orb_entities) {
    if (orb == nullptr || !orb->is_visible_now()) continue;
    vector3d p;
    orb->get_abs_position(p);
    bool pulled = false;
    // The pulled result is not used: an orb beyond the radius is drawn on the rim instead of being
    // dropped.
    const vector3d at = PlaceOnRadar(p, 1.0f, pulled);
    w->SetColor(1.0f, 0.6f, 0.92f);
    put_at(*w, at);
    w->SetScale(std::sqrt(HeightFactor(at.y)) * b * icon_zoom * std::sqrt(range_zoom));
    w->SetTilt(1.57f);
    w->Draw();
  }
  // Tilt and scale are restored because the markers of the next draw share this widget and do not
  // set a tilt. The colour can stay, as each marker sets its own.
  w->SetTilt(kept_tilt);
  w->SetScale(kept_scale);
}
