// The driver's state machine and the scheduler: one device transfer at a
// time per driver, a piece of at most one staging buffer, the waiting request
// of highest priority first.
#include <emmintrin.h>

#include <cstring>

#include "core/debug/debug.h"
#include "core/files/nfl_records.h"
#include "core/jobs/job_queue.h"
#include "win32/windows.h"

namespace {

// The longest wait between passes while work is pending.
constexpr DWORD driver_pass_wait_ms = 5;

// Transfers started so far (by the thread that drives the passes).
uint32_t transfers_started = 0;

// Forgets the transfer (the staging buffers stay as they are).
void reset_transfer(nfl_driver* d) {
  d->state = nfl_driver_idle;
  d->transfer_size = 0;
  d->transfer_offset = 0;
  d->piece.device_data = nullptr;
  d->piece.request = -1;
  d->piece.direction = 0xFFFFFFFFu;
  d->piece.buffer_index = -1;
}

bool has_bytes_to_go(const nfl_request* r) {
  if (r->direction == 1) return r->size == 0 || r->bytes_read < r->size;
  // A request of 0 bytes is picked once and completes without the device.
  return r->read_size == 0 || r->bytes_read < r->read_size;
}

// A cancelling request that holds no transfer and no chunks is cancelled.
void finish_cancel(nfl_request* r) {
  if (r->state == nfl_request_cancelling && r->chunks_outstanding == 0) r->state = nfl_request_cancelled;
}

// A staging buffer's lines are still in the caches of the cores that
// decompressed its last piece (the workers read it there). Copied into as
// they are, each line would first have to be taken back from those caches,
// one at a time as the copy reaches it: on a machine of many cores that made
// a read several times slower than a copy into memory no other core holds.
// Evicting the buffer before the read, in one sweep of flushes that the
// processor overlaps, leaves the device a buffer only memory holds.
void evict_from_caches(const uint8_t* buffer, uint32_t size) {
  constexpr uintptr_t line = 64;
  const uintptr_t end = reinterpret_cast<uintptr_t>(buffer) + size;
  for (uintptr_t at = reinterpret_cast<uintptr_t>(buffer) & ~(line - 1); at < end; at += line)
    _mm_clflush(reinterpret_cast<const void*>(at));
}

bool has_free_buffer(const nfl_driver* d) {
  for (int32_t b = 0; b < nfl_staging_count; ++b) {
    if (d->buffers[b].owner == -1) return true;
  }
  return false;
}

const char* path_of(const nfl_request* r) {
  const nfl_file* f = nfl_file_of(r->file);
  return f != nullptr ? f->path : "(closed file)";
}

// The driver has finished a transfer for `r` (state 2).
void transfer_done(nfl_driver* d, nfl_request* r) {
  const int32_t index = d->piece.buffer_index;
  if (r->state == nfl_request_cancelling) {
    nfs_release_buffer(d, index);
    finish_cancel(r);
    return;
  }
  if (r->state != nfl_request_reading) {
    // Failed meanwhile (a bad block of an earlier piece): the bytes are not wanted.
    nfs_release_buffer(d, index);
    return;
  }
  const uint32_t transferred = d->bytes_transferred;
  if (r->direction == 1) {
    nfs_release_buffer(d, index);
    const uint32_t wanted = r->size > r->bytes_read ? r->size - r->bytes_read : 0;
    if (transferred == 0 && wanted != 0) {
      debug_printf("NFL: %s took none of the %u bytes written\n", path_of(r), wanted);
      nfl_fail_request(r);
      return;
    }
    r->bytes_read += transferred < wanted ? transferred : wanted;
    r->state = r->bytes_read >= r->size ? nfl_request_completed : nfl_request_waiting;
    return;
  }

  // The device moves whole sectors: only the bytes still wanted count.
  const uint32_t wanted = r->read_size > r->bytes_read ? r->read_size - r->bytes_read : 0;
  const uint32_t got = transferred < wanted ? transferred : wanted;
  if (got == 0) {
    nfs_release_buffer(d, index);
    if (wanted != 0) {
      debug_printf("NFL: %s ends %u bytes short of the request at offset %u\n", path_of(r), wanted,
                   r->offset + r->bytes_read);
      nfl_fail_request(r);
    } else if (r->compressed) {
      r->state = nfl_request_waiting;
      nfs_settle_request(d, r);
    } else {
      r->state = nfl_request_completed;
    }
    return;
  }

  if (r->compressed) {
    r->state = nfl_request_waiting;
    r->bytes_read += got;
    if (r->bytes_queued < r->size) {
      if (nfs_queue_chunks(d, r, index, got)) {
        nfs_update_chunks(d);
      } else {
        nfs_release_buffer(d, index);
        nfl_fail_request(r);
        return;
      }
    } else {
      nfs_release_buffer(d, index);
    }
    nfs_settle_request(d, r);
    return;
  }

  // Never past the destination, whatever the request asked to read.
  const uint32_t room = r->size > r->bytes_read ? r->size - r->bytes_read : 0;
  const uint32_t copy = got < room ? got : room;
  if (copy != 0) memcpy(r->destination + r->bytes_read, d->buffers[index].address, copy);
  r->bytes_read += got;
  r->state = r->bytes_read >= r->read_size ? nfl_request_completed : nfl_request_waiting;
  nfs_release_buffer(d, index);
}

}  // namespace

