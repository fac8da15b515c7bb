#pragma once
// A headless run's pad script and what the hero's controller made of it.
// The runner hands over the script's frames and how one reaches the pad;
// each world frame in which the hero's player interface ran its frame, and
// the hero was not frozen, counts as one controller frame, the commands watched here are looked at, and the
// pad is given the next frame's state (the pad is read at the start of the
// next tick, so frame k of the script is what controller frame k sees; the
// first frame, before any was given, sees the pad at rest). At the end one
// line tells what the controller saw ("player controller: N frames, X
// pressed as JUMP on frame a, L1+X as COMBAT_BOOST_AIR_ATTACK on frame b,
// R1+X as EVADE on frame c, SQUARE as COMBAT_LIGHT_MELEE on frame d,
// R2 as SWING on frame e, hero states 1 (frame 1) 5 (frame 32) 1 (frame 70), rose h m, average
// speed s"): for each command the buttons that were down on the first frame
// it read pressed ("JUMP never pressed" when it did not), the hero's state
// ids in the order he took them with the frame each began (the first
// sixteen), how far he rose above where he stood on the first frame, and
// his average speed over the frames. A second line counts his moves over
// the whole run, past the sixteen states the first one lists ("hero moves:
// 1 swing (150 frames, at most 150 on one web), 3 fights (57 frames), 1
// jump"): the times he went into a web or pole swing, into a fight (the
// combat state) and into a jump, the controller frames he spent swinging
// and fighting, and the most frames in a row one hand's web held him in
// the swing state. A third tells what the web reel did to his webs since
// the script was set ("hero web reel: 40 steps, took in 8.0 m, let out
// 0.0 m"): the reel steps that changed a web's length, the metres taken in
// (each pulling him up the line) and let out.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "hwospc/input/pad_script.h"

class world;

using demo_pad_apply = void (*)(const pad_script_frame& frame);

// The script to play (empty: none; the frames are still counted and the
// commands watched) and how a frame reaches the pad. Starts over.
void demo_pad_script_set(std::vector<pad_script_frame> frames, demo_pad_apply apply);
// Reads the script at `path` and sets it with `apply`: true when it read.
// No file: no script. A file that is no pad script is reported (its line and
// what is wrong) and not played.
bool demo_pad_script_load(const std::string& path, demo_pad_apply apply);
// One world frame, after the hero's frame (at the observer point after the
// trigger step).
void demo_pad_script_step(world* w);
// One rendered frame while the game stands paused (the pause menu open; not
// a time dilation's pause): no controller frame runs, but the player's pad
// goes on, so the pad is given the script's next frame and the menu hears
// its presses. The controller frames that follow read the script from
// where the pause left it.
void demo_pad_script_paused_step();
void demo_pad_script_line(char* out, size_t size);

struct demo_pad_command_seen {
  const char* command;
  int32_t index;        // the logical control
  uint32_t frame;       // the first controller frame it read pressed; 0: never
  char buttons[64];     // the game's buttons down on that frame
};
struct demo_pad_state_seen {
  int32_t id;
  uint32_t frame;  // the controller frame he was first seen in it
};
struct demo_pad_tally {
  uint32_t frames;
  float speed_sum;
  demo_pad_command_seen seen[5];
  demo_pad_state_seen states[16];
  uint32_t state_count;
  float start_height;  // where he stood on the first frame
  float rise;          // his highest above it
  uint32_t swings, swing_frames;  // web and pole swings begun; frames in one
  uint32_t web_run[2];            // frames in a row each hand's web has held him swinging
  uint32_t longest_web_run;       // the longest of those runs
  uint32_t fights, fight_frames;  // combat states begun; frames in one
  uint32_t jumps;
  int32_t last_state;  // the state id of the last frame; -1 before the first
};
void demo_pad_script_moves_line(char* out, size_t size);
void demo_pad_script_reel_line(char* out, size_t size);
const demo_pad_tally& demo_pad_tally_get();
