#include "app/game/game_flow.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "ai/framework/fight_director.h"
#include "ai/slim/slim_system.h"
#include "ai/slim/text/parse/symbol_table.h"
#include "audio/game_sound.h"
#include "app/game/game.h"
#include "app/game/game_packs.h"
#include "app/game/start_up_failures.h"
#include "app/pending_services.h"
#include "world/streaming/district_streaming.h"
#include "world/streaming/regions/region.h"
#include "app/world_frame/world.h"
#include "app/world_frame/world_frame_advance.h"
#include "core/base/render_skip.h"
#include "core/base/stub_log.h"
#include "core/debug/debug.h"
#include "core/options/development_option.h"
#include "render/city/render_data/camera_render_data.h"
#include "core/strings/string_hash.h"
#include "resources/handlers/resource_handler.h"
#include "resources/packs/resource_system.h"
#include "resources/packs/streaming/pack_streaming.h"
#include "resources/text/global_text_table.h"
#include "resources/text/language.h"
#include "script/script_manager.h"
#include "ui/front_end.h"
#include "ui/front_end_input.h"
#include "ui/movies/movie_manager.h"
#include "world/objects/advertising_client.h"
#include "world/missions/cutscenes/cut_scene_player.h"
#include "world/missions/mission_manager.h"

namespace {

constexpr int32_t start_states[] = {flow_state_global_load, flow_state_boot_load,    flow_state_boot_done,
                                    flow_state_intro_movie,  flow_state_tolvo_movie, flow_state_pop};
constexpr int32_t main_states[] = {flow_state_world_load, flow_state_in_game, flow_state_credits, flow_state_quit,
                                   flow_state_pop};
constexpr int32_t pause_states[] = {flow_state_pause, flow_state_pop};
constexpr int32_t movie_states[] = {flow_state_movie, flow_state_pop};
constexpr int32_t hires_screenshot_states[] = {flow_state_hires_shot_1, flow_state_hires_shot_2, flow_state_pop};
constexpr int32_t lores_screenshot_states[] = {flow_state_lores_shot_1, flow_state_lores_shot_2,
                                               flow_state_lores_shot_3, flow_state_pop};

template <size_t N>
constexpr game_flow_definition flow(const char* name, const int32_t (&states)[N]) {
  return {name, states, static_cast<uint32_t>(N)};
}

const game_flow_definition flows[] = {
    flow("start", start_states),
    flow("main", main_states),
    flow("pause", pause_states),
    flow("movie", movie_states),
    flow("hires_screenshot", hires_screenshot_states),
    flow("lores_screenshot", lores_screenshot_states),
};

// Frames hidden when the world has loaded.
constexpr int32_t world_loaded_hidden_frames = 3;
// The boot load shows the title for at least this long.
constexpr float boot_title_seconds = 4.0f;

// Remembered between frames: the first-frame marks of the boot load and the
// world load, and the movie asked for last.
bool boot_load_started = false;
bool world_load_started = false;
mString current_movie;

// Suppresses the two start-up movies.
development_option<bool> restart_skip_the_title_option("StorageOnline", "", "RESTART_SKIP_THE_TITLE",
                                                       "skip title on restart", false);
bool restart_skip_the_title() { return restart_skip_the_title_option.value; }

game_flow_trace trace = {};
int32_t last_traced_state = 0;

void trace_state(const game* g, int32_t state) {
  if (state == last_traced_state) return;
  last_traced_state = state;
  if (trace.count == game_flow_trace::capacity) {
    ++trace.dropped;
    return;
  }
  trace.entries[trace.count++] = {state, g->frame_count};
}

game_flow_entry* top(game* g) { return g->flow_stack.empty() ? nullptr : &g->flow_stack.back(); }

// A start-up that cannot get what the game needs ends the game with a
// failure: the main loop ends at the quit request, the record of start-up
// failures gives the exit code.
void game_ends_at_start_up(game* g, const char* what) {
  start_up_failure_record(what);
  g->quit_requested = true;
}

// A pack the game cannot start without came in, but refused some of what it
// holds (a script, a block of data): playing on would leave a part of the
// game missing without a word, so the game ends.
bool pack_came_in_whole(game* g, const char* role, const char* pack) {
  resource_refusal first;
  const uint32_t refused = resource_refusals_in(pack, &first);
  if (refused == 0) return true;
  const char* type_name = resource_type_valid(first.type) ? resource_type_table()[first.type].name : "?";
  debug_printf("game: %s \"%s\" refused %u resource%s (the first 0x%08x of type %s: %s); the game ends\n", role, pack,
               refused, refused == 1 ? "" : "s", first.name, type_name, first.why.c_str());
  char what[160];
  snprintf(what, sizeof what, "%s \"%s\" refused %u resource%s", role, pack, refused, refused == 1 ? "" : "s");
  game_ends_at_start_up(g, what);
  return false;
}

// ---- the logo pack ----

constexpr const char* logo_pack = "quellanlogo";

}  // namespace

