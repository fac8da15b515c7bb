// sound_interface (interface type 22): an entity's voice in the sound engine.
// Every live sound interface stands in one process-wide list under a global
// lock.
//
// It owns the entity's game object in the sound layer, registered on first
// use and placed at the entity each time an event is posted; it remaps
// generic event names to the entity's own, sets parameters (RTPCs) and
// switches, and holds up to two modulator links. Every operation takes the
// interface's own recursive lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/game_sound_objects.h"
#include "audio/sound_value.h"
#include "interfaces/base/interfaces_game.h"
#include "core/locks/recursive_lock.h"
#include "entity/interface_tables/generic_interface.h"
#include "interfaces/base/entity_base_interface.h"
#include "core/math/vector3d.h"
#include "resources/mash/mash_vector.h"

// What the sound interface asks of the areas above it is asked through
// interfaces_game (interfaces/base/interfaces_game.h).

// An entity-specific event posted in place of a generic one.
struct sound_event_remap {
  uint32_t event;
  uint32_t replacement;
};

// The optional per-part sound table (212 bytes), owned by the interface.
struct sound_part_table {
  float params[5][10];  // per part; -1: the impact routine's default
  uint32_t part_count;  // at most 10
  mash_vector<sound_event_remap>* remaps;  // 10 vectors, one per part
  uint32_t* part_names;                    // 10 part name hashes
};
static_assert(sizeof(sound_part_table) == 212);


class sound_interface : public entity_base_interface {
  MASH_CLASS_GLUE(sound_interface, "sound_interface", entity_base_interface)

 public:

  static constexpr uint32_t no_object = 0x10000000;

  // The defaults, and a place in the list.
  sound_interface();
  explicit sound_interface(mash_in_place_t t) : entity_base_interface(t) {}
  ~sound_interface() override;

  const char* get_name() const override { return "sound"; }
  uint32_t get_type_id() const override { return interface_type_sound; }

  void join_global_list();
  // Under the list's lock: out of the list, the entries behind it moving up.
  void leave_global_list();
  // Leaves the list; releases the sound object it holds (under its own
  // lock); unless keep is set, frees the part table it owns.
  void teardown(bool keep);
  // When the sound layer is on and the object is registered: stops its
  // sounds, unregisters it and lowers the count of registered objects.
  void unregister_game_object();

  // Loaded with its entity: the defaults, no owner, a place in the list.
  void post_unmash() override;
  // Out of the list, the object unregistered, owned storage freed.
  void release_members() override;
  // The remap pairs, then the marker byte and the optional part table.
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  entity_base* set_owner(entity_base* e) override;

  // Posts the event (or its remap) on the game object, registering it
  // first when needed. With only_remapped an event without a remap is not
  // posted: false.
  bool post_event(uint32_t event, bool only_remapped);
  // False, doing nothing, until the object is registered.
  bool set_rtpc(uint32_t name, float value);
  bool set_switch(uint32_t group, uint32_t state);
  // The id, taken from the sound layer on first use.
  uint32_t get_game_object_id();
  bool register_game_object();
  void stop_all();
  void get_emitter_position(vector3d& position, vector3d& orientation);
  // post_event with the game object placed at the position given (the
  // owner's, as copied for the sound frame) instead of the owner's now.
  bool post_event_at(uint32_t event, bool only_remapped, const vector3d& position, const vector3d& orientation);
  // The first free slot of two; a third link is ignored.
  void add_modulator(uint32_t link);
  void remove_modulator(uint32_t link);
  // Once per sound job frame: placement and obstruction, the slide sound
  // and the "terrain_type" switch. The job's form takes what it reads of the
  // owner from the copy frame_inputs made on the main thread; the plain form
  // copies them itself first (a caller on the main thread).
  void frame_advance(float dt);
  void frame_advance(float dt, const sound_emitter_inputs& in);
  // The owner's answers frame_advance reads, taken now (under the lock).
  void frame_inputs(sound_emitter_inputs& out);
  // The entity's own event for a generic one; the event itself without one.
  uint32_t remap_event(uint32_t event) const;
  // The replacement a member of the owner's conglomerate of that type hash
  // uses; the event itself without one.
  uint32_t remap_member_event(uint32_t member_type, uint32_t event) const;
  // Stops the owner's sounds and those of its members that have their own.
  void stop_all_sounds();
  // The smoothing base of the slide force (-1 in the data: 0.8).
  float slide_smoothing_base() const { return 0.8f; }