const char* nfs_state_name(uint32_t state) {
  static const char* const names[] = {"idle", "in flight", "done", "cancel issued", "cancelled", "device error"};
  return state < sizeof names / sizeof names[0] ? names[state] : "unknown";
}

void nfs_release_buffer(nfl_driver* d, int32_t index) {
  if (index < 0 || index >= nfl_staging_count) return;
  nfl_staging_buffer& b = d->buffers[index];
  if (b.owner != -1) {
    if (nfl_request* r = nfl_request_of(b.owner)) {
      r->buffer_flags &= ~(1u << index);
      if (r->current_buffer == index) r->current_buffer = -1;
    }
  }
  b.owner = -1;
  d->cursors[index] = {0, 0};
}

void nfs_release_request_buffers(int32_t request) {
  for (uint32_t i = 0; i < nfl_lib.driver_count; ++i) {
    nfl_driver* d = nfl_lib.drivers[i];
    for (int32_t b = 0; b < nfl_staging_count; ++b) {
      if (d->buffers[b].owner == request) nfs_release_buffer(d, b);
    }
  }
}

int32_t nfs_start_io(nfl_driver* d, const nfl_piece* piece) {
  if (piece->direction == 0) {
    if (piece->size == 0) {
      // Nothing to move: done without the device.
      d->bytes_transferred = 0;
      d->piece = *piece;
      d->state = nfl_driver_done;
      return 0;
    }
    const int32_t mode = d->buffer_mode;
    if (mode < 1 || mode > 4) {
      debug_printf("Invalid nflInitParams.bufferMode specified\n");
      return 3;
    }
    if (mode != 3) {
      const bool misses = reinterpret_cast<uintptr_t>(piece->buffer) % d->memory_alignment != 0 ||
                          piece->size % d->size_granularity != 0 || piece->file_offset % d->offset_granularity != 0;
      if (misses && mode == 1) return 3;
    }
    if (piece->buffer != nullptr) evict_from_caches(piece->buffer, piece->size);
  } else if (piece->direction != 1) {
    return 8;
  }
  d->transfer_offset = piece->file_offset;
  d->transfer_size = piece->size;
  // The device reads the piece's file size when it has to retry at the end.
  d->piece = *piece;
  const int32_t result =
      d->start_transfer(d, piece->device_data, piece->direction, piece->file_offset, piece->buffer, piece->size);
  if (result != 0) {
    reset_transfer(d);
    return result;
  }
  d->state = nfl_driver_in_flight;
  ++transfers_started;
  return 0;
}