void game_flow_show_logo(game* g) {
  if (g == nullptr) return;
  if (g->pack_request_name.empty()) g->pack_request_name = logo_pack;
  request_script_pack_and_wait(logo_pack);
  if (game_flow_entry* entry = top(g)) entry->timer = 0.0f;
  g->logo_shown = true;
  // TODO(ui): the front end's logo object would start here; which object
  // it is, and what it shows while the logo byte is set, is not known.
}

void game_flow_hide_logo(game* g) {
  if (g == nullptr) return;
  sound_post_event("UNPAUSE_START");
  g->logo_shown = false;
  release_script_pack_and_wait(logo_pack);
  g->pack_request_name.clear();
}

namespace {

// ---- the global load (state 1) ----

game* global_load_game = nullptr;

// Inside the "game" pack's context with the pack system's locks held.
void global_load_inside_context(resource_pack_slot* slot) {
  game* g = global_load_game;
  // The machines built from the behaviour texts outlive the table they
  // were parsed into; with the table gone they are prepared, once, before
  // any actor's AI is set up.
  symbol_table::destroy();
  slim_system_start();
  fight_director_create();
  g->strings = global_text_table_load();
  // Every text the game shows comes from this table; a text pack that the
  // table of contents lists but that gives no table (damaged, or its table
  // refused) leaves every one of them empty.
  const char* text_pack = global_text_pack_name(language_index_select());
  if (g->strings == nullptr && text_pack != nullptr &&
      ruvade_toc_find(g_ruvade_toc, compute_string_hash(text_pack)) != nullptr) {
    debug_printf("game: the text pack \"%s\" gave no text table; the game ends\n", text_pack);
    game_ends_at_start_up(g, "the text table did not load");
  }
  g->on_boot_packs_loaded();
  game_flow_advance(g);
}

void global_load(game* g) {
  global_load_game = g;
  const game_pack_outcome outcome = game_load_game_pack(global_load_inside_context);
  global_load_game = nullptr;
  // A load that never reached its inside step leaves no table behind.
  symbol_table::destroy();
  if (outcome == game_pack_outcome::loaded) {
    pack_came_in_whole(g, "the pack", "game");
    return;
  }
  if (outcome == game_pack_outcome::no_partition) {
    // Without partition 0 (the table of contents was refused or has no
    // layout) this state would ask again every frame and never get further.
    debug_printf("game: the boot cannot load the \"game\" pack without a table of contents; the game ends\n");
    game_ends_at_start_up(g, "no table of contents");
  } else {
    // Everything the game is made of starts from this pack: without it the
    // game would play on with nothing.
    debug_printf("game: the boot cannot go on without the \"game\" pack, which did not load; the game ends\n");
    game_ends_at_start_up(g, "the \"game\" pack did not load");
  }
}

// ---- the boot load (state 2) ----

// Says why the level was not chosen and ends the game; false when the
// "game" pack holds no level set at all (there was nothing to choose).
bool level_choice_failed(game* g) {
  switch (select_level_layout_outcome()) {
    case level_selection::no_such_level:
      debug_printf("game: the level set names no level \"%s\"; the game ends\n", g->name.c_str());
      game_ends_at_start_up(g, "the level set names no such level");
      return true;
    case level_selection::layout_refused:
      debug_printf("game: the memory layout of the level \"%s\" cannot be applied; the game ends\n", g->name.c_str());
      game_ends_at_start_up(g, "the level's memory layout could not be applied");
      return true;
    default:
      return false;
  }
}

void boot_load(game* g, float dt) {
  if (!boot_load_started) {
    boot_load_context_enter();
    g->name = world_name_buffer;
    g->level = nullptr;
    g->hero_placed = false;
    // TODO(core): the game's other load words and flags; which they are is
    // not settled beyond hero_placed.
    g->level = const_cast<void*>(game_select_level_layout(g->name.c_str()));
    g->level_name = level_record_pack_name(g->level);
    // A level set that cannot give the level (it does not name it, or the
    // level's memory layout does not fit the pack memory) would leave the
    // game playing with no level, no districts and no hero.
    if (g->level == nullptr && level_choice_failed(g)) return;
    partition_streamer_enable(script_partition);
    // The title logo's pack streams into the first slot of partition 3, the
    // user interface's: the front-end screens are built in that slot's
    // context once it is in, so they read their layouts from it. (Once only:
    // a first frame tried again after a refused session has its screens.)
    game_flow_show_logo(g);
    if (!front_end_running()) fe_manager_start_front_end();
    g->load_phase = 1;
    start_game_session(true, false);
    if (g->quit_requested) return;
    boot_load_started = true;
  }
  game_flow_interface_frame(g, dt);
  game_flow_entry* entry = top(g);
  entry->timer += dt;
  if (toc_flag_bit0()) {
    partition_streamer_wait_until_settled(level_partition, pack_streaming().loading_wait_callback);
    entry->timer = 5.0f;
  } else if (!(entry->timer > boot_title_seconds)) {
    return;
  }
  if (!partition_streamer_is_settled(level_partition)) return;
  // The level's pack holds its districts, scripts and hero: a level that
  // did not load cannot be played.
  if (g->level != nullptr && !partition_pack_loaded(level_partition, g->level_name.c_str())) {
    debug_printf("game: the pack of the level \"%s\" did not load; the game ends\n", g->level_name.c_str());
    game_ends_at_start_up(g, "the level's pack did not load");
    return;
  }
  if (g->level != nullptr && !pack_came_in_whole(g, "the level's pack", g->level_name.c_str())) return;
  g->load_phase = 2;
  game_flow_advance(g);
}

// ---- the world load (state 8) ----

bool start_districts_came_in_whole(game* g, const region_table* table) {
  for (const region* r : table->regions)
    if (r != nullptr && r->is_loaded() && !pack_came_in_whole(g, "the start district", r->name.c_str())) return false;
  return true;
}

void world_load(game* g, float dt) {
  if (!world_load_started) {
    boot_load_context_leave();
    start_game_session(false, true);
    g->load_phase = 3;
    world_load_started = true;
  }
  g->name = world_name_buffer;
  if (g_mission_manager != nullptr) g_mission_manager->world_name = world_name_buffer;
  world* w = g->world_object;
  region_table_frame_update(w != nullptr ? w->regions : nullptr, dt);
  // The front end runs over the world load: its screens show while the
  // districts stream in, and play does not begin until it has ended.
  const bool front_end = front_end_running();
  if (front_end) game_flow_interface_frame(g, dt);
  if (!g->hero_placed) {
    // The districts the hero starts in were tried and given up: he would
    // wait for them for ever.
    if (const region* r = district_streaming_failed_start(w != nullptr ? w->regions : nullptr)) {
      debug_printf("game: district %s, which the hero needs to start, did not load; the game ends\n",
                   r->name.c_str());
      game_ends_at_start_up(g, "a district the hero starts in did not load");
    }
    return;
  }
  // The districts in by now are those play begins in: each must have come
  // in whole (its script takes the loading screen down, its entities are
  // the hero's surroundings).
  if (w != nullptr && w->regions != nullptr && !start_districts_came_in_whole(g, w->regions)) return;
  if (front_end_running()) return;
  // A save the main menu loads changes the act under the world load; its
  // black screen, raised over a screen that was down, is held, and neither
  // the act's own lift nor the screen's settle test (which waits for a
  // started mission manager) can take it down before play. The world load
  // waits only until the act's data is in; telling the screen that loading
  // has finished then takes it down, and play begins under the world's own
  // black screen.
  if (loading_screen_wants_to_show()) {
    if (!front_end) game_flow_interface_frame(g, dt);
    return;
  }
  // The front end's screens live until play begins, and with them the
  // logo's pack they were built from: its slot of partition 3 is free for
  // the missions' and scripts' packs from then on.
  fe_manager_destroy_screens();
  if (g->logo_shown) game_flow_hide_logo(g);
  loading_screen_loading_finished();
  // TODO(world): the game's post-load step runs here; what it does is not
  // known.
  loading_screen_blackscreen_on(0.0f, true, 0, false, false, 45.0f);
  if (g_mission_manager != nullptr && g_mission_manager->restart_pending) {
    g_mission_manager->restart_mission(1);
    g_mission_manager->restart_pending = false;
  }
  // The first entry into play after start-up or a load sets the act; a
  // loaded save has put its act into the option.
  if (g_mission_manager != nullptr && g_mission_manager->act_not_yet_set != 0) {
    g_mission_manager->set_current_act(mission_manager::starting_act_option(), true);
    g_mission_manager->act_not_yet_set = 0;
  }
  render_skip_frames_add(world_loaded_hidden_frames);
  g->world_running = true;
  g->restart_requested = false;
  advertising_client_init();
  world_load_started = false;
  game_flow_advance(g);
}

// ---- in game (state 9) ----

bool mission_change_due(game* g) {
  return g_mission_manager != nullptr && g_mission_manager->is_between_missions() &&
         g_mission_manager->game_vars_reset != 0 && !storage_request_is_pending(g->storage);
}

void in_game(game* g, float dt) {
  if (g->quit_requested || g->restart_requested) {
    g->restart_requested = false;
    g->end_session();
    game_flow_reset_to_main(g);
    return;
  }
  if (g_cut_scene_player != nullptr) g_cut_scene_player->frame_advance(dt);
  platform_services_frame(g->storage, true);
  if (mission_change_due(g)) game_flow_advance(g);
  if (g->frame_step_mode && !g->frame_step_once) return;
  if (!g->world_frozen && g->world_object != nullptr) {
    world_frame_advance(g->world_object, dt);
    ++trace.world_frames;
  }
  g->ui_frame_advance(dt);
  g->frame_step_once = false;
}

// ---- the credits (state 10) ----

void credits(game* g) {
  game_flow_advance(g);
  // The credits play silent.
  sound_mute_master_volume();
  loading_screen_blackscreen_on(0.0f, false, 0, false, false, 45.0f);
  blank_frames();
  game_flow_play_movie(g, "credits");
}

// ---- the pause (state 12) ----

void pause_frame(game* g, float dt) {
  if (g->paused_by_dilation && g_script_manager != nullptr) g_script_manager->frame(dt, 0);
  g->ui_frame_advance(dt);
  platform_services_frame(g->storage, false);
}

// ---- a movie (state 18) ----

void movie_frame(game* g, float dt) {
  game_flow_interface_frame(g, dt);
  if (g_movie_manager == nullptr) {
    game_flow_advance(g);
    return;
  }
  g_movie_manager->update(dt);
  uint32_t state = g_movie_manager->state;
  if (state == movie_manager::state_finished || state == movie_manager::state_stopped ||
      state == movie_manager::state_failed) {
    g_movie_manager->finish();
    game_flow_advance(g);
  }
}

}  // namespace

