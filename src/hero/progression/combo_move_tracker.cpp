/*
 * Moves are scored as they are noted: a note finds its record in move_types, works out points into
 * the record and combo_points, and push_move links the record into a chain bounded by the table.
 * Notes from job workers go into one locked queue shared by the trackers and are replayed by
 * frame_advance. The flags set by the notes tell frame_advance whether to grow a hold, show the
 * head on the HUD or let idle time run. When the idle time reaches the table's limit, end_combo
 * pays the meter and clears the counters. Chain nodes belong to the tracker, but the records they
 * point at lie in the table.
 */
#include "hero/progression/combo_move_tracker.h"

#include <cassert>
#include <cstdio>

#include "core/base/stub_log.h"
#include "core/debug/debug.h"
#include "core/jobs/job_queue.h"
#include "core/locks/recursive_lock.h"
#include "core/math/scalar/saturating_trunc.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_base.h"
#include "hero/interface/hero_hud.h"
#include "hero/progression/combo_move_type_file.h"
#include "hero/progression/game_meter_base.h"
#include "hero/progression/meter_manager.h"
#include "interfaces/player/player_interface.h"
#include "resources/packs/resource_context.h"

namespace {

// Running total over every tracker in the process; end_combo leaves it alone. It is written only
// by note_combat_move, which asserts the main thread, so it has no lock.
combo_combat_points_tally combat_points_tally{};

constexpr uint32_t quell_meter_type = 0;
// The share of a combo's points paid into the quell meter and shown.
constexpr float combo_payout = 0.25f;

// The quell meter the tracker spends and pays into: the meter manager's.
game_meter_base* find_quell_meter() {
  return g_meter_manager != nullptr ? g_meter_manager->find_meter(quell_meter_type) : nullptr;
}

uint32_t name_hash_of(const combo_move_track_info* record) { return compute_string_hash(record->name.c_str()); }

// The HUD shows whole points; a table may hold any float.
int32_t whole(float points) { return saturating_trunc(points); }

// ---- notes made off the main thread ----

enum note_kind : int32_t { queued_move, queued_instant_trick, queued_holdable_trick };

// value holds what the replayed note takes as its second argument: the amount for queued_move, the
// bonus scale for both trick kinds.
struct queued_note {
  combo_move_tracker* tracker;
  int32_t kind;
  int32_t id;
  float value;
};

// A hero's AI job notes a few moves a frame at most.
constexpr uint32_t note_queue_capacity = 64;

// The first count entries are in use, in order of arrival. Both count and notes are touched only
// with the lock held.
struct note_queue {
  recursive_lock lock;
  uint32_t count;
  queued_note notes[note_queue_capacity];
};
note_queue off_thread_notes;

bool off_main_thread() { return jq_on_worker_thread(); }

// A full queue drops the newest note and keeps the earlier ones. The capacity is shared, so notes
// of one tracker can use up the room of another.
void queue_note(combo_move_tracker* tracker, int32_t kind, int32_t id, float value) {
  recursive_lock_guard guard(&off_thread_notes.lock);
  if (off_thread_notes.count == note_queue_capacity) {
    debug_printf("combo_move_tracker: %u moves noted off the main thread in one frame; move %d is dropped\n",
                 note_queue_capacity, id);
    return;
  }
  off_thread_notes.notes[off_thread_notes.count++] = {tracker, kind, id, value};
}

// Takes the tracker's queued notes out, in the order they came.
uint32_t take_queued_notes(combo_move_tracker* tracker, queued_note* out) {
  // out needs room for note_queue_capacity entries, since the whole queue may belong to one
  // tracker. The notes of others are moved down in the same pass; kept never passes i, so no
  // unread note is overwritten. With notes A1 B1 A2, taking for A yields A1 A2 and leaves B1 at
  // index 0 with count 1.
  recursive_lock_guard guard(&off_thread_notes.lock);
  uint32_t taken = 0;
  uint32_t kept = 0;
  for (uint32_t i = 0; i < off_thread_notes.count; ++i) {
    const queued_note& n = off_thread_notes.notes[i];
    if (n.tracker == tracker)
      out[taken++] = n;
    else
      off_thread_notes.notes[kept++] = n;
  }
  off_thread_notes.count = kept;
  return taken;
}

// The lower bound is applied last, so it wins if the bounds are ever crossed.
void keep_in_range(holdable_trick_move_track_info& r) {
  if (r.hold_value > r.hold_max) r.hold_value = r.hold_max;
  if (r.hold_value < r.hold_min) r.hold_value = r.hold_min;
}

}  // namespace


