#include "app/hero_links/frame/input_game_link.h"

#include "app/game/game.h"
#include "app/game/game_packs.h"
#include "interfaces/default_controls.h"
#include "hwospc/input/input_game_services.h"
#include "render/ngl/ngl.h"
#include "resources/packs/partitions/resource_partition.h"
#include "resources/packs/resource_context.h"
#include "ui/front_end_input.h"

namespace {

bool game_exists() { return g_game != nullptr; }
float frame_seconds() { return g_game != nullptr ? g_game->last_frame_dt : 0.0f; }
float tick_seconds() { return g_game != nullptr ? g_game->last_tick_seconds : 0.0f; }
// The renderer keeps the main window it was started on.
HWND main_window() { return ngl_window; }

// The input manager notices a device come or go at the start of a tick,
// outside any pack's context; the interface's widgets built again for it
// read their layouts where the UI root read them when it was built, in the
// "game" pack's context.
void refresh_controller_widgets_in_game_pack() {
  resource_context_scope scope(resource_partition_first_slot(game_partition));
  refresh_controller_widgets();
}

}  // namespace

void install_input_game_services() {
  const input_game_services services = {
      .game_exists = game_exists,
      .frame_seconds = frame_seconds,
      .tick_seconds = tick_seconds,
      .main_window = main_window,
      .front_end_running = front_end_running,
      .refresh_controller_widgets = refresh_controller_widgets_in_game_pack,
      .set_default_control_bindings = input_rebind_default_pad_controls,
  };
  input_game.install(services);
}