const game_flow_definition* game_flow_find(const char* name) {
  for (const game_flow_definition& f : flows) {
    if (strcmp(f.name, name) == 0) return &f;
  }
  return nullptr;
}

void game_flow_push(game* g, const char* flow_name) {
  const game_flow_definition* f = game_flow_find(flow_name);
  if (f == nullptr) return;
  g->flow_stack.push_back({f->name, f->states, f->count, 0, 0.0f});
}

uint32_t game_flow_pop(game* g) {
  if (g == nullptr || g->flow_stack.empty()) return 0;
  const uint32_t before = static_cast<uint32_t>(g->flow_stack.size());
  g->flow_stack.pop_back();
  return before;
}

void game_flow_reset_to_main(game* g) {
  g->flow_stack.clear();
  game_flow_push(g, "main");
}

void game_flow_advance(game* g) {
  game_flow_entry* entry = top(g);
  if (entry == nullptr) return;
  ++entry->index;
  entry->timer = 0.0f;
}

int32_t game_flow_current_state(const game* g) {
  if (g == nullptr || g->flow_stack.empty()) return 0;
  const game_flow_entry& entry = g->flow_stack.back();
  return entry.index < entry.count ? entry.states[entry.index] : 0;
}

void game_flow_play_movie(game* g, const char* name) {
  if (g_movie_manager == nullptr) return;
  g_movie_manager->play(name, true);
  if (g_movie_manager->state == movie_manager::state_failed) return;
  current_movie = name;
  game_flow_push(g, "movie");
}