// ---- life ----

combo_move_tracker::combo_move_tracker()
    : flags(0),
      owner(0),
      head(nullptr),
      tail(nullptr),
      chain_length(0),
      chain_count(0),
      move_types(nullptr),
      idle_time(0.0f),
      consecutive_count(0),
      combo_points(0.0f) {}

// end_combo must come first: it needs move_types to clear the records' counters, and
// release_members forgets the table.
combo_move_tracker::~combo_move_tracker() {
  end_combo();
  release_members();
}

void combo_move_tracker::release_members() {
  assert(!off_main_thread());
  move_types = nullptr;
  free_chain();
  // Queued notes carry a raw tracker pointer. Taking them out here keeps a destroyed tracker's
  // notes from reaching a later tracker placed at the same address.
  queued_note dropped[note_queue_capacity];
  take_queued_notes(this, dropped);
}

// The chain is kept, and its nodes go on pointing into the earlier table, so that table has to
// stay loaded until they are popped or freed. A hash of 0 leaves the tracker without a table.
void combo_move_tracker::load_move_types(uint32_t name_hash) {
  assert(!off_main_thread());
  // The table is the resource handler's to release when its pack goes; the
  // tracker only lets go of it, so loading the same name again finds it
  // whole.
  move_types = nullptr;
  if (name_hash == 0) return;
  move_types = static_cast<combo_move_type_file*>(
      resource_find(resource_key(name_hash, combo_move_type_file_resource_type), nullptr, nullptr));
}

void combo_move_tracker::forget_table(const combo_move_type_file* table) {
  // The null test matters when no table is held: null would then match move_types and free the
  // chain.
  if (table == nullptr || move_types != table) return;
  move_types = nullptr;
  free_chain();
}

void combo_move_tracker::set_owner(entity_base* hero) { owner = hero != nullptr ? hero->handle : 0; }

entity_base* combo_move_tracker::get_owner() const { return entity_base_from_handle(owner); }

// ---- the chain ----

void combo_move_tracker::free_chain() {
  // Only the nodes are deleted. The records' use_count is not lowered here, unlike in pop_tail;
  // end_combo resets it through clear_counters.
  while (head != nullptr) {
    combo_chain_node* next = head->older;
    delete head;
    head = next;
  }
  tail = nullptr;
  chain_length = 0;
}

void combo_move_tracker::pop_tail() {
  combo_chain_node* oldest = tail;
  if (oldest == nullptr) return;
  // Under per-move decay use_count is the repeat count, so a move that drops off the tail is
  // penalised less when it is next noted.
  --oldest->record->use_count;
  tail = oldest->newer;
  if (tail != nullptr)
    tail->older = nullptr;
  else
    head = nullptr;
  delete oldest;
  --chain_length;
}

combo_move_track_info* combo_move_tracker::push_move(combo_move_track_info* record) {
  assert(!off_main_thread());
  if (record == nullptr) return nullptr;
  const bool per_move = move_types != nullptr && move_types->decay_per_move != 0;
  // The run length is settled before pop_tail, because with a limit of 1 the pop empties the chain
  // and the previous move could no longer be compared. For A, A, B the count goes 1, 2, 1.
  if (!per_move) {
    if (head == nullptr)
      ++consecutive_count;
    else if (head->record->id != record->id)
      consecutive_count = 1;
    else
      ++consecutive_count;
  }
  const int32_t max_chain = move_types != nullptr ? move_types->max_chain : 1;
  // Widening to a signed 64-bit value keeps a negative max_chain negative instead of turning it
  // into a huge unsigned limit. The new node is added after at most one pop, so even a limit of 0
  // leaves one entry in the chain.
  if (head != nullptr && static_cast<int64_t>(chain_length) >= max_chain) pop_tail();
  combo_chain_node* node = new combo_chain_node{nullptr, head, record};
  if (head != nullptr)
    head->newer = node;
  else
    tail = node;
  head = node;
  ++chain_length;
  ++record->use_count;
  ++chain_count;
  return record;
}

