// Compressed pieces: each piece read into a staging buffer is a run of blocks
// with 32-byte headers; every block becomes a chunk, decompressed straight
// into the destination as a job of the request's decompression slot.
#include <lzo/lzo1x.h>

#include <cstring>

#include "core/debug/debug.h"
#include "core/files/nfl_records.h"
#include "core/jobs/job_queue.h"
#include "win32/windows.h"

jq_job_descriptor nflJqDecompressModule = {nfl_decompress_job};

namespace {

// Decompression runs as jobs; switched off, each block is decompressed as
// soon as it is started, on the driver's thread.
constexpr bool decompress_through_jobs = true;

// Decompression jobs between marking their chunk finished and the end of
// their wake of the driver thread; shut-down waits for them before the work
// event goes.
// Apart from the library's records, which the driver thread reads on every
// pass: every job changes it twice.
struct alignas(64) waking_count {
  volatile LONG value;
};
waking_count jobs_waking = {0};

// Blocks handed to the job queue whose jobs have not started: the thread
// that polls nflUpdate in thread mode 1 reads it on every call, so it sits on
// a line that only the submit and the start of each job write.
struct alignas(64) queued_count {
  volatile LONG value;
};
queued_count blocks_queued = {0};

// Written by the jobs that end a buffer and by the driver thread around its
// sleep, on a line of its own away from the records the driver passes over.
struct alignas(64) driver_wake_state {
  volatile LONG freed;    // staging buffers whose last job has ended (only rises)
  volatile LONG waiting;  // 1 while the driver thread sleeps or is about to
};
driver_wake_state driver_wake;

// The staging buffer a block header lies in, or -1.
int32_t buffer_of(const nfl_driver* d, const uint8_t* header) {
  for (int32_t b = 0; b < nfl_staging_count; ++b) {
    const uint8_t* start = d->buffers[b].address;
    if (start != nullptr && header >= start && header < start + nfl_staging_size(d)) return b;
  }
  return -1;
}

uint32_t word_at(const uint8_t* header, uint32_t word) {
  uint32_t v;
  memcpy(&v, header + word * 4, 4);
  return v;
}

const char* path_of(const nfl_request* r) {
  const nfl_file* f = nfl_file_of(r->file);
  return f != nullptr ? f->path : "(closed file)";
}

void bad_block(const nfl_request* r, uint32_t block, const char* what, uint32_t value) {
  debug_printf("NFL: bad compressed block %u in %s at offset %u: %s (%u)\n", block, path_of(r),
               r->offset + r->bytes_read, what, value);
}

// Where the request's next block must land: past every block checked so far,
// those handed to decompression and those still waiting in the other staging
// buffer for a chunk record.
uint64_t next_destination(const nfl_driver* d, const nfl_request* r, int32_t index) {
  uint64_t end = r->bytes_queued;
  const int32_t handle = nfl_pool_handle(&nfl_lib.requests, r);
  for (int32_t b = 0; b < nfl_staging_count; ++b) {
    if (b == index || d->buffers[b].owner != handle) continue;
    uint32_t at = d->cursors[b].next_header;
    for (uint32_t i = 0; i < d->cursors[b].blocks_left; ++i) {
      const uint8_t* header = d->buffers[b].address + at;
      end += word_at(header, nfl_block_uncompressed_size);
      at += word_at(header, nfl_block_length);
    }
  }
  return end;
}

// Every header of the piece must describe a block inside the piece whose data
// lands inside the destination; nothing is queued unless all of them do. The
// blocks fill the destination in order, each where the one before it ended:
// damaged offsets that overlap or leave a gap would otherwise add up to the
// request's size and report bytes never written as read.
bool check_piece(const nfl_request* r, const uint8_t* piece, uint32_t piece_bytes, uint64_t handed,
                 uint32_t* blocks) {
  if (piece_bytes < nfl_block_header_size) {
    bad_block(r, 0, "piece too short for a block header", piece_bytes);
    return false;
  }
  const uint32_t count = word_at(piece, nfl_block_count);
  if (count == 0 || count > piece_bytes / nfl_block_header_size) {
    bad_block(r, 0, "block count does not fit the piece", count);
    return false;
  }
  uint32_t at = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (piece_bytes - at < nfl_block_header_size) {
      bad_block(r, i, "header past the end of the piece", at);
      return false;
    }
    const uint8_t* header = piece + at;
    const uint32_t payload = word_at(header, nfl_block_payload_size);
    const uint32_t size = word_at(header, nfl_block_uncompressed_size);
    const uint32_t offset = word_at(header, nfl_block_destination);
    const uint32_t length = word_at(header, nfl_block_length);
    if (length < nfl_block_header_size || payload > length - nfl_block_header_size) {
      bad_block(r, i, "block length too short for its payload", length);
      return false;
    }
    if (length > piece_bytes - at) {
      bad_block(r, i, "block length past the end of the piece", length);
      return false;
    }
    if (offset > r->size || size > r->size - offset) {
      bad_block(r, i, "data past the end of the destination", offset);
      return false;
    }
    if (offset != handed) {
      bad_block(r, i, offset < handed ? "data overlaps an earlier block" : "data leaves a gap after the earlier blocks",
                offset);
      return false;
    }
    // In order and inside the destination: together they never hold more
    // than the request's size.
    handed += size;
    at += length;
  }
  *blocks = count;
  return true;
}

