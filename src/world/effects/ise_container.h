#pragma once
// The holder of one owner's effect instances. TODO(world): the effect system
// (its libraries, instances and their updates) is not built; this container
// stands in for it. It holds up to its capacity of spawned effects by id,
// knows the effect names registered with it (the names loaded libraries
// would define) and records every spawn and stop, so the game's effect
// calls can be followed. A stopped effect finishes at once.

#include <cstdint>
#include <vector>

#include "core/locks/recursive_lock.h"
#include "core/math/matrix4x4.h"
#include "interfaces/effects/ise_listener.h"

namespace Ise {

class Container {
 public:
  struct instance {
    uint32_t id;
    uint32_t name;
    uint32_t attach_value;
    uint32_t attach_member;
    Listener* listener;  // the override, else the container's
    matrix4x4 offset_po;  // identity when none was given
  };
  struct record {
    enum kind_t : uint32_t { spawned, stopped, killed } kind;
    uint32_t id;
    uint32_t name;
  };

  Container(Listener* default_listener, uint32_t capacity);
  Container(const Container&) = delete;
  Container& operator=(const Container&) = delete;

  // The id, or 0 when the container holds its capacity or the name is not
  // known. The flag that tells request kinds apart is not used.
  uint32_t spawn(uint32_t id, uint32_t name, uint32_t kind_flag, const matrix4x4* offset_po, uint32_t attach_value,
                 uint32_t attach_member, Listener* listener);
  // Nothing for an id it does not hold.
  void stop(uint32_t id);
  void stop_all();
  void kill_all();
  const instance* find(uint32_t id) const;
  uint32_t count() const { return static_cast<uint32_t>(instances.size()); }

  Listener* default_listener;
  uint32_t capacity;
  std::vector<instance> instances;
  std::vector<record> log;

 private:
  void finish(size_t index, record::kind_t why);
  mutable recursive_lock lock{};
};

}  // namespace Ise

// The effect names that spawn succeeds for, shared by every container.
void ise_known_effects_add(uint32_t name);
void ise_known_effects_clear();
bool ise_known_effect(uint32_t name);

// The effect interfaces' container services answered by this container.
void ise_container_services_install();
void ise_container_services_remove();
