#pragma once
// The UI root: one object, made once by the front-end manager, that owns
// every fixed widget of the heads-up display, the scrapbook, the zoom map,
// the dialogs, the loading screen, the conversation menu and the lists of
// widgets scripts make. Its members are created by their constructors and
// given their Init here; each frame the root updates them in a fixed order
// and then steps its screen-state machine with its two fades.
//
// Members whose classes are still to come stay null and are skipped; four are
// required (loading screen, objectives dialog, scrapbook, conversation menu)
// and used without a test, so a root that could not make one of them is not
// kept (`complete` is false and the front-end manager drops it).

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <vector>

#include "core/math/matrix4x4.h"
#include "core/math/records/color32.h"
#include "hero/player_interface/controls/game_control.h"
#include "core/locks/recursive_lock.h"
#include "ui/widgets/decay_timer.h"

class IGO3DWidget;
class finger_of_god;
struct vector3d;
class entity_tracker_table;
class IGO3DScrapbook;
class IGO3DRadarWidget;
class IGO3DLoadingScreen;
class IGO3DGameSavingOrLoadingScreen;
class IGO3DPauselessDialogWidget;
class IGO3DLetterbox;
class IGO3DMessageBoxWidget;
class IGO3DUILightWidget;
class IGO3DCameraWidget;
class IGO3DScriptWidget;
class IGO3DNavButtonBar;
class UIStartScreen;
class UILegalScreen;
class UIMainMenu;
class conversation_menu_system;
class IGO3DSpecialMeterWidget;
class IGO3DHeroHealthWidget;
class IGO3DMissionSpecificMeter;
class IGO3DEnemyHealthManager;
class IGO3DEnemyHealthWidget;
class IGO3DBossMeterSystem;
class IGO3DComboMeterWidget;
class IGO3DBuddySummonWidget;
class IGO3DFaceButtonSystem;
class IGO3DTimerWidget;
class IGO3DQuellyDistanceWidget;
class IGO3DHeroPortraitWidget;
class IGO3DPedWarningWidget;
class IGO3DObjectiveTextWidget;
class IGO3DHintTextWidget;
class IGO3DDistrictMarkerWidget;
class IGO3DUnlockMessage;
class IGO3DComboMoveTrackerWidget;
class IGO3DComboCounterMessage;
class IGO3DHintTextMessage;
class IGO3DMemCardMessage;
class IGO3DAgilityTest;
class entity_base;
class IGO3DZoomMap;
struct nglTexture;
struct nglQuad;
struct nglLightContext;

// The screen states (StepScreenState).
enum ui_screen_state : int32_t {
  ui_state_rest = 0,
  ui_state_dialog = 1,
  ui_state_dialog_fading_in = 2,
  ui_state_dialog_fading_out = 3,
  ui_state_hud = 4,
  ui_state_hud_fading_in = 5,
  ui_state_hud_fading_out = 6,
  ui_state_second = 7,
  ui_state_second_fading_in = 8,
  ui_state_second_fading_out = 9,
  ui_state_zoom_map_wait = 10,
  ui_state_special = 11,
};

// The bits of the UI condition mask: a registered widget whose tag shares a
// bit with the mask is not drawn.
enum ui_condition_bit : uint32_t {
  ui_condition_paused = 1,
  ui_condition_interface_off = 2,
  ui_condition_zoom_map = 4,
  ui_condition_loading = 8,
  ui_condition_letterbox = 16,
  ui_condition_objectives = 32,
};

// The UI depth, on which the root's translation sits.
extern float g_ui_depth;

// A test asks that the member of this name fails to allocate (as a null
// from `new (std::nothrow)`); null: every allocation is real.
extern const char* g_ui_fail_member_allocation;

class UIFrontEnd {
 public:
  UIFrontEnd();
  virtual ~UIFrontEnd();
  UIFrontEnd(const UIFrontEnd&) = delete;
  UIFrontEnd& operator=(const UIFrontEnd&) = delete;

  virtual void CheckPause(uint32_t ignored);
  virtual void Slot2() {}
  virtual void Init();
  // The legal screen, the start screen and the main menu, in that order,
  // each given its Init once made (one that could not be made stays null).
  virtual void CreateScreens();
  // The start screen, the legal screen and the main menu deleted.
  virtual void DestroyScreens();
  virtual void Update(float dt);
  // The front end's frame in the game flow's front-end mode: 1 shows and
  // runs the legal screen, 3 lets the start screen activate, 2 keeps the
  // front end running. Start hands the game to the device that pressed it
  // and activates the main menu. True while a screen shows (always in mode 2).
  virtual bool UpdateFrontEnd(float dt, int32_t mode);
  // Adds the point lights of the current lighting mode's triple to the
  // current scene.
  virtual void AddUILights();
  // Clears the HUD's transient state (a mission change, a load).
  virtual void ResetHUD();
  virtual void ShowSpecialMeter(bool on);
  virtual void ShowRadar(bool on);
  // A choice dialog exists and still takes its answer.
  bool ChoiceDialogActive() const;
  void ShowMissionMeter(bool on);
  // The boss health panel's entity and the grunt panel's switch, on the
  // enemy health manager when there is one.
  void SetBossHealthIconEntity(uint32_t handle);
  void SetGruntWidgetEnabled(bool on);
  // Copies the colour into the loading screen's fade colour (cut-scene and
  // mission fades); nothing without a loading screen.
  void SetBlackscreenColour(const color32& colour);

