/*
 * Loads packs into the slots of one partition, one pack at a time. A request is checked, queued or
 * opened at once, and turned into one or two reads whose completions come back through
 * on_read_done. The last good completion fixes up the directory; the next step then marks the slot
 * as read and goes idle, and the slot's own updates load the resources. A failed completion only
 * sets a flag, which the next step turns into a cancel. The fields for the current slot, table
 * entry and read handles belong to that single load and are reset together.
 */
#include "resources/packs/streaming/pack_streamer.h"

#include <cstring>

#include "core/debug/debug.h"
#include "core/files/nfl.h"
#include "core/strings/string_hash.h"
#include "resources/mash/mash_info.h"
#include "resources/packs/pack_format.h"
#include "resources/packs/streaming/pack_streaming.h"
#include "resources/packs/partitions/resource_partition.h"
#include "resources/packs/resource_system.h"
#include "win32/windows.h"

namespace {

// The file library takes a plain function, so the streamer travels as the read's user value and is
// recovered here.
void on_read_complete(int32_t status, int32_t request, void* user_value) {
  static_cast<pack_streamer*>(user_value)->on_read_done(status, request);
}

// A pack name selects a file inside the data folder's "packs" folder:
// anything that could name another place is refused.
const char* bad_pack_name(const char* name) {
  // Returns the reason for a refusal as text for the report, or null when the name is acceptable.
  if (name == nullptr || name[0] == '\0') return "it is empty";
  size_t length = std::strlen(name);
  // 31 characters and the terminator fill pack_request::name exactly, so an accepted name is not
  // cut when it is copied.
  if (length > pack_streamer::max_name_length) return "it is longer than 31 characters";
  if (std::strpbrk(name, "\\/:") != nullptr) return "it holds a path separator or a drive prefix";
  if (std::strstr(name, "..") != nullptr) return "it holds \"..\"";
  return nullptr;
}

}  // namespace

pack_streamer::pack_streamer()
    : enabled(1),
      state(pack_streamer_idle),
      slots(nullptr),
      name_hash(0),
      slot(nullptr),
      slot_index(-1),
      toc_entry(nullptr),
      partition(nullptr),
      queued_count(0),
      reserved(0),
      slot_callback(nullptr),
      elapsed(0.0f),
      read_handle{-1, -1},
      file(-1),
      failed(false) {}

pack_streamer::~pack_streamer() { clear_queue(); }

// The count is kept beside the list and must change with it. A load already under way is not
// touched.
void pack_streamer::clear_queue() {
  queue.clear();
  queued_count = 0;
}

// True means only that the name was accepted: if the pack is opened at once and fails, the failure
// is reported but the answer stays true.
bool pack_streamer::queue_request(const char* pack_name, int32_t index) {
  return enqueue(pack_name, index, slot_callback, false);
}

bool pack_streamer::queue_request(const char* pack_name, int32_t index, pack_slot_callback callback) {
  return enqueue(pack_name, index, callback, true);
}

bool pack_streamer::enqueue(const char* pack_name, int32_t index, pack_slot_callback callback, bool answer_open) {
  if (const char* why = bad_pack_name(pack_name)) {
    debug_printf("pack request refused: \"%s\" is not a pack name (%s)\n", pack_name != nullptr ? pack_name : "",
                 why);
    return false;
  }
  pack_request node = {};
  std::strncpy(node.name, pack_name, sizeof node.name - 1);
  node.slot_index = index;
  node.callback = callback;
  // Opening directly is allowed only with an empty queue, so a new request cannot overtake older
  // ones. This is the one path that passes on the result of open_pack.
  if (answer_open && state == pack_streamer_idle && queued_count == 0)
    return open_pack(node.name, node.slot_index, node.callback);
  queue.push_back(node);
  ++queued_count;
  if (state == pack_streamer_idle) start_next();
  return true;
}

