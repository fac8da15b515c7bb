#pragma once
// The carry module (behaviour module kind 15): lets its actor carry other
// actors, hung from a bone of the carrier (by default its right clavicle),
// and manipulable objects, and be carried itself. It keeps what its actor
// carries, switches the physics and collisions of a carried actor off and on,
// drives the "Carry", "Carried_Sync" and "Carried" animation states on layer
// 9, raises "PICKED_UP" on what it takes, and draws the carry prompt over an
// actor the hero may pick up or put down.
//
// Locks: a module's lock guards its own fields; a pick-up or put-down holds
// the carrier's lock and, inside it, takes the carried module's lock (and
// the carried actor's animation-system lock) for the fields it writes there,
// always in that order: carrier module, then carried module or animation
// system. The modules run in the AI frame's module jobs, so two actors'
// modules may run on different threads.
//
// The prompt's heads-up glyph commands are made on the main thread: from a
// module job they are queued and run after the AI frame (carry_main_thread.h).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ai/framework/actor_core/info_node.h"
#include "core/base/service_table.h"
#include "core/locks/recursive_lock.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "core/strings/string_hash.h"
#include "entity/handles/entity_handle.h"

class actor;
class entity_base;
class manip_obj_interface;

// A list the module owns through one pointer word: made by the module's
// set-up, deleted by its release. Before the set-up (a loaded module's
// bytes) it must not be read; while it is missing it reads as empty.
// No constructor: a loaded module's in-place construction writes nothing.
template <class T>
struct carry_list {
  std::vector<T>* items;

  void create() { items = new std::vector<T>(); }
  void destroy() {
    delete items;
    items = nullptr;
  }
  bool empty() const { return items == nullptr || items->empty(); }
  uint32_t size() const { return items != nullptr ? static_cast<uint32_t>(items->size()) : 0u; }
  T front() const { return empty() ? T() : items->front(); }
  // The entry at i (i below size()).
  T operator[](uint32_t i) const { return (*items)[i]; }
  T* begin() const { return items != nullptr ? items->data() : nullptr; }
  T* end() const { return items != nullptr ? items->data() + items->size() : nullptr; }
  bool contains(T value) const {
    for (T v : *this)
      if (v == value) return true;
    return false;
  }
  void push_back(T value) {
    if (items == nullptr) create();
    items->push_back(value);
  }
  // The first equal entry leaves; false when none is equal.
  bool erase_first(T value) {
    if (items == nullptr) return false;
    for (auto it = items->begin(); it != items->end(); ++it)
      if (*it == value) {
        items->erase(it);
        return true;
      }
    return false;
  }
  void clear() {
    if (items != nullptr) items->clear();
  }
};

// The prompt states.
namespace carry_prompt {
inline constexpr uint32_t near = 0;      // in reach: the full form
inline constexpr uint32_t targeted = 1;  // targeted from afar
inline constexpr uint32_t carried = 2;   // carried, put-down offered; no glyph
inline constexpr uint32_t other = 3;     // in range, another entity targeted
inline constexpr uint32_t hidden = 4;
inline constexpr float near_distance = 2.5f;
inline constexpr float far_distance = 35.0f;
inline constexpr float pop_time = 0.15f;
inline constexpr float small_scale = 0.8f;
inline constexpr float large_scale = 1.3f;
inline constexpr int32_t glyph_pick_up = 3;
inline constexpr int32_t glyph_other = 6;
}  // namespace carry_prompt

class std_carry_inode : public info_node {
  MASH_CLASS_GLUE(std_carry_inode, "std_carry_inode", info_node)

 public:
  // A module made at run time: set up at once.
  std_carry_inode();
  // A loaded module: only the class table is written; post_unmash sets it up.
  explicit std_carry_inode(mash_in_place_t t) : info_node(t) {}
  // Out of every link, then the lists deleted.
  ~std_carry_inode() override;

  // The base's post-load step, the lock zeroed, then the run-time set-up.
  void post_unmash() override;
  // Both lists deleted (what they point to untouched), then the base's.
  void release_members() override;
  // Carried-by, both targets null, prompt -1 / 4 / 0.0, both lists new and
  // empty.
  void init_runtime();

  bool registers_for_pass(uint32_t pass) const override { return pass <= 1; }
  // The post-frame pass (1): while carried. The frame pass: while it
  // carries anything, offers itself for a pick-up, is carried, or shows a
  // glyph.
  bool wants_frame(uint32_t pass) const override;
  // Carried actors placed on the bone their carried animation names, then
  // frame_logic.
  void frame_advance(float dt) override;
  // While carried: an identity local transform, so it sits exactly on the
  // member it hangs from.
  void post_frame_advance(float dt) override;
  // Stores the owner; carried-by and both targets cleared.
  void set_owner(ai_core* core) override;
  // Put down from its carrier, everything it carries put down and dropped,
  // the glyph removed, the prompt back to -1 / 4 / 0.0.
  void reset() override;

