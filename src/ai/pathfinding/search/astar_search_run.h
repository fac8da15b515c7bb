#pragma once
// The body of the A* step, for astar_search_record's own run and for a
// search kind that runs it over its own operations: written once, it calls
// the kind's operations by name, so a kind that is final has them called
// directly (the search's inner loop then makes no indirect call) while the
// framework's run calls them through the class table.
//
// Included only by the framework and by the kinds that run it so.

#include "ai/pathfinding/search/astar_search_record.h"

// The open list: a binary min-heap on f, here rather than out of line so
// that a kind's run has it inlined with the rest of the step. Its storage
// is read through a local pointer: a store of an entry pointer into it
// could otherwise be the vector's own pointer for all the compiler knows,
// and that would be loaded again after every move.
inline void astar_search_record::heap_up(uint32_t at) {
  astar_entry** heap = open_list.data();
  astar_entry* e = heap[at];
  const float f = e->f;
  while (at > 0) {
    const uint32_t parent = (at - 1) / 2;
    // An equal parent stays above.
    if (!(heap[parent]->f > f)) break;
    heap[at] = heap[parent];
    at = parent;
  }
  heap[at] = e;
}

inline void astar_search_record::heap_push(astar_entry* e) {
  open_list.push_back(e);
  heap_up(static_cast<uint32_t>(open_list.size() - 1));
}

inline astar_entry* astar_search_record::heap_pop() {
  astar_entry** heap = open_list.data();
  astar_entry* top = heap[0];
  const uint32_t n = static_cast<uint32_t>(open_list.size() - 1);  // entries left after the pop
  astar_entry* last = heap[n];
  // The hole goes from the root to a leaf, taking the right child unless
  // the left one is strictly smaller; the former last entry fills it. The
  // right child is always readable (at worst it is the last entry), so the
  // choice is made without a branch.
  uint32_t hole = 0;
  for (;;) {
    const uint32_t left = 2 * hole + 1;
    if (left >= n) break;
    const uint32_t right = left + 1;
    const uint32_t child = left + static_cast<uint32_t>((right < n) & !(heap[right]->f > heap[left]->f));
    heap[hole] = heap[child];
    hole = child;
  }
  heap[hole] = last;
  open_list.pop_back();
  if (hole < n) heap_up(hole);
  return top;
}

// The caller holds the pool's lock.
template <class S>
void astar_search_record::add_or_relax_as(S& self, void* node, uint32_t parent_id, float cost, uint32_t* status) {
  uint32_t id = self.find_entry(node);
  const double parent_g = parent_id != 0 ? static_cast<double>(held_entry_of(parent_id)->g) : 0.0;
  if (id == 0) {
    static constexpr astar_entry blank{};
    id = pool->alloc_held(blank, status);
    if (*status != 0) {
      ++overflow_count;
      return;
    }
    if (!self.accept_node(node, id, 0)) {
      pool->free(id);
      return;
    }
    astar_entry* e = held_entry_of(id);
    e->node = node;
    e->id = id;
    e->parent_id = parent_id;
    e->g = static_cast<float>(parent_g + static_cast<double>(cost));
    e->h = self.heuristic(node, goal);
    e->f = static_cast<float>(static_cast<double>(e->h) + static_cast<double>(e->g));
    e->in_open = 1;
    heap_push(e);
  } else {
    astar_entry* e = held_entry_of(id);
    const float new_g = static_cast<float>(parent_g + static_cast<double>(cost));
    const float new_f = static_cast<float>(static_cast<double>(e->h) + static_cast<double>(new_g));
    // Equal costs never replace a parent.
    if (e->f > new_f) {
      e->parent_id = parent_id;
      e->g = new_g;
      e->f = new_f;
      if (e->in_open != 0) {
        for (uint32_t at = 0; at < open_list.size(); ++at) {
          if (open_list[at]->node == node) {
            heap_up(at);
            break;
          }
        }
      } else {
        heap_push(e);
        e->in_open = 1;
      }
    }
  }
  if (!open_list.empty() && (best == nullptr || best->h > open_list[0]->h)) best = open_list[0];
}

template <class S>
bool astar_search_record::run_as(S& self, uint32_t budget) {
  if (done != 0 || pool == nullptr) return true;  // finished, or never begun
  // Taken once for the run: the pool's operations inside it only nest.
  recursive_lock_guard held(pool->lock());
  for (uint32_t step = 0; budget == 0 || step < budget; ++step) {
    if (open_list.empty()) {
      done = 1;
      clear();
      return true;
    }
    astar_entry* e = heap_pop();
    e->in_open = 0;
    ++pop_count;
    // The entry's h is the heuristic of its node, worked out when the node
    // was reached.
    if (e->h <= 0.0f) {
      found = 1;
      done = 1;
      collect_path(e->id);
      clear();
      return true;
    }
    const void* parent_node = e->parent_id != 0 ? held_entry_of(e->parent_id)->node : nullptr;
    uint32_t* cursor = self.first_neighbor(e->node);
    for (void* n = self.next_neighbor(e->node, cursor); n != nullptr;
         n = self.next_neighbor(e->node, cursor)) {
      if (e->parent_id != 0 && n == parent_node) continue;
      const float c = self.edge_cost(e->node, n);
      if (c < 0.0f) continue;
      uint32_t status = 0;
      add_or_relax_as(self, n, e->id, c, &status);
      if (stop_on_pool_overflow != 0 && status == 1) {
        self.on_pool_overflow();
        return false;
      }
    }
  }
  return false;
}