void pack_streamer::start_next() {
  if (queued_count == 0 || queue.empty()) return;
  // The request is copied out before it is popped, because open_pack is given a pointer to its
  // name. A request that cannot be opened is dropped, and the next one waits for a later step.
  pack_request node = queue.front();
  queue.pop_front();
  --queued_count;
  open_pack(node.name, node.slot_index, node.callback);
}

// Forgets the current load without closing its file or telling its slot, so callers deal with the
// file and keep a copy of the slot pointer first.
void pack_streamer::return_to_idle() {
  state = pack_streamer_idle;
  name_hash = 0;
  slot = nullptr;
  slot_index = -1;
  toc_entry = nullptr;
  read_handle[0] = read_handle[1] = -1;
  failed = false;
}

// Expects an idle streamer, since it overwrites the fields of the current load. The checks up to
// the shared file test return before any of those fields change, so a refusal there leaves nothing
// to undo.
bool pack_streamer::open_pack(const char* pack_name, int32_t index, pack_slot_callback callback) {
  if (const char* why = bad_pack_name(pack_name)) {
    debug_printf("pack request refused: \"%s\" is not a pack name (%s)\n", pack_name != nullptr ? pack_name : "",
                 why);
    return false;
  }
  // The negative test comes before the cast, which would turn -1 into a huge index.
  if (slots == nullptr || index < 0 || static_cast<size_t>(index) >= slots->size()) {
    debug_printf("pack %s: partition %u has no slot %d\n", pack_name, partition != nullptr ? partition->index : 0,
                 index);
    return false;
  }
  worldly_pack_slot* target = (*slots)[static_cast<size_t>(index)];
  if (target->state != pack_slot_empty) {
    debug_printf("pack %s: slot %d still holds %s\n", pack_name, index, target->name.c_str());
    return false;
  }
  pack_toc_entry* entry = ruvade_toc_find(g_ruvade_toc, compute_string_hash(pack_name));
  if (entry == nullptr) {
    debug_printf("pack %s is not in the table of contents\n", pack_name);
    return false;
  }
  // The reads write straight into the slot's buffers, so both parts must fit before anything is
  // submitted. part_size is the unpacked size, which is what counts for a compressed pack too.
  for (uint32_t i = 0; i < 2; ++i) {
    if (entry->part_size[i] > target->part_capacity[i]) {
      debug_printf("pack %s: part %u of %u bytes does not fit the slot's %u bytes\n", pack_name, i,
                   entry->part_size[i], target->part_capacity[i]);
      return false;
    }
  }
  if (entry->part_size[0] < sizeof(pack_header)) {
    debug_printf("pack %s: part 0 of %u bytes holds no pack header\n", pack_name, entry->part_size[0]);
    return false;
  }
  if ((entry->flags & pack_toc_shared_pack_file) != 0 && shared_pack_file < 0) {
    debug_printf("pack %s is read through the shared pack file, which is not open\n", pack_name);
    return false;
  }

  name_hash = compute_string_hash(pack_name);
  elapsed = 0.0f;
  slot_index = index;
  slot = target;
  toc_entry = entry;
  failed = false;
  mString path = platform_pack_path(pack_name);
  // The shared file is only borrowed: both places that close a file compare against it first, so
  // that other packs can go on reading through it.
  if ((entry->flags & pack_toc_shared_pack_file) != 0) {
    file = shared_pack_file;
  } else {
    uint32_t size = 0;
    file = nfl_open(nfl_driver_mask_pc, path.c_str(), nfl_mode_read, &size);
  }
  if (file < 0) {
    debug_printf("pack %s: cannot open %s\n", pack_name, resource_path_shown(path.c_str()).c_str());
    file = -1;
    return_to_idle();
    return false;
  }

  bool compressed = (entry->flags & pack_toc_compressed) != 0;
  // Part 1 follows part 0 in the file, so the offset grows by the bytes stored there. A compressed
  // part 0 at 0x1000 with 0x200 stored bytes puts part 1 at 0x1200, whatever its unpacked size.
  // The sum is 64 bits wide so that passing 4 GB is noticed instead of wrapping.
  uint64_t offset = entry->file_offset;
  read_handle[0] = read_handle[1] = -1;
  for (uint32_t i = 0; i < 2; ++i) {
    // An empty part gets no read and keeps the handle -1, which counts as finished everywhere
    // else.
    if (entry->part_size[i] == 0) continue;
    uint32_t bytes = compressed ? entry->stored_size[i] : entry->part_size[i];
    nfl_request_params p = {};
    p.file = file;
    p.callback = &on_read_complete;
    p.direction = 0;
    p.priority = 2;
    p.offset = static_cast<uint32_t>(offset);
    p.destination = target->part_buffer[i];
    p.compressed = compressed ? 1 : 0;
    p.size = entry->part_size[i];
    p.read_size = bytes;
    p.user_value = this;
    offset += bytes;
    if (offset > 0xFFFFFFFFu) {
      debug_printf("pack %s: part %u lies beyond 4 GB of its file\n", pack_name, i);
      failed = true;
      break;
    }
    read_handle[i] = nfl_submit(&p);
    if (read_handle[i] < 0) {
      debug_printf("pack %s: the read of part %u could not be issued\n", pack_name, i);
      read_handle[i] = -1;
      failed = true;
      break;
    }
  }
  // The state and the slot are set up even when a read could not be issued, because cancel empties
  // and notifies the slot only if the streamer was reading. It also withdraws a read of part 0
  // that was already submitted.
  state = pack_streamer_reading;
  target->begin_load(pack_name, entry->toc_value, callback, this);
  if (failed) {
    cancel();
    return false;
  }
  return true;
}

