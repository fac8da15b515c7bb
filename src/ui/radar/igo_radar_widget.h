#pragma once
// The heads-up display's radar: a widget of the UI root that opens a scene
// of its own, has the city's streets drawn into it (render/city) and
// lays a marker over them for every tracked thing. The radar does not own
// its markers: each radar_marker belongs to the tracker that made it, and
// the radar keeps only lists of pointers to them.
//
// Scripts lock the minimap on a point, hide the buildings and switch the
// wall view off; the tracker table zooms the radar in near city-life events
// with an eased tween of 0.35 s.

#include <cstdint>
#include <vector>

#include "core/math/records/color32.h"
#include "core/math/vector3d.h"
#include "core/strings/mstring.h"
#include "ui/widgets/widget.h"

struct nglTexture;
class IGO3DRadarPoi;
class IGO3DRadarHeroPoi;
class IGO3DRadarCityLifePoi;
class IGO3DRadarCityLifeRingPoi;
class IGO3DRadarHeightLine;
class IGO3DRadarRangeInfo;
class IGO3DRadarRingPoi;
class finger_of_god;

// A marker the radar draws; its tracker owns it, copies its entity's
// position into it every frame and runs its Update.
struct radar_marker {
  // Icon 11 is the hero's own marker; icon 15 makes a city-life marker.
  static constexpr int32_t hero_icon = 11;
  static constexpr int32_t city_life_icon = 15;
  static constexpr float fade_time = 0.15f;
  static constexpr float pulse_time = 1.25f;

  // Builds the marker and registers it with the UI root's radar (when there
  // is one): icon 15 with the city-life markers, any other with the rest.
  radar_marker(int32_t icon, int32_t image);
  radar_marker(const radar_marker&) = delete;
  radar_marker& operator=(const radar_marker&) = delete;

  // The two fades (0.15 s each) and the pulse (1.25 s a pulse, 80 times
  // the size while pulses are counted, else 10).
  void Update(float dt);

  vector3d position{0.0f, 0.0f, 0.0f};
  color32 colour;
  int32_t icon;
  int32_t image;
  uint8_t shown_on_mini_map = 1;
  uint8_t other_flags[4] = {1, 1, 0, 0};  // the trackers' own; the radar reads none
  uint8_t enabled = 1;
  float fade_timer[2] = {0.0f, 0.0f};
  uint8_t fade_in[2] = {0, 0};
  uint8_t fade_out[2] = {0, 0};
  uint8_t shown[2] = {0, 0};
  float fade_value[2] = {0.0f, 0.0f};
  float pulse_timer = 0.0f;
  uint8_t pulsing = 0;
  float pulse_value = 1.0f;
  int32_t pulse_count = 0;
  // The zoom-map point linked to this one (the zoom map adds it while it
  // shows and stores its slot here), -1 for none.
  int32_t zoom_map_marker = -1;
  // The names the point answers, a city-life event's quest events; null
  // for a point without names. Its tracker owns them.
  const std::vector<mString>* names = nullptr;
  uint8_t pulled_to_rim = 0;
  // A city-life marker's own: whether any member gave it a position, and
  // whether its event is live (the timer restarting at each change).
  uint8_t has_position = 1;
  uint8_t active = 0;
  float timer = 0.0f;
};

// The marker colour of an icon (alpha 255).
color32 radar_marker_colour(int32_t icon);
// The city-life picture (0..26) of a marker image: 0 -> 1, 1 -> 2, 23 -> 0,
// 33..55 -> image - 29, any other -> 3. The zoom map's mission markers use
// the same mapping.
int32_t radar_marker_city_life_image(int32_t image);
// The names of the 27 city-life pictures, by picture index (0 and 6 name
// the same member).
extern const char* const radar_city_life_image_names[27];

class IGO3DRadarWidget : public IGO3DWidget {
 public:
  // The zoom tween's length; the update ends a tween after it too.
  static constexpr float tween_length = 0.35f;
  enum tween_state : int32_t { tween_none = 0, tween_zooming_in = 1, tween_zoomed_in = 2, tween_zooming_out = 3 };

  // The UI root's member while a root exists, else a radar of its own.
  static IGO3DRadarWidget& instance();
  static IGO3DRadarWidget* root_member;

  IGO3DRadarWidget();
  ~IGO3DRadarWidget() override;