int32_t nfs_start_request(nfl_driver* d, nfl_request* r) {
  if (d->state != nfl_driver_idle) return 5;
  int32_t index = -1;
  for (int32_t b = 0; b < nfl_staging_count && index < 0; ++b) {
    if (d->buffers[b].owner == -1) index = b;
  }
  if (index < 0) return 5;
  nfl_file* f = nfl_file_of(r->file);
  if (f == nullptr) {
    nfl_cancel_request(r);
    return 5;
  }
  const int32_t handle = nfl_pool_handle(&nfl_lib.requests, r);
  d->buffers[index].owner = handle;
  r->current_buffer = index;
  r->buffer_flags |= 1u << index;

  nfl_piece piece;
  piece.file_size = f->size;
  piece.file_offset = r->offset + r->bytes_read;
  piece.device_data = nfl_device_data_of(f);
  piece.request = handle;
  piece.direction = r->direction;
  piece.buffer_index = index;
  if (r->direction == 0) {
    const uint32_t left = r->read_size - r->bytes_read;
    const uint32_t room = nfl_staging_size(d);
    piece.buffer = d->buffers[index].address;
    piece.size = left < room ? left : room;
  } else {
    piece.buffer = r->destination + r->bytes_read;
    piece.size = r->size - r->bytes_read;
  }

  r->state = nfl_request_reading;
  nfl_unlock();
  const int32_t result = nfs_start_io(d, &piece);
  nfl_lock();
  if (result != 0) {
    // Nothing is in flight: the buffer is free again, and the request fails
    // (or, cancelled meanwhile, ends cancelled).
    nfs_release_buffer(d, index);
    if (nfl_request* again = nfl_request_of(handle)) {
      if (again->state == nfl_request_reading) {
        nfl_fail_request(again);
      } else {
        finish_cancel(again);
      }
    }
  }
  return result;
}

int32_t nfsUpdateDriver(nfl_driver* d) {
  nfs_update_chunks(d);
  if (d->state == nfl_driver_idle) return 1;
  // The poll lets the transfer's completion routine run on this thread; once
  // it has run (done, cancelled, device error) there is nothing to poll for,
  // and an empty poll gives the thread's processor away (a whole time slice
  // on a busy machine).
  if (d->state == nfl_driver_in_flight || d->state == nfl_driver_cancel_issued) d->poll();
  nfl_request* r = nfl_request_of(d->piece.request);
  if (r == nullptr) {
    reset_transfer(d);
    return 1;
  }
  switch (d->state) {
    case nfl_driver_in_flight:
      if (r->state == nfl_request_cancelling && d->cancel(d->piece.device_data) == 0) d->state = nfl_driver_cancel_issued;
      return 0;
    case nfl_driver_done:
      transfer_done(d, r);
      break;
    case nfl_driver_cancel_issued:
      return 0;
    case nfl_driver_cancelled:
      nfs_release_buffer(d, d->piece.buffer_index);
      finish_cancel(r);
      break;
    case nfl_driver_device_error:
      if (r->state == nfl_request_reading) {
        nfs_release_buffer(d, d->piece.buffer_index);
        nfl_fail_request(r);
      } else if (r->state == nfl_request_cancelling) {
        // Cancelled before the failure was seen: it ends cancelled, and the
        // driver is free once the request has gone.
        nfs_release_buffer(d, d->piece.buffer_index);
        finish_cancel(r);
      }
      return 0;
    default:
      debug_printf("nfsUpdateDriver: invalid state %s", nfs_state_name(d->state));
      return 0;
  }
  reset_transfer(d);
  return 1;
}

nfl_request* nfs_pick_request(nfl_driver* d) {
  nfl_request* best = nullptr;
  for (auto* r = static_cast<nfl_request*>(nfl_pool_first_used(&nfl_lib.requests)); r != nullptr;
       r = static_cast<nfl_request*>(nfl_pool_next_used(&nfl_lib.requests, r))) {
    if (r->state != nfl_request_waiting) continue;
    nfl_file* f = nfl_file_of(r->file);
    if (f == nullptr) {
      nfl_cancel_request(r);
      continue;
    }
    if (f->driver == nullptr && !nfl_open_deferred(f)) {
      nfl_cancel_request(r);
      continue;
    }
    r->driver = f->driver;
    if (nfl_lib.driver_count > 1 && r->driver != d) continue;
    if (!has_bytes_to_go(r)) continue;
    if (best == nullptr || r->priority > best->priority ||
        (r->priority == best->priority && static_cast<int32_t>(r->order - best->order) < 0)) {
      best = r;
    }
  }
  return best;
}

