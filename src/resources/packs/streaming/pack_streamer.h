#pragma once
// The pack loader of one partition: a queue of load requests by pack name;
// one pack at a time is opened, its two parts read into a slot's buffers
// through the file library, its directory fixed up and checked, and the
// slot then loads its resources step by step.
//
// Requests are refused (and reported) when the name is not a plain pack
// name (a path separator, a drive prefix, "..", 32 characters or more),
// when the table of contents does not list the pack, when a part is larger
// than the slot's buffer, or when the pack file cannot be opened. A read
// that fails, or a directory that does not fit its pack, cancels the load
// with a report; the streamer goes back to idle.

#include <cstdint>
#include <list>
#include <vector>

#include "resources/packs/partitions/resource_pack_slot.h"
#include "resources/packs/streaming/time_budget.h"

struct pack_toc_entry;
class resource_partition;

enum pack_streamer_state : uint32_t { pack_streamer_idle = 0, pack_streamer_reading = 1 };

struct pack_request {
  char name[32];
  int32_t slot_index;
  pack_slot_callback callback;
};

class pack_streamer {
 public:
  static constexpr uint32_t max_name_length = 31;

  pack_streamer();
  ~pack_streamer();
  pack_streamer(const pack_streamer&) = delete;
  pack_streamer& operator=(const pack_streamer&) = delete;

  // Appends a request (with the streamer's slot callback) and starts it at
  // once when idle. False when refused.
  bool queue_request(const char* pack_name, int32_t slot_index);
  // The same with a callback of the request's own. False also when the
  // request was started at once and its pack could not be opened, so a
  // caller that counts its requests counts only those under way.
  bool queue_request(const char* pack_name, int32_t slot_index, pack_slot_callback callback);
  // Opens the pack for slots[slot_index]; false (reported, nothing left
  // running) when it cannot.
  bool open_pack(const char* pack_name, int32_t slot_index, pack_slot_callback slot_callback);
  // Stops the reads, closes the file, empties the slot (event 2), idle.
  void cancel();
  // One step: a queued request or the reads, then every slot's update.
  void step(float dt, time_budget* timer);
  // Idle, nothing queued, and every slot empty or loaded.
  bool is_settled() const;
  // Steps (dt 0, a budget of `step_seconds` when above 0) until settled,
  // advancing the file library in between; stops when the game quits.
  void wait_until_settled(bool (*callback)(), float step_seconds);
  // The same, giving up after `limit_seconds` of the game clock or
  // `pass_limit` steps, whichever comes first (0: no bound of that kind),
  // so a load that never ends cannot hold its caller for ever. True when
  // the streamer settled.
  bool wait_until_settled_within(bool (*callback)(), float step_seconds, float limit_seconds, uint32_t pass_limit);
  // Empties the queue.
  void clear_queue();
  uint32_t queued() const { return queued_count; }

  // The file library's completion of one of the two reads.
  void on_read_done(int32_t status, int32_t request);

  uint8_t enabled;
  uint32_t state;
  std::vector<worldly_pack_slot*>* slots;
  uint32_t name_hash;
  worldly_pack_slot* slot;
  int32_t slot_index;
  pack_toc_entry* toc_entry;
  resource_partition* partition;
  std::list<pack_request> queue;
  uint32_t queued_count;
  uint32_t reserved;
  pack_slot_callback slot_callback;  // used by requests made by name
  float elapsed;
  int32_t read_handle[2];
  int32_t file;
  // Set by a completion that failed or a directory that did not check out;
  // the read step then cancels the load.
  bool failed;

 private:
  bool enqueue(const char* pack_name, int32_t slot_index, pack_slot_callback callback, bool answer_open);
  void start_next();
  void read_step(float dt);
  bool fix_up_directory();
  void return_to_idle();
};
