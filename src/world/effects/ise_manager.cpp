#include "world/effects/ise_manager.h"

#include <algorithm>

#include "core/base/stub_log.h"
#include "core/strings/string_hash.h"
#include "render/ngl/frame/ngl_record.h"
#include "world/effects/ise_effect.h"
#include "world/effects/ise_library.h"

namespace Ise {

Manager* Manager::instance() {
  static Manager manager;
  return &manager;
}

Manager::Manager() : clock(compute_string_hash("WorldTime")) {
  head.prev = &head;
  head.next = &head;
  head.effect = nullptr;
  head.retired = false;
}

Manager::~Manager() {
  sweep();
  // What still plays at exit goes without callbacks: its owners are gone.
  for (node* n = head.next; n != &head;) {
    node* next = n->next;
    // Unlinked first: a composite's destructor removes its children through
    // the list and must meet only live nodes.
    head.next = next;
    next->prev = &head;
    n->effect->DetachInstanceData();
    delete n->effect;
    delete n;
    n = next;
  }
  head.next = head.prev = &head;
  for (node* n : dead_nodes) delete n;
  dead_nodes.clear();
}

Effect* Manager::create_effect(uint32_t name, Listener* listener, uint32_t id) {
  Effect* definition = find_definition(name);
  if (definition == nullptr) return nullptr;
  Effect* effect = definition->Instantiate();
  if (effect == nullptr) return nullptr;
  effect->id = id;
  effect->SetListener(listener);
  effect->Start();
  effect->PlayStartSound();
  recursive_lock_guard guard(&lock);
  node* n = new node{head.prev, &head, effect, false};
  head.prev->next = n;
  head.prev = n;
  if (effect->IsDrawn()) drawn.push_back(effect);
  return effect;
}

void Manager::unlink(node* n) {
  n->prev->next = n->next;
  n->next->prev = n->prev;
  n->retired = true;
  // Inside a walk the node keeps its successor for a walk that fetched it.
  if (walking > 0)
    dead_nodes.push_back(n);
  else
    delete n;
}

void Manager::retire(Effect* effect) {
  if (effect->IsDrawn()) {
    auto it = std::find(drawn.begin(), drawn.end(), effect);
    if (it != drawn.end()) drawn.erase(it);
  }
  __atomic_sub_fetch(&effect->reference_count, 1, __ATOMIC_SEQ_CST);
  effect->Stop(1);
  effect->SetListener(nullptr);
  retired.push_back(effect);
}

void Manager::remove_effect(Effect* effect) {
  if (effect == nullptr) return;
  recursive_lock_guard guard(&lock);
  for (node* n = head.next; n != &head; n = n->next)
    if (n->effect == effect) {
      unlink(n);
      retire(effect);
      return;
    }
}

void Manager::update(float dt) {
  frame_trace("Ise::Manager::update", dt);
  clock.SetTime(clock.GetTime() + dt);
  {
    recursive_lock_guard guard(&lock);
    ++walking;
    node* n = head.next;
    while (n != &head) {
      // Fetched before the effect runs: an effect appended behind the last
      // one waits for the next frame.
      node* next = n->next;
      if (!n->retired) {
        Effect* effect = n->effect;
        if (effect->IsActive()) {
          effect->Update(dt);
        } else if (effect->IsFinished()) {
          if (effect->callbacks != nullptr) effect->callbacks->OnFinished(effect);
          // The callback may have removed it already.
          if (!n->retired) {
            unlink(n);
            retire(effect);
          }
        }
      }
      // Nodes taken out meanwhile are stepped over, in list order.
      while (next != &head && next->retired) next = next->next;
      n = next;
    }
    if (--walking == 0) {
      for (node* d : dead_nodes) delete d;
      dead_nodes.clear();
    }
  }
  sweep();
}

void Manager::sweep() {
  for (size_t i = 0; i < retired.size();) {
    Effect* effect = retired[i];
    if (__atomic_load_n(&effect->reference_count, __ATOMIC_SEQ_CST) > 0) {
      ++i;
      continue;
    }
    retired.erase(retired.begin() + static_cast<std::ptrdiff_t>(i));
    if (effect->callbacks != nullptr) effect->callbacks->OnReleased(effect);
    effect->DetachInstanceData();
    delete effect;
  }
}

void Manager::draw() {
  for (size_t i = 0; i < drawn.size(); ++i)
    if (drawn[i]->IsActive()) drawn[i]->Draw();
}

void Manager::render() {
  ngl_record_call("Ise::Manager::render");
  draw();
}

void Manager::register_library(Library* library, uint32_t) {
  if (library != nullptr) libraries.push_back(library);
}

void Manager::unregister_library(Library* library) {
  auto it = std::find(libraries.begin(), libraries.end(), library);
  if (it != libraries.end()) libraries.erase(it);
}

Effect* Manager::find_definition(uint32_t name) const {
  for (Library* library : libraries)
    if (Effect* e = ise_library_find(library, name)) return e;
  return nullptr;
}

std::vector<Effect*> Manager::active_effects() const {
  std::vector<Effect*> out;
  recursive_lock_guard guard(&lock);
  for (node* n = head.next; n != &head; n = n->next) out.push_back(n->effect);
  return out;
}

void Manager::clear_effects() {
  {
    recursive_lock_guard guard(&lock);
    while (head.next != &head) {
      node* n = head.next;
      Effect* effect = n->effect;
      unlink(n);
      retire(effect);
    }
  }
  // Effects someone still holds a reference to are deleted by a later sweep.
  sweep();
}

}  // namespace Ise
