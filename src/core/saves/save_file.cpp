/*
 * Builds the path of a slot's file, reads or checks that file, and replaces it on disk. Reading
 * and checking judge a file by one rule, length_matches, so both accept the same size and length
 * word. Both take the size in 64 bits before they believe a length word. A write leaves the slot
 * file alone until a complete temporary copy is flushed and closed, then renames the copy over it.
 * No state is kept between calls.
 */
#include "core/saves/save_file.h"

#include <cstdio>
#include <cstring>

#include "common/host_path.h"
#include "core/debug/debug.h"
#include "twl/twl.h"
#include "win32/windows.h"

namespace {

// The largest file a slot may hold is the capacity itself; a file that is
// larger than any size we can name is corrupt too.
bool file_size_of(HANDLE file, uint64_t* size) {
  LARGE_INTEGER value;
  if (!GetFileSizeEx(file, &value) || value.QuadPart < 0) return false;
  *size = static_cast<uint64_t>(value.QuadPart);
  return true;
}

bool length_matches(uint64_t size, uint32_t word, uint32_t capacity) {
  // The lower bound comes first because size - 4 would wrap for a shorter file. The comparison is
  // in 64 bits: a 44-byte file needs the word 40, and a file of 2^32 + 8 bytes cannot pass for one
  // of 8. A bare length word of 0 is a valid, empty payload.
  return size >= 4 && size <= capacity && word == size - 4;
}

void report_corrupt(const char* path, uint64_t size, uint32_t word) {
  debug_printf("Save file %s is damaged: %llu bytes with a payload length of %u\n",
               save_file_path_shown(path).c_str(), static_cast<unsigned long long>(size), word);
}

bool read_exactly(HANDLE file, void* buffer, uint32_t size) {
  DWORD done = 0;
  // ReadFile also succeeds when the file ends early, so the count decides whether the buffer was
  // filled.
  return ReadFile(file, buffer, size, &done, nullptr) && done == size;
}

}  // namespace

std::string save_file_path_shown(const char* path) {
  return path != nullptr ? platform::host_path_from_windows(path) : std::string();
}

bool save_file_path(uint32_t slot, char* path, size_t capacity) {
  if (path == nullptr || capacity == 0) return false;
  // Cleared before anything can fail, so a caller that ignores the result holds an empty path.
  path[0] = 0;
  char folder[save_folder_capacity];
  if (!Tolvo::Win::GetPathUserVisible(folder, static_cast<int>(sizeof folder))) {
    debug_printf("Save folder unknown: the user folder does not fit in %u characters\n",
                 static_cast<unsigned>(sizeof folder));
    return false;
  }
  int written = snprintf(path, capacity, "%s\\Save %u", folder, slot + 1);
  // snprintf returns the length it wanted, so a value equal to the capacity already means a cut. A
  // cut path could name another slot: "Save 10" less one character is "Save 1".
  if (written < 0 || static_cast<size_t>(written) >= capacity) {
    path[0] = 0;
    return false;
  }
  return true;
}

save_read_result save_file_check(HANDLE file, const char* path, uint32_t capacity) {
  uint64_t size = 0;
  uint32_t word = 0;
  if (!file_size_of(file, &size)) return save_read_result::failed;
  if (size >= 4) {
    // The caller's handle may stand anywhere, so the read starts from an explicit 0. A file under
    // four bytes skips this and is refused with the word 0. The handle stays open and belongs to
    // the caller.
    if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return save_read_result::failed;
    if (!read_exactly(file, &word, 4)) return save_read_result::failed;
  }
  if (!length_matches(size, word, capacity)) {
    report_corrupt(path, size, word);
    return save_read_result::corrupt;
  }
  return save_read_result::loaded;
}