void pack_streamer::on_read_done(int32_t status, int32_t request) {
  // -1 marks a handle with no read, so a negative request number would match a finished or empty
  // part.
  if (state != pack_streamer_reading || request < 0) return;
  int32_t part = request == read_handle[0] ? 0 : request == read_handle[1] ? 1 : -1;
  if (part < 0) return;
  if (status != nfl_status_done) {
    // The request stays ours until the read step cancels it.
    debug_printf("pack %s: the read of part %d ended with status %d\n", slot->name.c_str(), part, status);
    failed = true;
    return;
  }
  read_handle[part] = -1;
  // The fix-up waits for both parts. A part that failed keeps its handle, so a good completion of
  // the other one cannot start it.
  if (read_handle[0] == -1 && read_handle[1] == -1 && !fix_up_directory()) failed = true;
}

// Turns the raw bytes of part 0 into a usable directory in place and then closes the file. On
// false the file stays open, for cancel to close.
bool pack_streamer::fix_up_directory() {
  pack_directory* d = pack_directory_fix_up(slot->part_buffer[0], toc_entry->part_size[0], slot, slot->name.c_str());
  if (d == nullptr) return false;
  d->parent = nullptr;
  // The parent is looked up once, among the packs loaded now. If it is not there the load still
  // goes on, with a null parent.
  if (toc_entry->parent != 0) {
    worldly_pack_slot* parent =
        find_loaded_pack(resource_key(toc_entry->parent, packfile_type), partition != nullptr ? partition->index : 0);
    d->parent = parent != nullptr ? parent->directory : nullptr;
  }
  slot->directory = d;
  if (file >= 0 && file != shared_pack_file) nfl_close(file);
  file = -1;
  return true;
}

