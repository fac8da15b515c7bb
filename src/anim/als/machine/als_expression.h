// Expression animation data: a state's class parameter
// "expression_animation_data" lists time windows of the state's animation,
// each with weighted expression (morph) animations of the owner. While the
// state plays, the entry whose window holds the animation time gives the
// owner's morph interface one of its expressions, chosen at random by
// weight.
//
// The records load in place inside the state's parameter list and are
// copied deeply when a parameter block is duplicated.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/base/service_table.h"
#include "resources/classes/mash_class_glue.h"
#include "resources/resource_key.h"
#include "resources/mash/mash_ptr_vector.h"
#include "resources/params/param_values.h"

class actor;

// What the expressions need of the owner's morph interface, which lies
// above the animation area, is the owner table's set_expression_anim
// (anim/als/frame/als_frame_services.h).

namespace als {

class animation_logic_system;
class state_machine;

class expression_animation : public mash_virtual_base {
  MASH_CLASS(expression_animation, "als::expression_animation", mash_virtual_base)

 public:
  expression_animation() : key_name(0), key_type(0), weight(0.0f) {}
  // The key (unless copying from itself) and the weight of another
  // expression; anything else is ignored.
  void copy_from(const mash_virtual_base& source) override;

  resource_key get_key() const { return resource_key(key_name, key_type); }
  void set_key(resource_key key) {
    key_name = key.name;
    key_type = key.type;
  }

  // The resource key of the morph animation the owner's morph interface
  // plays, as two plain words so that loading writes nothing over them.
  uint32_t key_name;
  uint32_t key_type;
  float weight;  // only positive weights take part in a choice
};
static_assert(offsetof(expression_animation, key_name) == 4);
static_assert(offsetof(expression_animation, weight) == 12);

class expression_animation_entry : public mash_virtual_base {
  MASH_CLASS_GLUE(expression_animation_entry, "als::expression_animation_entry", mash_virtual_base)

 public:
  static constexpr float open_end = 3.4028235e38f;

  expression_animation_entry();
  explicit expression_animation_entry(mash_in_place_t t) : mash_virtual_base(t) {}
  ~expression_animation_entry() override { expressions.clear(); }

  void post_unmash() override { expressions.post_unmash_elements(); }
  void release_members() override { expressions.clear(); }
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  // A deep copy: the three floats, then one new expression per source
  // expression, the old ones destroyed.
  void copy_from(const mash_virtual_base& source) override;

  // Whether the window holds the time on an animation of that length: a
  // negative bound counts from the end (the length added, a result below 0
  // taken as 0); start <= time < end.
  bool window_holds(float time, float length) const;
  // A bound as the window reads it on an animation of that length.
  static float window_bound(float bound, float length);

  mash_ptr_vector<expression_animation> expressions;  // owned
  float window_start;  // seconds; 0.0 for a new entry
  float window_end;    // seconds; open_end for a new entry
  float unused_float;  // -1.0 for a new entry; nothing reads it
};
static_assert(offsetof(expression_animation_entry, expressions) == 4);
static_assert(offsetof(expression_animation_entry, window_start) == 24);
static_assert(offsetof(expression_animation_entry, unused_float) == 32);

class expression_animation_data : public param_block_creatable_class {
  MASH_CLASS_GLUE(expression_animation_data, "als::expression_animation_data", param_block_creatable_class)

 public:
  expression_animation_data();
  explicit expression_animation_data(mash_in_place_t t) : param_block_creatable_class(t) {}
  ~expression_animation_data() override { entries.clear(); }

  void post_unmash() override { entries.post_unmash_elements(); }
  void release_members() override { entries.clear(); }
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  // One new entry per source entry, each copied deeply.
  void copy_from(const mash_virtual_base& source) override;

  // The first entry whose window holds the time, or null.
  const expression_animation_entry* find_entry(float time, float length) const;

  mash_ptr_vector<expression_animation_entry> entries;  // owned
};
static_assert(offsetof(expression_animation_data, entries) == 4);

// The expression of an entry chosen at random by weight: the positive
// weights summed; with a positive sum one draw of rand() gives
// r = rand() / 32767 × sum and the first expression at which the running sum
// reaches r is taken. The empty key (the default expression) for a null
// entry, a sum that is not positive, or when nothing is reached.
resource_key als_expression_choose(const expression_animation_entry* entry);

// The expression entry last given to set_expression_data (not owned): each
// logic system holds one (animation_logic_system::expression), over which
// its set_expression_data and the frame update's expression step run.
struct als_expression_slot {
  const expression_animation_entry* current = nullptr;
};

// set_expression_data: nothing when the entry is the current one; otherwise
// it is stored and, when the owner has a morph interface, the owner is
// given the entry's chosen expression (no draw is made without one).
void als_set_expression_data(als_expression_slot& slot, actor* owner, const expression_animation_entry* entry);

// The frame update's step for the base state: with data, the first entry
// whose window holds the time is set; when none does, the owner's morph
// interface is given the empty key and the stored entry stays, so the same
// entry matching again later changes nothing. Without data the entry is
// set to null.
void expression_animation_data_apply(const expression_animation_data* data, als_expression_slot& slot, actor* owner,
                                     float time, float length);

// The frame update's expression step for the base machine: the current
// state's own parameter "expression_animation_data", applied at the
// machine's animation time and length; without one (or without a state)
// the entry is set to null.
void als_update_state_expression(als_expression_slot& slot, const state_machine* base, actor* owner);

// Whether the owner has a morph interface.
bool als_owner_has_morph_interface(actor* owner);

// Binds the expression, blend and cloned-pool classes to the class registry
// and gives the parameter factory its two animation blocks.
void bind_als_expression_mash_classes();

}  // namespace als
