// The file library's interface: start-up, files, requests, the per-frame
// update and shut-down.
#include "core/files/nfl.h"

#include <lzo/lzo1x.h>

#include <chrono>
#include <cstring>

#include "common/call_log.h"
#include "core/debug/debug.h"
#include "core/files/nfl_records.h"
#include "core/jobs/job_queue.h"
#include "crt/crt.h"
#include "win32/windows.h"

nfl_library nfl_lib;

namespace {

nfl_driver* driver_table[] = {&nfd_win32_driver};
constexpr uint32_t driver_table_count = sizeof driver_table / sizeof driver_table[0];
// Each driver's own buffer mode, restored at shut-down.
int32_t own_buffer_modes[driver_table_count];

// Without a parameter block: 64 files, 256 requests, no chunks, buffer mode 3,
// no driver thread.
constexpr nflInitParams default_params = {64, 256, 0, 3, 0};

constexpr uint32_t driver_thread_stack = 8192;

// Where nfsPreAllocate put the records (valid once a layout succeeded).
uint8_t* request_storage = nullptr;
uint8_t* chunk_storage = nullptr;
uint8_t* file_storage = nullptr;

bool threaded() { return nfl_lib.params.thread_mode == 1 && nfl_lib.mutex != nullptr; }

// Set whenever a request may have reached a state that nflUpdate reports (a
// driver pass ran, a request was cancelled). In thread mode 1 an update that
// finds it clear has nothing to report and leaves without the mutex, so a
// caller that updates in a loop does not contend with the driver thread.
// On a line of its own: a caller that polls nflUpdate in a loop reads it
// with every call, and the line must not be one the jobs or the driver
// thread read for every block (the decompression descriptor, the driver table).
struct alignas(64) due_flag {
  volatile LONG value;
};
due_flag reports_due = {1};

uint8_t* align_up(uint8_t* p, uint32_t alignment) {
  if (alignment < 2) return p;
  const uintptr_t a = alignment;
  return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + a - 1) / a * a);
}

bool uses_staging_buffers(const nfl_driver* d) { return d->buffer_mode >= 2 && d->buffer_mode <= 4; }

uint32_t staging_alignment(const nfl_driver* d) {
  return d->memory_alignment > d->size_granularity ? d->memory_alignment : d->size_granularity;
}

// The device-data slot of each file: the largest size and alignment any driver asks for.
void device_slot_shape(uint32_t* size, uint32_t* alignment) {
  *size = 4;
  *alignment = 4;
  for (uint32_t i = 0; i < nfl_lib.driver_count; ++i) {
    const nfl_driver* d = nfl_lib.drivers[i];
    if (d->device_data_size > *size) *size = d->device_data_size;
    if (d->device_data_alignment > *alignment) *alignment = d->device_data_alignment;
  }
  *size = (*size + *alignment - 1) / *alignment * *alignment;
}

uint32_t preallocate(void* block, uint32_t block_size, bool* all_placed) {
  uint32_t used = 0;
  uint32_t free_bytes = block != nullptr ? block_size : 0;
  bool placed = true;
  auto place = [&](uint64_t need64, uint32_t alignment) -> uint8_t* {
    const uint32_t need = need64 > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(need64);
    if (block == nullptr) {
      used += need;
      return nullptr;
    }
    if (need > free_bytes) {
      debug_printf("nfsPreAllocate: Out of %d bytes, used %d, free %d, total %d", static_cast<int>(need),
                   static_cast<int>(used), static_cast<int>(free_bytes), static_cast<int>(used + free_bytes));
      placed = false;
      return nullptr;
    }
    uint8_t* at = align_up(static_cast<uint8_t*>(block) + used, alignment);
    used += need;
    free_bytes -= need;
    return at;
  };

  uint8_t* staging[driver_table_count][nfl_staging_count] = {};
  for (uint32_t i = 0; i < nfl_lib.driver_count; ++i) {
    const nfl_driver* d = nfl_lib.drivers[i];
    if (!uses_staging_buffers(d)) continue;
    const uint32_t alignment = staging_alignment(d);
    for (int b = 0; b < nfl_staging_count; ++b)
      staging[i][b] = place(uint64_t(nfl_staging_size(d)) + alignment - 1, alignment);
  }
  const nflInitParams& p = nfl_lib.params;
  uint8_t* requests = place(uint64_t(p.max_requests) * sizeof(nfl_request) + 63, 64);
  uint8_t* chunks = place(uint64_t(p.max_decompression_chunks) * sizeof(nfl_chunk) + 63, 64);
  uint8_t* reports = place(uint64_t(p.max_requests) * sizeof(nfl_report) + 3, 4);
  uint8_t* files = place(uint64_t(p.max_open_files) * sizeof(nfl_file) + 63, 64);
  uint32_t slot_size, slot_alignment;
  device_slot_shape(&slot_size, &slot_alignment);
  uint8_t* device_data = place(uint64_t(p.max_open_files) * slot_size + slot_alignment - 1, slot_alignment);

  if (block != nullptr && placed) {
    request_storage = requests;
    chunk_storage = chunks;
    file_storage = files;
    nfl_lib.reports = reinterpret_cast<nfl_report*>(reports);
    nfl_lib.device_data = device_data;
    nfl_lib.device_data_stride = slot_size;
    for (uint32_t i = 0; i < nfl_lib.driver_count; ++i) {
      nfl_driver* d = nfl_lib.drivers[i];
      for (int b = 0; b < nfl_staging_count; ++b) {
        d->buffers[b].owner = -1;
        d->buffers[b].address = staging[i][b];
      }
    }
  }
  if (all_placed != nullptr) *all_placed = block != nullptr && placed;
  return used;
}