// Gives the piece's blocks chunk records while there are free ones.
void queue_from_cursor(nfl_driver* d, int32_t index, nfl_request* r) {
  nfl_block_cursor& cursor = d->cursors[index];
  const uint8_t* piece = d->buffers[index].address;
  const int32_t handle = nfl_pool_handle(&nfl_lib.requests, r);
  while (cursor.blocks_left != 0) {
    auto* c = static_cast<nfl_chunk*>(nfl_pool_take(&nfl_lib.chunks));
    if (c == nullptr) break;
    const uint8_t* header = piece + cursor.next_header;
    memcpy(c->header_copy, header, sizeof c->header_copy);
    c->request = handle;
    c->header = header;
    c->destination = r->destination + c->header_copy[nfl_block_destination];
    c->state = nfl_chunk_waiting;
    ++r->chunks_outstanding;
    ++d->pending_chunks;
    ++d->buffer_chunks[index];
    r->bytes_queued += c->header_copy[nfl_block_uncompressed_size];
    cursor.next_header += c->header_copy[nfl_block_length];
    --cursor.blocks_left;
  }
}

bool blocks_left_for(const nfl_driver* d, int32_t request) {
  for (int b = 0; b < nfl_staging_count; ++b) {
    if (d->buffers[b].owner == request && d->cursors[b].blocks_left != 0) return true;
  }
  return false;
}

// Queued without a wake: the caller wakes the workers once after starting
// every waiting chunk, so the first block's worker does not take the
// processor before the rest are queued.
void start_chunk(nfl_driver* d, nfl_chunk* c, const nfl_request* r) {
  jq_job job;
  memset(&job, 0, sizeof job);
  job.payload[0] = reinterpret_cast<uint32_t>(c->header);
  job.payload[1] = reinterpret_cast<uint32_t>(c->destination);
  job.payload[2] = reinterpret_cast<uint32_t>(c);
  job.payload[3] = reinterpret_cast<uint32_t>(d);
  const int32_t b = buffer_of(d, c->header);
  job.payload[4] = static_cast<uint32_t>(b);
  job.descriptor = &nflJqDecompressModule;
  job.type_id = r != nullptr ? r->slot : -1;
  if (b >= 0) __atomic_add_fetch(&d->buffer_jobs[b], 1, __ATOMIC_SEQ_CST);
  // Marked first: the job may run, and mark its end, before submit returns.
  __atomic_store_n(&c->state, nfl_chunk_decompressing, __ATOMIC_SEQ_CST);
  if (decompress_through_jobs) {
    __atomic_add_fetch(&blocks_queued.value, 1, __ATOMIC_SEQ_CST);
    jq_submit_deferred(job, jq_priority_high);
  } else {
    nfl_decompress_job(&job);
  }
}

// A chunk whose job has ended.
bool chunk_ended(const nfl_chunk* c) {
  const uint32_t state = __atomic_load_n(&c->state, __ATOMIC_ACQUIRE);
  return state == nfl_chunk_decoded || state == nfl_chunk_bad;
}

