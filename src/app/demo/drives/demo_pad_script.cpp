/*
 * Plays a pad script one frame at a time and tallies what the hero's controller made of it. One
 * static script_state holds the frames, the apply callback and the tally; setting or loading a
 * script resets it. Each counted world frame first observes the hero's state, webs and commands,
 * then hands the pad the script frame for the next tick. The paused step moves through the same
 * script by way of paused_frames, and the line functions format the tallies into the caller's
 * buffer.
 */
#include "app/demo/drives/demo_pad_script.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

#include "app/game/game.h"
#include "app/world_frame/world.h"
#include "core/debug/debug.h"
#include "entity/model/entity.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/webs/web_line.h"
#include "interfaces/player/player_interface.h"

namespace {

// The values match the members of demo_pad_tally by position, so a member added or moved there
// needs the same change here. The last one, last_state, starts at -1 so that the first frame's
// state counts as newly entered.
constexpr demo_pad_tally fresh_tally = {0, 0.0f,
                                        {{"JUMP", 0, 0, {}},
                                         {"COMBAT_BOOST_AIR_ATTACK", 46, 0, {}},
                                         {"EVADE", 13, 0, {}},
                                         {"COMBAT_LIGHT_MELEE", 28, 0, {}},
                                         {"SWING", 3, 0, {}}},
                                        {},
                                        0,
                                        0.0f,
                                        0.0f,
                                        0,
                                        0,
                                        {0, 0},
                                        0,
                                        0,
                                        0,
                                        0,
                                        -1};

bool swinging(int32_t id) { return id == hero_state_swing || id == hero_state_pole_swinging; }

struct script_state {
  std::vector<pad_script_frame> frames;
  demo_pad_apply apply = nullptr;
  demo_pad_tally tally = fresh_tally;
  // Frames handed to the pad while the game stood paused: the script runs on
  // through them, though no controller frame counts them.
  uint32_t paused_frames = 0;
};
script_state& state() {
  static script_state s;
  return s;
}

// The game's buttons (base controls 1-12), modifiers first.
struct button_name {
  int32_t base;
  const char* name;
};
constexpr button_name button_order[] = {{8, "L1"},     {9, "L2"},      {10, "L3"},       {5, "R1"},
                                        {6, "R2"},     {7, "R3"},      {1, "X"},         {2, "SQUARE"},
                                        {3, "CIRCLE"}, {4, "TRIANGLE"}, {11, "START"},   {12, "SELECT"}};

// Joins the names in table order, so L1 and X held give "L1+X" whichever went down first. Even all
// twelve come to 55 characters, which fits the 64 bytes in demo_pad_command_seen; a longer text
// would be cut by snprintf.
void buttons_down(const player_interface& pi, char* out, size_t size) {
  std::string words;
  for (const button_name& b : button_order) {
    const game_control* c = pi.get_base_control(b.base);
    if (c == nullptr || !c->is_down(false)) continue;
    if (!words.empty()) words += '+';
    words += b.name;
  }
  if (words.empty()) words = "nothing";
  std::snprintf(out, size, "%s", words.c_str());
}

}  // namespace

void demo_pad_script_set(std::vector<pad_script_frame> frames, demo_pad_apply apply) {
  script_state& s = state();
  s.frames = std::move(frames);
  s.apply = apply;
  s.tally = fresh_tally;
  s.paused_frames = 0;
  // The reel tally is kept outside script_state, so it is reset here to make its line count from
  // the same start as the others.
  web_reel_tally_reset();
}

