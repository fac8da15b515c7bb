#pragma once
// Box trigger infos (resource type 88, "box_trigger_info",
// ".BOX_TRIG_INFPC"): the box triggers that world data places. Loading an
// info makes its box trigger (named by the info's name, at its position,
// with no owner); unloading deletes it.

#include <cstddef>
#include <cstdint>

#include "core/math/vector3d.h"
#include "core/strings/mstring.h"
#include "resources/handlers/resource_handler.h"

class box_trigger;
struct mash_info;

// The 68-byte record, fixed up in place.
struct box_trigger_info {
  uint32_t name;         // the resource's name hash once loaded
  mString trigger_name;  // 4
  vector3d box[3];       // 16, 28, 40: the box's half-axis vectors
  vector3d position;     // 52
  box_trigger* made;     // 64: the trigger made from the info (null in the file)

  void unmash(mash_info& info, void* owner, uint32_t section);
  // Counts the name as a live string; forgets the trigger word of the file.
  void post_unmash();
  // Destroys the name in place.
  void release_members();
};
static_assert(sizeof(box_trigger_info) == 68);
static_assert(offsetof(box_trigger_info, trigger_name) == 4);
static_assert(offsetof(box_trigger_info, box) == 16);
static_assert(offsetof(box_trigger_info, position) == 52);
static_assert(offsetof(box_trigger_info, made) == 64);

// A new box trigger: id the hash of the name, at the position, no owner,
// sized by the three half-axis vectors.
box_trigger* box_trigger_create(const mString& name, const vector3d& position, const vector3d* box_vectors);

// One entry per call; always finished.
class box_trigger_resource_handler final : public resource_handler_base {
 public:
  using resource_handler_base::resource_handler_base;
  uint32_t process_entry(uint32_t unloading, resource_entry* entry, time_budget* timer) override;
};

// Installs the handlers of box trigger infos and anchor collections in the
// handler table (before the resource system makes its slots).
void install_world_object_resource_handlers();
