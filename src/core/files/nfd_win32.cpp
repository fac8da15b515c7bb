// The Win32 file device: overlapped, unbuffered reads with completion
// routines. One transfer is in flight per process; its routine runs inside
// nfd_poll's alertable wait on the thread that started it.
#include <cstring>

#include "core/debug/debug.h"
#include "core/files/nfl_records.h"
#include "win32/windows.h"

namespace {

// Must stay a power of two, because round_to_sector turns it into a bit mask.
constexpr uint32_t sector_size = 2048;

// Windows uses this record until the transfer completes, so it can't live on the stack of
// nfd_start_transfer. There is one record, so a second transfer must not start before the first
// has ended.
OVERLAPPED transfer_record;
nfl_driver* transfer_driver = nullptr;
HANDLE transfer_event = nullptr;

// Rounds up: 1 gives 2048, 2048 stays 2048, 2049 gives 4096, and 0 stays 0.
uint32_t round_to_sector(uint32_t size) { return (size + sector_size - 1) & ~(sector_size - 1); }

// Windows passes the error first and the byte count second; nfdIoCompleted takes them the other
// way round.
void CALLBACK io_routine(DWORD error, DWORD bytes, LPOVERLAPPED overlapped) {
  nfdIoCompleted(transfer_driver, bytes, error);
  overlapped->hEvent = nullptr;
}

void device_startup(nfl_driver*) {
  if (transfer_event == nullptr) transfer_event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
}

void device_shutdown(nfl_driver*) {
  if (transfer_event != nullptr) CloseHandle(transfer_event);
  transfer_event = nullptr;
  transfer_driver = nullptr;
}

// The slot is raw bytes, so the handle is copied out with memcpy, just as nfd_open copied it in.
HANDLE handle_in(void* device_data) {
  HANDLE h;
  memcpy(&h, device_data, sizeof h);
  return h;
}

}  // namespace

// The table below writes out four buffers with owner -1; with a larger count the further ones
// would not get that mark.
static_assert(nfl_staging_count == 4, "every staging buffer starts free");

nfl_driver nfd_win32_driver = {
    "PC(Win32)",
    2,
    device_startup,
    device_shutdown,
    0x3,
    nfd_resolve_path,
    sizeof(HANDLE),
    alignof(HANDLE),
    nfd_open,
    nfd_close,
    nfd_get_size,
    nfd_start_transfer,
    nfd_cancel,
    nfd_poll,
    4,
    0x1000,
    0x800,
    0,
    {{-1, nullptr}, {-1, nullptr}, {-1, nullptr}, {-1, nullptr}},
    0,
    0,
    0,
    0,
    {0, 0, nullptr, -1, nullptr, 0, 0xFFFFFFFFu, -1},
    nfl_driver_idle,
    {},
};

// Bits 1 and 2 are the ones in the driver's accept mask of 0x3. On a non-zero result the opening
// code moves on to the next bit of its mask.
int32_t nfd_resolve_path(uint32_t bit, const char* path, char* out, uint32_t out_size) {
  if (bit != 1 && bit != 2) return 4;
  const size_t length = strlen(path);
  // The terminator needs room too: with an out_size of 256, a path of 255 characters fits and one
  // of 256 is refused.
  if (length >= out_size) {
    debug_printf("NFL: path of %u characters refused: %.64s...\n", static_cast<unsigned>(length), path);
    return 4;
  }
  memcpy(out, path, length + 1);
  return 0;
}

