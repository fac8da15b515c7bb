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
#include "ui/root/ui_game_links.h"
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
  int32_t list_index = 0;  // where the active list holds it
  int32_t index = -1;      // the slot number once added, -1 while free
  uint32_t extra = 0;
  uint8_t follows_entity = 0;
  mString meta_title;
  mString meta_text;
  int32_t safe_zone_state = 0;

  // Back to a free slot; the list index, the entity flag and the safe-zone
  // state stay as they were.
  void reset();
};

// What the map asks of the game above the user interface (the world's free
// camera, the game's current camera, the hero's input lockout, the input
// device) is part of ui_game_links.

class IGO3DWidget;
class IGO3DZoomMapMissionMarker;
class IGO3DZoomMapSafeZoneMarker;
class IGO3DZoomMapDistrictMarker;
class IGO3DZoomMapMetaTag;

// What the point draw takes from the free camera once a frame.
struct zoom_map_draw_view {
  bool ready = false;  // both markers and the free camera are there
  bool tilted = false;
  bool focusing = false;
  float height_factor = 1.0f;
  vector3d eye{0.0f, 0.0f, 0.0f};
  vector3d forward{0.0f, 0.0f, 1.0f};
};

class IGO3DZoomMap : public IGOGenericInputListener {
 public:
  static constexpr int32_t poi_count = 450;
  static constexpr int32_t slot_widget_count = 42;
  static constexpr float min_world_x = -3000.0f, max_world_x = 5300.0f;
  static constexpr float min_world_z = -1100.0f, max_world_z = 1600.0f;
  static constexpr float min_tilt = 0.2f, max_tilt = 1.0f;
  // The opening and closing fades, and a glide.
  static constexpr float fade_time = 0.25f;
  static constexpr float glide_time = 0.3f;
  // The free camera never starts the map higher than this, and the map's
  // look-down frame stands this high over the reference point.
  static constexpr float max_open_height = 500.0f;
  static constexpr float base_height = 700.0f;
  // A point is under the centre while both screen offsets are below this.
  static constexpr float centre_pick = 14.0f;

  static constexpr int32_t control_count = 6;

  // Makes the safe-zone marker, the mission marker, the 42 district labels
  // (one per row of zoom_map_districts) and the meta tag (a failed
  // allocation leaves its pointer null) and binds the six controls.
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
  // The frame the pause menu runs: the reference point from the game's
  // camera (once, and only when there is one), the frame step, the marker
  // pulse, the child widgets, and no movie while a transition runs.
  virtual void Update(float dt);
  // The frame step: the controls, the fade and focus timers, the hold-back
  // after a focus, the eased pan, the view step and camera placement, the
  // points' screen positions and the hidden origin point.
  void Update3D(float dt);
  // The fade quad during a transition; else, while shown, the markers of the
  // points that pass, the point under the centre and its meta tag.
  virtual void Draw();
  // Draw's three steps over the points: the frame's view terms and the
  // markers' lean (false without markers or free camera), one point's
  // marker and centre test, then the meta tag and the widgets drawn.
  bool BeginPointDraw(zoom_map_draw_view* view);
  void DrawPoint(zoom_map_poi* p, const zoom_map_draw_view& view, zoom_map_poi*& under_centre);
  void EndPointDraw(const zoom_map_draw_view& view, zoom_map_poi* under_centre);
  virtual void UpdatePointScreenPositions();
  // The next and previous candidate from the selection cursor, wrapping;
  // null when there is none (the cursor then stays).
  virtual zoom_map_poi* SelectNextPoi();
  virtual zoom_map_poi* SelectPreviousPoi();
  // The help text the script function formats: the map keeps nothing.
  virtual void SetHelpText(const mString&) {}
  virtual int32_t GetFilterMode() const { return filter_mode; }
  // The scrapbook shows the map: the quest-giver, city-life and hero points
  // join the table, with the sound "map_on".
  virtual void MapOn();
  // The scrapbook hides it: those points leave again ("map_off").
  virtual void MapOff();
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
  // The camera takes the open view's composition (ComposeView) while the
  // opening fade runs, and the glide moves the look point.
  void PlaceCamera(float dt);
  matrix4x4 ComposeView();
  // Takes the free camera over for the map: the game's view, at most 500
  // high, upright, the look-down frame turned by the camera's heading; the
  // opening fade starts. Without a free camera only the fade runs.
  void BeginOpen();
  // The free camera back at the game's view, the closing fade starts and
  // the camera is given back.
  void BeginClose();
  void SnapTo(float world_x, float world_z);
  void FeaturePoi(int32_t index);
  void UnfeaturePoi();
  // The script's toggle: the point under the centre featured unless it
  // already is; ignored while a focus or the opening runs or while hidden.
  void FeatureCurrentPoi(bool on);
  void Close() { BeginClose(); }
  // The scrapbook's toggle as it opens and closes: shown flips; shown now,
  // the map comes on and opens, else it goes off and closes.
  void ToggleShown();
  void GiveBackCamera();

  // A map marker of kind 30 for every live item of the spawn table
  // manager's selection standing more than 0.1 from the origin; each slot
  // returned (-1 when the table is full) joins spawn_item_markers. Nothing
  // without a manager.
  void AddSpawnItemMarkers();
  // A fixed point for every city-life tracker whose radar marker shows on
  // the mini map, at the marker with its image; the slot goes back into
  // the marker.
  void AddCityLifeMarkers();
  // A kind-30 point at every quest giver standing more than 0.1 from the
  // origin; the slots join quest_giver_points.
  void AddQuestGiverPois();