  // The frame's state, kept in the interface's tuning words.
  float& slide_input() { return tuning[0]; }
  sound_value& obstruction();
  float& slide_force() { return tuning[5]; }
  float& listener_distance_squared() { return last_listener_distance_squared; }

  // A part's parameter of one of the five arrays; -1 without a table.
  float get_part_param(int32_t array, int32_t part) const;

  mash_vector<sound_event_remap> remaps;
  uint32_t name;
  recursive_lock lock;
  uint32_t object_id;  // no_object until one is taken
  float impact_params[5];  // -1: the impact routine's default
  float last_listener_distance_squared;  // the listener's distance squared at the last frame
  sound_part_table* part_table;  // null when absent
  uint32_t modulators[2];        // 0: free slot
  // The slide input, the obstruction (a sound_value: current, rise and fall
  // rates per second, target) and the slide force.
  float tuning[6];
  uint32_t last_surface;  // the "terrain_type" state set last; 0: none yet
  uint8_t sliding;
  uint8_t registered;
  uint8_t inactive;  // set: the interface plays nothing
  uint8_t pad_119;

 private:
  void restore_defaults();
};
static_assert(offsetof(sound_interface, remaps) == 12);
static_assert(offsetof(sound_interface, lock) == 32);
static_assert(offsetof(sound_interface, object_id) == 48);
static_assert(offsetof(sound_interface, part_table) == 76);
static_assert(offsetof(sound_interface, registered) == 117);
static_assert(offsetof(sound_interface, last_surface) == 112);
static_assert(sizeof(sound_interface) == 120);

// The process-wide list's count, for tests and diagnostics.
uint32_t sound_interface_count();
// The count of sound objects registered with the sound layer.
uint32_t sound_registered_object_count();

// Switches the obstruction update of every interface ("sound_occlusion_enable").
void sound_set_occlusion_enabled(bool on);
bool sound_occlusion_enabled();

// The entity's sound interface, made with its defaults when it has none.
sound_interface* create_sound_interface_on_demand(entity_base* e);

struct entity_interface_services;
// The entity layer's foot, hand, sound and trail cues answered with the
// entity's sound and Ise interfaces, and the entity model's sound services
// ("pain", "start_hero", collision sounds, the "damage" parameter) answered
// by the entity's own sound interface (nothing for an entity without one):
// set in the interfaces' answers the entity interface link installs.
void sound_interface_entity_answers(entity_interface_services& s);
// Forgets the script variable the hero's steps count into (its removal).
void sound_interface_forget_steps();
// A live actor's footstep: the hero's step count and "play_footstep".
void play_footstep(entity_base* e);


// The sound frame's moved entities: for each handle that still resolves to
// an entity with a sound interface, its frame_advance, and when the entity is
// a conglomerate that of each direct child with one. Under the world entity
// list's lock, so nothing of them goes meanwhile. This is the only per-frame
// advance of the sound interfaces: one that did not move has nothing new to
// place.
void sound_interface_moved_entities_advance(float dt, const sound_emitter_inputs* emitters, uint32_t count);
// On the main thread as the sound job is submitted: the answers of the
// entities behind the moved handles (and of their conglomerate children)
// that the step reads, for each interface it will advance, in its order.
void sound_interface_moved_entities_inputs(const uint32_t* handles, uint32_t count,
                                           std::vector<sound_emitter_inputs>& out);

// The sound layer's questions of the entity sound interfaces (a response
// made for an entity, a post on an entity, the moved entities' step)
// answered here. Installed when the interfaces register.
void sound_interface_install_sound_layer_services();
void sound_interface_remove_sound_layer_services();

// Once per world frame: the sound layer's modulators, under the list's lock.
void sound_interface_update_all_modulators(float dt);

