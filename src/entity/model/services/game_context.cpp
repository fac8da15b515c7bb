#include "entity/model/services/game_context.h"

#include "entity/model/entity.h"
#include "entity/model/services/game_state.h"

// Until the app installs its answers (and in tests that install nothing) the
// record answers, which reads as no game while nothing has written it.
constexpr game_context_services record_answers{
    .hero = []() -> entity_base* { return g_game_state.hero; },
    .camera = []() -> entity_base* { return g_game_state.current_camera; },
    .paused = [] { return g_game_state.paused; },
    .clock = []() -> const world_clock* { return g_game_state.clock; },
    .frame = []() -> uint32_t { return g_game_state.frame_count != nullptr ? *g_game_state.frame_count : 0; },
};
constinit service_table<game_context_services> game_context{record_answers};

entity_base* game_hero() { return game_context().hero(); }
entity_base* game_current_camera() { return game_context().camera(); }
bool game_paused() { return game_context().paused(); }
const world_clock* game_clock() { return game_context().clock(); }
uint32_t game_frame() { return game_context().frame(); }
