/*
 * Maps names onto the host file system and reads whole files synchronously. Every path goes
 * through host_resolve_path, which reads host_root_path at the time of the call, so the root must
 * be set before relative names are used. A host_file takes its size once, in open; read then
 * relies on size and position alone to decide how much to ask for, and close puts both back to
 * zero.
 */
#include "core/debug/host_file.h"

#include "win32/windows.h"

mString host_root_path;
mString host_data_path;

const mString& get_host_root_path() { return host_root_path; }
const mString& get_host_data_path() { return host_data_path; }

mString host_resolve_path(const char* name) {
  // The second character is looked at only when the first is not the terminator, so an empty name
  // is never read past its end; it resolves to the root itself.
  if (name[0] == '\\' || (name[0] != '\0' && name[1] == ':')) return mString(name);
  return mString(host_root_path, name);
}

bool host_file_exists(const char* name) {
  mString resolved = host_resolve_path(name);
  DWORD attributes = GetFileAttributesA(resolved.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

host_file::host_file()
    : mode(0), is_open(false), at_end(false), handle(INVALID_HANDLE_VALUE), position(0), size(0) {}

host_file::~host_file() {
  if (is_open) close();
}

bool host_file::open(const char* name, uint32_t open_mode) {
  path = host_resolve_path(name);
  mode = open_mode;
  DWORD access = 0;
  DWORD share = 0;
  DWORD creation = 0;
  switch (open_mode) {
    case host_file_read:
      access = GENERIC_READ;
      share = FILE_SHARE_READ;
      creation = OPEN_EXISTING;
      break;
    case host_file_write:
      access = GENERIC_WRITE;
      creation = CREATE_ALWAYS;
      break;
    case host_file_read_write:
      access = GENERIC_READ | GENERIC_WRITE;
      creation = OPEN_ALWAYS;
      break;
    case host_file_append:
      access = GENERIC_WRITE;
      creation = OPEN_ALWAYS;
      break;
    default:
      is_open = false;
      return false;
  }
  HANDLE opened = CreateFileA(path.c_str(), access, share, nullptr, creation,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (opened == INVALID_HANDLE_VALUE) {
    is_open = false;
    return false;
  }
  handle = opened;
  size = (open_mode == host_file_read || open_mode == host_file_read_write) ? GetFileSize(handle, nullptr) : 0;
  // GetFileSize reports failure as 0xFFFFFFFF, which read would take for a file of almost 4 GiB.
  if (size == INVALID_FILE_SIZE) size = 0;
  is_open = true;
  position = 0;
  if (open_mode == host_file_append) {
    SetFilePointer(handle, 0, nullptr, FILE_END);
    position = size;
  }
  at_end = position >= size;
  return true;
}

uint32_t host_file::read(void* buffer, uint32_t count) {
  if (count == 0) return 0;
  // Both values are unsigned, hence the comparison before the subtraction. On a closed stream both
  // are 0, so the loop is skipped and ReadFile never sees the invalid handle.
  uint32_t left = size > position ? size - position : 0;
  if (count > left) count = left;
  uint8_t* destination = static_cast<uint8_t*>(buffer);
  uint32_t total = 0;
  while (total < count) {
    uint32_t piece = count - total;
    if (piece > read_piece_size) piece = read_piece_size;
    DWORD got = 0;
    BOOL ok = ReadFile(handle, destination + total, piece, &got, nullptr);
    total += got;
    position += got;
    // A short or failed piece ends the read, so the buffer never has a gap.
    if (!ok || got != piece) break;
  }
  at_end = position >= size;
  return total;
}

void host_file::close() {
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  handle = INVALID_HANDLE_VALUE;
  is_open = false;
  at_end = true;
  position = 0;
  size = 0;
  path.clear();
}

// The -1 tells a closed stream from an open file of 0 bytes.
int32_t host_file::get_size() const { return is_open ? static_cast<int32_t>(size) : -1; }