void reset_driver(nfl_driver* d) {
  d->pending_chunks = 0;
  d->transfer_offset = 0;
  d->bytes_transferred = 0;
  d->transfer_size = 0;
  d->piece = {0, 0, nullptr, -1, nullptr, 0, 0xFFFFFFFFu, -1};
  d->state = nfl_driver_idle;
  for (int b = 0; b < nfl_staging_count; ++b) {
    d->buffers[b] = {-1, nullptr};
    d->cursors[b] = {0, 0};
    d->buffer_chunks[b] = 0;
    d->buffer_jobs[b] = 0;
  }
}

void take_slot(nfl_request* r) {
  r->slot = -1;
  for (auto& s : nfl_lib.slots) {
    if (s.type.registered() && !s.in_use) {
      __atomic_store_n(&s.in_use, 1u, __ATOMIC_RELEASE);  // read without the lock by nfs_run_queued_block
      r->slot = s.type.id;
      return;
    }
  }
}

void free_slot(nfl_request* r) {
  if (r->slot < 0) return;
  for (auto& s : nfl_lib.slots) {
    if (s.type.id == r->slot) __atomic_store_n(&s.in_use, 0u, __ATOMIC_RELEASE);
  }
  r->slot = -1;
}

void release_file(nfl_file* f) {
  if (f->driver != nullptr) f->driver->close(nfl_device_data_of(f));
  f->driver = nullptr;
  nfl_pool_release(&nfl_lib.files, f);
}

// Takes a file record and opens it through the first bit of the mask that
// works (deferred: only resolves the path). The handle, or -1.
int32_t open_file(uint32_t mask, const char* path, uint32_t mode, uint32_t* size) {
  for (uint32_t b = 0; b < 32; ++b) {
    const uint32_t bit = 1u << b;
    if (!(mask & bit)) continue;
    nfl_driver* driver = nullptr;
    for (uint32_t i = 0; i < nfl_lib.driver_count && driver == nullptr; ++i) {
      if (nfl_lib.drivers[i]->accept_mask & bit) driver = nfl_lib.drivers[i];
    }
    if (driver == nullptr) continue;
    char resolved[256];
    if (driver->resolve_path(bit, path, resolved, sizeof resolved) != 0) continue;

    nfl_lock();
    auto* f = static_cast<nfl_file*>(nfl_pool_take(&nfl_lib.files));
    if (f == nullptr) {
      nfl_unlock();
      debug_printf("NFL: no free file record for %s (nflInitParams.max_open_files)\n", path);
      return -1;
    }
    const int32_t handle = nfl_pool_handle(&nfl_lib.files, f);
    f->pending = 0;
    f->mode = mode;
    f->driver = driver;
    f->driver_bit = bit;
    memcpy(f->path, resolved, sizeof f->path);
    if (mode & nfl_mode_deferred) {
      f->size = 0;
      f->driver = nullptr;
      f->driver_bit = mask;
      nfl_unlock();
      return handle;
    }
    nfl_unlock();

    // Only this caller knows the handle yet; the device calls run unlocked.
    void* device_data = nfl_device_data_of(f);
    if (driver->open(device_data, resolved, mode, size != nullptr ? *size : 0) == 0) {
      uint32_t sizes[2] = {0, 0};
      driver->get_size(device_data, sizes);
      nfl_lock();
      f->size = sizes[1];
      nfl_unlock();
      if (size != nullptr) *size = sizes[1];
      return handle;
    }
    nfl_lock();
    f->driver = nullptr;
    nfl_pool_release(&nfl_lib.files, f);
    nfl_unlock();
  }
  return -1;
}

}  // namespace

