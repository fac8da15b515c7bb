#pragma once
// The root of the small objects that path graph nodes carry: what the AI is
// to do at a node or how to cross to the next. Loaded in place with their
// graph; the node owns its nugget.
// TODO(ai): the nugget kinds (path, AI-parameter, locomotion and multi-mode
// nuggets) with their checks, exits and navigation binding.

#include <cstdint>

#include "core/math/vector3d.h"
#include "resources/classes/mash_class_glue.h"

class nugget : public mash_virtual_base {
  MASH_CLASS(nugget, "nugget", mash_virtual_base)
 public:
  nugget() : in_place(0), pad{} {}

  // Marks a nugget that was loaded in place, so that letting it go releases
  // its members rather than freeing it.
  void post_unmash() override;

  // Tells the nugget where it stands. A graph hands over its node, whose
  // record begins with the position, so kinds that need the node keep the
  // pointer. The base keeps nothing.
  virtual void set_position(const vector3d* position);
  virtual bool is_in_place() const;
  // The name the node answers to in name-filtered searches; the base has
  // none. TODO(ai): the named node kinds answer theirs.
  virtual const char* node_name() const;

  uint8_t in_place;
  uint8_t pad[3];
};
static_assert(sizeof(nugget) == 8);
