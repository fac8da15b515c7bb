#include "app/start_list.h"

#include "ai/register_ai.h"
#include "anim/register_anim.h"
#include "app/app.h"
#include "app/game/game.h"
#include "app/register_app.h"
#include "audio/register_audio.h"
#include "core/base/start_steps.h"
#include "core/debug/debug.h"
#include "core/register_core.h"
#include "entity/register_entity.h"
#include "hero/register_hero.h"
#include "hwospc/register_hwospc.h"
#include "interfaces/register_interfaces.h"
#include "natives/missions/script/game_natives.h"
#include "natives/register_natives.h"
#include "physics/register_physics.h"
#include "render/register_render.h"
#include "resources/register_resources.h"
#include "script/register_script.h"
#include "ui/register_ui.h"
#include "world/register_world.h"

// The process's start-up, read top to bottom (shut-down is the same read
// bottom to top):
//   shell/win_main.cpp   "platform", "core", "subsystems": the porting
//                        library, the window, the job queue, the file
//                        library, the video mode, the effects, the entity
//                        handles;
//   here                 "app object", then each library's list below,
//                        then "game script" (game/game.cpp), "game
//                        natives" (natives/missions/script/game_natives.cpp)
//                        and "game" (game/game.cpp);
//   shell/win_main.cpp   "platform end": the platform's shut-down, which
//                        stops first.
// Each library keeps its steps in its own register_<library>.cpp.

namespace {

// The app object stands before the libraries and goes after them: its
// making is the first record of the app, it sets the jobs flag and the
// render-skip owner the libraries' steps find, and its entity handle is the
// last thing of the app released.
const start_step app_object_steps[] = {
    step<app_create, app_delete>("app"),
};
const start_list app_object_start = make_start_list("app object", app_object_steps);

}  // namespace

const start_list* const library_start_lists[] = {
    &core_start,
    &resources_start,
    &entity_start,
    &script_start,
    &physics_start,
    &render_start,
    &anim_start,
    &audio_start,
    &hwospc_start,
    &interfaces_start,
    &ai_start,
    &hero_start,
    &world_start,
    &ui_start,
    &natives_start,
    &app_start,
};
const uint32_t library_start_list_count = sizeof(library_start_lists) / sizeof(library_start_lists[0]);

bool app_start_up(start_runner& runner) {
  if (!runner.start(app_object_start)) return false;
  if (!runner.start(library_start_lists, library_start_list_count)) {
    debug_printf("start-up: the libraries did not start: %s's \"%s\" failed\n", runner.failed_level(),
                 runner.failed_step());
    return false;
  }
  return runner.start(game_script_start) && runner.start(game_natives_start) && runner.start(game_start);
}