void nfl_lock() {
  if (threaded()) WaitForSingleObject(nfl_lib.mutex, INFINITE);
}

void nfl_unlock() {
  if (threaded()) ReleaseMutex(nfl_lib.mutex);
}

void nfl_note_reports_due() { __atomic_store_n(&reports_due.value, 1, __ATOMIC_SEQ_CST); }

bool nfl_reports_waiting() {
  for (auto* r = static_cast<const nfl_request*>(nfl_pool_first_used(&nfl_lib.requests)); r != nullptr;
       r = static_cast<const nfl_request*>(nfl_pool_next_used(&nfl_lib.requests, r))) {
    const uint32_t state = r->state;
    if (state == nfl_request_completed || state == nfl_request_cancelled || state == nfl_request_failed) return true;
  }
  return false;
}

void nfl_note_reports_if_due() {
  if (nfl_reports_waiting()) nfl_note_reports_due();
}

nfl_request* nfl_request_of(int32_t handle) {
  return static_cast<nfl_request*>(nfl_pool_lookup(&nfl_lib.requests, handle));
}

nfl_file* nfl_file_of(int32_t handle) { return static_cast<nfl_file*>(nfl_pool_lookup(&nfl_lib.files, handle)); }

void* nfl_device_data_of(const nfl_file* file) {
  return nfl_lib.device_data + nfl_pool_index(&nfl_lib.files, file) * nfl_lib.device_data_stride;
}

bool nfl_open_deferred(nfl_file* f) {
  const uint32_t mask = f->driver_bit;
  for (uint32_t b = 0; b < 32; ++b) {
    const uint32_t bit = 1u << b;
    if (!(mask & bit)) continue;
    nfl_driver* driver = nullptr;
    for (uint32_t i = 0; i < nfl_lib.driver_count && driver == nullptr; ++i) {
      if (nfl_lib.drivers[i]->accept_mask & bit) driver = nfl_lib.drivers[i];
    }
    if (driver == nullptr) continue;
    char resolved[256];
    if (driver->resolve_path(bit, f->path, resolved, sizeof resolved) != 0) continue;
    void* device_data = nfl_device_data_of(f);
    if (driver->open(device_data, resolved, f->mode, 0) != 0) continue;
    uint32_t sizes[2] = {0, 0};
    driver->get_size(device_data, sizes);
    f->size = sizes[1];
    f->driver = driver;
    f->driver_bit = bit;
    return true;
  }
  return false;
}

void nfl_cancel_request(nfl_request* r) {
  if (r->state == nfl_request_reading || r->chunks_outstanding != 0) {
    r->state = nfl_request_cancelling;
  } else if (r->state != nfl_request_completed && r->state != nfl_request_cancelling) {
    r->state = nfl_request_cancelled;
  }
}

void nfl_fail_request(nfl_request* r) {
  if (r->state != nfl_request_failed_reported) r->state = nfl_request_failed;
}

uint32_t nfsPreAllocate(void* block, uint32_t block_size) { return preallocate(block, block_size, nullptr); }

uint32_t nflInit(const nflInitParams* params) {
  platform::call_log_record("engine", "nflInit");
  lzo_init();
  nfl_pool_clear(&nfl_lib.requests);
  nfl_pool_clear(&nfl_lib.chunks);
  nfl_pool_clear(&nfl_lib.files);
  nfl_lib.reports = nullptr;
  nfl_lib.device_data = nullptr;
  nfl_lib.device_data_stride = 4;
  nfl_lib.started = false;
  nfl_lib.mutex = nfl_lib.work_event = nfl_lib.thread = nullptr;
  nfl_lib.stop = 0;
  request_storage = chunk_storage = file_storage = nullptr;
  reports_due.value = 1;
  nfs_reset_blocks_queued();

  nfl_lib.params = params != nullptr ? *params : default_params;
  nfl_lib.drivers = driver_table;
  nfl_lib.driver_count = driver_table_count;
  for (uint32_t i = 0; i < driver_table_count; ++i) {
    nfl_driver* d = driver_table[i];
    if (!nfl_lib.initialised) own_buffer_modes[i] = d->buffer_mode;
    reset_driver(d);
    if (nfl_lib.params.buffer_mode != -1) d->buffer_mode = nfl_lib.params.buffer_mode;
    if (d->startup != nullptr) d->startup(d);
  }
  for (auto& s : nfl_lib.slots) {
    s.type.register_type();
    s.in_use = 0;
  }
  nfl_lib.initialised = true;
  nfl_lib.block_size = preallocate(nullptr, 0, nullptr);
  return nfl_lib.block_size;
}

