#pragma once
// The effect system's manager: the loaded effect libraries, the world clock
// every effect's curves read ("WorldTime"), and the live effects it clones
// from the libraries' definitions, updates each frame, retires and deletes.

#include <cstdint>
#include <vector>

#include "core/locks/recursive_lock.h"
#include "world/effects/ise_axis.h"

namespace Ise {

class Effect;
class Listener;
struct Library;

class Manager {
 public:
  // The one manager, made on first use and destroyed at exit.
  static Manager* instance();
  Manager();
  ~Manager();
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;

  // The first registered library's definition of the name, cloned, given
  // the id and listener, started (its start sound posted) and appended to
  // the live effects; null when no library defines the name.
  Effect* create_effect(uint32_t name, Listener* listener, uint32_t id);
  // Takes a live effect out and retires it; the next update deletes it.
  // Nothing for an effect that is not live (already retired).
  void remove_effect(Effect* effect);
  // The frame step: the clock advances by dt, every active effect is
  // updated, finished ones are told, retired and swept in the same call.
  void update(float dt);
  // Draws the active effects that draw.
  void draw();
  // The game's render pass: draw(), recorded for the frame's call log.
  void render();

  // Libraries in registration order; a second name argument is not kept.
  void register_library(Library* library, uint32_t name = 0);
  // The first entry equal to the library; nothing when absent.
  void unregister_library(Library* library);
  // The definition of the name in the first library that has one, or null.
  Effect* find_definition(uint32_t name) const;

  // Live effects in creation order, and the count of retired ones not yet
  // deleted (for tests and the debug display).
  std::vector<Effect*> active_effects() const;
  uint32_t retired_count() const { return static_cast<uint32_t>(retired.size()); }
  uint32_t library_count() const { return static_cast<uint32_t>(libraries.size()); }
  InfiniteAxis& world_clock() { return clock; }

  // Retires and deletes every live effect now (shut-down and tests); the
  // libraries stay registered.
  void clear_effects();

 private:
  // A node of the active list. A node unlinked while the list is walked
  // keeps its successor and is freed when the walk ends, so a walk that has
  // already fetched it steps over it to the next live one.
  struct node {
    node* prev;
    node* next;
    Effect* effect;
    bool retired;
  };

  void retire(Effect* effect);
  void unlink(node* n);
  void sweep();

  node head;  // of the active list: head.next is the first
  std::vector<Effect*> drawn;
  std::vector<Effect*> retired;
  std::vector<node*> dead_nodes;  // unlinked during a walk
  uint32_t walking = 0;
  InfiniteAxis clock;
  std::vector<Library*> libraries;
  mutable recursive_lock lock{};
};

}  // namespace Ise