// ---- tests of the owner ----

player_interface* combo_move_tracker::hero_interface() const { return player_interface_of(get_owner()); }

bool combo_move_tracker::is_hero() const {
  const player_interface* pi = hero_interface();
  return pi != nullptr && pi->is_quellan() == 1;
}

bool combo_move_tracker::is_reflexes_on() const {
  const player_interface* pi = hero_interface();
  return pi != nullptr && pi->is_focus_bit();
}

// ---- notes ----

void combo_move_tracker::note_move(int32_t id, float amount) {
  if (off_main_thread()) {
    queue_note(this, queued_move, id, amount);
    return;
  }
  if (move_types == nullptr || !is_hero()) return;
  combo_move_track_info* record = move_types->find_move(id);
  if (record == nullptr) return;
  // combo_move_as matches the kind tested by the case. A holdable or instant record found among
  // the moves falls to the default and is ignored.
  switch (record->get_move_kind()) {
    case combo_move_kind_combat:
      note_combat_move(combo_move_as<combat_move_track_info>(record), amount);
      break;
    case combo_move_kind_power:
      note_power_move(combo_move_as<power_move_track_info>(record));
      break;
    case combo_move_kind_focus:
      note_focus_move(combo_move_as<focus_move_track_info>(record));
      break;
    default:
      break;
  }
}

void combo_move_tracker::note_instant_trick(int32_t id, float bonus_scale) {
  if (off_main_thread()) {
    queue_note(this, queued_instant_trick, id, bonus_scale);
    return;
  }
  if (move_types == nullptr || !is_hero()) return;
  // A record of another kind under this id is as good as none: its fields
  // are not an instant trick's.
  instant_trick_move_track_info* record = combo_move_as<instant_trick_move_track_info>(move_types->find_trick(id));
  if (record == nullptr) return;
  if ((flags & flag_instant_trick_noted) != 0) return;  // one instant trick a frame
  if (!is_reflexes_on()) {
    // With reflexes on this whole block is skipped, yet the move still joins the chain below and
    // raises its use_count.
    float v = record->base_points * (1.0f + bonus_scale);
    if (move_types->decay_enabled != 0) {
      // The repeat count as it stands before this move joins the chain.
      const uint32_t n = move_types->decay_per_move != 0 ? static_cast<uint32_t>(record->use_count)
                                                        : consecutive_count;
      float d = static_cast<float>(n) * record->decay_factor * v;
      // The penalty is cut so that the result lands on min_points. With v = 10, n = 2 and a factor
      // of 0.45, d is 9 and would leave 1; for a minimum of 3, d becomes 7 and v ends at 3. If v
      // starts below the minimum, d turns negative and lifts it. Without decay no minimum applies.
      if (v - d < record->min_points) d = v - record->min_points;
      v -= d;
    }
    record->points = v;
    combo_points += v;
  }
  push_move(record);
  flags |= flag_instant_trick_noted;
}

