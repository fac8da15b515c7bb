/*
 * Holds a bounded set of running effects in two parallel arrays, ids and pointers, of which the
 * first count entries are live. spawn has the manager create an effect, points the effect's
 * callbacks at the container and appends it; when the manager releases the effect, OnReleased
 * drops the entry. Lookups are linear and take the first match, so ids need to be unique among the
 * held effects. The function at the end fills a service table with thin forwarders.
 */
#include "world/effects/ise_container.h"

#include "interfaces/base/interfaces_world.h"
#include "interfaces/effects/ise_effect_services.h"
#include "world/effects/ise_manager.h"

namespace Ise {

Container::Container(Listener* listener, int32_t room) : default_listener(listener), capacity(room < 0 ? 0 : room) {
  // At least one cell is allocated, so a capacity of 0 still gives valid arrays; spawn then
  // refuses every call.
  ids = new uint32_t[capacity > 0 ? capacity : 1];
  effects = new Effect*[capacity > 0 ? capacity : 1];
}

Container::~Container() {
  kill_all();
  delete[] ids;
  delete[] effects;
}

uint32_t Container::spawn(uint32_t id, uint32_t name, const matrix4x4* matrix, uint32_t attachment,
                          uint32_t user_value, Listener* listener) {
  recursive_lock_guard guard(&lock);
  if (count >= capacity) return 0;
  Effect* effect = Manager::instance()->create_effect(name, listener != nullptr ? listener : default_listener, id);
  if (effect == nullptr) return 0;
  effect->callbacks = this;
  ids[count] = id;
  effects[count] = effect;
  ++count;
  effect->user_value = user_value;
  if (matrix != nullptr) effect->SetMatrix(*matrix);
  if (attachment != 0) effect->SetAttachment(attachment);
  return id;
}

void Container::kill_all() {
  // Cleared first so that the release does not come back here.
  for (int32_t i = 0; i < count; ++i) {
    // A callback here would run OnReleased inside the loop, which moves entries and lowers count.
    effects[i]->callbacks = nullptr;
    Manager::instance()->remove_effect(effects[i]);
  }
  count = 0;
}

void Container::stop_all() {
  for (int32_t i = 0; i < count; ++i) effects[i]->Stop(0);
}

void Container::stop(uint32_t id) {
  for (int32_t i = 0; i < count; ++i)
    if (ids[i] == id) {
      effects[i]->Stop(0);
      return;
    }
}

void Container::OnReleased(Effect* effect) {
  for (int32_t i = 0; i < count; ++i)
    if (ids[i] == effect->id) {
      // Releasing id 1 from {1, 2, 3} leaves {3, 2}. For the last entry the copy is onto itself.
      ids[i] = ids[count - 1];
      effects[i] = effects[count - 1];
      --count;
      return;
    }
}

Effect* Container::find(uint32_t id) const {
  for (int32_t i = 0; i < count; ++i)
    if (ids[i] == id) return effects[i];
  return nullptr;
}

}  // namespace Ise

void ise_container_answers(interfaces_world_services& s) {
  s.ise_create_container = [](Ise::Listener* listener, uint32_t capacity) {
    // A capacity above the signed range turns negative in the cast, and the constructor takes it
    // as 0.
    return new Ise::Container(listener, static_cast<int32_t>(capacity));
  };
  s.ise_destroy_container = [](Ise::Container* c) { delete c; };
  s.ise_kill_all = [](Ise::Container* c) { c->kill_all(); };
  s.ise_stop_all = [](Ise::Container* c) { c->stop_all(); };
  // The interface's attach member is the part the effect follows; its
  // attach value is kept for the spawner.
  s.ise_spawn = [](Ise::Container* c, uint32_t id, uint32_t name, const matrix4x4* offset_po, uint32_t attach_value,
               uint32_t attach_member, Ise::Listener* listener) {
    return c->spawn(id, name, offset_po, attach_member, attach_value, listener);
  };
  s.ise_stop = [](Ise::Container* c, uint32_t id) { c->stop(id); };
}
