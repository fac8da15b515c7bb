#pragma once
// A web line: a web shot from one of the hero's hands. A pendulum ties the
// hero to the web's anchor while he swings; a strand hangs slack from the
// hand; a curly strand curls; while a shot flies, a swirl-strike engine
// carries the strand to its target. The hero's interface owns two, one per
// hand.
//
// The hero's web attachment operations name the same operations otherwise:
// begin_attach is prime, tension is shoot (its last argument the rope mode,
// which is the instant flag), release is retract; the line-out flag (the
// pendulum's active byte) is the swing-active flag, the length limit the
// target length the rope settles at, the target the hook point the hand
// aims at, and the pendulum's length the rope's length. In those names a
// line is free (0), being attached (1), a swing web (2: tensioned, not yet
// a rope) or a rope web (3).
//
// A line goes idle (0) -> primed (1) -> shooting (2) -> attached (3, once
// the strike engine is gone) -> idle by retract.
//
// The hero's interface (hero/player/quellan_dvx_player_interface.h) drives
// the two lines: attach at set owner, post_unmash, release of members,
// update per hand from its post-frame step, update_swing from its frame.
// The interface's web attachment operations shoot them (prime, then
// tension).
//
// A loaded line lies in the hero's image as this 732-byte record, its two
// strands' records inside it; the stream behind it carries the strand's,
// then the curl's variable parts, which unmash reads in that order.

#include <cstddef>
#include <cstdint>

#include "ai/tentacle/tentacle_state.h"
#include "core/math/vector3d.h"
#include "interfaces/physical/pendulum.h"

class ai_tentacle_slack;
class ai_tentacle_web_curly;
class entity_base;
class player_interface;

// Anchors the pendulum at a world point on the entity: kept in the
// entity's frame, so the anchor moves with it, and the entity's handle
// kept; without an entity (null) the point is a fixed world anchor.
void pendulum_set_anchor(pendulum* p, entity_base* e, const vector3d& point);

// What the web reel has done to the hero's webs since the start (or the
// last reset): the reel steps that changed a web's length, and the metres
// taken in (the hero pulled up the line) and let out.
struct web_reel_tally {
  uint32_t steps;
  float taken_in;
  float let_out;
};
// One reel step's change of a web's length (negative: taken in).
void web_reel_note(float change);
const web_reel_tally& web_reel_tally_get();
void web_reel_tally_reset();

struct web_line {
  enum state_t : uint32_t { idle = 0, primed = 1, shooting = 2, attached = 3 };

  web_line();
  // Over a loaded record: the strands' bytes stay as stored for unmash, the
  // line's own fields start as a new line's. Takes nothing from the heap
  // and lists nothing, so a load abandoned before post_unmash leaves
  // nothing to give back.
  explicit web_line(tentacle_state::in_place_t);
  ~web_line() { release_members(); }
  web_line(const web_line&) = delete;
  web_line& operator=(const web_line&) = delete;

  // The strand's stream, then the curl's, from the section.
  void unmash(mash_info& info, void* owner, uint32_t section);
  // Pendulum and strands reset, no strike engine, idle, target at the origin.
  void post_unmash();
  void release_members();
  // Ties both strands to the entity and gives them their slack and curly
  // engines; hidden, idle.
  void attach(entity_base* e);
  void prime() { state = primed; }
  // Starts a shot to the target (a, b, c configure the strike); true unless
  // instant.
  bool shoot(float a, float b, float c, bool instant_shot);
  void retract();
  // The hand's strands each frame: the strike follows the target until it
  // is gone, then the line is attached and the slack takes the distance.
  void update(player_interface* p, float dt, bool left_hand);
  // The swing on the line each frame; true when the swing web breaks.
  bool update_swing(player_interface* p, float dt, int32_t hand_index);

  // The hero's web attachment names.
  void begin_attach() { prime(); }
  // The pull towards the hook point is the strike engine the shot builds
  // from the target and a, b, c; a new tension replaces the old one.
  bool tension(float a, float b, float c, bool rope) { return shoot(a, b, c, rope); }
  void release() { retract(); }
  bool line_out() const { return anchor.active != 0; }
  bool swing_active() const { return line_out(); }
  void set_swing_active(bool on) { anchor.active = on ? 1 : 0; }
  bool rope_mode() const { return instant != 0; }

  uint32_t state;
  pendulum anchor;  // its active byte is the line-out flag
  vector3d target;
  float length_limit;
  float shot_value;
  float obstruction_time;
  tentacle_state strand;
  tentacle_state curl;
  uint32_t strike_engine_id;
  ai_tentacle_web_curly* curly_engine;  // owned by the curl
  ai_tentacle_slack* slack_engine;      // owned by the strand
  uint8_t instant;
};
static_assert(sizeof(web_line) == 732);
static_assert(offsetof(web_line, anchor) == 4);
static_assert(offsetof(web_line, target) == 84);
static_assert(offsetof(web_line, length_limit) == 96);
static_assert(offsetof(web_line, obstruction_time) == 104);
static_assert(offsetof(web_line, strand) == 108);
static_assert(offsetof(web_line, curl) == 412);
static_assert(offsetof(web_line, strike_engine_id) == 716);
static_assert(offsetof(web_line, instant) == 728);