bool nfl_start(void* block) {
  platform::call_log_record("engine", "nfl_start");
  if (!nfl_lib.initialised || block == nullptr) {
    debug_printf("nfl_start: the library has no parameters or no memory block\n");
    return false;
  }
  bool placed = false;
  preallocate(block, nfl_lib.block_size, &placed);
  if (!placed) return false;
  const nflInitParams& p = nfl_lib.params;
  if (!nfl_pool_create(&nfl_lib.requests, request_storage, sizeof(nfl_request), p.max_requests))
    debug_printf("nfl_start: no request records (nflInitParams.max_requests = %u)\n", p.max_requests);
  // Without chunk records compressed reads fail; the defaults have none.
  nfl_pool_create(&nfl_lib.chunks, chunk_storage, sizeof(nfl_chunk), p.max_decompression_chunks);
  if (!nfl_pool_create(&nfl_lib.files, file_storage, sizeof(nfl_file), p.max_open_files))
    debug_printf("nfl_start: no file records (nflInitParams.max_open_files = %u)\n", p.max_open_files);

  if (p.thread_mode == 1) {
    nfl_lib.mutex = CreateMutexA(nullptr, FALSE, nullptr);
    nfl_lib.work_event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    nfl_lib.stop = 0;
    DWORD thread_id = 0;
    nfl_lib.thread = CreateThread(nullptr, driver_thread_stack, nfl_driver_thread, nullptr, CREATE_SUSPENDED,
                                  &thread_id);
    if (nfl_lib.thread != nullptr) {
      SetThreadPriority(nfl_lib.thread, THREAD_PRIORITY_ABOVE_NORMAL);
      ResumeThread(nfl_lib.thread);
    } else {
      debug_printf("nfl_start: the driver thread could not be created\n");
    }
  }
  nfl_lib.started = true;
  return true;
}

void nflShutdown() {
  platform::call_log_record("engine", "nflShutdown");
  if (!nfl_lib.initialised) return;
  if (nfl_lib.started) {
    if (nfl_lib.thread != nullptr) {
      // The thread lets its own transfer end before it returns: completion
      // routines run only on the thread that started the transfer.
      InterlockedExchange(&nfl_lib.stop, 1);
      SetEvent(nfl_lib.work_event);
      WaitForSingleObject(nfl_lib.thread, INFINITE);
      CloseHandle(nfl_lib.thread);
      nfl_lib.thread = nullptr;
    } else {
      nfs_drain_transfers();
    }
    // Running decompression reads the staging buffers: let it end.
    bool decompressing = false;
    for (auto* c = static_cast<nfl_chunk*>(nfl_pool_first_used(&nfl_lib.chunks)); c != nullptr;
         c = static_cast<nfl_chunk*>(nfl_pool_next_used(&nfl_lib.chunks, c))) {
      if (c->state != nfl_chunk_waiting) decompressing = true;
    }
    if (decompressing) jq_wait(-1, true, true);
    nfs_wait_for_decompression_wakes();
    // Device files still open are closed with the library.
    for (auto* f = static_cast<nfl_file*>(nfl_pool_first_used(&nfl_lib.files)); f != nullptr;
         f = static_cast<nfl_file*>(nfl_pool_next_used(&nfl_lib.files, f))) {
      if (f->driver != nullptr) f->driver->close(nfl_device_data_of(f));
      f->driver = nullptr;
    }
    if (nfl_lib.mutex != nullptr) CloseHandle(nfl_lib.mutex);
    if (nfl_lib.work_event != nullptr) CloseHandle(nfl_lib.work_event);
    nfl_lib.mutex = nfl_lib.work_event = nullptr;
  }
  for (uint32_t i = nfl_lib.driver_count; i-- > 0;) {
    nfl_driver* d = nfl_lib.drivers[i];
    if (d->shutdown != nullptr) d->shutdown(d);
    reset_driver(d);
    d->buffer_mode = own_buffer_modes[i];
  }
  // Every slot's jobs have ended, so all the types can go.
  for (auto& s : nfl_lib.slots) {
    s.type.unregister_type();
    s.in_use = 0;
  }
  nfl_pool_clear(&nfl_lib.requests);
  nfl_pool_clear(&nfl_lib.chunks);
  nfl_pool_clear(&nfl_lib.files);
  nfl_lib.reports = nullptr;
  nfl_lib.device_data = nullptr;
  nfl_lib.started = false;
  nfl_lib.initialised = false;
}

