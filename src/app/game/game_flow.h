#pragma once
// The game flow: what a frame does at the top level (boot loading, the
// start-up movies, loading the world, playing, pausing, a movie, the credits
// and quitting). The game keeps a stack of flows; each flow is a fixed list of
// numbered states worked through in order, and the state of the top flow
// decides the frame.

// The front end and the flow (a decision the game frame keeps): the boot
// packs' set-up makes the front-end manager with its fonts, then the UI
// root; the boot load's first frame streams the title logo's pack into the
// first slot of partition 3 and, once it is in, enters the front end there
// (the active flag set and the legal screen, start screen and main menu
// made from that pack's layouts) before its first interface frame.
// The front end's frames get the game's load phase as their mode: 1 during
// the boot load (the legal screen), 2 after it (held, nothing shown), 3 from
// the world load on (the start screen, then the main menu). The world load
// (state 8) runs the front end's frame every frame while it is active and
// does not finish while it is; on the way into play (8 to 9) the screens are
// destroyed, once.

#include <cstdint>

class game;

// The states of the built-in flows.
enum game_flow_state : int32_t {
  flow_state_global_load = 1,
  flow_state_boot_load = 2,
  flow_state_boot_done = 3,
  flow_state_intro_movie = 4,
  flow_state_tolvo_movie = 5,
  flow_state_interface_6 = 6,
  flow_state_interface_7 = 7,
  flow_state_world_load = 8,
  flow_state_in_game = 9,
  flow_state_credits = 10,
  flow_state_quit = 11,
  flow_state_pause = 12,
  flow_state_hires_shot_1 = 13,
  flow_state_hires_shot_2 = 14,
  flow_state_lores_shot_1 = 15,
  flow_state_lores_shot_2 = 16,
  flow_state_lores_shot_3 = 17,
  flow_state_movie = 18,
  flow_state_advance_19 = 19,
  flow_state_pop = 20,
};

// A flow as defined at start-up: its name and its states in order.
struct game_flow_definition {
  const char* name;
  const int32_t* states;
  uint32_t count;
};

// One element of the game's flow stack: a copy of a definition with the
// position in its state list and a timer, both reset when it is pushed.
struct game_flow_entry {
  const char* name;
  const int32_t* states;
  uint32_t count;
  uint32_t index;
  float timer;  // seconds
};

// The six built-in flows: "start", "main", "pause", "movie",
// "hires_screenshot", "lores_screenshot". Null for another name.
const game_flow_definition* game_flow_find(const char* name);

// Copies the flow of that name on top of the stack, index and timer 0.
void game_flow_push(game* g, const char* flow_name);
// Takes the top flow off the stack: the number of flows there were before,
// 0 (nothing taken) for an empty stack.
uint32_t game_flow_pop(game* g);
// Empties the stack and pushes "main".
void game_flow_reset_to_main(game* g);
// Advances the top flow to its next state.
void game_flow_advance(game* g);
// The current state: the top flow's state at its index; 0 when the stack is
// empty or the top flow has run past its last state.
int32_t game_flow_current_state(const game* g);
// Asks the movie manager to open the movie; unless it could not be opened,
// the name is kept as the current movie and "movie" is pushed.
void game_flow_play_movie(game* g, const char* name);
// The logo pack around the start of play and the unpause. Showing names
// the game's pack-request slot "quellanlogo" when nothing else named it,
// streams the pack in and waits until the streamer settles, restarts the
// top state's timer and marks the logo shown. Hiding posts "UNPAUSE_START",
// clears the mark, releases the pack with a wait again and leaves the slot
// unnamed; the unpause hides a logo that is shown.
void game_flow_show_logo(game* g);
void game_flow_hide_logo(game* g);
// The movie asked for last.
const char* game_flow_current_movie();

// Runs the current state with the frame time (passed by address). A state
// outside 1-20 (an empty stack among them) does nothing.
void game_flow_frame_advance(game* g, float* dt);

// The interface frame of the states that show the front end: the front end's
// frame with the game's load phase, then the platform services' frame.
void game_flow_interface_frame(game* g, float dt);

// What the flow has run, for a run's summary: each state in the order it
// ran, with the game frame (1 = the first tick) in which it began, and the
// number of world frames the in-game state has run. A state that runs again
// after another counts again; past the capacity only `dropped` grows.
struct game_flow_trace_entry {
  int32_t state;
  uint32_t frame;
};
struct game_flow_trace {
  static constexpr uint32_t capacity = 64;
  game_flow_trace_entry entries[capacity];
  uint32_t count;
  uint32_t dropped;
  uint32_t world_frames;
};
const game_flow_trace& game_flow_trace_get();

// The game is going (its run ended): a world load still waiting for a
// district the hero needs, whose pack has failed, is a start-up failure
// however many tries were left.
void game_flow_run_ends(game* g);
// A short name of the state ("boot load", "in game", ...); "state N" for a
// number no flow holds.
const char* game_flow_state_name(int32_t state);

// Forgets what the flow remembers between frames (the first-frame marks of
// the boot load and the world load) and its trace: a new game starts the
// flow afresh.
void game_flow_reset_process_state();
