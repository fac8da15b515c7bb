#pragma once
// The file library: asynchronous reads of game data.
//
// A caller opens a file by name, submits read requests (file offset,
// destination, sizes, compressed or not, a priority and a completion
// callback) and learns each request's outcome through its callback, which
// nflUpdate calls on the main thread. Underneath, a driver reads the data in
// pieces of at most 512 KB into four staging buffers (on the driver thread in
// thread mode 1, inside nflUpdate in thread mode 0); compressed data is a run
// of LZO1X blocks decompressed straight into the destination as jobs on the
// job queue. All records come from one memory block sized at start-up; files
// and requests are addressed by handles that carry a generation count, so a
// stale handle is refused.
//
// Start-up: nflInit(params) -> size; allocate that many bytes; nfl_start(block).
// Shut-down: nflShutdown(), then free the block.

#include <cstddef>
#include <cstdint>

struct nflInitParams {
  uint32_t max_open_files;            // 128 (1,024 when building packs)
  uint32_t max_requests;              // 64
  uint32_t max_decompression_chunks;  // 64
  int32_t buffer_mode;                // 3; -1 keeps each driver's own
  uint32_t thread_mode;               // 1: a driver thread reads; 0: nflUpdate reads
};
static_assert(sizeof(nflInitParams) == 20, "five 32-bit fields");

// Open mode flags.
enum : uint32_t {
  nfl_mode_read = 0x01,
  nfl_mode_write = 0x02,
  nfl_mode_create = 0x04,           // created (or emptied) at the size passed in
  nfl_mode_deferred = 0x08,         // opened on its device by the first request that needs it
  nfl_mode_close_when_done = 0x10,  // set by closing while cancelled requests are still to go
};

// Driver mask bits accepted by the Win32 driver ("PC(Win32)").
constexpr uint32_t nfl_driver_mask_pc = 0x3;

// Completion statuses.
enum : int32_t {
  nfl_status_done = 0,       // every byte is in the destination
  nfl_status_cancelled = 1,  // by the caller, by closing its file, or its file failed to open
  nfl_status_failed = 3,     // a read failed or the data was bad; cancel the request to release it
};

// Called on the thread that runs nflUpdate, without the library's lock.
typedef void (*nfl_callback)(int32_t status, int32_t request, void* user_value);

// The request parameter block: eleven 32-bit words.
struct nfl_request_params {
  int32_t file;            // file handle
  nfl_callback callback;   // or null
  uint32_t direction;      // 0 read, 1 write
  int32_t priority;        // higher runs first; equal ones in submission order
  uint32_t offset;         // file offset (a multiple of 2048 for unbuffered reads)
  void* destination;       // read: where the data goes; write: the bytes to write
  uint32_t compressed;     // non-zero: the bytes read are LZO1X blocks
  uint32_t size;           // bytes in the destination (the uncompressed size)
  uint32_t read_size;      // bytes to read from the file (the stored size)
  uint32_t timeout_ms;     // 0 = none; kept for callers, the library does not act on it
  void* user_value;        // handed to the callback
};
static_assert(sizeof(nfl_request_params) == 44, "the request block is eleven 32-bit words");
static_assert(offsetof(nfl_request_params, destination) == 20, "destination is word 5");
static_assert(offsetof(nfl_request_params, user_value) == 40, "user value is word 10");

// Copies the parameters (null keeps the defaults: 64 files, 256 requests, no
// decompression chunks, buffer mode 3, thread mode 0), sets up the drivers and
// the decompression job types, and returns the size of the block the library needs.
uint32_t nflInit(const nflInitParams* params);
// Lays the library out in the block (of the size nflInit returned), creates
// the handle pools and, in thread mode 1, the driver thread. False when the
// block does not hold the layout (reported); the library then stays unusable.
bool nfl_start(void* block);
// Reports finished requests to their callbacks and releases them; in thread
// mode 0 it also advances the drivers. Once per frame, and in loading waits.
// With job workers it may decompress one block of a read before it returns
// (thread mode 0: when every staging buffer waits for its blocks; thread
// mode 1: when there is nothing to report and a block waits in the queue).
void nflUpdate();
// Stops and joins the driver thread, lets transfers in flight and running
// decompression end, and undoes nflInit. The caller then frees the block.
void nflShutdown();

// Opens `path` through the first driver bit of `mask` that works. `size`:
// in, the size to create at (nfl_mode_create); out, the file size. Returns a
// file handle, or -1.
int32_t nfl_open(uint32_t driver_mask, const char* path, uint32_t mode, uint32_t* size);
int32_t nfl_open_read(uint32_t driver_mask, const char* path);
// Cancels the file's requests; with `cancel` set the file stays until they
// have been reported, otherwise it is released at once.
void nflCloseFile(int32_t file, bool cancel);
void nfl_close(int32_t file);  // nflCloseFile(file, true)

// A request handle, or -1 (bad file handle, no free request record).
int32_t nfl_submit(const nfl_request_params* params);
// The request ends with status 1 (unless it had already completed).
void nfl_cancel(int32_t request);

// The worst driver state: 2 a device error, 1 reading or cancelling, 0 all
// idle, -1 without drivers. `driver_count` (may be null) gets the number of drivers.
int32_t nfl_driver_status(uint32_t* driver_count);

// Waits, in real time and for at most `timeout_ms`, until no request is
// being worked on: every live request has been read (and decompressed),
// cancelled or failed, so the next nflUpdate reports it. A run that steps
// its game clock a fixed amount a frame waits here before each frame, so
// the frame in which a read completes does not depend on the machine's
// speed. True when quiet (at once without a started library or without the
// driver thread, whose work nflUpdate does); false after the time-out
// (reported).
bool nfl_wait_until_quiet(uint32_t timeout_ms);

// Lays the library's memory out in `block` of `block_size` bytes, or only
// measures it when `block` is null. Returns the bytes used.
uint32_t nfsPreAllocate(void* block, uint32_t block_size);
