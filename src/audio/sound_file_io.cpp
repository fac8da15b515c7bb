/*
 * Turns a numeric file id into an open Windows handle and serves the sound kit's reads from it. An
 * open looks the id up in the loaded tables of contents, joins the path from the stored prefixes
 * and passes it to create_file; the handle then travels in the AkFileDesc to the read, result and
 * close calls. init_device registers the object with the stream manager and sets device_kind and
 * block_size together, and later opens take their blocking or overlapped mode from device_kind.
 * One process-wide instance is set up and taken down by the functions at the end.
 */
#include "audio/sound_file_io.h"

#include <cstdio>
#include <cstring>

#include "audio/sound_resources.h"
#include "core/strings/string_hash.h"
#include "win32/win_kernel.h"

namespace {

size_t wide_length(const char16_t* text) {
  size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

// Appends while the whole stays below the limit; false (out unchanged) when
// it would not.
bool wide_append(char16_t* out, const char16_t* text) {
  const size_t at = wide_length(out);
  const size_t add = wide_length(text);
  // The terminator has to fit too, so 259 characters in all is the most that passes.
  if (at + add >= low_level_io_max_path) return false;
  std::memcpy(out + at, text, (add + 1) * sizeof(char16_t));
  return true;
}

// The system code page of this program is the 8-bit one: each byte is the
// character of the same number, and a wide character beyond it has no
// 8-bit form.
size_t widen(const char* text, char16_t* out, size_t room) {
  size_t n = 0;
  for (; text[n] != 0; ++n) {
    // One slot is kept for the terminator: with room 4, three characters fit and a fourth returns
    // 4, a length no fitting text can give, so full_path tests for it.
    if (n + 1 >= room) return room;
    // Going through unsigned char stops sign extension where char is signed: byte 0xE9 becomes
    // 0x00E9, not 0xFFE9.
    out[n] = static_cast<unsigned char>(text[n]);
  }
  out[n] = 0;
  return n;
}

// Zero means either that the text does not fit or that it is empty, so create_file refuses an
// empty path with the same test.
size_t narrow(const char16_t* text, char* out, size_t room) {
  size_t n = 0;
  for (; text[n] != 0; ++n) {
    if (n + 1 >= room) return 0;
    out[n] = text[n] < 0x100 ? static_cast<char>(text[n]) : '?';
  }
  out[n] = 0;
  return n;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The retry copies the name behind the last separator through a buffer of
// this many bytes, the terminator included: a longer name is not looked for
// in its digit folder.
constexpr size_t digit_retry_name_room = 64;

// "<folder>\\<digit>\\<name>" for a path whose name begins with a digit;
// false when there is none, or the name or the path does not fit.
bool digit_folder_path(const char* path, char* out, size_t room) {
  const char* back = std::strrchr(path, '\\');
  const char* slash = std::strrchr(path, '/');
  // The later of the two separators wins, so mixed slashes work; with neither, the whole path is
  // the name.
  const char* separator = back == nullptr || (slash != nullptr && slash > back) ? slash : back;
  const char* name = separator != nullptr ? separator + 1 : path;
  if (!is_digit(name[0])) return false;
  char copied[digit_retry_name_room];
  const size_t name_length = std::strlen(name);
  if (name_length + 1 > sizeof(copied)) return false;
  std::memcpy(copied, name, name_length + 1);
  const size_t head = static_cast<size_t>(name - path);
  const int written = std::snprintf(out, room, "%.*s%c\\%s", static_cast<int>(head), path, copied[0], copied);
  // snprintf returns the length it needed, so room or more means the text was cut short.
  return written > 0 && static_cast<size_t>(written) < room;
}

}  // namespace

CAkDefaultLowLevelIO::CAkDefaultLowLevelIO()
    : device_kind(kind_blocking), device_id(AK_INVALID_DEVICE_ID), block_size(1) {
  clear_paths();
}

CAkDefaultLowLevelIO::~CAkDefaultLowLevelIO() { term_device(); }

void CAkDefaultLowLevelIO::clear_paths() {
  base_path[0] = 0;
  bank_path[0] = 0;
  source_path[0] = 0;
  language_folder[0] = 0;
}

AKRESULT CAkDefaultLowLevelIO::init_device(const AkDeviceSettings& settings) {
  // Checked before the old device is released, so this failure leaves a running device as it was.
  if (AK::IAkStreamMgr::Get() == nullptr) return AK_Fail;
  term_device();
  device_id = AK::StreamMgr::CreateDevice(settings, this);
  if (device_id == AK_INVALID_DEVICE_ID) return AK_Fail;
  if ((settings.uSchedulerTypeFlags & AK_SCHEDULER_BLOCKING) != 0) {
    device_kind = kind_blocking;
    block_size = 1;
  } else {
    device_kind = kind_overlapped;
    // Unbuffered files must be read in whole sectors, so the kit is given 2048 as the unit for
    // offsets and sizes.
    block_size = 2048;
  }
  return AK_Success;
}

// Resetting the id makes a second call do nothing, including the one from the destructor.
void CAkDefaultLowLevelIO::term_device() {
  if (device_id == AK_INVALID_DEVICE_ID) return;
  AK::StreamMgr::DestroyDevice(device_id);
  device_id = AK_INVALID_DEVICE_ID;
}

namespace {
size_t longer(size_t a, size_t b) { return a > b ? a : b; }
}  // namespace

AKRESULT CAkDefaultLowLevelIO::set_base_path(const char16_t* path) {
  if (path == nullptr) return AK_InvalidParameter;
  const size_t n = wide_length(path);
  // Counts just the stored prefixes; the sound folder and the name are measured in full_path. With
  // a 6-character bank path and a 3-character language folder, 250 characters pass and 251 do not.
  if (n + longer(wide_length(bank_path), wide_length(source_path)) + wide_length(language_folder) >=
      low_level_io_max_path)
    return AK_InvalidParameter;
  std::memcpy(base_path, path, (n + 1) * sizeof(char16_t));
  return AK_Success;
}

AKRESULT CAkDefaultLowLevelIO::set_language_path(const char16_t* folder) {
  if (folder == nullptr) return AK_InvalidParameter;
  const size_t n = wide_length(folder);
  if (wide_length(base_path) + longer(wide_length(bank_path), wide_length(source_path)) + n >=
      low_level_io_max_path)
    return AK_InvalidParameter;
  std::memcpy(language_folder, folder, (n + 1) * sizeof(char16_t));
  return AK_Success;
}

AKRESULT CAkDefaultLowLevelIO::full_path(const char* name, const AkFileSystemFlags* flags, char16_t* out) const {
  if (name == nullptr || out == nullptr) return AK_InvalidParameter;
  char16_t wide_name[low_level_io_max_path];
  const size_t name_length = widen(name, wide_name, low_level_io_max_path);
  if (name_length >= low_level_io_max_path) return AK_InvalidParameter;
  out[0] = 0;
  bool fits = wide_append(out, base_path);
  if (flags != nullptr && flags->bIsLanguageSpecific) fits = fits && wide_append(out, language_folder);
  fits = fits && wide_append(out, u"sound\\");
  // Company and codec both zero mark a bank; without flags neither the language folder nor the
  // bank path is added.
  if (flags != nullptr && flags->uCompanyID == 0 && flags->uCodecID == 0) fits = fits && wide_append(out, bank_path);
  if (!fits || !wide_append(out, wide_name)) return AK_Fail;
  return AK_Success;
}

AKRESULT CAkDefaultLowLevelIO::create_file(const char16_t* path, AkOpenMode mode, bool blocking, bool unbuffered,
                                           AkFileHandle* out) {
  if (out != nullptr) *out = nullptr;
  if (path == nullptr || out == nullptr) return AK_InvalidParameter;
  DWORD access, share, disposition;
  switch (mode) {
    case AK_OpenModeRead:
      access = GENERIC_READ, share = FILE_SHARE_READ, disposition = OPEN_EXISTING;
      break;
    case AK_OpenModeWrite:
      access = GENERIC_WRITE, share = FILE_SHARE_WRITE, disposition = OPEN_ALWAYS;
      break;
    case AK_OpenModeWriteOvrwr:
      access = GENERIC_WRITE, share = FILE_SHARE_WRITE, disposition = CREATE_ALWAYS;
      break;
    case AK_OpenModeReadWrite:
      access = GENERIC_READ | GENERIC_WRITE, share = FILE_SHARE_READ | FILE_SHARE_WRITE,
      disposition = OPEN_ALWAYS;
      break;
    default:
      return AK_InvalidParameter;
  }
  DWORD attributes = FILE_FLAG_SEQUENTIAL_SCAN;
  if (unbuffered) attributes |= FILE_FLAG_NO_BUFFERING;
  if (!blocking) attributes |= FILE_FLAG_OVERLAPPED;
  char narrow_path[low_level_io_max_path];
  if (narrow(path, narrow_path, sizeof(narrow_path)) == 0) return AK_Fail;

  HANDLE file = INVALID_HANDLE_VALUE;
  bool tried = false;
  // Tests the first character of the whole path, not of the name: a relative path such as
  // 7lead\1a.bin gets no plain open and goes straight to the digit folder.
  if (!is_digit(narrow_path[0])) {
    file = CreateFileA(narrow_path, access, share, nullptr, disposition, attributes, nullptr);
    tried = true;
  }
  if (file == INVALID_HANDLE_VALUE) {
    // A file whose name begins with a digit may lie in the subfolder named
    // by that digit.
    char retry[low_level_io_max_path];
    if (digit_folder_path(narrow_path, retry, sizeof(retry))) {
      file = CreateFileA(retry, access, share, nullptr, disposition, attributes, nullptr);
      tried = true;
    }
  }
  if (file != INVALID_HANDLE_VALUE) {
    *out = file;
    return AK_Success;
  }
  // With no open attempted, GetLastError would give the error of some earlier call.
  if (!tried) return AK_Fail;
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? AK_FileNotFound : AK_Fail;
}

AKRESULT CAkDefaultLowLevelIO::low_level_io_open_by_id(AkFileID file_id, AkOpenMode mode, AkFileSystemFlags* flags,
                                                       AkFileDesc& out) {
  sound_toc_file_info entry;
  // Takes a copy of the entry because another thread may release the table while the file is being
  // opened.
  if (!sound_toc_find_file_copy(file_id, &entry)) {
    // Media are listed under the hash of their id's decimal text.
    char text[16];
    // The id is printed as signed, so 0xFFFFFFFB becomes "-5"; the longest text, -2147483648,
    // takes 12 bytes with its terminator.
    std::snprintf(text, sizeof(text), "%d", static_cast<int32_t>(file_id));
    if (!sound_toc_find_file_copy(compute_string_hash(text), &entry)) return AK_Fail;
  }
  const bool language_specific = flags != nullptr && flags->bIsLanguageSpecific;
  // Equal here means a mismatch: a language-specific request for an entry marked none, or a
  // neutral request for an entry that has a language.
  if (language_specific == (entry.language == compute_string_hash("none"))) return AK_Fail;
  out.iFileSize = 0;
  char16_t path[low_level_io_max_path];
  if (full_path(entry.file_name, flags, path) != AK_Success) return AK_Fail;
  AkFileHandle handle = nullptr;
  if (create_file(path, mode, device_kind == kind_blocking, device_kind == kind_overlapped, &handle) != AK_Success)
    return AK_Fail;
  out.hFile = handle;
  out.pCustomParam = nullptr;
  out.uCustomParamSize = 0;
  LARGE_INTEGER size{};
  // A failed size query does not fail the open; the size then stays 0.
  if (GetFileSizeEx(handle, &size)) out.iFileSize = size.QuadPart;
  out.uSector = 0;
  out.deviceID = device_id;
  return AK_Success;
}

AKRESULT CAkDefaultLowLevelIO::low_level_io_open_by_name(const char16_t*, AkOpenMode, AkFileSystemFlags*,
                                                         AkFileDesc&) {
  return AK_Fail;
}

AKRESULT CAkDefaultLowLevelIO::low_level_io_close(const AkFileDesc& file) {
  return CloseHandle(file.hFile) ? AK_Success : AK_Fail;
}

AKRESULT CAkDefaultLowLevelIO::low_level_io_read(AkFileDesc& file, void* buffer, AkIOTransferInfo& transfer) {
  auto* overlapped = static_cast<OVERLAPPED*>(transfer.pOverlapped);
  // An event marks a request that may complete later; without one the read finishes within this
  // call.
  if (overlapped != nullptr && overlapped->hEvent != nullptr) {
    if (ReadFile(file.hFile, buffer, transfer.uRequestedSize, nullptr, overlapped)) {
      transfer.uSizeTransferred = static_cast<AkUInt32>(overlapped->InternalHigh);
      return AK_DataReady;
    }
    const DWORD error = GetLastError();
    // The request is under way: its result is fetched with low_level_io_get_async_result, and the
    // buffer and the OVERLAPPED must stay alive until it completes.
    if (error == ERROR_IO_PENDING) return AK_NoDataReady;
    if (error == ERROR_HANDLE_EOF) return AK_NoMoreData;
    return AK_Fail;
  }
  // A blocking read continues from the file pointer, so the offset is applied first unless the
  // caller says it is already in place.
  if (!transfer.bPositionAlreadySet && overlapped != nullptr) {
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<int64_t>((static_cast<uint64_t>(overlapped->OffsetHigh) << 32) | overlapped->Offset);
    if (!SetFilePointerEx(file.hFile, position, nullptr, FILE_BEGIN)) return AK_Fail;
  }
  DWORD got = 0;
  if (!ReadFile(file.hFile, buffer, transfer.uRequestedSize, &got, nullptr)) return AK_Fail;
  transfer.uSizeTransferred = got;
  // A short read still delivers its bytes: 6 got of 8 asked for gives AK_NoMoreData with 6 in
  // uSizeTransferred.
  return got < transfer.uRequestedSize ? AK_NoMoreData : AK_DataReady;
}

AKRESULT CAkDefaultLowLevelIO::low_level_io_write(AkFileDesc&, void*, AkIOTransferInfo&) { return AK_Fail; }

AKRESULT CAkDefaultLowLevelIO::low_level_io_get_async_result(AkFileDesc& file, AkIOTransferInfo& transfer) {
  DWORD bytes = 0;
  // FALSE asks for the state without waiting, so a pending read answers at once.
  const BOOL done = GetOverlappedResult(file.hFile, static_cast<OVERLAPPED*>(transfer.pOverlapped), &bytes, FALSE);
  const DWORD error = done ? ERROR_SUCCESS : GetLastError();
  transfer.uSizeTransferred = bytes;
  if (done) return AK_DataReady;
  if (error == ERROR_HANDLE_EOF) return AK_NoMoreData;
  if (error == ERROR_IO_INCOMPLETE || error == ERROR_IO_PENDING) return AK_NoDataReady;
  return AK_Fail;
}

AkUInt32 CAkDefaultLowLevelIO::low_level_io_get_block_size(const AkFileDesc&) { return block_size; }

AKRESULT CAkDefaultLowLevelIO::low_level_io_get_device_desc(AkDeviceID device, AkDeviceDesc& out) {
  if (device != device_id) return AK_InvalidParameter;
  const char* name;
  if (device_kind == kind_blocking) {
    out.bCanWrite = 1;
    out.bCanRead = 1;
    name = "Cache drive";
  } else if (device_kind == kind_overlapped) {
    out.bCanWrite = 0;
    out.bCanRead = 1;
    name = "DVD";
  } else {
    return AK_Fail;
  }
  out.deviceID = device_id;
  const size_t n = widen(name, out.szDeviceName, AK_MONITOR_DEVICENAME_MAXLENGTH);
  out.uStringSize = static_cast<AkUInt32>(n + 1);
  return AK_Success;
}

CAkDefaultLowLevelIO& low_level_io() {
  // Never destroyed: the kit's threads may still hold it while the process
  // ends; the sound shut-down takes its device down first.
  static CAkDefaultLowLevelIO* object = new CAkDefaultLowLevelIO;
  return *object;
}

AkDeviceSettings low_level_io_device_settings() {
  AkDeviceSettings settings{};
  settings.uIOMemorySize = 2097152;
  // The I/O memory has room for 16 transfers of this size: 2097152 / 131072.
  settings.uGranularity = 131072;
  settings.uSchedulerTypeFlags = AK_SCHEDULER_BLOCKING;
  settings.threadProperties = {1, 0, 32768};
  settings.fTargetAutoStmBufferLength = 380.0f;
  settings.uIdleWaitTime = 0xFFFFFFFFu;
  return settings;
}

// A second call replaces the device, since init_device destroys the existing one first.
bool low_level_io_init() { return low_level_io().init_device(low_level_io_device_settings()) == AK_Success; }

void low_level_io_term() { low_level_io().term_device(); }