void combo_move_tracker::note_holdable_trick(int32_t id, float bonus_scale) {
  if (off_main_thread()) {
    queue_note(this, queued_holdable_trick, id, bonus_scale);
    return;
  }
  if (move_types == nullptr || !is_hero()) return;
  holdable_trick_move_track_info* record =
      combo_move_as<holdable_trick_move_track_info>(move_types->find_trick(id));
  if (record == nullptr) return;
  // A continued hold only sets its bit; the points grow in frame_advance. If another move has
  // taken the head, the same id is scored and chained again as a new start.
  if ((flags & flag_hold_running) != 0 && head != nullptr && head->record->id == id) {
    flags |= flag_holdable_trick_noted;  // the hold goes on
    return;
  }
  if (!is_reflexes_on()) {
    float start = record->start_points * (1.0f + bonus_scale);
    // The bonus raises the top by the same amount as the start, so the room to grow is unchanged:
    // start 5 and top 6 with a bonus of 1 become 10 and 11. The penalty below is likewise taken
    // from both.
    float top = record->max_points + record->start_points * bonus_scale;
    if (move_types->decay_enabled != 0) {
      const uint32_t n = move_types->decay_per_move != 0 ? static_cast<uint32_t>(record->use_count)
                                                        : consecutive_count;
      float d = static_cast<float>(n) * record->decay_factor * start;
      if (start - d < record->min_points) d = start - record->min_points;
      top -= d;
      start -= d;
    }
    // The range in three steps, the value kept inside after each.
    if (top < record->hold_min) {
      record->hold_max = record->hold_min;
      record->hold_min = top;
    } else {
      record->hold_max = top;
    }
    keep_in_range(*record);
    // Whichever of the top and min_points is smaller becomes the lower bound, so hold_min stays at
    // or below hold_max.
    if (record->hold_max < record->min_points) {
      record->hold_min = record->hold_max;
      record->hold_max = record->min_points;
    } else {
      record->hold_min = record->min_points;
    }
    keep_in_range(*record);
    record->hold_value = start;
    keep_in_range(*record);
    record->points = start;
    combo_points += start;
  }
  push_move(record);
  hero_hud().show_move_start(name_hash_of(record));
  flags |= flag_holdable_trick_noted;
}

// flag_move_noted is shared with power and focus moves. With flat points the first of them in a
// frame shuts out the rest. Per second, later notes still add points but no chain entry: at 8
// points a second, amounts 0.5 and 0.25 give 4, then 6.
void combo_move_tracker::note_combat_move(combat_move_track_info* record, float amount) {
  assert(!off_main_thread());
  if (record == nullptr || move_types == nullptr || !is_hero()) return;
  const bool per_second = move_types->combat_per_second != 0;
  if ((flags & flag_move_noted) != 0 && !per_second) return;
  if (is_reflexes_on()) return;
  const float p = per_second ? record->points_per_second * amount : record->base_points;
  if ((flags & flag_move_noted) == 0) {
    push_move(record);
    flags |= flag_move_noted;
    record->points = p;
  } else {
    record->points += p;
  }
  combo_points += p;
  ++combat_points_tally.moves;
  combat_points_tally.points += p;
}

const combo_combat_points_tally& combo_combat_points_tally_get() { return combat_points_tally; }

void combo_move_tracker::note_power_move(power_move_track_info* record) {
  assert(!off_main_thread());
  if (record == nullptr || !is_hero()) return;
  if ((flags & flag_move_noted) != 0 || is_reflexes_on()) return;
  game_meter_base* meter = find_quell_meter();
  // Written as a negated comparison so that a NaN on either side also refuses the move. A meter at
  // exactly the cost is enough. The cost is taken only once every test has passed, and the move
  // scores no points.
  if (meter == nullptr || !(meter->value >= record->meter_cost)) return;
  meter->subtract(record->meter_cost);
  push_move(record);
  flags |= flag_move_noted;
}

// The meter has to be above zero but is not spent, and reflexes do not keep the move off the
// chain.
void combo_move_tracker::note_focus_move(focus_move_track_info* record) {
  assert(!off_main_thread());
  if (record == nullptr || (flags & flag_move_noted) != 0) return;
  game_meter_base* meter = find_quell_meter();
  if (meter == nullptr || !(meter->value > 0.0f)) return;
  push_move(record);
  flags |= flag_move_noted;
}

// ---- the frame ----