bool demo_pad_script_load(const std::string& path, demo_pad_apply apply) {
  // Cleared before the file is opened, so each failure below leaves no script and fresh counts,
  // not the previous script still playing.
  demo_pad_script_set({}, nullptr);
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  // A script is a few lines; a file far longer than any script is none.
  constexpr size_t longest_script = 1u << 20;
  std::string text;
  char buffer[4096];
  size_t n;
  while (text.size() <= longest_script && (n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) text.append(buffer, n);
  std::fclose(f);
  // The read loop stops once the text passes the limit, so it overshoots by at most one buffer; a
  // text of exactly the limit is still accepted.
  if (text.size() > longest_script) {
    debug_printf("%s: longer than %zu bytes, no pad script; not played", path.c_str(), longest_script);
    return false;
  }
  std::vector<pad_script_frame> frames;
  std::string error;
  if (!pad_script_parse(text.data(), text.size(), frames, error)) {
    debug_printf("%s: %s; not played", path.c_str(), error.c_str());
    return false;
  }
  demo_pad_script_set(std::move(frames), apply);
  return true;
}

void demo_pad_script_step(world* w) {
  entity* hero = w != nullptr ? w->hero : nullptr;
  const player_interface* pi = hero != nullptr ? player_interface_of(hero) : nullptr;
  // Returning before the frame count means a skipped frame neither advances the script nor enters
  // the average speed.
  if (pi == nullptr || !pi->is_active()) return;
  // A frozen hero (a cut scene holds him, his controls switched off) hears
  // no pad: the script waits for him, so each press still reaches his
  // controls on its own frame.
  if (g_game != nullptr && g_game->hero_freeze_count > 0) return;
  script_state& s = state();
  demo_pad_tally& t = s.tally;
  ++t.frames;
  const vector3d& v = pi->average_velocity;
  t.speed_sum += std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  vector3d at;
  hero->get_abs_position(at);
  if (t.frames == 1) t.start_height = at.y;
  t.rise = std::max(t.rise, at.y - t.start_height);
  const int32_t id = pi->get_state_id();
  // Compared with the last listed state, not the last one seen. Once the list is full its last
  // entry is fixed, which is why the move counts below use last_state instead.
  const bool changed = t.state_count == 0 || t.states[t.state_count - 1].id != id;
  if (changed && t.state_count < std::size(t.states)) t.states[t.state_count++] = {id, t.frames};
  // The list above stops at sixteen; the counts go on over the whole run.
  const bool entered = id != t.last_state;
  t.last_state = id;
  // A web that holds him through the swing state counts on; any other
  // frame ends its run.
  for (int32_t hand = 0; hand < 2; ++hand) {
    const web_line* line = id == hero_state_swing ? pi->get_web(hand) : nullptr;
    // A run needs both the swing state and an active line: 5 frames held, one not, then 3 more
    // leave a current run of 3 and a longest of 5.
    t.web_run[hand] = line != nullptr && line->swing_active() ? t.web_run[hand] + 1 : 0;
    t.longest_web_run = std::max(t.longest_web_run, t.web_run[hand]);
  }
  if (swinging(id)) {
    // Going straight from a web swing to a pole swing changes the id, so it counts as a second
    // swing, while swing_frames runs on through both.
    t.swings += entered ? 1 : 0;
    ++t.swing_frames;
  } else if (id == hero_state_combat) {
    t.fights += entered ? 1 : 0;
    ++t.fight_frames;
  } else if (id == hero_state_jump && entered) {
    ++t.jumps;
  }
  for (demo_pad_command_seen& seen : t.seen) {
    if (seen.frame != 0) continue;
    const game_control* c = pi->get_logical_control(seen.index);
    if (c == nullptr || !c->is_active() || (c->flags & game_control::flag_pressed) == 0) continue;
    seen.frame = t.frames;
    buttons_down(*pi, seen.buttons, sizeof(seen.buttons));
  }
  // What the next frame will read.
  const size_t next = size_t{t.frames} + s.paused_frames;
  // With no pauses, controller frame 1 hands over frames[1], which controller frame 2 reads; past
  // the end nothing more is applied.
  if (s.apply != nullptr && next < s.frames.size()) s.apply(s.frames[next]);
}

void demo_pad_script_paused_step() {
  if (g_game == nullptr || !g_game->paused || g_game->paused_by_dilation) return;
  script_state& s = state();
  // The frame after the last one handed (by a controller frame or a paused one).
  const size_t next = size_t{s.tally.frames} + s.paused_frames + 1;
  if (s.apply == nullptr || next >= s.frames.size()) return;
  // Counted only when a frame is handed over, which keeps both steps in line: after controller
  // frame 10, three paused frames take 11, 12 and 13, and controller frame 11 then hands over 14.
  ++s.paused_frames;
  s.apply(s.frames[next]);
}

void demo_pad_script_line(char* out, size_t size) {
  const demo_pad_tally& t = state().tally;
  std::string line = "player controller: " + std::to_string(t.frames) + " frames";
  bool first = true;
  for (const demo_pad_command_seen& seen : t.seen) {
    char item[160];
    if (seen.frame == 0)
      std::snprintf(item, sizeof(item), ", %s never pressed", seen.command);
    else
      std::snprintf(item, sizeof(item), ", %s %sas %s on frame %u", seen.buttons, first ? "pressed " : "",
                    seen.command, seen.frame);
    // The word "pressed" goes only with the first command that was seen, as in "X pressed as JUMP
    // on frame 3, R1+X as EVADE on frame 9".
    if (seen.frame != 0) first = false;
    line += item;
  }
  line += ", hero states";
  for (uint32_t i = 0; i < t.state_count; ++i)
    line += " " + std::to_string(t.states[i].id) + " (frame " + std::to_string(t.states[i].frame) + ")";
  if (t.state_count == 0) line += " none";
  char rise[48];
  std::snprintf(rise, sizeof(rise), ", rose %.2f m", t.rise);
  line += rise;
  char speed[64];
  std::snprintf(speed, sizeof(speed), ", average speed %.2f", t.frames != 0 ? t.speed_sum / t.frames : 0.0f);
  line += speed;
  std::snprintf(out, size, "%s", line.c_str());
}

void demo_pad_script_moves_line(char* out, size_t size) {
  const demo_pad_tally& t = state().tally;
  std::snprintf(out, size, "hero moves: %u swing%s (%u frames, at most %u on one web), %u fight%s (%u frames), %u jump%s",
                t.swings, t.swings == 1 ? "" : "s", t.swing_frames, t.longest_web_run, t.fights,
                t.fights == 1 ? "" : "s", t.fight_frames, t.jumps, t.jumps == 1 ? "" : "s");
}

void demo_pad_script_reel_line(char* out, size_t size) {
  const web_reel_tally& reel = web_reel_tally_get();
  std::snprintf(out, size, "hero web reel: %u step%s, took in %.1f m, let out %.1f m", reel.steps,
                reel.steps == 1 ? "" : "s", static_cast<double>(reel.taken_in), static_cast<double>(reel.let_out));
}

const demo_pad_tally& demo_pad_tally_get() { return state().tally; }
