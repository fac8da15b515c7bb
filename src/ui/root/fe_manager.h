#pragma once
// The front-end manager: the one process-wide object that owns the UI root,
// the ten fonts and their 3-D glyph sets and the full-screen cut-scene quad
// with its fade. Its wide-screen factor is the UI aspect factor of
// ui/widgets/widget_records.h, set from the device when the root is made. The app reaches it through the
// entry points of ui/front_end.h.

#include <cstdint>

#include "ui/widgets/decay_timer.h"

class UIFrontEnd;
struct nglFont;
struct nglMesh;
struct nglQuad;

// A font's 3-D glyph set: the glyph set entity and, per character code, its
// member index (-2 until filled). Bound and read in ui/text/glyph_set.cpp.
class IGO3DFont {
 public:
  IGO3DFont();
  virtual ~IGO3DFont() = default;

  // Makes the glyph set entity named like the font of the index (0..9),
  // hidden, and looks up each code's "CHAR_%02d" member once; initialised
  // only when the entity could be made. Retried by the next call otherwise.
  void Init(int index);
  // The mesh of the code's member; null when the entity is gone, is not a
  // conglomerate or has no member for the code.
  nglMesh* GlyphMesh(uint8_t code) const;

  uint8_t initialised = 0;
  uint32_t entity = 0;
  int16_t child_index[256];
};

class FEManager {
 public:
  static constexpr int font_count = 10;
  static const char* const font_names[font_count];

  FEManager();
  virtual ~FEManager();
  FEManager(const FEManager&) = delete;
  FEManager& operator=(const FEManager&) = delete;

  // Builds the UI root with its members and registers the mission
  // callbacks. A root that could not make a required member is reported by
  // its construction and not kept.
  void CreateFrontEnd();
  // Once: the ten font resources (the default font where one is missing)
  // and an empty glyph set for each.
  void LoadFonts();
  // The manager's own step: the cut-scene fade advances; a quad whose fade
  // is not running (ended or never started) is hidden.
  void Update(float dt);
  // Enters the front end: with the resource partition lock and then the
  // context lock held and the user interface's pack slot (the first of
  // partition 3) current, the active flag is set and the root makes its
  // screens. Nothing without a root.
  void StartFrontEnd();
  // The front end's frame: the manager's step, then the root's front-end
  // step in the game flow's mode; the frame it answers false the front end
  // ends (the active flag is cleared).
  void UpdateFrontEnd(float dt, uint32_t mode);
  // Starts the cut-scene quad's fade from 0 to 1 over `fade` seconds after
  // `delay` seconds.
  void DisplayCutscene(float fade, float delay);
  // The cut-scene quad hidden at once.
  void HideCutscene() { cutscene_fade_started = 0; }
  // Hides the quad only once its fade has begun (the delay is over and the
  // fade still runs); before that, or with the fade over, nothing.
  void SendHideCutsceneQuadSignal();
  // The texture of that name (lower-cased) on the quad, none when it is not
  // loaded; without a name the quad is hidden and keeps its texture.
  void SetCutsceneTexture(const char* name);
  // Once loaded: the ten fonts forgotten and their glyph sets deleted; the
  // loaded flag cleared. A second call does nothing.
  void ReleaseFonts();
  // The overlay's draw, last in every rendered frame: the in-game interface
  // while a world runs, else a cleared scene for the front-end screens, then
  // the screen-quad pass.
  void DrawIGO();
  // A pad came or went: the root rebuilds what shows button glyphs.
  void OnInputDeviceChanged();

  nglFont* fonts[font_count] = {};
  IGO3DFont* glyph_sets[font_count] = {};
  UIFrontEnd* ui = nullptr;
  // The UI timer the game's UI step counts down is fe_manager_countdown
  // (ui/front_end.h), which the app lowers by dt each frame.
  uint8_t fonts_loaded = 0;
  // Set by StartFrontEnd, cleared when the front end ends; the input layer
  // (front_end_running) and the overlay draw read it.
  uint8_t front_end_active = 0;
  uint8_t front_end_ready = 0;
  float virtual_width = 640.0f;
  uint8_t follow_window = 0;
  nglQuad* fullscreen_quad = nullptr;
  IGOGenericDecayTimer cutscene_fade;
  uint8_t cutscene_fade_started = 0;
  uint32_t mission_launched_callback = 0;
  uint32_t mission_terminated_callback = 0;
};

// The process-wide manager: made by fe_manager_start, destroyed by
// fe_manager_shutdown; null outside them.
extern FEManager* g_fe_manager;
// The manager's UI root, or null.
UIFrontEnd* fe_ui_root();
