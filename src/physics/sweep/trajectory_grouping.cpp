/*
 * Splits the moved records into clusters that can be stepped apart from each other, and spends
 * each cluster's time. Regrouping copies the records and their times out of the old groups, hands
 * those back to one shared pool, sorts the records along the three axes in turn and builds a new
 * group from each run that overlaps. Taking a step then uses the step and hit marker a contact
 * search has left in the group. The records are never copied, only relinked through their next
 * pointers, so a record is in one list at a time.
 */
#include "physics/sweep/trajectory_grouping.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "physics/sweep/block_free_list.h"

float trajectory_sweep_params[2] = {0.0f, 0.0f};

uint32_t trajectory_record_priority(bool active, int32_t combat_priority, bool mission_tracked,
                                    uint32_t physical_flags) {
  // Inactive wins over everything else. Otherwise a negative combat priority means none, and only
  // then does mission tracking count; a combat priority of 0 stays 0 even when tracked. With
  // combat priority 1 and both flags the result is 1 + 4 + 2 = 7.
  if (!active) return 10;
  uint32_t p = combat_priority >= 0 ? static_cast<uint32_t>(combat_priority) : (mission_tracked ? 1u : 0u);
  if (physical_flags & trajectory_physical_flag_plus_4) p += 4;
  if (physical_flags & trajectory_physical_flag_plus_2) p += 2;
  return p;
}

// ---- the group pool ----

namespace {
block_free_list<trajectory_group, 64> pool;
}  // namespace

trajectory_group* trajectory_group_take() {
  trajectory_group* g = pool.take();
  // A block may have served as a group before, so its old links, count and hit marker are wiped;
  // the builders below rely on starting from zero.
  if (g != nullptr) std::memset(g, 0, sizeof *g);
  return g;
}

void trajectory_groups_return(trajectory_group* groups) { pool.give_back(groups); }

void trajectory_group_pool_release() { pool.release_all(); }

uint32_t trajectory_groups_in_use() { return pool.in_use(); }

// ---- grouping ----

