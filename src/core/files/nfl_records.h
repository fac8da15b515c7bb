#pragma once
// The records behind the file library: files, requests, decompression chunks,
// completion reports, the driver and the library's own state. Callers need only
// core/files/nfl.h; the driver, the Win32 device and tests use this.

#include <cstddef>
#include <cstdint>

#include "core/files/nfl.h"
#include "core/files/nfl_handle_pool.h"
#include "core/jobs/job_type.h"
#include "win32/win_types.h"

struct nfl_driver;

// Request states.
enum : uint32_t {
  nfl_request_waiting = 0,  // bytes still to read, or read bytes still decompressing
  nfl_request_reading = 1,  // a device read is in flight
  nfl_request_completed = 2,
  nfl_request_cancelling = 3,
  nfl_request_cancelled = 4,
  nfl_request_failed = 6,
  nfl_request_failed_reported = 7,
};

// Driver states.
enum : uint32_t {
  nfl_driver_idle = 0,
  nfl_driver_in_flight = 1,
  nfl_driver_done = 2,
  nfl_driver_cancel_issued = 3,
  nfl_driver_cancelled = 4,
  nfl_driver_device_error = 5,
};

// Chunk states. The decompression job marks its chunk when it ends: decoded,
// or bad when the block could not be decoded.
enum : uint32_t {
  nfl_chunk_waiting = 0,
  nfl_chunk_decompressing = 1,
  nfl_chunk_bad = 2,
  nfl_chunk_decoded = 3,
};

struct nfl_file {
  uint32_t size;        // 0 until opened on the device
  uint32_t driver_bit;  // the bit it was opened through; the whole mask while deferred
  nfl_driver* driver;   // null while a deferred file is not yet opened
  uint32_t mode;        // nfl_mode_* flags
  uint32_t pending;     // cancelled requests still to be released after a close
  char path[256];
  nfl_pool_node node;
};
static_assert(sizeof(nfl_file) == 288, "file record");
static_assert(offsetof(nfl_file, path) == 20, "path follows the five words");

struct nfl_request {
  uint32_t offset;
  uint32_t direction;
  int32_t file;
  nfl_driver* driver;
  nfl_callback callback;
  void* user_value;
  uint32_t submitted;  // clock ticks
  int32_t priority;
  uint8_t* destination;
  uint32_t compressed;
  uint32_t size;       // bytes in the destination
  uint32_t read_size;  // bytes to read from the file
  uint32_t state;
  uint32_t order;      // the submission time again: the tie-break of scheduling
  uint32_t bytes_read;
  uint32_t bytes_decompressed;
  uint32_t bytes_queued;  // handed to decompression
  uint32_t chunks_outstanding;
  uint32_t buffer_flags;  // bit b: holds staging buffer b
  int32_t current_buffer;  // the staging buffer being read into (0 to nfl_staging_count - 1), -1 none
  int32_t slot;            // decompression slot's job type, -1 none
  nfl_pool_node node;
};
static_assert(sizeof(nfl_request) == 96, "request record: 21 words and the node");
static_assert(offsetof(nfl_request, state) == 48, "state is word 12");
static_assert(offsetof(nfl_request, slot) == 80, "slot is word 20");

// The 32-byte header that starts every compressed block.
enum : uint32_t {
  nfl_block_header_size = 32,
  nfl_block_payload_size = 1,       // word 1: payload bytes (the last of the block)
  nfl_block_uncompressed_size = 3,  // word 3
  nfl_block_destination = 4,        // word 4: offset in the destination
  nfl_block_length = 6,             // word 6: the whole block, header included
  nfl_block_count = 7,              // word 7 of a piece's first header: blocks in the piece
};

struct nfl_chunk {
  int32_t request;
  const uint8_t* header;  // in the staging buffer
  uint8_t* destination;
  uint32_t state;
  uint32_t header_copy[8];
  nfl_pool_node node;
};
static_assert(sizeof(nfl_chunk::header_copy) == nfl_block_header_size, "a block header is eight words");
static_assert(sizeof(nfl_chunk) == 60, "chunk record");
static_assert(offsetof(nfl_chunk, header_copy) == 16, "the header copy follows four words");

struct nfl_report {
  int32_t status;
  nfl_callback callback;
  int32_t request;
  void* user_value;
  uint32_t release;
};
static_assert(sizeof(nfl_report) == 20, "completion report");

