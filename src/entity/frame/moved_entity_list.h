// Entities that moved this frame, each recorded once by handle, for the
// per-frame systems that follow moved things (regions, triggers, audio,
// render data). Recording is lock-free; the world's frame step empties it.
#pragma once

#include <cstdint>

inline constexpr uint32_t moved_entity_list_capacity = 1600;

// The recorded handles; the first moved_entity_list_count() are valid.
extern uint32_t moved_entity_list[moved_entity_list_capacity];

// Records the entity (its conglomerate owner for a member) unless it is
// suspended or already recorded this frame, then the entities attached to
// it. With the list full the entity is not stored and its queued mark is
// cleared again, so a move in a later frame records it; one report per frame.
void entity_mark_moved(uint32_t handle);
// A batch job's marks, kept by its thread and published in one step when the
// run ends (or its buffer fills): the jobs of a batch would otherwise bounce
// the shared count between processors once per moved entity. Marks made
// inside a run are not in the list until it ends; a run inside a run is the
// same run. Only a thread that runs the batch's jobs should open one.
class moved_entity_run {
 public:
  moved_entity_run();
  ~moved_entity_run();
  moved_entity_run(const moved_entity_run&) = delete;
  moved_entity_run& operator=(const moved_entity_run&) = delete;

 private:
  bool opened;
};

// The number of valid handles: the count, clamped to the capacity.
uint32_t moved_entity_list_count();
// The frame consumer: clears the queued mark of every recorded entity, resets
// a recorded actor's motion record (so its distance moved is measured frame
// to frame) and empties the list. TODO(collision): the steps of a moved
// actor's second update (its placement refresh) are not known.
void moved_entity_list_process();
// Forgets every recorded handle without looking at the entities, for a world
// whose entities and handle table are gone already (a test's teardown): their
// marks went with them. A live world empties the list with
// moved_entity_list_process, which also clears the marks.
void moved_entity_list_discard();