// A staging buffer whose piece is decompressed (every block given a chunk
// and every chunk finished) is free for the next read at once, while the
// request's other buffer may still be decompressing.
void release_if_decompressed(nfl_driver* d, int32_t b, const nfl_request* r, int32_t handle) {
  if (b < 0 || d->buffer_chunks[b] != 0 || d->cursors[b].blocks_left != 0) return;
  if (d->buffers[b].owner != handle || r->current_buffer == b) return;
  nfs_release_buffer(d, b);
}

void finish_chunk(nfl_driver* d, nfl_chunk* c, nfl_request* r) {
  const int32_t b = buffer_of(d, c->header);
  if (b >= 0 && d->buffer_chunks[b] != 0) --d->buffer_chunks[b];
  if (d->pending_chunks != 0) --d->pending_chunks;
  if (r != nullptr) {
    if (r->chunks_outstanding != 0) --r->chunks_outstanding;
    r->bytes_decompressed += c->header_copy[nfl_block_uncompressed_size];
    if (__atomic_load_n(&c->state, __ATOMIC_SEQ_CST) == nfl_chunk_bad) {
      debug_printf("NFL: compressed block for offset %u of %s did not decompress to %u bytes\n",
                   c->header_copy[nfl_block_destination], path_of(r), c->header_copy[nfl_block_uncompressed_size]);
      if (r->state == nfl_request_waiting || r->state == nfl_request_reading) nfl_fail_request(r);
    }
    release_if_decompressed(d, b, r, c->request);
    nfs_settle_request(d, r);
  }
  nfl_pool_release(&nfl_lib.chunks, c);
}

}  // namespace

bool nfs_queue_chunks(nfl_driver* d, nfl_request* r, int32_t index, uint32_t piece_bytes) {
  if (nfl_lib.chunks.count == 0) {
    debug_printf("NFL: no decompression chunks for %s (nflInitParams.max_decompression_chunks is 0)\n", path_of(r));
    return false;
  }
  uint32_t blocks = 0;
  if (!check_piece(r, d->buffers[index].address, piece_bytes, next_destination(d, r, index), &blocks)) return false;
  // The buffer stays the request's until its blocks are decompressed.
  r->current_buffer = -1;
  d->cursors[index] = {0, blocks};
  queue_from_cursor(d, index, r);
  return true;
}

void nfs_settle_request(nfl_driver* d, nfl_request* r) {
  const int32_t handle = nfl_pool_handle(&nfl_lib.requests, r);
  if (r->chunks_outstanding != 0 || blocks_left_for(d, handle)) return;
  for (int32_t b = 0; b < nfl_staging_count; ++b) {
    if ((r->buffer_flags & (1u << b)) && b != r->current_buffer && d->buffers[b].owner == handle) {
      nfs_release_buffer(d, b);
    }
  }
  if (r->state == nfl_request_waiting && r->bytes_read >= r->read_size) {
    if (r->bytes_decompressed == r->size) {
      r->state = nfl_request_completed;
    } else {
      debug_printf("NFL: compressed data of %s gave %u of the %u bytes wanted\n", path_of(r), r->bytes_decompressed,
                   r->size);
      nfl_fail_request(r);
    }
  } else if (r->state == nfl_request_cancelling && r->buffer_flags == 0) {
    r->state = nfl_request_cancelled;
  }
}

void nfs_update_chunks(nfl_driver* d) {
  bool started = false;
  bool again = true;
  while (again) {
    // Blocks that found no free chunk record earlier.
    bool blocks_waiting = false;
    for (int32_t b = 0; b < nfl_staging_count; ++b) {
      if (d->cursors[b].blocks_left == 0) continue;
      nfl_request* owner = nfl_request_of(d->buffers[b].owner);
      if (owner != nullptr && (owner->state == nfl_request_waiting || owner->state == nfl_request_reading)) {
        queue_from_cursor(d, b, owner);
        blocks_waiting = blocks_waiting || d->cursors[b].blocks_left != 0;
      } else {
        d->cursors[b] = {0, 0};
        if (owner != nullptr) nfs_settle_request(d, owner);
      }
    }
    bool finished = false;
    auto* c = static_cast<nfl_chunk*>(nfl_pool_first_used(&nfl_lib.chunks));
    while (c != nullptr) {
      auto* next = static_cast<nfl_chunk*>(nfl_pool_next_used(&nfl_lib.chunks, c));
      nfl_request* r = nfl_request_of(c->request);
      if (c->state == nfl_chunk_waiting) {
        start_chunk(d, c, r);
        started = true;
      }
      // Each chunk ends with its own job, which marks it.
      if (chunk_ended(c)) {
        finish_chunk(d, c, r);
        finished = true;
      }
      c = next;
    }
    // The records of the chunks just finished go to the blocks still waiting
    // at once: when those were the last chunks running, nothing else would
    // bring another pass (the driver thread sleeps until work comes).
    again = finished && blocks_waiting;
  }
  if (started) jq_wake_workers();
}