const char* game_flow_current_movie() { return current_movie.c_str(); }

void game_flow_interface_frame(game* g, float dt) { g->frontend_frame_advance(dt); }

void game_flow_reset_process_state() {
  boot_load_started = false;
  world_load_started = false;
  trace = {};
  last_traced_state = 0;
}

void game_flow_run_ends(game* g) {
  if (g == nullptr || g->hero_placed || start_up_failure_count() != 0) return;
  const world* w = g->world_object;
  const region_table* table = w != nullptr ? w->regions : nullptr;
  if (table == nullptr) return;
  // A run cut short while the world load still waits for a district that
  // failed would otherwise end as if nothing were wrong: its later tries
  // were never made, and the hero was never placed.
  for (const auto& [index, retry] : table->load_retries) {
    if (retry.failures == 0) continue;
    const char* name = "?";
    for (const region* r : table->regions)
      if (r != nullptr && r->index == index) name = r->name.c_str();
    debug_printf("game: the run ends while district %s, which the hero needs to start, has not loaded (%u failed "
                 "tries)\n",
                 name, retry.failures);
    start_up_failure_record("a district the hero starts in did not load");
    return;
  }
}

const game_flow_trace& game_flow_trace_get() { return trace; }

const char* game_flow_state_name(int32_t state) {
  static const char* const names[] = {
      "global load",   "boot load",        "boot done",        "intro movie",      "tolvo movie",
      "interface 6",   "interface 7",      "world load",       "in game",          "credits",
      "quit",          "pause",            "hires shot 1",     "hires shot 2",     "lores shot 1",
      "lores shot 2",  "lores shot 3",     "movie",            "advance 19",       "pop",
  };
  if (state >= flow_state_global_load && state <= flow_state_pop) return names[state - 1];
  static thread_local char other[24];
  snprintf(other, sizeof(other), "state %d", static_cast<int>(state));
  return other;
}

