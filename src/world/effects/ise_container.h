#pragma once
// The holder through which game code plays effects on one owner: each
// entity's effect interface owns one. It spawns effects by name through the
// manager, keeps them under the ids its owner hands out, stops them on
// request and forgets each one when the manager releases it. The manager
// owns the effects; the container only holds pointers to them.

#include <cstdint>

#include "core/locks/recursive_lock.h"
#include "core/math/matrix4x4.h"
#include "interfaces/effects/ise_listener.h"
#include "world/effects/ise_effect.h"

namespace Ise {

class Container : public Effect::ICallbacks {
 public:
  Container(Listener* default_listener, int32_t capacity);
  ~Container() override;
  Container(const Container&) = delete;
  Container& operator=(const Container&) = delete;

  void OnFinished(Effect*) override {}
  // Moves the last held entry into the released one's place.
  void OnReleased(Effect* effect) override;

  // The id when the named effect was started, else 0: a full container
  // refuses (nothing held is stopped or replaced), as does a name no
  // library defines. The listener falls back to the default one; the
  // effect is started before its matrix and attachment are set.
  uint32_t spawn(uint32_t id, uint32_t name, const matrix4x4* matrix, uint32_t attachment, uint32_t user_value,
                 Listener* listener);
  // Takes every held effect out of the manager at once, without its
  // release calling back.
  void kill_all();
  // Asks every held effect to stop; each stays held until it is released.
  void stop_all();
  // Asks the first effect held under the id to stop; nothing for none.
  void stop(uint32_t id);

  // The first effect held under the id, or null (tests and debug display).
  Effect* find(uint32_t id) const;
  int32_t size() const { return count; }

  Listener* default_listener;
  uint32_t* ids;
  Effect** effects;
  int32_t count = 0;
  int32_t capacity;

 private:
  recursive_lock lock{};
};

}  // namespace Ise

// The effect interfaces' container services answered by Ise::Container:
// sets the ise_ members of s (installed by world/interfaces_world_link.h).
struct interfaces_world_services;
void ise_container_answers(interfaces_world_services& s);