void nfl_decompress_job(jq_job* job) {
  if (decompress_through_jobs) __atomic_sub_fetch(&blocks_queued.value, 1, __ATOMIC_SEQ_CST);
  const auto* header = reinterpret_cast<const uint8_t*>(job->payload[0]);
  auto* destination = reinterpret_cast<uint8_t*>(job->payload[1]);
  auto* chunk = reinterpret_cast<nfl_chunk*>(job->payload[2]);
  // The words checked when the piece was queued.
  const uint32_t payload = chunk->header_copy[nfl_block_payload_size];
  const uint32_t size = chunk->header_copy[nfl_block_uncompressed_size];
  const uint8_t* source = header + chunk->header_copy[nfl_block_length] - payload;
  auto* d = reinterpret_cast<nfl_driver*>(job->payload[3]);
  const int32_t b = static_cast<int32_t>(job->payload[4]);
  uint32_t ended = nfl_chunk_decoded;
  if (payload == size) {
    memcpy(destination, source, size);
  } else {
    lzo_uint out = size;
    const int result = lzo1x_decompress_safe(source, payload, destination, &out, nullptr);
    if (result != LZO_E_OK || out != size) ended = nfl_chunk_bad;
  }
  InterlockedIncrement(&jobs_waking.value);
  __atomic_store_n(&chunk->state, ended, __ATOMIC_SEQ_CST);
  // The last job of a staging buffer frees it: the driver thread can start
  // the next read (or complete the request) now rather than at its next
  // timed pass. Counted first, then the sleeper looked for: the driver
  // thread marks itself asleep before it looks at the count, so either it
  // sees this buffer freed or this job sees it asleep and wakes it.
  if (d != nullptr && b >= 0 && b < nfl_staging_count &&
      __atomic_sub_fetch(&d->buffer_jobs[b], 1, __ATOMIC_SEQ_CST) == 0) {
    __atomic_add_fetch(&driver_wake.freed, 1, __ATOMIC_SEQ_CST);
    HANDLE wake = nfl_lib.work_event;
    if (wake != nullptr && nfl_lib.params.thread_mode == 1 && __atomic_load_n(&driver_wake.waiting, __ATOMIC_SEQ_CST))
      SetEvent(wake);
  }
  InterlockedDecrement(&jobs_waking.value);
}

uint32_t nfs_blocks_queued() {
  const LONG n = __atomic_load_n(&blocks_queued.value, __ATOMIC_ACQUIRE);
  return n > 0 ? static_cast<uint32_t>(n) : 0;
}

void nfs_reset_blocks_queued() { __atomic_store_n(&blocks_queued.value, 0, __ATOMIC_SEQ_CST); }

bool nfs_run_queued_block() {
  // The slots' job types are registered for the library's life; a slot read
  // while a request takes or frees it names a decompression type either way.
  for (const nfl_decompression_slot& s : nfl_lib.slots) {
    if (__atomic_load_n(&s.in_use, __ATOMIC_ACQUIRE) != 0 && s.type.registered() && jq_run_one(s.type.id)) return true;
  }
  return false;
}

uint32_t nfs_buffers_freed() { return (uint32_t)__atomic_load_n(&driver_wake.freed, __ATOMIC_SEQ_CST); }

bool nfs_driver_may_sleep(uint32_t freed_seen) {
  __atomic_store_n(&driver_wake.waiting, 1, __ATOMIC_SEQ_CST);
  if (nfs_buffers_freed() == freed_seen) return true;
  nfs_driver_awake();
  return false;
}

void nfs_driver_awake() { __atomic_store_n(&driver_wake.waiting, 0, __ATOMIC_SEQ_CST); }

void nfs_wait_for_decompression_wakes() {
  while (__atomic_load_n(&jobs_waking.value, __ATOMIC_SEQ_CST) != 0) Sleep(0);
}