// One device transfer: a piece of a request.
struct nfl_piece {
  uint32_t file_size;
  uint32_t file_offset;
  void* device_data;
  int32_t request;
  uint8_t* buffer;
  uint32_t size;
  uint32_t direction;
  int32_t buffer_index;
};

struct nfl_staging_buffer {
  int32_t owner;  // request handle, -1 free
  uint8_t* address;
};

// Blocks of a compressed piece still to be given chunk records (a piece may
// hold more blocks than there are free records; the rest wait for a later pass).
struct nfl_block_cursor {
  uint32_t next_header;  // offset in the staging buffer
  uint32_t blocks_left;
};

// Staging buffers per driver. With two, the reading thread could be one
// piece ahead of the decompression at most, and every stall of a worker (a
// late wake, a slow block) stopped the reads; with four it reads up to three
// pieces ahead and the workers find the next blocks queued when they finish.
constexpr int32_t nfl_staging_count = 4;
static_assert(nfl_staging_count <= 32, "a request flags the staging buffers it holds in one word");

struct nfl_driver {
  const char* name;
  // File-type hooks.
  int32_t buffer_mode;
  void (*startup)(nfl_driver* driver);
  void (*shutdown)(nfl_driver* driver);
  // Accept class.
  uint32_t accept_mask;
  int32_t (*resolve_path)(uint32_t bit, const char* path, char* out, uint32_t out_size);
  // Device operations.
  uint32_t device_data_size;
  uint32_t device_data_alignment;
  int32_t (*open)(void* device_data, const char* path, uint32_t mode, uint32_t size);
  int32_t (*close)(void* device_data);
  int32_t (*get_size)(void* device_data, uint32_t size[2]);
  // Transfer operations.
  int32_t (*start_transfer)(nfl_driver* driver, void* device_data, uint32_t direction, uint32_t offset,
                            void* buffer, uint32_t size);
  int32_t (*cancel)(void* device_data);
  int32_t (*poll)();
  // Buffer set.
  uint32_t memory_alignment;
  uint32_t size_granularity;
  uint32_t offset_granularity;
  uint32_t buffer_size;  // 0: the library's 512 KB
  nfl_staging_buffer buffers[nfl_staging_count];
  uint32_t pending_chunks;
  uint32_t transfer_offset;
  uint32_t bytes_transferred;
  uint32_t transfer_size;
  nfl_piece piece;
  uint32_t state;
  nfl_block_cursor cursors[nfl_staging_count];
  // Per staging buffer: chunks of the piece in it not yet finished (a buffer
  // is released as soon as its own piece is decompressed), and decompression
  // jobs of it still running (the job that ends the last one wakes the
  // driver thread).
  uint32_t buffer_chunks[nfl_staging_count];
  uint32_t buffer_jobs[nfl_staging_count];
};

constexpr uint32_t nfl_default_staging_size = 0x80000;

// The driver's staging-buffer size: its own, or the library's 512 KB.
inline uint32_t nfl_staging_size(const nfl_driver* d) {
  return d->buffer_size != 0 ? d->buffer_size : nfl_default_staging_size;
}
constexpr int nfl_slot_count = 8;

// Decompresses the block of one chunk (nfl_decompress.cpp). Every
// decompression job runs it, whatever its slot, through the one shared
// descriptor nflJqDecompressModule.
void nfl_decompress_job(jq_job* job);
extern jq_job_descriptor nflJqDecompressModule;

// A slot's job type: id -1 when it could not be registered; the slot is then
// never used.
struct nfl_decompression_slot {
  job_type type{"nflJqDecompressModule", nfl_decompress_job};
  uint32_t in_use;
};

struct nfl_library {
  nflInitParams params;
  nfl_driver** drivers;
  uint32_t driver_count;
  nfl_handle_pool requests;
  nfl_handle_pool chunks;
  nfl_handle_pool files;
  nfl_report* reports;
  uint8_t* device_data;
  uint32_t device_data_stride;
  uint32_t block_size;  // what nflInit measured
  bool initialised;
  bool started;
  HANDLE mutex;
  HANDLE work_event;
  HANDLE thread;
  volatile LONG stop;
  nfl_decompression_slot slots[nfl_slot_count];
};

extern nfl_library nfl_lib;

// The one driver of this program.
extern nfl_driver nfd_win32_driver;

