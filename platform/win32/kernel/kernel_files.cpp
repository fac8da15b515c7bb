// Synchronous files over POSIX descriptors. Every path goes through the
// host mapping (common/host_path.h); errors come back as Windows numbers.
#include "win32/kernel/kernel_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>

#include "common/call_log.h"
#include "common/host_path.h"
#include "win32/kernel/kernel_control.h"
#include "win32/kernel/kernel_errors.h"

namespace platform::win32 {
namespace {

// Faults set for one path. An error of 0 means none; the write limit uses -1 for none, because a
// limit of 0 is a real request: write nothing and report success. `open_error` stays until it is
// cleared, while the `next_` fields are each taken once and put back to their idle value.
struct path_faults {
  DWORD open_error = 0;
  DWORD next_read_error = 0;
  DWORD next_write_error = 0;
  int64_t next_write_limit = -1;
  DWORD next_start_error = 0;
  DWORD next_flush_error = 0;
  DWORD next_close_error = 0;
  DWORD next_rename_error = 0;
};

// `mutex` guards `by_path`. The refusal counter is atomic because it is raised and read without
// that lock.
struct fault_table {
  std::mutex mutex;
  std::map<std::string, path_faults> by_path;
  std::atomic<uint64_t> alignment_refusals{0};
};

// Allocated once and never freed, so threads or static destructors still running at process exit
// find a live table.
fault_table& faults() {
  static fault_table* t = new fault_table;
  return *t;
}

// Brings Windows and host spellings of a path to one absolute host path. CreateFileA stores the
// same form in `file_object::host_path`, which is what lets a fault set by name meet a transfer
// made by handle.
std::string fault_key(const std::string& path) {
  return host_path_absolute(host_path_from_windows(path));
}

// Expects a path already in `fault_key` form. The error is read without being reset, so each open
// of the path fails until the fault is cleared.
DWORD open_fault(const std::string& host_path) {
  fault_table& t = faults();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.by_path.find(host_path);
  return it == t.by_path.end() ? 0 : it->second.open_error;
}

// A one-shot fault: its value for `host_path`, and the field reset to `none`.
template <class T>
T take_fault(const std::string& host_path, T path_faults::*field, T none) {
  fault_table& t = faults();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.by_path.find(host_path);
  if (it == t.by_path.end()) return none;
  // Reading and resetting under one lock means that two threads working on the same path cannot
  // both take a single fault.
  T value = it->second.*field;
  it->second.*field = none;
  return value;
}

// Creates the path's entry when needed and changes one field, so different faults can wait on the
// same path together. Setting a field to its idle value cancels that fault.
template <class T>
void set_fault(const std::string& path, T path_faults::*field, T value) {
  fault_table& t = faults();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.by_path[fault_key(path)].*field = value;
}

// Eight digits with the prefix and terminator take 11 characters, so the buffer cannot be overrun.
std::string hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08" PRIX32, value);
  return text;
}

// 100 ns intervals between 1601-01-01 and 1970-01-01.
constexpr int64_t filetime_unix_epoch = 116444736000000000LL;

// Goes through uint64_t so that the split into halves works on the plain bit pattern, also for a
// negative count.
FILETIME filetime_of_ticks(int64_t ticks) {
  FILETIME f;
  f.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) & 0xFFFFFFFFu);
  f.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
  return f;
}

// One tick is 100 ns: a second is 10,000,000 ticks, and leftover nanoseconds are cut, so 250 ns
// counts as 2 ticks.
FILETIME filetime_from(const timespec& t) {
  return filetime_of_ticks(filetime_unix_epoch + static_cast<int64_t>(t.tv_sec) * 10000000LL + t.tv_nsec / 100);
}