int32_t nfs_update_all() {
  bool ready[8] = {};
  const uint32_t n = nfl_lib.driver_count < 8 ? nfl_lib.driver_count : 8;
  for (uint32_t i = 0; i < n; ++i) {
    nfl_driver* d = nfl_lib.drivers[i];
    ready[i] = nfsUpdateDriver(d) == 1 && has_free_buffer(d);
  }
  for (uint32_t i = 0; i < n; ++i) {
    if (!ready[i]) continue;
    nfl_driver* d = nfl_lib.drivers[i];
    if (nfl_request* r = nfs_pick_request(d)) nfs_start_request(d, r);
  }
  int32_t result = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const nfl_driver* d = nfl_lib.drivers[i];
    result = 0;
    if (d->state != nfl_driver_idle) result = 1;
    if (d->pending_chunks != 0) result = 2;
  }
  return result;
}

int32_t nfs_drive() {
  int32_t pending = 0;
  // A transfer the device performed as it started has its completion queued
  // to this thread already: it is run and its piece dealt with in another
  // pass (a few at most) rather than after the next wait. Not once a request
  // waits to be reported: each update reports the requests in the order they
  // finished.
  for (int pass = 0; pass < 4; ++pass) {
    const uint32_t started = transfers_started;
    pending = nfs_update_all();
    if (pending == 0 || transfers_started == started || nfl_reports_waiting()) break;
    if (WaitForSingleObjectEx(GetCurrentThread(), 0, TRUE) != WAIT_IO_COMPLETION) break;
  }
  return pending;
}

int32_t nfs_slot_to_help() {
  int32_t slot = -1;
  for (uint32_t i = 0; i < nfl_lib.driver_count; ++i) {
    const nfl_driver* d = nfl_lib.drivers[i];
    // A pass that could start a read has started it: a driver with no
    // transfer under way has no buffer free or nothing to read into one.
    if (d->state != nfl_driver_idle) return -1;
    for (int32_t b = 0; b < nfl_staging_count && slot < 0; ++b) {
      if (d->buffer_chunks[b] == 0) continue;
      if (const nfl_request* r = nfl_request_of(d->buffers[b].owner)) slot = r->slot;
    }
  }
  return slot;
}

void nfs_drain_transfers() {
  for (uint32_t i = 0; i < nfl_lib.driver_count; ++i) {
    nfl_driver* d = nfl_lib.drivers[i];
    if (d->state == nfl_driver_in_flight && d->cancel(d->piece.device_data) == 0) d->state = nfl_driver_cancel_issued;
    // The completion routine runs only here, on the thread that started the transfer.
    while (d->state == nfl_driver_in_flight || d->state == nfl_driver_cancel_issued) SleepEx(0, TRUE);
  }
}

DWORD WINAPI nfl_driver_thread(LPVOID) {
  int32_t pending = 0;
  bool helped = false;
  uint32_t freed_seen = nfs_buffers_freed();
  for (;;) {
    if (helped) {
      // It has just decompressed a block: a staging buffer may be free now,
      // so the next pass comes at once (a completion queued meanwhile runs
      // in that pass's poll).
    } else if (pending != 0) {
      // Work is under way: the next pass comes as soon as there is something
      // to do, and 5 ms later at the latest. The transfer's completion
      // routine runs inside this wait and ends it; the work event ends it
      // when a request arrives or a staging buffer's decompression ends. A
      // buffer freed during the pass brings the next pass at once.
      if (nfs_driver_may_sleep(freed_seen)) {
        WaitForSingleObjectEx(nfl_lib.work_event, driver_pass_wait_ms, TRUE);
        nfs_driver_awake();
      }
    } else {
      WaitForSingleObject(nfl_lib.work_event, INFINITE);
    }
    if (__atomic_load_n(&nfl_lib.stop, __ATOMIC_SEQ_CST)) break;
    freed_seen = nfs_buffers_freed();
    nfl_lock();
    pending = nfs_drive();
    nfl_note_reports_if_due();
    const int32_t help_slot = pending != 0 ? nfs_slot_to_help() : -1;
    nfl_unlock();
    // With the staging buffers waiting for decompression there is nothing
    // to read until one is free: rather than sleep until the last block of
    // one is done (and be woken for it), the thread decompresses a block of
    // them itself.
    helped = help_slot >= 0 && jq_run_one(help_slot);
  }
  nfl_lock();
  nfs_drain_transfers();
  nfl_unlock();
  return 0;
}