// The library mutex (thread mode 1; nothing in thread mode 0). Recursive.
void nfl_lock();
void nfl_unlock();
// Tells nflUpdate that a request may have become reportable (thread mode 1).
void nfl_note_reports_due();
// The same, only when a request is completed, cancelled or failed (with the
// mutex held): a pass that reported nothing new leaves nflUpdate off the mutex.
void nfl_note_reports_if_due();
// Whether a request is completed, cancelled or failed and not yet reported.
bool nfl_reports_waiting();

// Records by handle (null for an invalid one).
nfl_request* nfl_request_of(int32_t handle);
nfl_file* nfl_file_of(int32_t handle);
void* nfl_device_data_of(const nfl_file* file);

// Opens a deferred file on the first driver bit of its mask that works.
bool nfl_open_deferred(nfl_file* file);
// The cancel step shared by cancelling, closing and scheduling.
void nfl_cancel_request(nfl_request* request);
// Marks a request failed, with the report already given.
void nfl_fail_request(nfl_request* request);

// Driver and scheduling (nfl_driver.cpp).
int32_t nfs_start_io(nfl_driver* driver, const nfl_piece* piece);
int32_t nfs_start_request(nfl_driver* driver, nfl_request* request);
int32_t nfsUpdateDriver(nfl_driver* driver);
nfl_request* nfs_pick_request(nfl_driver* driver);
int32_t nfs_update_all();
// The driver passes of one wake of the driver thread (or one nflUpdate in
// thread mode 0): a pass, and further passes while a transfer's completion
// is already queued to this thread. Its result is that of the last pass.
int32_t nfs_drive();
void nfs_release_buffer(nfl_driver* driver, int32_t index);
void nfs_release_request_buffers(int32_t request);
DWORD WINAPI nfl_driver_thread(LPVOID parameter);
// The decompression slot (job type) whose blocks the thread that drives the
// passes (the driver thread, or nflUpdate's caller in thread mode 0) may
// decompress itself: one a staging buffer waits on while no driver has a
// transfer under way (so none can read before a buffer is decompressed);
// -1 otherwise.
int32_t nfs_slot_to_help();
// Decompression blocks handed to the job queue whose jobs have not started
// yet (read without the library's lock), and one of them run on the calling
// thread: false when none was there to take. nflUpdate's caller in thread
// mode 1 runs one rather than return with nothing done.
uint32_t nfs_blocks_queued();
bool nfs_run_queued_block();
// Forgets the count (at start-up: no job of the library is queued then).
void nfs_reset_blocks_queued();
// Lets the calling thread's transfer in flight end (cancelling it) so that no
// device writes into the staging buffers afterwards.
void nfs_drain_transfers();
const char* nfs_state_name(uint32_t state);

// Decompression (nfl_decompress.cpp).
// Checks the piece's block headers and gives its blocks chunk records; false
// (reported) when a header does not fit the piece or the request.
bool nfs_queue_chunks(nfl_driver* driver, nfl_request* request, int32_t buffer_index, uint32_t piece_bytes);
void nfs_update_chunks(nfl_driver* driver);
// A request whose bytes are all read and whose chunks have all finished
// becomes completed, or failed when the blocks did not fill its size.
void nfs_settle_request(nfl_driver* driver, nfl_request* request);
// Returns once no decompression job is still waking the driver thread (the
// work event may then be closed).
void nfs_wait_for_decompression_wakes();
// The driver thread's sleep while a staging buffer decompresses. The job
// that ends a buffer's last block counts the buffer freed and sets the work
// event only when the driver thread is asleep (or about to be), so a wake
// costs a kernel call only when one is needed. The thread reads the count
// before its pass and, after it, asks whether it may sleep: false when a
// buffer was freed since (it passes again at once); true once it is marked
// asleep, and then a job that frees a buffer sets the event. It marks itself
// awake again after the wait.
uint32_t nfs_buffers_freed();
bool nfs_driver_may_sleep(uint32_t freed_seen);
void nfs_driver_awake();

// The Win32 device (nfd_win32.cpp).
int32_t nfd_resolve_path(uint32_t bit, const char* path, char* out, uint32_t out_size);
int32_t nfd_open(void* device_data, const char* path, uint32_t mode, uint32_t size);
int32_t nfd_close(void* device_data);
int32_t nfd_get_size(void* device_data, uint32_t size[2]);
int32_t nfd_start_transfer(nfl_driver* driver, void* device_data, uint32_t direction, uint32_t offset, void* buffer,
                           uint32_t size);
void nfdIoCompleted(nfl_driver* driver, uint32_t bytes, uint32_t error);
int32_t nfd_cancel(void* device_data);
int32_t nfd_poll();