  // The module's own operation: the per-frame prompt step.
  virtual void frame_logic(float dt);

  // ---- carrying actors ----
  // Takes the carried module's actor. One that is not yet a slave is taken
  // only when `enslave` and its core accepts this actor as master at
  // priority 9; otherwise nothing changes and the answer is false.
  bool pick_up_ai(std_carry_inode* carried, bool enslave);
  // Puts down that carried module (null: the first one); with `release` the
  // carried actor stops being a slave and its carry layer is reset.
  void put_down_ai(std_carry_inode* carried, bool release);

  // ---- carrying objects ----
  bool add_object(manip_obj_interface* object);
  // The first entry that is the object (null: the first entry) leaves.
  void drop_object(manip_obj_interface* object);
  void drop_all_objects();

  // ---- what the rest of the game asks ----
  bool holds_actor() const { return !carried_actors.empty(); }
  bool is_carried() const { return carried_by != nullptr; }
  // Every carried actor put down with release and every object dropped.
  void drop_all();
  // Links without any of the pick-up's effects, for code that only needs
  // the lists to say so (the senses and searches that read them).
  void link_actor(std_carry_inode* other);
  void link_object(manip_obj_interface* object);

  // ---- parameters ----
  bool allows_pickup() const;
  void set_allow_pickup(int32_t value);
  bool allows_putdown() const;
  bool allows_web_pickup() const;
  bool allows_button_tip() const;
  bool is_button_targeted() const;
  void set_button_targeted(bool on);
  bool uses_simple_prompts() const;
  string_hash get_carry_type() const;
  entity_handle get_drop_target() const;

  // ---- fields after info_node's, in order ----
  std_carry_inode* carried_by;                     // 48: the carrier's module; null when not carried
  carry_list<std_carry_inode*> carried_actors;     // 52: in order of pick-up
  carry_list<manip_obj_interface*> carried_objects;  // 56
  std_carry_inode* target_actor;                   // 60: the next pick-up or put-down
  manip_obj_interface* target_object;              // 64
  // 68 and 88: "allow_pickup" as the frame pass's choice last read it.
  // pickup_pass: the serial (module_pass_serial) of the pass that read it;
  // the frame step of that pass asks again for its prompt and takes this
  // answer. pickup_seen: the answer in bit 0, and above it the low 31 bits
  // of the parameters' write count (param_list::change_count) it was read
  // at; while the count has not moved the choice takes the answer again
  // instead of reading the parameter. 0 in those 31 bits keeps nothing.
  // Written by the determiner, read by the callback the pass runs after it.
  mutable uint32_t pickup_pass;                    // 68
  recursive_lock lock;                             // 72: guards all of the above
  mutable uint32_t pickup_seen;                    // 88
  int32_t prompt_button;                           // 92: the glyph's id; -1 none
  uint32_t prompt_state;                           // 96: carry_prompt::*
  float prompt_age;                                // 100: seconds since the state changed

 private:
  // The prompt's new state for this frame.
  uint32_t choose_prompt_state(entity_base* hero) const;
  // "allow_pickup": this pass's answer when the frame pass's choice read it,
  // else read now.
  bool allows_pickup_this_pass() const;
  // "allow_pickup" read for the frame pass's choice and kept with the low
  // 31 bits of the parameters' write count it was read at.
  bool read_allow_pickup(uint32_t changes) const;
  // The carried actors placed on the bone their carried animation names.
  void place_carried_actors();
  void update_prompt(float dt, entity_base* hero);
};
static_assert(offsetof(std_carry_inode, carried_by) == 48);
static_assert(offsetof(std_carry_inode, target_actor) == 60);
static_assert(offsetof(std_carry_inode, pickup_pass) == 68);
static_assert(offsetof(std_carry_inode, lock) == 72);
static_assert(offsetof(std_carry_inode, pickup_seen) == 88);
static_assert(offsetof(std_carry_inode, prompt_button) == 92);
static_assert(offsetof(std_carry_inode, prompt_age) == 100);
static_assert(sizeof(std_carry_inode) == 104);

// Carries at least one actor or one object.
bool carry_inode_has_links(const std_carry_inode* carry);

// The carry module of an entity's AI, or null.
std_carry_inode* carry_inode_of(const entity_base* e);

// The camera the prompt projects its anchor with.
struct carry_camera_view {
  matrix4x4 view_projection;  // world to clip space, row-vector convention
  vector3d position;
  vector3d forward;
};


// A manipulable object's holder drops it when the object is released: sets
// that member of s (installed with the actor AI services).
struct interfaces_ai_services;
void carry_answers(interfaces_ai_services& s);

// The glyph's scale at that prompt age: 0.8 growing to 1.3 over 0.15 s,
// back to 0.8 over the next 0.15 s, 0.8 after.
float carry_prompt_scale(float age);

// Binds the module class to the class registry (the AI's binding).
void bind_carry_mash_classes();