  // ---- queries ----
  // 1 the scrapbook is open, else 3 the dialog shows, else 2 the zoom map is
  // active, else 0 the HUD.
  int32_t GetLightingMode() const;
  // The loading screen shows (false before there is one).
  bool IsBlackscreen() const;
  // The background effect should show the hero sense: either effect byte
  // is set, or the hero's current state carries flag 0x800.
  bool IsSenseEffectWanted() const;
  // The front-end screens: the background effects and the start screen,
  // the legal screen and the main menu, in their own scene.
  void DrawFrontEnd();

  // ---- construction and the members' life ----
  // Every required member was made.
  bool complete() const { return complete_; }
  // A pad came or went: scrapbook, objectives dialog and conversation menu
  // are made anew for the new device.
  void RebuildInputWidgets();
  void RegisterHeroFadedOutCallback(entity_base* hero);
  void RemoveHeroDeathCallback(entity_base* hero);

  // ---- the per-entity tables ----
  int32_t GetTargetIcon(uint32_t handle) const;
  void SetTargetIcon(uint32_t handle, int32_t icon);
  void RemoveTargetIcon(uint32_t handle);
  void ClearTargetIcons();

  // ---- fog markers (ui/trackers/fog_marker.cpp) ----
  // A placed marker in the radar's list, or null without a radar.
  finger_of_god* CreateFogFingerOfGod(const vector3d& at, float radius, float time_limit, bool mission_marker,
                                      bool second_flag);
  finger_of_god* CreateFogFingerOfGod(bool mission_marker);
  void RemoveFogFingerOfGod(finger_of_god* marker);

  // ---- the frame (ui_front_end_update.cpp) ----
  void CheckControllerPause();
  // The HUD's late step, once the hero and the camera have moved: the
  // pad-loss check, the trackers placed for the camera and the button tips'
  // glyphs.
  // The world frame calls it once a frame, at the end of the hero's player
  // interface's late step. TODO(ui): what the zoom map's late step in it
  // does is not known.
  void LateUpdate();
  void HandlePauseButtons();
  void OnHeroFadedOut();
  bool RespawnHero();
  void StepScreenState(float dt);
  bool IsHudWanted() const;
  void EnterDialogState();
  void LeaveDialogState();
  // TODO(ui): which step of a cut scene's start and end calls this, and with
  // what fade, is not known: the cut-scene player and the TOA runner freeze
  // the hero and fade the screen through their own links, and a second
  // freeze from here would hold him after the scene.
  void SetCutsceneMode(bool on, float fade, uint8_t silent);
  void SetLetterbox(float time, float amount);
  void OnMissionTerminated();
  void ResetScreenStateForMission();
  // The district flag with the district's name, once each time the hero
  // comes into a district other than the one he was last seen in.
  void ShowDistrictOnEntry();
  // The ally health bar, a bar of the boss bar's kind that scripts drive:
  // its portrait from a character list position (-1 clears it), the entity
  // whose health it follows each frame (0: none, the value stays as set),
  // its value (a drop starts the trailing part) and its slides, in from x
  // 460 and back out over 0.35 s. Nothing without the bar.
  void SetAllyHealthIcon(int32_t icon);
  void SetAllyHealthEntity(uint32_t handle);
  void SetAllyHealthValue(float value);
  void SlideInAllyHealth();
  void SlideOutAllyHealth();
  // The bound entity's health into the bar, then the bar's update (a step
  // of the members' update).
  void UpdateAllyHealth(float dt);

  // ---- the draw (ui_front_end_draw.cpp) ----
  // The in-game interface: the first orthographic scene with the members in
  // their fixed order, the radar's own scene, then the second scene.
  void Draw();
  uint32_t ComputeConditionMask();
  void DrawRegisteredWidgets();
  void DrawScriptWidgets();
  void DrawPersistentScriptWidgets();
  void DrawHud();
  void DrawQuadList();
  // Opens the UI's orthographic scene with a light context of its own, the
  // lights of the lighting mode added and the condition mask computed;
  // answers the light context to put back once the scene has ended.
  nglLightContext* BeginLitScene(const char* name);
  void ClearQuadList() { screen_quads.clear(); }
  // Runs inside the second scene before its widgets draw.
  virtual void SecondSceneHook() {}

