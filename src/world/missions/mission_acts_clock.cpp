#include "world/missions/mission_manager.h"

// TODO(world): acts, the game clock and time of day.
void mission_manager::bind_game_vars() {}
void mission_manager::reload_clocks() {}
void mission_manager::set_current_act(int32_t act, bool force) { (void)act, (void)force; }
void mission_manager::set_time_of_day(const char* name, bool force) { (void)name, (void)force; }
void mission_manager::set_game_clock(uint32_t hours, uint32_t minutes) { clock_seconds = (minutes + hours * 60) * 60; }
void mission_manager::game_time_advance(uint32_t hours, uint32_t minutes) { (void)hours, (void)minutes; }
float mission_manager::get_game_time() const { return static_cast<float>(clock_seconds) + clock_fraction; }
uint32_t mission_manager::get_hour() const { return clock_seconds / 60 / 60 % 24; }
uint32_t mission_manager::get_seconds_since_midnight() const { return clock_seconds % 86400; }
bool mission_manager::is_daytime() const { return get_hour() >= 6 && get_hour() <= 18; }
mString mission_manager::get_time_of_day_name() const { return mString(); }
void mission_manager::act_step_frame() {}
void mission_manager::time_of_day_step_frame() {}
void mission_manager::clock_step(float real_seconds_elapsed) { (void)real_seconds_elapsed; }
mString mission_manager::world_pack_prefix() const { return mString(); }
bool mission_manager::in_default_world() const { return true; }