void pack_streamer::read_step(float dt) {
  elapsed += dt;
  // Tested before the handles, because a failed read keeps its handle and the step would otherwise
  // wait for it endlessly.
  if (failed) {
    debug_printf("pack %s: the load is cancelled\n", slot != nullptr ? slot->name.c_str() : "?");
    cancel();
    return;
  }
  if (read_handle[0] != -1 || read_handle[1] != -1) return;
  pack_streaming().load_completed();
  // The slot is remembered because going idle clears the pointer. The callback runs last, so it
  // finds an idle streamer and may queue another request.
  worldly_pack_slot* done = slot;
  done->state = pack_slot_read;
  return_to_idle();
  done->notify(pack_event_read_done, this, nullptr);
}

void pack_streamer::cancel() {
  for (int32_t& h : read_handle) {
    if (h != -1) nfl_cancel(h);
    h = -1;
  }
  if (file >= 0 && file != shared_pack_file) nfl_close(file);
  file = -1;
  worldly_pack_slot* cancelled = slot;
  // Both values are taken before return_to_idle wipes them. The slot is emptied before its
  // callback runs, so the callback sees a free slot with its contents cleared.
  bool was_reading = state == pack_streamer_reading;
  return_to_idle();
  if (cancelled != nullptr && was_reading) {
    cancelled->state = pack_slot_empty;
    cancelled->clear();
    cancelled->notify(pack_event_cancelled, this, nullptr);
  }
}

void pack_streamer::step(float dt, time_budget* timer) {
  if (!enabled) return;
  // A step either opens a request or looks at the reads, so a pack opened here is examined at the
  // next step at the earliest.
  if (state == pack_streamer_idle)
    start_next();
  else
    read_step(dt);
  if (slots == nullptr) return;
  // The loop works on a copy, so a callback that changes the partition's slot list does not
  // disturb it.
  std::vector<worldly_pack_slot*> copy = *slots;
  if (partition != nullptr && partition->frame_callback != nullptr) partition->frame_callback(partition, copy);
  std::vector<worldly_pack_slot*> unloaded;
  for (worldly_pack_slot* s : copy) {
    uint32_t before = s->state;
    s->update(dt, timer);
    // Slots that became empty in this step are collected and told only after all slots were
    // updated, so their callbacks do not run in the middle of the loop.
    if (before == pack_slot_unloading && s->state == pack_slot_empty) unloaded.push_back(s);
  }
  for (worldly_pack_slot* s : unloaded) s->notify(pack_event_unloaded, this, timer);
}

bool pack_streamer::is_settled() const {
  if (state != pack_streamer_idle || queued_count != 0) return false;
  if (slots == nullptr) return true;
  // A slot that is read but not yet loaded, or is still unloading, counts as unsettled even though
  // the streamer itself is idle.
  for (const worldly_pack_slot* s : *slots)
    if (s->state != pack_slot_empty && s->state != pack_slot_loaded) return false;
  return true;
}

void pack_streamer::wait_until_settled(bool (*callback)(), float step_seconds) {
  wait_until_settled_within(callback, step_seconds, 0.0f, 0);
}

bool pack_streamer::wait_until_settled_within(bool (*callback)(), float step_seconds, float limit_seconds,
                                              uint32_t pass_limit) {
  // One timer restarts each pass to give the sound its time step, the other runs through and is
  // compared with the limit.
  hires_timer since;
  hires_timer total;
  uint32_t passes = 0;
  while (!is_settled()) {
    if (pack_streaming().quit_requested()) break;
    if (pass_limit != 0 && passes >= pass_limit) break;
    if (limit_seconds > 0.0f && total.elapsed_seconds() >= limit_seconds) break;
    ++passes;
    if (callback != nullptr) callback();
    float dt = since.elapsed_seconds_and_restart();
    // The file library advances before the step, so reads that finish here are seen in the same
    // pass.
    nflUpdate();
    pack_streaming().sound_advance(dt);
    time_budget budget(step_seconds);
    // With step_seconds at 0 or below, the slots get a null timer instead of a budget of zero.
    step(0.0f, step_seconds > 0.0f ? &budget : nullptr);
    if (!is_settled()) Sleep(0);
  }
  return is_settled();
}
