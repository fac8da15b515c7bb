#include "world/effects/ise_container.h"

#include <algorithm>

#include "interfaces/effects/ise_effect_services.h"

namespace {

recursive_lock known_lock{};
std::vector<uint32_t>* known_names = nullptr;

}  // namespace

namespace Ise {

Container::Container(Listener* listener, uint32_t room) : default_listener(listener), capacity(room) {}

uint32_t Container::spawn(uint32_t id, uint32_t name, uint32_t, const matrix4x4* offset_po, uint32_t attach_value,
                          uint32_t attach_member, Listener* listener) {
  recursive_lock_guard guard(&lock);
  if (instances.size() >= capacity || !ise_known_effect(name)) return 0;
  instance made{id, name, attach_value, attach_member, listener != nullptr ? listener : default_listener, {}};
  if (offset_po != nullptr)
    made.offset_po = *offset_po;
  else
    made.offset_po.set_identity();
  instances.push_back(made);
  log.push_back({record::spawned, id, name});
  return id;
}

void Container::finish(size_t index, record::kind_t why) {
  log.push_back({why, instances[index].id, instances[index].name});
  instances.erase(instances.begin() + static_cast<std::ptrdiff_t>(index));
}

void Container::stop(uint32_t id) {
  recursive_lock_guard guard(&lock);
  for (size_t i = 0; i < instances.size(); ++i) {
    if (instances[i].id != id) continue;
    finish(i, record::stopped);
    return;
  }
}

void Container::stop_all() {
  recursive_lock_guard guard(&lock);
  while (!instances.empty()) finish(0, record::stopped);
}

void Container::kill_all() {
  recursive_lock_guard guard(&lock);
  while (!instances.empty()) finish(0, record::killed);
}

const Container::instance* Container::find(uint32_t id) const {
  recursive_lock_guard guard(&lock);
  for (const instance& i : instances)
    if (i.id == id) return &i;
  return nullptr;
}

}  // namespace Ise

void ise_known_effects_add(uint32_t name) {
  recursive_lock_guard guard(&known_lock);
  if (known_names == nullptr) known_names = new std::vector<uint32_t>();
  if (std::find(known_names->begin(), known_names->end(), name) == known_names->end()) known_names->push_back(name);
}

void ise_known_effects_clear() {
  recursive_lock_guard guard(&known_lock);
  delete known_names;
  known_names = nullptr;
}

bool ise_known_effect(uint32_t name) {
  recursive_lock_guard guard(&known_lock);
  return name != 0 && known_names != nullptr &&
         std::find(known_names->begin(), known_names->end(), name) != known_names->end();
}

void ise_container_services_install() {
  ise_effect_services s = {};
  s.create_container = [](Ise::Listener* listener, uint32_t capacity) { return new Ise::Container(listener, capacity); };
  s.destroy_container = [](Ise::Container* c) { delete c; };
  s.kill_all = [](Ise::Container* c) { c->kill_all(); };
  s.stop_all = [](Ise::Container* c) { c->stop_all(); };
  s.spawn = [](Ise::Container* c, uint32_t id, uint32_t name, const matrix4x4* offset_po, uint32_t attach_value,
               uint32_t attach_member, Ise::Listener* listener) {
    return c->spawn(id, name, 0, offset_po, attach_value, attach_member, listener);
  };
  s.stop = [](Ise::Container* c, uint32_t id) { c->stop(id); };
  ise_effects.install(s);
}

void ise_container_services_remove() { ise_effects.reset(); }