void combo_move_tracker::add_hold_points(float dt) {
  assert(!off_main_thread());
  // Only a holdable record has a hold range to grow; an instant trick noted
  // during the hold may have taken the head.
  holdable_trick_move_track_info* record = combo_move_as<holdable_trick_move_track_info>(chain_head());
  if (record == nullptr || !(record->hold_max > record->hold_value)) return;
  float inc = record->hold_rate * dt;
  // The last step is cut to the room left, and the same inc goes to the record and the combo so
  // the two stay in step. At 5.8 with a top of 6, a rate of 4 and dt 0.1, inc drops from 0.4 to
  // 0.2.
  if (record->hold_value + inc > record->hold_max) inc = record->hold_max - record->hold_value;
  record->hold_value += inc;
  keep_in_range(*record);
  record->points += inc;
  combo_points += inc;
}

void combo_move_tracker::apply_queued_notes() {
  queued_note notes[note_queue_capacity];
  // The notes are copied out first, so the queue lock is not held while they are scored and shown.
  // On the main thread the note calls below act at once instead of queueing again.
  const uint32_t count = take_queued_notes(this, notes);
  for (uint32_t i = 0; i < count; ++i) {
    const queued_note& n = notes[i];
    switch (n.kind) {
      case queued_move:
        note_move(n.id, n.value);
        break;
      case queued_instant_trick:
        note_instant_trick(n.id, n.value);
        break;
      default:
        note_holdable_trick(n.id, n.value);
        break;
    }
  }
}

void combo_move_tracker::frame_advance(float dt) {
  assert(!off_main_thread());
  apply_queued_notes();
  // The queue has already been drained at this point, so notes made while the owner fails the hero
  // test are discarded rather than saved up.
  if (!is_hero()) return;
  // The two bits step a hold through its life. Noted alone means it has just begun, both mean it
  // continues and grows, running alone means it was let go. Clearing the noted bit each frame is
  // what makes a missing note visible on the next one.
  const uint32_t hold_bits = flags & (flag_holdable_trick_noted | flag_hold_running);
  if (hold_bits != 0) {
    if (hold_bits == flag_holdable_trick_noted) {
      // The hold began this frame.
      flags = (flags & ~flag_holdable_trick_noted) | flag_hold_running;
    } else if (hold_bits == flag_hold_running) {
      // Not noted this frame: the hold is over and shows what it earned.
      flags &= ~flag_hold_running;
      if (combo_move_track_info* r = chain_head()) hero_hud().show_move(name_hash_of(r), whole(r->points));
    } else {
      if (!is_reflexes_on()) add_hold_points(dt);
      flags &= ~flag_holdable_trick_noted;
    }
    idle_time = 0.0f;
  } else if ((flags & (flag_move_noted | flag_instant_trick_noted)) != 0) {
    if (combo_move_track_info* r = chain_head()) hero_hud().show_move(name_hash_of(r), whole(r->points));
    flags &= ~(flag_move_noted | flag_instant_trick_noted | flag_holdable_trick_noted | flag_hold_running);
    idle_time = 0.0f;
  } else if (move_types != nullptr && move_types->timeout_enabled != 0 && head != nullptr) {
    // With a timeout of 2, two idle frames of 1.0 end the combo on the second. end_combo empties
    // the chain, so this branch stays idle until another move is chained, and the frame that
    // handles that move sets idle_time back to 0.
    idle_time += dt;
    if (idle_time >= move_types->chain_timeout) end_combo();
  }
}

void combo_move_tracker::end_combo() {
  assert(!off_main_thread());
  free_chain();
  if (move_types != nullptr) {
    // Every record is cleared, not just the chained ones, because moves popped off the tail still
    // hold points. Null entries in the lists are skipped.
    for (combo_move_track_info* r : move_types->moves)
      if (r != nullptr) r->clear_counters();
    for (combo_move_track_info* r : move_types->tricks)
      if (r != nullptr) r->clear_counters();
  }
  // The HUD gets whole points while the meter gets the exact share: 10 points show as 2 and add
  // 2.5. Without a quell meter the share is lost, as the points are cleared either way.
  const float bonus = combo_points * combo_payout;
  hero_hud().show_combo_end(static_cast<int32_t>(chain_count), whole(bonus));
  if (game_meter_base* meter = find_quell_meter()) meter->add(bonus);
  consecutive_count = 0;
  chain_count = 0;
  combo_points = 0.0f;
}
