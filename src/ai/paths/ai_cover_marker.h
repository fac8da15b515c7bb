#pragma once
// Cover markers: placed points where AI actors may take cover. Each one that
// loads joins the process-wide list of cover markers, which the AI's cover
// search walks; it leaves the list when it is released or destroyed. The
// list changes only under its lock held for writing; readers hold it for
// reading.

#include <cstddef>
#include <cstdint>

#include "core/locks/recursive_rw_lock.h"
#include "entity/kinds/marker.h"

struct cover_marker_list;

class ai_cover_marker : public marker {
  MASH_CLASS(ai_cover_marker, "ai_cover_marker", marker)

 public:
  ai_cover_marker(string_hash entity_id, uint32_t initial_flags)
      : marker(entity_id, initial_flags), next(nullptr), prev(nullptr), list(nullptr), reserved(0) {}
  ~ai_cover_marker() override;

  bool is_ai_cover_marker() const override { return true; }
  uint32_t get_flavor() const override { return 24; }  // "AI_COVER_MARKER"
  uint32_t get_object_size() const override { return get_size(); }

  // The marker's own steps, then into the cover marker list.
  void post_unmash() override;
  // Out of the list (when in it), then the marker's own steps.
  void release_members() override;

  ai_cover_marker* next;
  ai_cover_marker* prev;
  cover_marker_list* list;  // null when in none
  // The kind of cover the marker offers, kept in its last word; -1 offers
  // none.
  int32_t get_cover_kind() const { return static_cast<int32_t>(reserved); }
  void set_cover_kind(int32_t kind) { reserved = static_cast<uint32_t>(kind); }

  uint32_t reserved;  // the cover kind
};
static_assert(sizeof(ai_cover_marker) == 180);
static_assert(offsetof(ai_cover_marker, next) == 164);
static_assert(offsetof(ai_cover_marker, prev) == 168);
static_assert(offsetof(ai_cover_marker, list) == 172);

struct cover_marker_list {
  ai_cover_marker* head;
  ai_cover_marker* tail;
  uint32_t count;
  recursive_rw_lock lock;

  // At the tail; the caller holds the lock for writing.
  void append(ai_cover_marker* m);
  // Out of the list, its three link fields cleared; its old previous
  // neighbour when backwards, else its old next one. The caller holds the
  // lock for writing.
  ai_cover_marker* unlink(ai_cover_marker* m, bool backwards);
};

// The process-wide list; the cover module's search walks it under the read
// lock.
cover_marker_list& ai_cover_markers();

// Binds the cover marker class to the class registry (the world's start-up).
void bind_cover_marker_mash_classes();
