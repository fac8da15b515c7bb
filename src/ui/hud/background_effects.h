#pragma once
// What the game picture shows behind the user interface: the zoom map's
// tint while the map covers the world, the pause blur while its track
// plays, and the UI root's background effect. The effect's kind is the
// root's screen state (its 3-D dialog and hero-sense fades): 0 draws
// nothing and opens no scene, 1 dims and blurs fully, 2 and 3 at the dialog
// fade's value, and the other kinds open an empty scene.

class UIFrontEnd;

// One of the user interface's animated blur tracks: while it plays, each
// frame blurs by the strength between its two key values at its phase.
// TODO(ui): which of the pause menu's animation tracks play it, and when,
// is not known: nothing plays one.
struct ui_blur_track {
  bool playing;
  float from, to;  // the two key values
  float phase;     // 0 at the first, 1 at the second
};
extern ui_blur_track g_ui_pause_blur_track;

// The zoom map's tint and the pause blur, then the UI root's background
// effect when there is a root (UIFrontEnd::RenderBackgroundEffects).
// TODO(ui): where the front end keeps its background mode (10 while the
// zoom map shows) is not known; the zoom map's open state stands for it.
void ui_render_background_effects();
// The root's effect alone, in its own scene "UIFrontEnd::RenderBackgroundEffects".
void ui_render_background_effect(const UIFrontEnd& root);
// A black quad over the virtual screen of alpha s x 128 and the pause blur
// at s x 2.5 + 0.5, into the current scene.
void ui_draw_dim_and_blur(float strength);
// The effect back to kind 0 at once, and the root's step run with no time
// (which may start the hero-sense fade when it is already wanted).
void ui_clear_background_effect(UIFrontEnd& root);