int32_t nfl_open(uint32_t driver_mask, const char* path, uint32_t mode, uint32_t* size) {
  if (!nfl_lib.started || path == nullptr) return -1;
  return open_file(driver_mask, path, mode, size);
}

int32_t nfl_open_read(uint32_t driver_mask, const char* path) {
  return nfl_open(driver_mask, path, nfl_mode_read, nullptr);
}

void nflCloseFile(int32_t file, bool cancel) {
  if (!nfl_lib.started) return;
  nfl_lock();
  nfl_file* f = nfl_file_of(file);
  if (f != nullptr) {
    for (auto* r = static_cast<nfl_request*>(nfl_pool_first_used(&nfl_lib.requests)); r != nullptr;
         r = static_cast<nfl_request*>(nfl_pool_next_used(&nfl_lib.requests, r))) {
      if (r->file != file) continue;
      nfl_cancel_request(r);
      if (cancel) ++f->pending;
    }
    nfl_note_reports_due();
    if (f->pending != 0 && cancel) {
      f->mode |= nfl_mode_close_when_done;
    } else {
      release_file(f);
    }
  }
  nfl_unlock();
}

void nfl_close(int32_t file) { nflCloseFile(file, true); }

int32_t nfl_submit(const nfl_request_params* params) {
  if (!nfl_lib.started || params == nullptr) return -1;
  auto* destination = static_cast<uint8_t*>(params->destination);
  if (destination == nullptr && (params->size != 0 || params->read_size != 0)) {
    debug_printf("nfl_submit: a request of %u bytes without a destination\n", params->read_size);
    return -1;
  }
  // Touch the destination of a read at once; a write's bytes are the data.
  if (params->direction == 0 && destination != nullptr && params->size != 0) destination[0] = 0;

  nfl_lock();
  nfl_file* f = nfl_file_of(params->file);
  if (f == nullptr) {
    nfl_unlock();
    return -1;
  }
  auto* r = static_cast<nfl_request*>(nfl_pool_take(&nfl_lib.requests));
  if (r == nullptr) {
    nfl_unlock();
    debug_printf("nfl_submit: no free request record (nflInitParams.max_requests)\n");
    return -1;
  }
  const int32_t handle = nfl_pool_handle(&nfl_lib.requests, r);
  r->offset = params->offset;
  r->direction = params->direction;
  r->file = params->file;
  r->driver = f->driver;
  r->callback = params->callback;
  r->user_value = params->user_value;
  r->submitted = static_cast<uint32_t>(clock());
  r->priority = params->priority;
  r->destination = destination;
  r->compressed = params->compressed;
  r->size = params->size;
  r->read_size = params->read_size;
  r->state = nfl_request_waiting;
  r->order = r->submitted;
  r->bytes_read = 0;
  r->bytes_decompressed = 0;
  r->bytes_queued = 0;
  r->chunks_outstanding = 0;
  r->buffer_flags = 0;
  r->current_buffer = -1;
  r->slot = -1;
  if (r->compressed) take_slot(r);
  nfl_unlock();
  if (threaded()) SetEvent(nfl_lib.work_event);
  return handle;
}

void nfl_cancel(int32_t request) {
  if (!nfl_lib.started) return;
  nfl_lock();
  if (nfl_request* r = nfl_request_of(request)) nfl_cancel_request(r);
  nfl_note_reports_due();
  nfl_unlock();
}