namespace {

struct interval {
  trajectory_record* record;
  float lo;  // start on the axis being sorted
  float step;
  float remaining;
  uint32_t iterations;
};

float axis_of(const vector3d& v, uint32_t axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

// Both neighbours carry the margin, so two records count as overlapping on an axis while the gap
// between them is at most twice the margin.
float reach_of(const trajectory_record* r) { return r->radius + trajectory_interval_margin; }

// Sorts [first, last) by start on the axis and cuts it into the runs that
// overlap; each run of more than one member is cut again on the next axis.
// `emit` gets every final run.
template <class Emit>
void split(interval* first, interval* last, uint32_t axis, Emit& emit) {
  // The start is computed anew on every axis, since lo still holds the previous one. The range
  // must not be empty: the first member is read right after the sort.
  for (interval* i = first; i != last; ++i) i->lo = axis_of(i->record->centre, axis) - reach_of(i->record);
  // Stable, so records with equal starts keep their order and the same input gives the same
  // clusters.
  std::stable_sort(first, last, [](const interval& a, const interval& b) { return a.lo < b.lo; });
  interval* run = first;
  float extent = axis_of(run->record->centre, axis) + reach_of(run->record);
  // Goes one past the last member so that the final run is closed by the same code; i is therefore
  // compared with last before it is read.
  for (interval* i = first + 1; i <= last; ++i) {
    if (i != last && i->lo <= extent) {
      // The extent is the furthest end so far, not that of the latest member: with 0..10, 1..2 and
      // 5..6 the third still joins, because the first reaches over it.
      extent = std::max(extent, axis_of(i->record->centre, axis) + reach_of(i->record));
      continue;
    }
    // The recursion reorders only the members before i, so the outer loop can go on from i.
    // Earlier axes are not cut again: a cluster may stay larger than needed, but two records that
    // overlap on all three axes are never parted.
    if (i - run > 1 && axis < 2)
      split(run, i, axis + 1, emit);
    else
      emit(run, i);
    if (i == last) break;
    run = i;
    extent = axis_of(i->record->centre, axis) + reach_of(i->record);
  }
}

}  // namespace

trajectory_group* trajectory_group_all(trajectory_record* records, float dt) {
  if (records == nullptr) return nullptr;
  trajectory_group* g = trajectory_group_take();
  g->first = records;
  g->step = dt;
  g->remaining = dt;
  for (trajectory_record* r = records; r != nullptr; r = r->next) ++g->count;
  return g;
}

trajectory_group* trajectory_regroup(trajectory_group* groups) {
  uint32_t members = 0;
  for (trajectory_group* g = groups; g != nullptr; g = g->next)
    for (trajectory_record* r = g->first; r != nullptr; r = r->next) ++members;

  interval local[trajectory_grouping_buffer_size];
  std::unique_ptr<interval[]> spill;
  interval* items = local;
  if (members > trajectory_grouping_buffer_size) {
    spill.reset(new interval[members]);
    items = spill.get();
  }

  uint32_t n = 0;
  for (trajectory_group* g = groups; g != nullptr; g = g->next)
    for (trajectory_record* r = g->first; r != nullptr; r = r->next)
      items[n++] = interval{r, 0.0f, g->step, g->remaining, g->iterations};
  // Safe to hand back only now that items holds every record and time; emit takes its groups from
  // this same pool.
  trajectory_groups_return(groups);
  if (n == 0) return nullptr;

  trajectory_group* head = nullptr;
  trajectory_group** tail = &head;
  auto emit = [&tail](interval* first, interval* last) {
    trajectory_group* g = trajectory_group_take();
    g->step = first->step;
    g->remaining = first->remaining;
    g->iterations = first->iterations;
    for (uint32_t a = 0; a < 3; ++a) {
      g->min[a] = axis_of(first->record->centre, a) - reach_of(first->record);
      g->max[a] = axis_of(first->record->centre, a) + reach_of(first->record);
    }
    trajectory_record** link = &g->first;
    for (interval* i = first; i != last; ++i) {
      // Members may come from different groups, so the strictest values win: steps 0.02 and 0.05
      // with remaining times 0.03 and 0.05 give step 0.02 and remaining 0.05.
      g->remaining = std::max(g->remaining, i->remaining);
      g->step = std::min(g->step, i->step);
      g->iterations = std::max(g->iterations, i->iterations);
      for (uint32_t a = 0; a < 3; ++a) {
        g->min[a] = std::min(g->min[a], axis_of(i->record->centre, a) - reach_of(i->record));
        g->max[a] = std::max(g->max[a], axis_of(i->record->centre, a) + reach_of(i->record));
      }
      *link = i->record;
      link = &i->record->next;
      ++g->count;
    }
    *link = nullptr;
    *tail = g;
    tail = &g->next;
  };
  split(items, items + n, 0, emit);
  return head;
}

void trajectory_groups_take_step(trajectory_group* groups) {
  for (trajectory_group* g = groups; g != nullptr; g = g->next) {
    if (g->step < 0.0f) g->step = 0.0f;
    if (g->hit == 0) g->step = g->remaining;
    g->step += trajectory_step_margin;
    if (g->step < trajectory_min_step && g->keep_short_steps == 0) g->step = trajectory_min_step;
    // The cap comes last, so neither the margin nor the least step can spend more than is left,
    // and the remaining time does not drop below zero.
    if (g->step > g->remaining) g->step = g->remaining;
    g->remaining -= g->step;
  }
}

// ---- orders ----

namespace {

// A stable merge sort of a singly linked list by a key; no buffer, so any
// length sorts.
template <class Node, class Less>
Node* merge_sort(Node* list, Less less) {
  if (list == nullptr || list->next == nullptr) return list;
  Node* slow = list;
  // Starts one node ahead so that two nodes split into one and one. Starting level would leave the
  // second half empty and the first unchanged, and the recursion would not end.
  Node* fast = list->next;
  while (fast != nullptr && fast->next != nullptr) {
    slow = slow->next;
    fast = fast->next->next;
  }
  Node* second = slow->next;
  slow->next = nullptr;
  Node* a = merge_sort(list, less);
  Node* b = merge_sort(second, less);
  Node* head = nullptr;
  Node** tail = &head;
  while (a != nullptr && b != nullptr) {
    // Takes from the second half only when it is strictly less; on a tie the first half goes
    // first, which keeps the sort stable.
    if (less(*b, *a)) {
      *tail = b;
      b = b->next;
    } else {
      *tail = a;
      a = a->next;
    }
    tail = &(*tail)->next;
  }
  *tail = a != nullptr ? a : b;
  return head;
}

}  // namespace

trajectory_record* trajectory_group_trim(trajectory_group* group, uint32_t cap) {
  trajectory_record* left = nullptr;
  uint32_t kept = 0;
  for (trajectory_record** link = &group->first; *link != nullptr; link = &(*link)->next) {
    if (++kept == cap) {
      left = (*link)->next;
      (*link)->next = nullptr;
      break;
    }
  }
  // The loop counts up before comparing, so it never matches a cap of 0; here the whole list is
  // handed back instead.
  if (cap == 0) {
    left = group->first;
    group->first = nullptr;
    kept = 0;
  }
  group->count = kept;
  // Sorted after the cut: the records kept are the first in list order, not those of lowest class,
  // and the returned rest keeps its order.
  group->first = merge_sort(group->first, [](const trajectory_record& a, const trajectory_record& b) {
    return a.priority < b.priority;
  });
  return left;
}

trajectory_hit* trajectory_hits_sort(trajectory_hit* hits) {
  return merge_sort(hits, [](const trajectory_hit& a, const trajectory_hit& b) {
    // Hits without another record go first. Two such hits compare as equal, so their order holds
    // and priority is read only when both have one.
    if (a.other == nullptr || b.other == nullptr) return a.other == nullptr && b.other != nullptr;
    return a.other->priority < b.other->priority;
  });
}
