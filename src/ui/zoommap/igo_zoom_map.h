#pragma once
// The zoom map: the pause menu's full-screen map of the city. It draws no
// picture of its own: while it is open it takes over the world's free camera
// and flies it over the real city, so that the map is the city seen from
// above with markers laid over it. The sticks pan, turn, tilt and raise the
// view inside the city's bounds; confirm features (selects) the point under
// the cursor; scripts fill a table of 450 map points and snap the view to a
// point. Closing puts the camera back where the game had it.
//
// Map space: x and y span the ground, z points down (z = -height); the view
// base maps it into the world. While open or in transition the world draw
// and the entity draw ask ui_zoom_map_is_open (ui/front_end.h).

#include <cstdint>
#include <vector>

#include "core/base/service_table.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "core/strings/mstring.h"
#include "hero/player_interface/controls/game_control.h"
#include "render/ngl/textures/ngl_quad.h"
#include "ui/input/input_listener.h"
#include "ui/widgets/decay_timer.h"

// One slot of the point table.
struct zoom_map_poi {
  static constexpr int32_t free_type = 56;

  uint32_t entity = 0;  // handle; 0 = a fixed point
  vector3d position{0.0f, 0.0f, 0.0f};
  float screen_x = 0.0f, screen_y = 0.0f;
  int32_t type = free_type;
  uint32_t word = 0;
  uint8_t shown = 1;
  int32_t index = -1;  // the slot number once added, -1 while free
  uint32_t extra = 0;
  uint8_t follows_entity = 0;
  mString meta_title;
  mString meta_text;
  int32_t safe_zone_state = 0;
};

// What the map asks of the game above the user interface: the world's free
// camera (placed by its transform, turned on and off with its hold and
// override switches), the game's map flag, the hero's input lockout and the
// input device. The app installs the answers; the defaults answer as a
// process without a world: no free camera, a pad.
struct zoom_map_game_services {
  // The free camera's transform; false when there is none.
  bool (*free_camera_transform)(matrix4x4* out);
  // Places the free camera (its relative transform).
  void (*place_free_camera)(const matrix4x4& po);
  // Whether it is on, and its hold and override switches.
  bool (*free_camera_enabled)();
  bool (*free_camera_hold)();
  bool (*free_camera_override)();
  void (*set_free_camera_hold)(bool on);
  void (*set_free_camera_override)(bool on, const vector3d& point);
  // game::set_tavik_camera_enabled (off, not attached, -1000, 0).
  void (*disable_free_camera)();
  // The game's zoom-map flag.
  void (*set_game_map_flag)(bool on);
  // The hero's player interface ignores its controls for that long.
  void (*lock_hero_input)(float seconds);
  // The input manager's device 1 (else 0) is the keyboard and mouse.
  bool (*keyboard_and_mouse)();
  // The UI root's navigation button bar is cleared and switched off.
  void (*clear_nav_bar)();
  // The sound event posted on the global sound object.
  void (*post_sound)(uint32_t name_hash);
};
extern service_table<zoom_map_game_services> zoom_map_links;

class IGO3DWidget;
class IGO3DZoomMapMissionMarker;
class IGO3DZoomMapSafeZoneMarker;
class IGO3DZoomMapDistrictMarker;
class IGO3DZoomMapMetaTag;

class IGO3DZoomMap : public IGOGenericInputListener {
 public:
  static constexpr int32_t poi_count = 450;
  static constexpr int32_t slot_widget_count = 42;
  static constexpr float min_world_x = -3000.0f, max_world_x = 5300.0f;
  static constexpr float min_world_z = -1100.0f, max_world_z = 1600.0f;
  static constexpr float min_tilt = 0.2f, max_tilt = 1.0f;

  static constexpr int32_t control_count = 6;

  // Makes the safe-zone marker, the mission marker and the meta tag (a
  // failed allocation leaves its pointer null) and binds the six controls.
  IGO3DZoomMap();
  // Deletes the child widgets it owns.
  ~IGO3DZoomMap() override;
  IGO3DZoomMap(const IGO3DZoomMap&) = delete;
  IGO3DZoomMap& operator=(const IGO3DZoomMap&) = delete;

  // Confirm (button 6): features the selected point, or unfeatures.
  void OnButton6(uint32_t) override;

  // Runs the start-up of every child widget there is, then makes the fade
  // quad a full-screen opaque black quad at depth 10.
  virtual void Init();
  // The frame: the controls, the two decay timers, the hold-back, the eased
  // pan, the snap and feature tweens, the view step, the points' screen
  // positions, the hero's marker, the marker pulse and the child widgets.
  virtual void Update(float dt);
  virtual void UpdatePointScreenPositions();
  // The help text the script function formats: the map keeps nothing.
  virtual void SetHelpText(const mString&) {}
  virtual int32_t GetFilterMode() const { return filter_mode; }
  int32_t GetFeaturedPoi() const { return featured_point; }

  // The map is open or in its open or close transition.
  bool IsShowing() const { return open != 0 || in_transition != 0; }

