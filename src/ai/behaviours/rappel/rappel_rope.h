#pragma once
// The rappel module (kind 25) and its ropes. An actor fires a rope at a
// point or an entity and hangs on it. A rope is two tentacles, each drawn by
// a tube: the taut side between the actor and the anchor, and the slack
// side, the rope not yet paid out, hanging below the actor. Scripts and
// combat logic post rope requests as the module's parameters; the rappel
// default transition turns a posted request into the rappel exit, and
// rappel_fire_state fires the rope.
//
// A rope's life: set up and fired (or hooked) -> tip flying -> hooked ->
// attached (the actor swings on the rope's pendulum and the climbing speed
// moves him along it) -> let go (it stays `release_delay` seconds, then
// fades over `fade_time`) -> freed by the module once neither side shows.
//
// Tubes are world entities, and the world's entity list is the main
// thread's: a rope made or freed inside an AI job leaves the making and the
// destruction of its tubes to rappel_tubes_run_queued, which the AI frame
// runs at its end. Until its tube exists a tentacle shows by its own
// visible byte.

#include <cstddef>
#include <cstdint>

#include "ai/framework/actor_core/info_node.h"
#include "core/math/vector3d.h"
#include "interfaces/physical/pendulum.h"
#include "resources/mash/mash_vector.h"

class ai_rappel_inode;
class entity;
class entity_base;
class polytube;
struct tentacle_state;

struct rappel_rope {
  static constexpr uint32_t taut_points = 10;
  static constexpr uint32_t slack_points = 20;

  // A heap rope: initialised at once (init).
  rappel_rope();
  // Releases the rope (release); a rope in pack memory is only destroyed.
  ~rappel_rope();
  rappel_rope(const rappel_rope&) = delete;
  rappel_rope& operator=(const rappel_rope&) = delete;

  // The record's starting values (also run on every loaded rope, over the
  // pack's bytes): no owner, no tentacles, nothing firing, the timers at
  // their defaults, and two hidden white tubes asked for.
  void init();
  // Binds the rope to its module: both tubes styled from the module's
  // parameters, inside the actor's resource context, and a tentacle made
  // for each, switched off, code-driven at once.
  void setup(ai_rappel_inode* module);
  // The anchor point is in the anchor entity's frame when there is one.
  // Fixes the anchor, then flies the taut side's tip to it on a swirl
  // strike (its id is `fire_engine`) while the slack side pays out.
  void fire(const vector3d& anchor_point, entity_base* anchor_entity, uint32_t pivot_name, float speed, float accel,
            float curve_radius);
  // Fixes the anchor and lays the rope to it at once: hooked and swinging.
  void hook(const vector3d& anchor_point, entity_base* anchor_entity, uint32_t pivot_name);
  // A flying tip stops (hooked only when attaching). Attached, the actor
  // hangs on the pendulum at his distance from the anchor; let go, the
  // pendulum is taken back from his physics.
  void set_attached(bool on, uint32_t pivot_name);
  // Lets go when attached; both sides lose their anchor, stop showing and
  // give up their code blend.
  void reset_visuals();
  // The rope's frame: firing, hanging or, let go, hanging from its anchor
  // (or falling) through its delay and fade.
  void update(float dt);
  // Either side shows (its tube is visible; a side whose tube is not made
  // yet, by its own byte).
  bool is_showing() const;
  bool is_firing() const { return fire_engine != 0; }
  // The visuals reset, both tentacles deleted, both tubes destroyed (or
  // handed to the main thread). Safe to run twice.
  void release();

  // The slack length. Unless forced, a length above `max_slack` (when that
  // is not negative) is cut to it. At 0.01 or less the slack side goes:
  // anchor cleared, hidden, its engine stopped at once. Otherwise it hangs
  // on a dangle engine of that length. The length used.
  float set_length(float length, bool forced);
  // The entity the rope leaves from: the pivot member of a conglomerate
  // actor, else the actor (also when the member is missing).
  entity_base* get_attach_entity() const;
  // An empty name never clears a pivot already set; a name the actor has
  // no member for falls back to the actor itself.
  void set_pivot(uint32_t name);
  // Fixes the anchor at the world point (carried by the entity when there
  // is one) and measures the rope from it to the actor; a rope longer than
  // ever before grows `max_length` to that plus 1. The actor's position.
  vector3d set_anchor(const vector3d& world_point, entity_base* anchor_entity);
  // The current length (the pendulum's).
  float get_length() const { return pendulum_.length; }