  // ---- the script lists (ui_script_widgets.cpp) ----
  // SetVisible(false) on every widget of the mission-text (hint-text) list,
  // null entries skipped, under the widget-list lock.
  void HideAllMissionTextWidgets();
  void HideAllHintTextWidgets();
  // The creators: each makes a visible script widget under the lock and
  // files it in its list; null only when it could not be allocated. A model
  // or layout that cannot be found leaves a widget that draws nothing.
  IGO3DScriptWidget* CreateScriptModelWidget(uint32_t model_name_hash);
  IGO3DScriptWidget* CreateScriptWidget(uint32_t layout_name_hash);
  IGO3DScriptWidget* CreateScriptTextWidget(uint32_t layout_name_hash, uint32_t text_record_name_hash);
  IGO3DScriptWidget* CreateMissionTextWidget(uint32_t model_name_hash, uint32_t layout_name_hash,
                                             uint32_t text_record_name_hash);
  IGO3DScriptWidget* CreateHintTextWidget(uint32_t model_name_hash, uint32_t layout_name_hash,
                                          uint32_t text_record_name_hash);
  // A widget a script hands back is live while one of the lists holds it and
  // its model is there; one whose model the world removed is destroyed here.
  // A pointer the lists do not hold is never touched. The draw asks without
  // destroying (`destroy_dead` false): it walks the lists it would change.
  IGO3DScriptWidget* LiveScriptWidget(const void* widget, bool destroy_dead = true);
  bool IsLiveScriptWidget(const void* widget) { return LiveScriptWidget(widget) != nullptr; }
  // Scripts hold a widget by its serial (GetId), never by its address: the
  // next widget made may take a destroyed one's address, but never its
  // serial, so a value a script kept after its widget went stays dead and
  // cannot reach (or destroy) the new one. Serial 0 names none.
  IGO3DScriptWidget* LiveScriptWidgetById(uint32_t id);
  bool DestroyScriptWidgetById(uint32_t id);
  // Out of the first list that holds it (general, mission texts, hint
  // texts), off any script widget that carries it, and deleted; false when
  // no list held it.
  bool DestroyScriptWidget(const void* widget);
  bool DestroyMissionTextWidget(const void* widget);
  bool DestroyHintTextWidget(const void* widget);
  void DestroyAllMissionTextWidgets();
  void DestroyAllHintTextWidgets();
  // The general list, then both text lists.
  void DestroyAllScriptWidgets();
  // Only the first visible widget of a queue ages and updates, and goes when
  // its lifetime is reached; not while the conversation menu is up outside
  // the pause menu, nor while the objectives dialog shows.
  void UpdateMissionTextQueue(float dt);
  void UpdateHintTextQueue(float dt);

  // ---- members, in the order the root declares them ----
  int32_t cutscene_freeze_count = 0;
  uint32_t faded_out_callback_id = 0;
  uint8_t faded_out_callback_set = 0;
  uint8_t respawn_dialog_open = 0;
  uint8_t faded_out_deferred = 0;
  // The pause (input control 11) and skills (12) buttons.
  game_control pause_control;
  game_control skills_control;

