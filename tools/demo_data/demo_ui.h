#pragma once
// The demo's user interface resources: the layouts the UI root, the HUD
// (its meters, portrait, radar and message box), the loading screen and the
// pause menu read by name, and the widget models those layouts name, whose
// members are one card each, so that a headless run shows what the
// interface draws.

#include <cstdint>
#include <vector>

#include "fixtures/render_data/ngl/ngl_fx_writer.h"
#include "fixtures/render_data/ngl/ngl_mesh_writer.h"

class pack_writer;

// The layout records (.UIP3DW and .UIP3DT) of every name the UI kit, the
// HUD kit and the demo's own screens carry, and a record of every other
// widget and text the interface builds by name (the UI root's, the
// dialogs', the radar's and the pause menu's pages and panels), into a pack
// whose context widgets are built in.
void demo_ui_add_layouts(pack_writer& w);

// The front end's layouts (the legal screen, the start screen with its
// title, the main menu with its texts, lists and prompt bar), into the pack
// the screens are built in: the title logo's, in the user interface's slot
// of partition 3. Their models are demo_ui_add_models's.
void demo_ui_add_front_end_layouts(pack_writer& w);

// The widget models as entity templates, into a pack whose merged package
// carries the card (demo_ui_card_mesh): a model is made in the context its
// widget first draws in.
void demo_ui_add_models(pack_writer& w);

// The card the models' members are drawn as, its effect and its material
// (of the same package), for a pack's merged package; and a merged package
// of the three with the widget models' clips, for a pack that has none of
// its own.
ngl_fx_writer::effect demo_ui_card_effect();
ngl_fx_writer::material demo_ui_card_material();
ngl_mesh_desc demo_ui_card_mesh();

class apk_writer;
// The widget models' clips (the district flag's), in the card's package.
void demo_ui_add_animations(apk_writer& w);
std::vector<uint8_t> demo_ui_card_package();