  // Starts shown.
  void Init() override { InitShown(); }
  // The zoom tween while visible: both zooms eased toward their targets,
  // and the tween ended once 0.35 s have passed.
  void Update(float dt) override;
  // The street view and the markers, while visible.
  void Draw() override;
  // The model, then the north arrow's and the vector path's members (-2
  // when the model has no such member).
  void BindAssets() override;
  // The fog markers switched with the mission state (the UI root's update
  // runs it after the trackers'); the frame time is not used.
  void UpdateFogMarkers(float dt);
  // Takes the marker out of the list and deletes it; a marker the list does
  // not hold (or null) is left alone.
  void RemoveFog(finger_of_god* marker);
  // Every marker deleted; the UI root runs it while its tracker table and
  // zoom map are still there for the markers to leave.
  void RemoveAllFogs();

  // The radar's own query: true for the codes 4, 23, 27 and 31.
  virtual bool MatchesCode(int32_t code) const;

  // Opens the radar scene under the current one and draws the streets with
  // the range zoom and the two script flags, then the markers into it.
  void draw();

  // ---- the map state scripts drive ----
  // Holds the minimap on the point at that zoom; a zoom of 0 or less
  // changes nothing.
  void LockMinimap(const vector3d& point, float zoom);
  // Always back to the range zoom 1.0; the icon zoom stays.
  void UnlockMinimap();
  void SetBuildingsInvisible(bool on) { buildings_invisible = on ? 1 : 0; }
  void SetWallModeDisabled(bool on) { wall_mode_disabled = on ? 1 : 0; }
  // The locked centre while locked, else the hero's position (the current
  // camera's without a hero).
  vector3d GetCentre() const;

  // The eased value of the zoom tween: current outside the two moving
  // states, the target from 0.35 s on, else start + (target - start) x
  // log10(9 x elapsed / 0.35 + 1).
  float TweenZoom(float current, float start, float target) const;
  // The point as the radar draws it: its height capped at range zoom x 100
  // above the centre, and pulled onto the rim (pulled set) when its distance
  // from the centre, in radar radii, reaches the rim radius.
  vector3d PlaceOnRadar(const vector3d& point, float rim_radius, bool& pulled) const;
  // The size of a marker at a placed height y: near 1 below the radar's
  // eye, growing with the depth beneath it.
  float HeightFactor(float y) const;
  // Starts a zoom in (to 0.45 and 0.7) from state 0, or a zoom out (to 1.0
  // and 1.0) from state 2; never while locked. False when it did not start.
  bool StartZoomIn();
  bool StartZoomOut();

  // ---- the marker lists (the markers are not owned) ----
  void AddMarker(radar_marker* m);
  void AddCityLifeMarker(radar_marker* m);
  // From whichever list holds it, keeping the order of the rest.
  void RemoveMarker(radar_marker* m);

  // The fog markers, owned.
  std::vector<finger_of_god*> fog_markers;
  std::vector<radar_marker*> general_markers;
  std::vector<radar_marker*> city_life_markers;

  float range_zoom = 1.0f;
  float icon_zoom = 1.0f;
  vector3d locked_centre{0.0f, 0.0f, 0.0f};
  uint8_t map_locked = 0;
  uint8_t buildings_invisible = 0;
  uint8_t wall_mode_disabled = 0;
  float tween_elapsed = 0.0f;
  float range_target = 1.0f, range_start = 1.0f;
  float icon_target = 1.0f, icon_start = 1.0f;
  int32_t tween = tween_none;

  int32_t north_arrow_member = -2;
  int32_t vector_path_member = -2;

  nglTexture* background = nullptr;
  nglTexture* mask = nullptr;

  // The shared marker widgets: the default, hero and city-life ones draw;
  // the height line, range info and two rings are made and deleted only.
  IGO3DRadarPoi* default_widget = nullptr;
  IGO3DRadarHeroPoi* hero_widget = nullptr;
  IGO3DRadarCityLifePoi* city_life_widget = nullptr;
  IGO3DRadarHeightLine* height_line = nullptr;
  IGO3DRadarRangeInfo* range_info = nullptr;
  IGO3DRadarRingPoi* ring_widget = nullptr;
  IGO3DRadarCityLifeRingPoi* city_life_ring_widget = nullptr;
  float hero_base_scale = 1.0f, default_base_scale = 1.0f, city_life_base_scale = 1.0f;

  // The markers over the streets, into the street view's scene: copies of
  // both lists are walked, so that a tracker changing them mid-draw cannot
  // upset the pass.
  void DrawMarkers();
  // The collectible orbs in sight, from the hero's upgrade level 10 on and
  // while the spawn table manager shows them; b is the default marker size.
  void DrawCollectibles(float b);
  // The three drawing widgets back at 18 times their layout scale.
  void RescaleMarkerWidgets();
};