  // The optional members stay null when their allocation fails; every step
  // skips a null one.
  IGO3DSpecialMeterWidget* special_meter = nullptr;
  IGO3DPedWarningWidget* ped_warning = nullptr;
  IGO3DBuddySummonWidget* ally_summon = nullptr;
  IGO3DComboMeterWidget* combo_meter = nullptr;
  IGO3DHeroHealthWidget* hero_health = nullptr;
  IGO3DHeroPortraitWidget* hero_portrait = nullptr;
  IGO3DQuellyDistanceWidget* distance_gauge = nullptr;
  IGO3DBossMeterSystem* boss_meters = nullptr;
  IGO3DPauselessDialogWidget* objectives_dialog = nullptr;  // required
  IGO3DDistrictMarkerWidget* district_marker = nullptr;
  IGO3DUnlockMessage* unlock_message = nullptr;
  IGO3DComboMoveTrackerWidget* combo_move_tracker = nullptr;
  IGO3DComboCounterMessage* combo_counter = nullptr;
  IGO3DHintTextMessage* hint_message = nullptr;
  IGO3DMemCardMessage* mem_card_message = nullptr;
  IGO3DTimerWidget* timer = nullptr;
  IGO3DRadarWidget* radar = nullptr;
  IGO3DNavButtonBar* nav_bar = nullptr;
  IGO3DWidget* save_dialog = nullptr;
  IGO3DWidget* message_dialog = nullptr;
  IGO3DAgilityTest* agility_test = nullptr;
  IGO3DWidget* save_indicator = nullptr;
  IGO3DWidget* controller_dialog = nullptr;
  IGO3DFaceButtonSystem* face_buttons = nullptr;
  IGO3DScrapbook* scrapbook = nullptr;  // required
  IGO3DZoomMap* zoom_map = nullptr;
  IGO3DLoadingScreen* loading_screen = nullptr;  // required
  IGO3DGameSavingOrLoadingScreen* saving_screen = nullptr;
  IGO3DMessageBoxWidget* announcements = nullptr;
  IGO3DObjectiveTextWidget* mission_text = nullptr;
  IGO3DHintTextWidget* hint_text = nullptr;
  IGO3DLetterbox* letterbox = nullptr;
  IGO3DWidget* button_tips = nullptr;
  conversation_menu_system* conversation_menu = nullptr;  // required
  IGO3DWidget* choice_dialog = nullptr;
  uint8_t pois_disabled = 0;
  entity_tracker_table* entity_trackers = nullptr;
  // Colours (r, g, b, a in 0..1) the root keeps for entities; the tracker
  // table paints their radar markers with them.
  std::map<uint32_t, vector4> entity_colours;
  bool HasEntityColour(uint32_t entity) const { return entity_colours.count(entity) != 0; }
  // The colour kept for the entity, or null.
  const vector4* GetEntityColour(uint32_t entity) const {
    auto it = entity_colours.find(entity);
    return it != entity_colours.end() ? &it->second : nullptr;
  }
  void ForgetEntityColour(uint32_t entity) { entity_colours.erase(entity); }
  // Between FEManager::StartFrontEnd and DestroyScreens.
  UIStartScreen* start_screen = nullptr;
  UILegalScreen* legal_screen = nullptr;
  UIMainMenu* main_menu = nullptr;
  IGO3DCameraWidget* camera = nullptr;
  // The widget whose model's markers the UI camera can fly to by name;
  // owned, and absent until a screen sets one.
  IGO3DWidget* backdrop = nullptr;
  IGO3DEnemyHealthManager* enemy_health = nullptr;
  IGO3DEnemyHealthWidget* ally_health = nullptr;
  uint32_t ally_health_entity = 0;
  IGO3DMissionSpecificMeter* mission_meter = nullptr;
  IGO3DUILightWidget* lights[4][3] = {};
  void* environments[4] = {};
  IGO3DWidget* text_sample = nullptr;
  matrix4x4 translation;
  std::vector<IGO3DScriptWidget*> script_widgets, mission_texts, hint_texts;
  // Entries of the three script lists together, changed under the
  // widget-list lock by the lists' operations.
  std::atomic<uint32_t> script_widget_count{0};
  int32_t ui_state = ui_state_rest;
  nglTexture* skybox = nullptr;
  IGOGenericDecayTimer dialog_fade;
  IGOGenericDecayTimer hud_fade;
  std::map<uint32_t, int32_t> target_icons;
  uint32_t condition_mask = 0;
  std::list<IGO3DWidget*> registered_widgets;
  // The light set (0..3) the UI draws with.
  int32_t current_light_set = 0;
  // Quads queued for the frame's screen-quad pass (not owned).
  std::vector<const nglQuad*> screen_quads;

  // The lock of the script lists, the glow infos and the target icons.
  static recursive_lock& widget_list_lock();

  // The twelve light layouts, hashed on first use.
  static const uint32_t* light_name_hashes();

  // The optional members present, in their update order (one of five runs
  // of the frame's member updates).
  const std::vector<IGO3DWidget*>& update_order(int run) const { return update_order_[run]; }

 private:
  // Makes a member with `new (std::nothrow)`; a required one that failed
  // stops the construction with one report.
  template <class T, class... A>
  T* make(const char* name, bool required, A... args);

  // The pad's presence as the input manager shows it now (1 present, 0
  // lost), or what was known where there is no pad to read; changes nothing.
  int8_t ReadPadPresence() const;
  bool PollPadConnection();
  void CollectUpdateOrder();

  bool complete_ = true;
  // The pad-loss check runs once per frame: the frame it last ran in.
  uint32_t frame_number_ = 0;
  uint32_t pause_checked_frame_ = 0xFFFFFFFFu;
  // Whether a pad is present: unknown (-1) until the first check.
  int8_t pad_present_ = -1;
  // The hero's district at the last look (compared only; null for none).
  const void* last_hero_district_ = nullptr;
  // The optional members present, in their update order (CollectUpdateOrder).
  // The first of them stands before the enemy-health manager, the second
  // between it and the boss meters: neither is a widget.
  std::vector<IGO3DWidget*> update_order_[5];
};