void game_flow_frame_advance(game* g, float* dt_address) {
  int32_t state = game_flow_current_state(g);
  if (state < flow_state_global_load || state > flow_state_pop) return;
  trace_state(g, state);
  float dt = *dt_address;
  switch (state) {
    case flow_state_global_load:
      global_load(g);
      break;
    case flow_state_boot_load:
      boot_load(g, dt);
      break;
    case flow_state_boot_done:
      game_flow_advance(g);
      break;
    case flow_state_intro_movie:
    case flow_state_tolvo_movie:
      game_flow_interface_frame(g, dt);
      game_flow_advance(g);
      if (!restart_skip_the_title()) game_flow_play_movie(g, state == flow_state_intro_movie ? "intro" : "tolvo");
      break;
    case flow_state_interface_6:
    case flow_state_interface_7:
      game_flow_interface_frame(g, dt);
      game_flow_advance(g);
      break;
    case flow_state_world_load:
      world_load(g, dt);
      break;
    case flow_state_in_game:
      in_game(g, dt);
      break;
    case flow_state_credits:
      credits(g);
      break;
    case flow_state_quit:
      // The process ends in the shut-down that follows the main loop; a
      // quit request ends the loop.
      stub_call("platform_shutdown");
      g->quit_requested = true;
      break;
    case flow_state_pause:
      pause_frame(g, dt);
      break;
    case flow_state_movie:
      movie_frame(g, dt);
      break;
    case flow_state_pop:
      game_flow_pop(g);
      break;
    default:
      // 13 to 17 and 19 only advance: the screenshot flows take one frame per
      // state.
      game_flow_advance(g);
      break;
  }
}