save_read_result save_file_read(const char* path, uint8_t* image, uint32_t capacity, uint32_t* payload_length) {
  *payload_length = 0;
  HANDLE file = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    // A folder that does not exist yet counts as an empty slot too.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return save_read_result::missing;
    debug_printf("Save file %s cannot be opened (error %u)\n", save_file_path_shown(path).c_str(),
                 static_cast<unsigned>(error));
    return save_read_result::failed;
  }
  uint64_t size = 0;
  save_read_result result = save_read_result::loaded;
  if (!file_size_of(file, &size)) {
    const DWORD error = GetLastError();
    debug_printf("Save file %s: its size cannot be read (error %u)\n", save_file_path_shown(path).c_str(),
                 static_cast<unsigned>(error));
    result = save_read_result::failed;
  } else if (size < 4 || size > capacity) {
    uint32_t word = 0;
    // The word is wanted only for the report, so a failed read changes nothing. It goes to a
    // local, and no byte of an oversized file reaches the image.
    if (size >= 4) read_exactly(file, &word, 4);
    report_corrupt(path, size, word);
    result = save_read_result::corrupt;
  } else {
    // The size is within a 32-bit capacity here, so the cast loses nothing.
    uint32_t bytes = static_cast<uint32_t>(size);
    uint32_t word = 0;
    if (!read_exactly(file, image, bytes)) {
      const DWORD error = GetLastError();
      debug_printf("Save file %s cannot be read (error %u)\n", save_file_path_shown(path).c_str(),
                   static_cast<unsigned>(error));
      result = save_read_result::failed;
    } else {
      std::memcpy(&word, image, 4);
      if (length_matches(size, word, capacity)) {
        *payload_length = word;
      } else {
        report_corrupt(path, size, word);
        result = save_read_result::corrupt;
      }
    }
    // A damaged or half-read image must not pass for a save.
    if (result != save_read_result::loaded) std::memset(image, 0, bytes);
  }
  CloseHandle(file);
  // The buffer now holds no save: its length word must not claim one.
  if (result != save_read_result::loaded && capacity >= 4) std::memset(image, 0, 4);
  return result;
}

bool save_file_write(const char* path, const uint8_t* image, uint32_t size) {
  char temporary[save_path_capacity];
  // The temporary file sits in the slot file's own folder, so the rename stays on one volume.
  int written = snprintf(temporary, sizeof temporary, "%s.tmp", path);
  if (written < 0 || static_cast<size_t>(written) >= sizeof temporary) {
    debug_printf("Save file %s not written: the path is too long\n", save_file_path_shown(path).c_str());
    return false;
  }
  // CREATE_ALWAYS empties a temporary file left behind by an interrupted write.
  HANDLE file = CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    debug_printf("Save file %s not written: %s cannot be created (error %u); the previous save is kept\n",
                 save_file_path_shown(path).c_str(), save_file_path_shown(temporary).c_str(),
                 static_cast<unsigned>(error));
    return false;
  }
  DWORD done = 0;
  // Names the first step that failed; while it is null the later steps may go on.
  const char* step = nullptr;
  DWORD error = 0;
  if (!WriteFile(file, image, size, &done, nullptr)) {
    step = "write";
    error = GetLastError();
  } else if (done != size) {
    // WriteFile reported success here, so there is no error code and 0 is printed.
    step = "short write";
  } else if (!FlushFileBuffers(file)) {
    step = "flush";
    error = GetLastError();
  }
  // CloseHandle stands first in the condition so that the handle is released even after a failed
  // step. It must also precede the rename, since the file was opened without sharing.
  if (!CloseHandle(file) && step == nullptr) {
    step = "close";
    error = GetLastError();
  }
  if (step == nullptr && !MoveFileExA(temporary, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    step = "rename";
    error = GetLastError();
  }
  if (step != nullptr) {
    // The error code was saved with its step, so this call cannot overwrite it.
    DeleteFileA(temporary);
    debug_printf("Save file %s not written (%s failed, %u of %u bytes, error %u); the previous save is kept\n",
                 save_file_path_shown(path).c_str(), step, static_cast<unsigned>(done), static_cast<unsigned>(size),
                 static_cast<unsigned>(error));
    return false;
  }
  return true;
}