int32_t nfd_open(void* device_data, const char* path, uint32_t mode, uint32_t size) {
  DWORD access = 0;
  DWORD share = 0;
  if (mode & nfl_mode_read) {
    access |= GENERIC_READ;
    share |= FILE_SHARE_READ;
  }
  if (mode & nfl_mode_write) {
    access |= GENERIC_WRITE;
    share |= FILE_SHARE_WRITE;
  }
  const DWORD disposition = (mode & nfl_mode_create) ? CREATE_ALWAYS : OPEN_EXISTING;
  DWORD flags = FILE_FLAG_OVERLAPPED;
  // Unbuffered access demands whole sectors. Reads are rounded up to them, but writes pass their
  // exact size, so a handle opened for writing stays buffered.
  if (!(mode & nfl_mode_write)) flags |= FILE_FLAG_NO_BUFFERING;
  HANDLE h = CreateFileA(path, access, share, nullptr, disposition, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 1;
  if (mode & nfl_mode_create) {
    // Gives the new file its full length up front, then moves the pointer back to the start.
    SetFilePointer(h, static_cast<LONG>(size), nullptr, FILE_BEGIN);
    SetEndOfFile(h);
    SetFilePointer(h, 0, nullptr, FILE_BEGIN);
  }
  memcpy(device_data, &h, sizeof h);
  return 0;
}

int32_t nfd_close(void* device_data) { return CloseHandle(handle_in(device_data)) ? 0 : 1; }

int32_t nfd_get_size(void* device_data, uint32_t size[2]) {
  // The callers in nfl.cpp take the file size from size[1].
  size[0] = 0;
  size[1] = GetFileSize(handle_in(device_data), nullptr);
  return 0;
}

int32_t nfd_start_transfer(nfl_driver* driver, void* device_data, uint32_t direction, uint32_t offset, void* buffer,
                           uint32_t size) {
  HANDLE h = handle_in(device_data);
  memset(&transfer_record, 0, sizeof transfer_record);
  // The offset is passed on unrounded, so for an unbuffered handle the caller must give a multiple
  // of the sector size.
  transfer_record.Offset = offset;
  transfer_record.OffsetHigh = 0;
  transfer_record.hEvent = transfer_event;
  transfer_driver = driver;
  BOOL ok;
  if (direction == 0) {
    // Unbuffered reads go in whole sectors; the device reports what it moved.
    const uint32_t asked = round_to_sector(size);
    ok = ReadFileEx(h, buffer, asked, &transfer_record, io_routine);
    if (!ok && GetLastError() == ERROR_HANDLE_EOF) {
      // Ask again for what the file still holds, in whole sectors and never
      // more than the first request (the buffer holds no more).
      const uint32_t file_size = driver->piece.file_size;
      // With a file of 5000 bytes, an offset of 4096 and 4096 asked, 904 bytes remain, which round
      // up to 2048.
      uint32_t rest = file_size > offset ? round_to_sector(file_size - offset) : 0;
      if (rest > asked) rest = asked;
      ok = ReadFileEx(h, buffer, rest, &transfer_record, io_routine);
    }
  } else {
    ok = WriteFileEx(h, buffer, size, &transfer_record, io_routine);
  }
  if (!ok) {
    debug_printf("NFL: windows file error %d", static_cast<int>(GetLastError()));
    return 1;
  }
  return 0;
}

// Moves the driver on from the state it was in when the transfer ended. After a cancel the outcome
// is always cancelled, whatever the error code says, since a transfer may still finish before the
// cancel reaches it.
void nfdIoCompleted(nfl_driver* driver, uint32_t bytes, uint32_t error) {
  if (driver == nullptr) return;
  switch (driver->state) {
    case nfl_driver_in_flight:
      if (error == 0) {
        driver->bytes_transferred = bytes;
        driver->state = nfl_driver_done;
      } else {
        driver->state = nfl_driver_device_error;
      }
      break;
    case nfl_driver_cancel_issued:
      driver->state = nfl_driver_cancelled;
      break;
    default:
      debug_printf("nfdIoCompleted: called in inappopriate state %s", nfs_state_name(driver->state));
      break;
  }
}

// CancelIo reaches only transfers started by the calling thread, so this must run on the thread
// that called nfd_start_transfer.
int32_t nfd_cancel(void* device_data) { return CancelIo(handle_in(device_data)) ? 0 : 1; }

int32_t nfd_poll() {
  // A zero wait that is alertable: completion routines already queued for this thread run now, and
  // with none queued the call doesn't block.
  SleepEx(0, TRUE);
  return 0;
}
