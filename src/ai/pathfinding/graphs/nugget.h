#pragma once
// The root of the small objects that path graph nodes carry: what the AI is
// to do at a node or how to cross to the next. Loaded in place with their
// graph; the node owns its nugget. The kinds the AI uses are in
// ai/paths/path_nuggets.h.

#include <cstdint>

#include "core/math/vector3d.h"
#include "resources/classes/mash_class_glue.h"

struct path_graph_node;

// The nugget kind whose links the path search follows in link mode.
inline constexpr uint32_t multi_mode_nugget_class_hash = mash_name_hash("multi_mode_nugget");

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
  // Checks the walkers make before and after using a node; every kind of the
  // game accepts any arguments.
  virtual bool first_check(void* a, void* b, void* c);
  virtual bool is_in_place() const;
  // Looks up the navigation element under the position for kinds that keep
  // one; the base keeps none.
  virtual void bind_to_navigation(const vector3d* position);
  virtual bool second_check(void* a, void* b, void* c);
  // The name the node answers to in name-filtered searches; the base has
  // none. TODO(ai): which node kinds carry a name, and where, is not known.
  virtual const char* node_name() const;
  // The links of a multi-mode nugget: how many, and the node each leads
  // to. The base has none.
  virtual uint32_t link_count() const;
  virtual path_graph_node* link_target(uint32_t index) const;

  uint8_t in_place;
  uint8_t pad[3];
};
static_assert(sizeof(nugget) == 8);