  entity* owner_actor() const;
  // Makes the tubes asked for by init (the main thread's work): each placed
  // in the world, styled and bound to its tentacle when the rope is set up.
  void make_tubes();

  ai_rappel_inode* owner;
  polytube* taut_tube;
  tentacle_state* taut_tentacle;
  polytube* slack_tube;
  tentacle_state* slack_tentacle;
  pendulum pendulum_;  // anchor and current length
  uint8_t attached;
  uint8_t pad_[3];
  uint32_t pivot;    // member name; 0 for the actor itself
  float max_length;  // total rope length
  float max_slack;   // bound of the slack length; < 0 for none
  uint32_t fire_engine;
  float fade_time;
  float fade_left;
  float release_delay;
  uint8_t swinging;
  uint8_t hooked;
  uint8_t pad2_[2];

 private:
  void style_tube(polytube* tube) const;
  void bind_tube(polytube* tube, tentacle_state* t);
  void lay_taut_to_anchor(entity_base* hold, const vector3d& anchor);
  // The steps fire and hook share: the anchor fixed, the rope let go of,
  // both sides laid from the hold and shown, the timers reset. The hold,
  // or null for a rope without tentacles.
  entity_base* lay_out(const vector3d& anchor_point, entity_base* anchor_entity, uint32_t pivot_name);
  void set_tube_alpha(float scale) const;
};

class ai_rappel_inode : public info_node {
  MASH_CLASS_GLUE(ai_rappel_inode, "ai_rappel_inode", info_node)

 public:
  ai_rappel_inode() : held_rope(nullptr), released_ropes(), rappel_speed(0.0f) {}
  explicit ai_rappel_inode(mash_in_place_t t) : info_node(t) {}
  ~ai_rappel_inode() override;

  // Loaded let-go ropes start again (pendulum reset, init); nothing held.
  void post_unmash() override;
  void release_members() override;
  // The module's reading, then the let-go ropes' slots and the ropes
  // themselves, in place.
  void unmash(mash_info& info, void* owner_object, uint32_t section) override;

  // A frame is wanted only on the first pass, while a rope is held or a
  // let-go rope still shows.
  bool wants_frame(uint32_t pass) const override;
  // Every rope's frame (freeing those that stopped showing), then the
  // letting go of a dead, hidden or forbidden actor and the climb.
  void frame_advance(float dt) override;

  // The held rope is engaged: the actor hangs on it and does not fall.
  bool has_engaged_rope() const;
  // Lets go of the held rope: it stays `release_delay` seconds, then fades
  // over `fade_time`; the climbing speed goes to 0 in any case.
  void drop_rope(float release_delay, float fade_time);
  // A new held rope, set up for this module (the old one let go first, the
  // climbing speed 0).
  rappel_rope* make_held_rope();
  // A new held rope fired, or hooked at once, at the anchor.
  rappel_rope* fire_rope(const vector3d& anchor_point, entity_base* anchor_entity, uint32_t pivot_name, float speed,
                         float accel, float curve_radius);
  rappel_rope* hook_rope(const vector3d& anchor_point, entity_base* anchor_entity, uint32_t pivot_name);
  // The actor hangs on the held rope (when there is one); speed 0.
  void attach_held_rope(uint32_t pivot_name);

  rappel_rope* held_rope;                    // 48
  mash_vector<rappel_rope*> released_ropes;  // 52
  float rappel_speed;                        // 68: climbing speed; > 0 climbs
 private:
  void free_rope(rappel_rope* rope);
  void free_ropes();
};
static_assert(offsetof(ai_rappel_inode, held_rope) == 48);
static_assert(offsetof(ai_rappel_inode, released_ropes) == 52);
static_assert(offsetof(ai_rappel_inode, rappel_speed) == 68);
static_assert(sizeof(ai_rappel_inode) == 72);

// The module of a kind-25 binding, or null when it is none (or null).
ai_rappel_inode* as_rappel_module(info_node* module);

// Tubes that ropes made or freed inside AI jobs asked for: made (and styled
// and bound) or destroyed now, in the order asked. The main thread's, at the
// end of the AI frame. A rope freed first takes its waiting tubes with it.
void rappel_tubes_run_queued();
uint32_t rappel_tubes_queued_count();

// Binds the module class to the class registry (world start-up).
void bind_rappel_mash_classes();
