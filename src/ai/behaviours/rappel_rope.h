#pragma once
// The rappel module (kind 25) and its ropes. An actor fires a rope at a
// point or an entity and hangs on it. A rope is two tentacles: the taut
// side between the actor and the anchor, and the slack side, the rope not
// yet paid out, hanging below the actor. Scripts and combat logic post rope
// requests as the module's parameters; the rappel default transition turns
// a posted request into the rappel exit.
//
// TODO(ai): the rope's life (set-up of its tubes, firing and hooking, the
// frame that lays both sides and fades let-go ropes, the pendulum handed to
// the actor's physics, the ropes read from a pack and their release there)
// and the fire state's own steps come with the rappel module's frame. What is
// here are the request parameters, the slack-side operations, the anchor,
// the pivot, the engaged byte that the idle and fall tests read, and letting
// go.

#include <cstddef>
#include <cstdint>

#include "ai/core/info_node.h"
#include "core/math/vector3d.h"
#include "interfaces/physical/pendulum.h"
#include "resources/mash/mash_vector.h"

class ai_rappel_inode;
class entity;
class entity_base;
struct tentacle_state;

struct rappel_rope {
  rappel_rope();
  ~rappel_rope();
  rappel_rope(const rappel_rope&) = delete;
  rappel_rope& operator=(const rappel_rope&) = delete;

  // Binds the rope to its module and gives it its two tentacles.
  // TODO(ai): the tubes they draw, their material, colour and radius.
  void setup(ai_rappel_inode* module);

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
  // Engages or lets go (the byte the fall and idle tests read) and takes
  // the pivot; the actor's pendulum-orientation flag is cleared either way.
  // TODO(ai): the pendulum handed to or taken from the actor's physics.
  void set_attached(bool on, uint32_t pivot_name);

  entity* owner_actor() const;

  ai_rappel_inode* owner;
  entity* taut_tube;              // TODO(ai): created with the rope's set-up
  tentacle_state* taut_tentacle;
  entity* slack_tube;             // TODO(ai): created with the rope's set-up
  tentacle_state* slack_tentacle;
  pendulum pendulum_;             // anchor and current length
  uint8_t attached;
  uint8_t anchor_valid;
  uint8_t swinging;
  uint8_t hooked;
  uint32_t pivot;                 // member name; 0 for the actor itself
  float max_length;               // longest the rope has been, plus 1
  float max_slack;                // bound of the slack length; < 0 for none
  uint32_t fire_engine;
  float fade_time;
  float fade_left;
  float release_delay;
};

class ai_rappel_inode : public info_node {
  MASH_CLASS_GLUE(ai_rappel_inode, "ai_rappel_inode", info_node)

 public:
  ai_rappel_inode() : held_rope(nullptr), released_ropes(), rappel_speed(0.0f) {}
  explicit ai_rappel_inode(mash_in_place_t t) : info_node(t) {}
  ~ai_rappel_inode() override;

  void post_unmash() override;
  void release_members() override;

  // A frame is wanted only on the first pass, while a rope is held or a
  // let-go rope still shows.
  bool wants_frame(uint32_t pass) const override;
  // TODO(ai): updating the ropes, the letting go of a dead or hidden actor
  // and climbing along the rope.
  void frame_advance(float dt) override {}

  // The held rope is engaged: the actor hangs on it and does not fall.
  bool has_engaged_rope() const;
  // Lets go of the held rope: it stays `release_delay` seconds, then fades
  // over `fade_time`; the climbing speed goes to 0 in any case.
  void drop_rope(float release_delay, float fade_time);
  // A new held rope, set up for this module (the old one let go first).
  rappel_rope* make_held_rope();

  rappel_rope* held_rope;                    // 48
  mash_vector<rappel_rope*> released_ropes;  // 52
  float rappel_speed;                        // 68: climbing speed; > 0 climbs
 private:
  void free_ropes();
};
static_assert(offsetof(ai_rappel_inode, held_rope) == 48);
static_assert(offsetof(ai_rappel_inode, released_ropes) == 52);
static_assert(offsetof(ai_rappel_inode, rappel_speed) == 68);
static_assert(sizeof(ai_rappel_inode) == 72);

// The module of a kind-25 binding, or null when it is none (or null).
ai_rappel_inode* as_rappel_module(info_node* module);

// Binds the module class to the class registry (world start-up).
void bind_rappel_mash_classes();