// The inverse of `filetime_of_ticks`: high 1 and low 2 give 4294967298. A FILETIME with its top
// bit set comes out negative, which FileTimeToSystemTime refuses.
int64_t ticks_of(const FILETIME& f) {
  return static_cast<int64_t>((static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime);
}

// Reads until `size` bytes or the end of the file; at `*offset` when given
// (the file position untouched), else at the file position.
bool read_all(int fd, void* buffer, DWORD size, const uint64_t* offset, DWORD* done) {
  char* at = static_cast<char*>(buffer);
  DWORD total = 0;
  while (total < size) {
    // A short read is continued from where it stopped: `total` moves both the buffer and, for a
    // positioned read, the file offset.
    ssize_t n = offset ? ::pread(fd, at + total, size - total, static_cast<off_t>(*offset + total))
                       : ::read(fd, at + total, size - total);
    if (n < 0) {
      // Interrupted by a signal before any data moved, so the same read is tried again.
      if (errno == EINTR) continue;
      *done = total;
      return false;
    }
    // End of file is a success with a short count; callers must look at `*done` to notice it.
    if (n == 0) break;
    total += static_cast<DWORD>(n);
  }
  *done = total;
  return true;
}

// The counterpart of `read_all`: keeps going after partial writes and signals. On failure `*done`
// tells how many bytes had already reached the file, which WriteFile passes on to its caller.
bool write_all(int fd, const void* buffer, DWORD size, const uint64_t* offset, DWORD* done) {
  const char* at = static_cast<const char*>(buffer);
  DWORD total = 0;
  while (total < size) {
    ssize_t n = offset ? ::pwrite(fd, at + total, size - total, static_cast<off_t>(*offset + total))
                       : ::write(fd, at + total, size - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      *done = total;
      return false;
    }
    total += static_cast<DWORD>(n);
  }
  *done = total;
  return true;
}

// Synchronous completion of a transfer named by an OVERLAPPED: the status
// words are filled in and the event, if any, is set.
void complete_in_place(LPOVERLAPPED o, DWORD error, DWORD bytes) {
  // A success status or the error merged into the error base; GetOverlappedResult strips the base
  // again to recover the error number.
  o->Internal = error == ERROR_SUCCESS ? overlapped_status_success : overlapped_status_error_base | error;
  o->InternalHigh = bytes;
  if (o->hEvent) SetEvent(o->hEvent);
}

// What ReadFile and WriteFile check before the transfer: the handle, its
// access and the buffer, the OVERLAPPED an overlapped file needs, the
// unbuffered rules and an injected fault; an overlapped file's transfer is
// started here. Null when the call ends here, with the last error set.
std::shared_ptr<file_object> transfer_begin(HANDLE handle, void* buffer, DWORD size, bool write,
                                            LPOVERLAPPED overlapped, uint64_t* offset) {
  // The returned pointer keeps the file object alive for the whole transfer, even if the handle
  // table drops it meanwhile.
  auto file = file_of(handle);
  if (!file) return nullptr;
  if (!(file->access & (write ? GENERIC_WRITE : GENERIC_READ)) || (buffer == nullptr && size > 0)) {
    SetLastError(buffer == nullptr ? ERROR_NOACCESS : ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // A handle opened for overlapped use has nowhere to report its completion without the
  // OVERLAPPED.
  if (file->overlapped() && overlapped == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  *offset = overlapped ? overlapped_offset(overlapped) : static_cast<uint64_t>(::lseek(file->fd, 0, SEEK_CUR));
  // The transfer is handed over here, so the null return does not mean failure: ERROR_IO_PENDING
  // as the last error says that it was started. The checks below apply to synchronous handles.
  if (file->overlapped()) {
    DWORD refused = overlapped_start(file, buffer, size, *offset, write, overlapped, nullptr);
    SetLastError(refused ? refused : ERROR_IO_PENDING);
    return nullptr;
  }
  if (!unbuffered_transfer_allowed(*file, buffer, *offset, size)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Taken last, so a call refused by the checks above leaves the one-shot fault in place for the
  // next valid transfer.
  if (DWORD injected = write ? take_write_fault(file->host_path) : take_read_fault(file->host_path)) {
    // The completion may set an event, so the last error is set after it and is the one that the
    // caller sees.
    if (overlapped) complete_in_place(overlapped, injected, 0);
    SetLastError(injected);
    return nullptr;
  }
  return file;
}

}  // namespace

// Null means that the handle does not name an open file, and the last error is then already set;
// callers can return at once.
std::shared_ptr<file_object> file_of(HANDLE handle) {
  auto file = handle_lookup_as<file_object>(handle);
  if (!file) SetLastError(ERROR_INVALID_HANDLE);
  return file;
}

// Buffer address, file offset and length must all be multiples of the sector size; a length of 0
// passes. Files opened with buffering are not checked. A refusal is counted and logged here, while
// the caller sets the last error.
bool unbuffered_transfer_allowed(const file_object& file, const void* buffer, uint64_t offset, DWORD size) {
  if (!file.unbuffered()) return true;
  bool ok = reinterpret_cast<uintptr_t>(buffer) % unbuffered_sector == 0 && offset % unbuffered_sector == 0 &&
            size % unbuffered_sector == 0;
  if (!ok) {
    faults().alignment_refusals.fetch_add(1);
    call_log_record("win32", "unbuffered transfer refused",
                    file.windows_path + " offset=" + std::to_string(offset) + " size=" + std::to_string(size));
  }
  return ok;
}

DWORD take_close_fault(HANDLE handle) {
  // Looks the handle up directly because `file_of` would set ERROR_INVALID_HANDLE, and a handle of
  // another kind is no error here: it simply has no file fault.
  auto file = handle_lookup_as<file_object>(handle);
  return file ? take_fault(file->host_path, &path_faults::next_close_error, DWORD{0}) : 0;
}

DWORD take_read_fault(const std::string& host_path) {
  return take_fault(host_path, &path_faults::next_read_error, DWORD{0});
}

DWORD take_write_fault(const std::string& host_path) {
  return take_fault(host_path, &path_faults::next_write_error, DWORD{0});
}

// Gives -1 when no limit is set, so callers must test for `>= 0` and not for nonzero.
int64_t take_short_write(const std::string& host_path) {
  return take_fault(host_path, &path_faults::next_write_limit, int64_t{-1});
}

DWORD take_start_fault(const std::string& host_path) {
  return take_fault(host_path, &path_faults::next_start_error, DWORD{0});
}

}  // namespace platform::win32

namespace platform::kernel_control {

using namespace platform::win32;

void fail_open(const std::string& path, uint32_t error) { set_fault(path, &path_faults::open_error, DWORD{error}); }

void fail_next_read(const std::string& path, uint32_t error) { set_fault(path, &path_faults::next_read_error, DWORD{error}); }

void fail_next_write(const std::string& path, uint32_t error) { set_fault(path, &path_faults::next_write_error, DWORD{error}); }

// Widening to 64 bits keeps every possible byte count at 0 or above, apart from the -1 that means
// no limit.
void short_next_write(const std::string& path, uint32_t bytes) { set_fault(path, &path_faults::next_write_limit, int64_t{bytes}); }

void refuse_next_transfer(const std::string& path, uint32_t error) { set_fault(path, &path_faults::next_start_error, DWORD{error}); }

void fail_next_flush(const std::string& path, uint32_t error) { set_fault(path, &path_faults::next_flush_error, DWORD{error}); }

void fail_next_close(const std::string& path, uint32_t error) { set_fault(path, &path_faults::next_close_error, DWORD{error}); }

void fail_next_rename(const std::string& path, uint32_t error) { set_fault(path, &path_faults::next_rename_error, DWORD{error}); }

// Clears lasting and one-shot faults alike. The count of unbuffered refusals is left as it is, so
// a test should compare it before and after.
void clear_file_faults() {
  std::lock_guard<std::mutex> lock(faults().mutex);
  faults().by_path.clear();
}

uint64_t unbuffered_refusals() { return faults().alignment_refusals.load(); }

}  // namespace platform::kernel_control

using namespace platform::win32;
using platform::call_log_record;

// Turns the Windows access and disposition into open flags, refuses anything but a regular file
// when data access is wanted, and wraps the descriptor in a `file_object` behind a new handle. The
// share mode is recorded in the object and not enforced here; the security attributes and template
// are ignored.
HANDLE CreateFileA(LPCSTR file_name, DWORD desired_access, DWORD share_mode, LPSECURITY_ATTRIBUTES,
                   DWORD creation_disposition, DWORD flags_and_attributes, HANDLE) {
  if (file_name == nullptr || file_name[0] == '\0') {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  const std::string host = platform::host_path_from_windows(file_name);
  // `host` goes to the system calls; `key` is the absolute form used for fault lookup and kept in
  // the object.
  const std::string key = platform::host_path_absolute(host);
  std::string record = std::string(file_name) + " access=" + hex(desired_access) + " share=" + hex(share_mode) +
                       " disposition=" + std::to_string(creation_disposition) +
                       " flags=" + hex(flags_and_attributes);

  int mode = 0;
  const bool reads = (desired_access & GENERIC_READ) != 0;
  const bool writes = (desired_access & GENERIC_WRITE) != 0;
  if (reads && writes) {
    mode = O_RDWR;
  } else if (writes) {
    mode = O_WRONLY;
  } else if (reads) {
    mode = O_RDONLY;
  } else {
    mode = O_PATH;  // no data access: attributes, size and times only
  }
  switch (creation_disposition) {
    // O_EXCL makes the existence check and the creation one step, so of two racing creators one
    // fails with EEXIST.
    case CREATE_NEW: mode |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: mode |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: mode |= O_CREAT; break;
    case TRUNCATE_EXISTING:
      // Truncating changes the file, so it needs write access; without it the call ends before
      // anything is opened.
      if (!writes) {
        call_log_record("win32", "CreateFileA", record + " -> refused");
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
      }
      mode |= O_TRUNC;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
  }
  // O_PATH makes open ignore the create and truncate flags. An access of 0 with CREATE_ALWAYS
  // therefore opens for reading, although `access` in the object stays 0 and ReadFile still
  // refuses the handle.
  if ((mode & O_PATH) && (mode & (O_CREAT | O_TRUNC))) {
    mode &= ~O_PATH;  // creating needs a real descriptor
    mode |= O_RDONLY;
  }

  // Checked before the host is touched, so an injected failure neither creates nor truncates the
  // file.
  if (DWORD injected = open_fault(key)) {
    call_log_record("win32", "CreateFileA", record + " -> injected error " + std::to_string(injected));
    SetLastError(injected);
    return INVALID_HANDLE_VALUE;
  }

  struct stat before;
  // Has to be asked before the open, which may create the file; afterwards a new file and an old
  // one look the same.
  const bool existed = ::stat(host.c_str(), &before) == 0;
  // The host would let a folder be opened for reading, so it is refused here.
  if (existed && S_ISDIR(before.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    call_log_record("win32", "CreateFileA", record + " -> folder");
    return INVALID_HANDLE_VALUE;
  }
  // Only regular files hold data: a pipe, a device or a socket named as a
  // data file is refused before it can block the caller (opening a pipe for
  // reading waits for a writer, and a read from one for its data). The open
  // itself does not wait (O_NONBLOCK; a pipe without a reader refuses a
  // writer with ENXIO); the descriptor's type is then read from the
  // descriptor itself, not the path, which may have changed since the look
  // above, and a file keeps blocking transfers.
  const bool data_access = (mode & O_PATH) == 0;
  int fd = ::open(host.c_str(), mode | O_CLOEXEC | (data_access ? O_NONBLOCK : 0), 0666);
  if (fd < 0 && data_access && errno == ENXIO) {
    call_log_record("win32", "CreateFileA", record + " -> not a file");
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  if (fd < 0) {
    int e = errno;
    // A missing name is split into missing folder or missing file. EEXIST comes from CREATE_NEW
    // and gets ERROR_FILE_EXISTS, where the general table would answer ERROR_ALREADY_EXISTS.
    DWORD error = e == ENOENT ? missing_path_error(key) : (e == EEXIST ? ERROR_FILE_EXISTS : error_from_errno(e));
    call_log_record("win32", "CreateFileA", record + " -> error " + std::to_string(error));
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  // O_PATH descriptors skip this: they carry no data, and the host refuses to change their status
  // flags.
  if (data_access) {
    struct stat opened;
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      ::close(fd);
      call_log_record("win32", "CreateFileA", record + " -> not a file");
      SetLastError(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
  }
  auto file = std::make_shared<file_object>();
  file->fd = fd;
  file->host_path = key;
  file->windows_path = file_name;
  file->access = desired_access;
  file->share = share_mode;
  file->flags = flags_and_attributes;
  HANDLE handle = handle_insert(file);
  call_log_record("win32", "CreateFileA", record + " -> ok");
  const bool reports_existing =
      existed && (creation_disposition == CREATE_ALWAYS || creation_disposition == OPEN_ALWAYS);
  // These two dispositions succeed whether or not the file was there, and the last error is how
  // the caller learns which it was. Success must therefore set it as well, or an older error would
  // be misread.
  SetLastError(reports_existing ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

// A synchronous read ends here with its result. For an overlapped handle, `transfer_begin` has
// already started the transfer and FALSE with ERROR_IO_PENDING is the normal answer.
BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD bytes_to_read, LPDWORD bytes_read, LPOVERLAPPED overlapped) {
  // Zeroed first so that each early return leaves a defined count.
  if (bytes_read) *bytes_read = 0;
  uint64_t offset = 0;
  auto file = transfer_begin(handle, buffer, bytes_to_read, false, overlapped, &offset);
  if (!file) return FALSE;
  const bool positioned = overlapped != nullptr;
  DWORD done = 0;
  bool ok = read_all(file->fd, buffer, bytes_to_read, positioned ? &offset : nullptr, &done);
  if (!ok) {
    // errno is turned into an error number before the completion, whose SetEvent could change
    // errno.
    DWORD error = error_from_errno(errno);
    if (positioned) complete_in_place(overlapped, error, done);
    SetLastError(error);
    return FALSE;
  }
  if (bytes_read) *bytes_read = done;
  // pread leaves the file position alone, while a synchronous Windows handle moves it past the
  // transferred bytes, so it is moved by hand. A read of 100 bytes at offset 4096 leaves the
  // position at 4196.
  if (positioned) {
    ::lseek(file->fd, static_cast<off_t>(offset + done), SEEK_SET);
    // A positioned read that starts at or past the end fails with EOF.
    if (done == 0 && bytes_to_read > 0) {
      complete_in_place(overlapped, ERROR_HANDLE_EOF, 0);
      SetLastError(ERROR_HANDLE_EOF);
      return FALSE;
    }
    complete_in_place(overlapped, ERROR_SUCCESS, done);
  }
  // A read without an OVERLAPPED that finds the end of the file also arrives here: TRUE with a
  // count of 0.
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD bytes_to_write, LPDWORD bytes_written,
               LPOVERLAPPED overlapped) {
  if (bytes_written) *bytes_written = 0;
  uint64_t offset = 0;
  auto file = transfer_begin(handle, const_cast<void*>(buffer), bytes_to_write, true, overlapped, &offset);
  if (!file) return FALSE;
  const bool positioned = overlapped != nullptr;
  DWORD size = bytes_to_write;
  int64_t limit = take_short_write(file->host_path);
  // A limit of 10 on a 64-byte write stores 10 bytes and returns TRUE with a count of 10; a limit
  // at or above the size changes nothing, but is used up.
  if (limit >= 0 && static_cast<uint64_t>(limit) < size) size = static_cast<DWORD>(limit);
  DWORD done = 0;
  bool ok = write_all(file->fd, buffer, size, positioned ? &offset : nullptr, &done);
  if (!ok) {
    DWORD error = errno == ENOSPC ? ERROR_DISK_FULL : error_from_errno(errno);
    // The general table maps EIO to a read fault, so a write has to replace it.
    if (errno == EIO) error = ERROR_WRITE_FAULT;
    if (positioned) complete_in_place(overlapped, error, done);
    if (bytes_written) *bytes_written = done;
    SetLastError(error);
    return FALSE;
  }
  // The position moves before the completion sets the event, so a thread woken by the event finds
  // it updated.
  if (positioned) ::lseek(file->fd, static_cast<off_t>(offset + done), SEEK_SET);
  if (positioned) complete_in_place(overlapped, ERROR_SUCCESS, done);
  if (bytes_written) *bytes_written = done;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL GetOverlappedResult(HANDLE handle, LPOVERLAPPED overlapped, LPDWORD bytes, BOOL wait) {
  if (!file_of(handle)) return FALSE;
  if (overlapped == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The status word decides, not the event. The acquire load makes what was written before the
  // status was published, such as the byte count, visible here.
  if (__atomic_load_n(&overlapped->Internal, __ATOMIC_ACQUIRE) == overlapped_status_pending) {
    if (!wait || overlapped->hEvent == nullptr) {
      SetLastError(ERROR_IO_INCOMPLETE);
      return FALSE;
    }
    // Waits in steps of 1 ms and looks at the status again each time, so the loop still ends if
    // another waiter used up the event's signal.
    while (__atomic_load_n(&overlapped->Internal, __ATOMIC_ACQUIRE) == overlapped_status_pending) {
      WaitForSingleObject(overlapped->hEvent, 1);
    }
  }
  // The count is handed out for failed transfers too, before the status is judged.
  if (bytes) *bytes = static_cast<DWORD>(overlapped->InternalHigh);
  ULONG_PTR status = __atomic_load_n(&overlapped->Internal, __ATOMIC_ACQUIRE);
  if (status == overlapped_status_success) return TRUE;
  SetLastError(static_cast<DWORD>(status & ~overlapped_status_error_base));
  return FALSE;
}

BOOL FlushFileBuffers(HANDLE handle) {
  auto file = file_of(handle);
  if (!file) return FALSE;
  // Checked before the fault is taken, so a flush through a read-only handle does not use it up.
  if (!(file->access & GENERIC_WRITE)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (DWORD injected = take_fault(file->host_path, &path_faults::next_flush_error, DWORD{0})) {
    SetLastError(injected);
    return FALSE;
  }
  if (::fsync(file->fd) != 0) {
    SetLastError(error_from_errno(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL GetFileSizeEx(HANDLE handle, LARGE_INTEGER* file_size) {
  auto file = file_of(handle);
  if (!file) return FALSE;
  struct stat st;
  // fstat also works on a descriptor opened without data access, so such a handle can still be
  // sized.
  if (file_size == nullptr || ::fstat(file->fd, &st) != 0) {
    SetLastError(file_size ? error_from_errno(errno) : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  file_size->QuadPart = st.st_size;
  return TRUE;
}

DWORD GetFileSize(HANDLE handle, LPDWORD file_size_high) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(handle, &size)) return INVALID_FILE_SIZE;
  // The size is split in halves: 5 GiB gives high 1 and low 0x40000000. Without the pointer the
  // high half is not reported.
  if (file_size_high) *file_size_high = static_cast<DWORD>(size.HighPart);
  SetLastError(ERROR_SUCCESS);  // tells a true size of 0xFFFFFFFF from a failure
  return size.LowPart;
}

BOOL SetFilePointerEx(HANDLE handle, LARGE_INTEGER distance, LARGE_INTEGER* new_position, DWORD move_method) {
  auto file = file_of(handle);
  if (!file) return FALSE;
  int whence;
  switch (move_method) {
    case FILE_BEGIN: whence = SEEK_SET; break;
    case FILE_CURRENT: whence = SEEK_CUR; break;
    case FILE_END: whence = SEEK_END; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
  }
  off_t result = ::lseek(file->fd, static_cast<off_t>(distance.QuadPart), whence);
  if (result < 0) {
    // The move method was checked above, so EINVAL here stands for a target before the start of
    // the file. Moving past the end is allowed and does not grow the file.
    SetLastError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : error_from_errno(errno));
    return FALSE;
  }
  if (new_position) new_position->QuadPart = result;
  return TRUE;
}

DWORD SetFilePointer(HANDLE handle, LONG distance, PLONG distance_high, DWORD move_method) {
  LARGE_INTEGER move;
  // With a high half the two parts form one signed 64-bit distance, and the low part carries no
  // sign of its own. Without it the 32-bit distance is sign-extended, so -1 steps back one byte.
  if (distance_high) {
    move.LowPart = static_cast<DWORD>(distance);
    move.HighPart = *distance_high;
  } else {
    move.QuadPart = distance;
  }
  LARGE_INTEGER position;
  if (!SetFilePointerEx(handle, move, &position, move_method)) return INVALID_SET_FILE_POINTER;
  if (distance_high) {
    *distance_high = position.HighPart;
  } else if (position.HighPart != 0) {
    // The 32-bit form cannot report a position past 4 GiB.
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  // A low half of 0xFFFFFFFF equals INVALID_SET_FILE_POINTER, so the caller needs a cleared last
  // error to tell that position from a failure.
  SetLastError(ERROR_SUCCESS);
  return position.LowPart;
}

BOOL SetEndOfFile(HANDLE handle) {
  auto file = file_of(handle);
  if (!file) return FALSE;
  if (!(file->access & GENERIC_WRITE)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // The file is cut or extended to the current position, so callers seek first. Earlier
  // synchronous transfers moved that position as well, the positioned ones included.
  off_t position = ::lseek(file->fd, 0, SEEK_CUR);
  if (position < 0 || ::ftruncate(file->fd, position) != 0) {
    SetLastError(errno == ENOSPC ? ERROR_DISK_FULL : error_from_errno(errno));
    return FALSE;
  }
  return TRUE;
}

DWORD GetFileAttributesA(LPCSTR file_name) {
  if (file_name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_FILE_ATTRIBUTES;
  }
  std::string host = platform::host_path_from_windows(file_name);
  struct stat st;
  if (::stat(host.c_str(), &st) != 0) {
    SetLastError(path_error(errno, host));
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
  // Read-only follows the owner's write bit, whoever is asking. A folder with mode 0555 reports
  // both directory and read-only.
  if (!(st.st_mode & S_IWUSR)) attributes |= FILE_ATTRIBUTE_READONLY;
  // FILE_ATTRIBUTE_NORMAL is valid on its own only, so it is used when no other attribute applies.
  return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

BOOL DeleteFileA(LPCSTR file_name) {
  if (file_name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string host = platform::host_path_from_windows(file_name);
  call_log_record("win32", "DeleteFileA", file_name);
  struct stat st;
  // stat follows links, so a link to a folder is refused too. A missing file falls through to
  // unlink, whose error then tells a missing folder from a missing file.
  if (::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (::unlink(host.c_str()) != 0) {
    SetLastError(path_error(errno, host));
    return FALSE;
  }
  return TRUE;
}

// Renames within one file system; a move to another one fails with ERROR_NOT_SAME_DEVICE, since
// nothing here copies data.
BOOL MoveFileExA(LPCSTR existing_name, LPCSTR new_name, DWORD flags) {
  if (existing_name == nullptr || new_name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string from = platform::host_path_from_windows(existing_name);
  std::string to = platform::host_path_from_windows(new_name);
  call_log_record("win32", "MoveFileExA", std::string(existing_name) + " -> " + new_name + " flags=" + hex(flags));
  struct stat st;
  // Settles that the source exists before the fault is taken, and lets a later ENOENT be judged by
  // the target path.
  if (::stat(from.c_str(), &st) != 0) {
    SetLastError(path_error(errno, from));
    return FALSE;
  }
  if (DWORD injected = take_fault(fault_key(existing_name), &path_faults::next_rename_error, DWORD{0})) {
    SetLastError(injected);
    return FALSE;
  }
  int result;
  if (flags & MOVEFILE_REPLACE_EXISTING) {
    result = ::rename(from.c_str(), to.c_str());
  } else {
    // Plain rename silently replaces the target. RENAME_NOREPLACE lets the kernel check and rename
    // in one step, so a file created in between is not lost.
    result = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  }
  if (result != 0) {
    int e = errno;
    DWORD error = e == EEXIST ? ERROR_ALREADY_EXISTS : path_error(e, to);
    // A folder in the way of a replacing move is reported as access denied, overriding the
    // ERROR_DIR_NOT_EMPTY that the general table would give.
    if (e == EISDIR || e == ENOTEMPTY) error = ERROR_ACCESS_DENIED;
    SetLastError(error);
    return FALSE;
  }
  // The rename lives in the folder's entries, so the folder is what has to be synced:
  // `saves/a.dat` syncs `saves`, and a name without a slash syncs the working folder. The rename
  // is already done, so a folder that cannot be opened does not fail the call.
  if (flags & MOVEFILE_WRITE_THROUGH) {
    std::string folder = to.substr(0, to.find_last_of('/') == std::string::npos ? 0 : to.find_last_of('/'));
    int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
  }
  return TRUE;
}

BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES) {
  if (path == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string host = platform::host_path_from_windows(path);
  call_log_record("win32", "CreateDirectoryA", path);
  if (::mkdir(host.c_str(), 0777) != 0) {
    int e = errno;
    // mkdir makes one level, so ENOENT means a missing parent and needs no closer look. An
    // existing name gives ERROR_ALREADY_EXISTS.
    SetLastError(e == ENOENT ? ERROR_PATH_NOT_FOUND : error_from_errno(e));
    return FALSE;
  }
  return TRUE;
}

BOOL GetFileTime(HANDLE handle, LPFILETIME creation, LPFILETIME last_access, LPFILETIME last_write) {
  auto file = file_of(handle);
  if (!file) return FALSE;
  struct statx sx;
  // The empty path with AT_EMPTY_PATH asks about the descriptor itself, so a rename since the open
  // does not matter. `stx_mask` then tells whether the birth time was filled in.
  if (::statx(file->fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
    SetLastError(error_from_errno(errno));
    return FALSE;
  }
  auto to_timespec = [](const struct statx_timestamp& t) { return timespec{static_cast<time_t>(t.tv_sec), static_cast<long>(t.tv_nsec)}; };
  // Hosts without birth times give the change time in its place.
  timespec born = (sx.stx_mask & STATX_BTIME) ? to_timespec(sx.stx_btime) : to_timespec(sx.stx_ctime);
  if (creation) *creation = filetime_from(born);
  if (last_access) *last_access = filetime_from(to_timespec(sx.stx_atime));
  if (last_write) *last_write = filetime_from(to_timespec(sx.stx_mtime));
  return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* file_time, LPFILETIME local_file_time) {
  if (file_time == nullptr || local_file_time == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int64_t ticks = ticks_of(*file_time);
  time_t seconds = static_cast<time_t>((ticks - filetime_unix_epoch) / 10000000LL);
  struct tm local;
  long offset = 0;
  // Uses the zone offset in force at the file's own time, daylight saving included; two hours
  // ahead adds 72,000,000,000 ticks. If the conversion fails, the offset stays 0 and the time is
  // passed through unshifted.
  if (localtime_r(&seconds, &local) != nullptr) offset = local.tm_gmtoff;
  int64_t shifted = ticks + static_cast<int64_t>(offset) * 10000000LL;
  *local_file_time = filetime_of_ticks(shifted);
  return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* file_time, LPSYSTEMTIME system_time) {
  if (file_time == nullptr || system_time == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int64_t ticks = ticks_of(*file_time);
  if (ticks < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Splits the count into whole days and the ticks within the day. 1970-01-01 is day 134774 with a
  // rest of 0, the example followed below.
  int64_t days = ticks / (86400LL * 10000000LL);
  int64_t rest = ticks % (86400LL * 10000000LL);
  // Days since 1601-01-01 (a Monday) to a civil date, by 400-year cycles
  // counted from 1600-03-01.
  int64_t z = days + 306;  // 1600-03-01 is 306 days before 1601-01-01
  // A cycle of 400 years has 146097 days, and `doe` is the day within it. Day 134774 gives z =
  // 135080, era 0 and doe 135080.
  int64_t era = z / 146097;
  int64_t doe = z - era * 146097;
  // Year of the cycle, 0 to 399. The corrections take out the leap days so that dividing by 365
  // lands on the right year: (135080 - 92 + 3 - 0) / 365 = 369.
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Years start in March here, which puts the leap day last and lets one formula fit the month
  // lengths. Day of year 306 gives mp 10, which is January, and day 306 - 306 + 1 = 1.
  int64_t mp = (5 * doy + 2) / 153;
  int64_t day = doy - (153 * mp + 2) / 5 + 1;
  int64_t month = mp < 10 ? mp + 3 : mp - 9;
  // January and February still belong to the March-based year before, hence the extra 1: 1600 +
  // 369 + 1 = 1970.
  int64_t year = 1600 + era * 400 + yoe + (month <= 2 ? 1 : 0);
  // The largest year a SYSTEMTIME may hold. Positive tick counts reach into 30828, so this can
  // trigger only at the very top of the range.
  if (year > 30827) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  system_time->wYear = static_cast<WORD>(year);
  system_time->wMonth = static_cast<WORD>(month);
  system_time->wDay = static_cast<WORD>(day);
  // Day 0 is a Monday and gives 1; day 134774 gives 4, a Thursday.
  system_time->wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 0 = Sunday
  // `rest` is less than a day, so the hour needs no modulo; the smaller units do. Ticks below a
  // millisecond are dropped.
  system_time->wHour = static_cast<WORD>(rest / (3600LL * 10000000LL));
  system_time->wMinute = static_cast<WORD>(rest / (60LL * 10000000LL) % 60);
  system_time->wSecond = static_cast<WORD>(rest / 10000000LL % 60);
  system_time->wMilliseconds = static_cast<WORD>(rest / 10000 % 1000);
  return TRUE;
}