  // The mode's rule: 2 passes nothing; types 0 and 2 pass in every other
  // mode; mode 0 adds 30 and 32; mode 1 passes every type.
  static bool PassesFilter(int32_t mode, int32_t type);

  // Stick values for the next view step: the first four with a dead zone
  // of 0.1 and clamped to [-1, 1], the height as given.
  void SetInput(float pan_y, float pan_x, float tilt, float rotate, float height);
  void ViewStep(float dt);
  // Keeps the look point inside the world bounds; true when it moved it.
  bool ClampLookPoint(vector3d& look) const;
  bool IsPointInBounds(const zoom_map_poi* p) const;
  void SnapTo(float world_x, float world_z);
  void FeaturePoi(int32_t index);
  void UnfeaturePoi();
  void Close();
  void GiveBackCamera();

  // A map marker of kind 30 for every live item of the spawn table
  // manager's selection standing more than 0.1 from the origin; each slot
  // returned (-1 when the table is full) joins spawn_item_markers. Nothing
  // without a manager.
  void AddSpawnItemMarkers();
  // TODO(ui): AddCityLifeMarkers, once the city-life trackers exist.

  // ---- the point table (an index outside 0..449 does nothing) ----
  // A free slot with the point; its slot number, or -1 when all are used.
  int32_t AddPoi(const vector3d& position, int32_t type, int32_t extra);
  void SetPoiShown(int32_t index, bool shown);
  void SetPoiMetaTitle(int32_t index, const mString& text);
  void SetPoiMetaText(int32_t index, const mString& text);
  mString GetPoiMetaTitle(const zoom_map_poi* p) const;
  mString GetPoiMetaText(const zoom_map_poi* p) const;
  void SetSafeZoneState(int32_t index, int32_t state);
  bool IsPoiUsed(int32_t index) const;
  zoom_map_poi* Poi(int32_t index);

  uint8_t open = 0;
  zoom_map_poi* selected_point = nullptr;
  int32_t pan_speed_level = 0;
  float pan_x_input = 0.0f, pan_y_input = 0.0f, rotate_input = 0.0f, tilt_input = 0.0f, height_input = 0.0f;
  std::vector<zoom_map_poi> points;
  int32_t hero_point = -1;
  std::vector<zoom_map_poi*> active_points;
  int32_t filter_mode = 0;
  uint8_t in_transition = 0, closing = 0, snapping = 0, ready = 0, ready_2 = 0, confirm_blocked = 0;
  uint8_t input_blocked_1 = 0, input_blocked_2 = 0;
  IGOGenericDecayTimer snap_tween, feature_tween;
  uint8_t featuring = 0;
  matrix4x4 close_start_view;
  matrix4x4 view_base;
  matrix4x4 saved_game_view;
  uint8_t dirty = 0;
  vector3d origin{0.0f, 0.0f, 0.0f};
  float map_angle = 0.0f;
  vector3d snap_from{0.0f, 0.0f, 0.0f};
  float snap_target[2] = {0.0f, 0.0f};
  float yaw = 0.0f, tilt = min_tilt, height = 0.0f;
  vector3d look_point{0.0f, 0.0f, 0.0f};
  float eye_offset[2] = {0.0f, 0.0f};
  float eye_offset_start[2] = {0.0f, 0.0f}, eye_offset_end[2] = {0.0f, 0.0f};
  float eye_offset_elapsed = 0.0f, eye_offset_duration = 0.0f;
  int32_t featured_point = -1;
  uint8_t free_camera_was_on = 0, saved_hold = 0, saved_override = 0;

  // The frame update's own: two decay timers, the hold-back after the
  // second, and the eased pan.
  IGOGenericDecayTimer timers[2];
  uint8_t hold_back = 0;
  float pan[2] = {0.0f, 0.0f}, pan_start[2] = {0.0f, 0.0f}, pan_target[2] = {0.0f, 0.0f};
  float pan_elapsed = 0.0f, pan_duration = 0.0f;
  std::vector<int32_t> spawn_item_markers;

  // The child widgets, owned. The district labels wait for the district
  // table; the extra widget is null until someone sets one.
  IGO3DZoomMapMissionMarker* mission_marker = nullptr;
  IGO3DZoomMapSafeZoneMarker* safe_zone_marker = nullptr;
  IGO3DZoomMapDistrictMarker* district_markers[slot_widget_count] = {};
  IGO3DWidget* extra_widget = nullptr;
  IGO3DZoomMapMetaTag* meta_tag = nullptr;
  // Control ids 12, 8, 5, 4, 3 and 1 of any device, stepped each frame.
  game_control controls[control_count];
  // The featured point's marker scale: it climbs 2 a second and falls back
  // by 1.5 past 2.5.
  float pulse = 1.0f;
  // The black cover of the open and close cuts.
  nglQuad fade_quad{};
};

// The angle of map space turned about (0, 0, -1): the look point's (x, y)
// as the world's (x, z) offset from the origin, and back.
vector3d zoom_map_rotate(const vector3d& p, float angle);