  // ---- the point table (an index outside 0..449 does nothing) ----
  // The next free slot from the allocation cursor on, wrapping once; it
  // joins the active list. -1 when every slot is in use (cursor kept).
  int32_t AllocPoi();
  // A free slot with the point; its slot number, or -1 when all are used
  // or when the kind is the free-slot kind 56 (which would leave the slot
  // looking free while listed).
  int32_t AddPoi(const vector3d& position, int32_t type, int32_t extra);
  int32_t AddEntityPoi(uint32_t entity_handle, int32_t type, int32_t extra);
  int32_t AddSafeZoneMarker(const vector3d& position) { return AddPoi(position, safe_zone_type, 0); }
  int32_t AddEntitySafeZoneMarker(uint32_t entity_handle) { return AddEntityPoi(entity_handle, safe_zone_type, 0); }
  // Frees the slot and takes it out of the active list (the last entry
  // moves into its place); a free slot or one outside the table does nothing.
  void RemovePoi(int32_t index);
  void RemoveTrackerPois();
  void RemoveQuestGiverPois();
  void SetPoiShown(int32_t index, bool shown);
  void SetPoiMetaTitle(int32_t index, const mString& text);
  void SetPoiMetaText(int32_t index, const mString& text);
  mString GetPoiMetaTitle(const zoom_map_poi* p) const;
  mString GetPoiMetaText(const zoom_map_poi* p) const;
  void SetSafeZoneState(int32_t index, int32_t state);
  bool IsPoiUsed(int32_t index) const;
  zoom_map_poi* Poi(int32_t index);

  static constexpr int32_t safe_zone_type = 32;

  uint8_t open = 0;
  int32_t selection_cursor = 0;
  zoom_map_poi* selected_point = nullptr;  // the point under the centre
  int32_t pan_speed_level = 0;
  float pan_x_input = 0.0f, pan_y_input = 0.0f, rotate_input = 0.0f, tilt_input = 0.0f, height_input = 0.0f;
  std::vector<zoom_map_poi> points;
  std::vector<zoom_map_poi*> active_points;
  int32_t alloc_cursor = 0;
  int32_t hero_point = -1;    // the hero's point while the map is on
  int32_t origin_point = -1;  // the hidden kind-2 point, made once
  int32_t filter_mode = 2;
  float scrapbook_float = 0.0f;
  // in_transition: the opening runs; snapping: a glide runs.
  uint8_t in_transition = 0, closing = 0, snapping = 0, ready = 1, ready_2 = 1, confirm_blocked = 0;
  // Scripts set these: input_blocked_1 the map disabled, input_blocked_2
  // its movement disabled, brought_up a request to bring it up.
  uint8_t input_blocked_1 = 0, input_blocked_2 = 0, brought_up = 0;
  // The mission log holds the map while its list shows, so the sticks
  // scroll the list instead of panning; map focus lets go.
  uint8_t held_by_mission_log = 0;
  // timers[0] the open, close and glide fade; timers[1] the focus (0 to 3
  // over 1.5 s). featuring holds the frame back once after the focus ends.
  IGOGenericDecayTimer timers[2];
  uint8_t featuring = 0;
  matrix4x4 close_start_view;  // the free camera as the map opened
  matrix4x4 view_base;         // the look-down frame every view builds on
  matrix4x4 saved_game_view;   // the game's view, given back on closing
  uint8_t dirty = 0;
  vector3d origin{0.0f, 0.0f, 0.0f};  // the reference point
  float map_angle = 0.0f;             // the heading
  uint8_t reference_taken = 0;
  float snap_from[2] = {0.0f, 0.0f};
  float snap_target[2] = {0.0f, 0.0f};
  float yaw = 0.0f, tilt = 0.0f, height = 0.0f;
  vector3d look_point{0.0f, 0.0f, 0.0f};
  // The pan tween: a sideways offset of the view the mission log drives,
  // eased by the square root.
  float pan[2] = {0.0f, 0.0f}, pan_start[2] = {0.0f, 0.0f}, pan_target[2] = {0.0f, 0.0f};
  float pan_elapsed = 0.0f, pan_duration = 0.0f;
  int32_t featured_point = -1;
  // The word a script that drives the map keeps: while the map shows with
  // it clear, the script controller rests.
  uint32_t script_use = 0;
  uint8_t free_camera_was_on = 0, saved_hold = 0, saved_override = 0;
  std::vector<int32_t> spawn_item_markers;
  std::vector<int32_t> quest_giver_points;

  // The child widgets, owned. The extra widget is null until someone sets
  // one. The district labels are made with the map but its draw leaves
  // them out.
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

 private:
  int32_t AddFreshPoi(int32_t type, int32_t extra);
  bool IsCandidate(const zoom_map_poi* p) const;
  zoom_map_poi* SelectPoi(bool forward);
  void FinishClose();
};

// The heading (radians) that turns the look-down frame to a camera whose x
// axis is the one given: pi/2 - asin(x.x) (the argument kept to [-1, 1]),
// negated when the axis leans toward -z; a zero axis gives 0.
float zoom_map_heading(const vector3d& x_axis);

// The district labels, one row per district marker.
struct zoom_map_district {
  const char* label;
  float x, z;
};
extern const zoom_map_district zoom_map_districts[IGO3DZoomMap::slot_widget_count];
// The neighbourhood of a name hash for the spawning code: its index by the
// (hash, kind) map, tried with kinds 0, 2 and 1, else 42 (none). Nothing
// ever fills the map, so the answer is always 42.
int32_t neighbourhood_index_of(uint32_t name_hash);
// The label of neighbourhood i (0..41); the empty text outside.
const char* neighbourhood_name(int32_t index);

// The angle of map space turned about (0, 0, -1): the look point's (x, y)
// as the world's (x, z) offset from the origin, and back.
vector3d zoom_map_rotate(const vector3d& p, float angle);