void nflUpdate() {
  if (!nfl_lib.started) return;
  // Read before it is cleared: a poll that finds nothing due leaves the line
  // shared instead of taking it from the driver thread every time.
  if (threaded() && (__atomic_load_n(&reports_due.value, __ATOMIC_ACQUIRE) == 0 ||
                     __atomic_exchange_n(&reports_due.value, 0, __ATOMIC_SEQ_CST) == 0)) {
    // Nothing to report. A caller that updates in a loop while blocks of a
    // read wait for the workers decompresses one of them: the workers may
    // take a long while to wake on a busy machine, and the staging buffer
    // they hold up is the driver thread's next read. Without workers the
    // driver thread runs the blocks (and the waits do).
    if (jq_worker_count() > 0 && nfs_blocks_queued() != 0) nfs_run_queued_block();
    return;
  }
  nfl_lock();
  uint32_t count = 0;
  nfl_report* reports = nfl_lib.reports;
  for (auto* r = static_cast<nfl_request*>(nfl_pool_first_used(&nfl_lib.requests)); r != nullptr;
       r = static_cast<nfl_request*>(nfl_pool_next_used(&nfl_lib.requests, r))) {
    const int32_t handle = nfl_pool_handle(&nfl_lib.requests, r);
    switch (r->state) {
      case nfl_request_completed:
        reports[count++] = {nfl_status_done, r->callback, handle, r->user_value, 1};
        break;
      case nfl_request_cancelled:
        reports[count++] = {nfl_status_cancelled, r->callback, handle, r->user_value, 1};
        break;
      case nfl_request_failed:
        r->state = nfl_request_failed_reported;
        if (r->callback != nullptr) reports[count++] = {nfl_status_failed, r->callback, handle, r->user_value, 0};
        break;
      default:
        break;
    }
  }
  if (count != 0) {
    nfl_unlock();
    for (uint32_t i = 0; i < count; ++i) {
      if (reports[i].callback != nullptr) reports[i].callback(reports[i].status, reports[i].request, reports[i].user_value);
    }
    nfl_lock();
    for (uint32_t i = 0; i < count; ++i) {
      if (!reports[i].release) continue;
      nfl_request* r = nfl_request_of(reports[i].request);
      if (r == nullptr) continue;
      free_slot(r);
      if (nfl_file* f = nfl_file_of(r->file); f != nullptr && (f->mode & nfl_mode_close_when_done)) {
        if (f->pending != 0) --f->pending;
        if (f->pending == 0) release_file(f);
      }
      nfs_release_request_buffers(reports[i].request);
      nfl_pool_release(&nfl_lib.requests, r);
    }
  }
  nfl_unlock();
  if (nfl_lib.params.thread_mode == 1) return;
  // Without the driver thread the reads move only here. When every staging
  // buffer waits for decompression there is nothing to read until one is
  // free: the caller decompresses one of their blocks itself (as the driver
  // thread does), so a loop of updates is one more decompressor beside the
  // workers instead of a thread that only watches them. With no workers the
  // blocks are left to the waits, as before: nothing else runs them there.
  if (nfs_drive() != 0 && jq_worker_count() > 0) {
    const int32_t help_slot = nfs_slot_to_help();
    if (help_slot >= 0) jq_run_one(help_slot);
  }
}

int32_t nfl_driver_status(uint32_t* driver_count) {
  if (driver_count != nullptr) *driver_count = nfl_lib.driver_count;
  if (nfl_lib.driver_count == 0) return -1;
  int32_t worst = 0;
  nfl_lock();
  for (uint32_t i = 0; i < nfl_lib.driver_count; ++i) {
    const uint32_t s = nfl_lib.drivers[i]->state;
    const int32_t v = s == nfl_driver_device_error ? 2 : (s != nfl_driver_idle ? 1 : 0);
    if (v > worst) worst = v;
  }
  nfl_unlock();
  return worst;
}

namespace {

bool nfl_requests_quiet() {
  nfl_lock();
  bool quiet = true;
  for (void* r = nfl_pool_first_used(&nfl_lib.requests); r != nullptr && quiet;
       r = nfl_pool_next_used(&nfl_lib.requests, r)) {
    const uint32_t state = static_cast<const nfl_request*>(r)->state;
    quiet = state != nfl_request_waiting && state != nfl_request_reading && state != nfl_request_cancelling;
  }
  nfl_unlock();
  return quiet;
}

}  // namespace

bool nfl_wait_until_quiet(uint32_t timeout_ms) {
  // Without the driver thread the requests move only inside nflUpdate.
  if (!nfl_lib.started || !threaded()) return true;
  // Real time on purpose: the caller's game clock may stand still.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!nfl_requests_quiet()) {
    if (std::chrono::steady_clock::now() >= until) {
      debug_printf("NFL: requests still busy after %u ms\n", timeout_ms);
      return false;
    }
    SwitchToThread();
  }
  return true;
}
