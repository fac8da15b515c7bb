#pragma once
// The game's low-level sound file input: the one object through which the
// sound kit opens and reads bank and media files. The kit names a file by
// its numeric id only; the object finds the id in the loaded sound tables
// of contents (sound_resources.h), builds the path under the sound folder
// (a language folder first for language-specific files), opens it with the
// Windows file API and reads it, blocking or overlapped as its device is.
// After start-up only the kit's I/O thread calls it. Failures are answers
// to the kit, never reports: the kit decides what a missing file means.

#include <cstdint>

#include "wwise/wwise_io.h"

inline constexpr uint32_t low_level_io_max_path = 260;

class CAkDefaultLowLevelIO : public AK::IAkLowLevelIO {
 public:
  CAkDefaultLowLevelIO();
  ~CAkDefaultLowLevelIO() override;

  // 0 "Cache drive": blocking, block size 1; 1 "DVD": overlapped, unbuffered, 2048.
  enum : uint32_t { kind_blocking = 0, kind_overlapped = 1 };

  // A new stream device with the settings (an existing one goes first):
  // 2 without a stream manager or when the kit makes none.
  AKRESULT init_device(const AkDeviceSettings& settings);
  // Destroys the device, if any.
  void term_device();
  // Empties the four paths.
  void clear_paths();
  // 31 when the base path, the longer of the bank and source paths and the
  // language folder, with the new text in its place, would reach 260
  // characters; else the text is kept and 1 answered.
  AKRESULT set_base_path(const char16_t* path);
  AKRESULT set_language_path(const char16_t* folder);

  AKRESULT low_level_io_open_by_id(AkFileID file_id, AkOpenMode mode, AkFileSystemFlags* flags,
                                   AkFileDesc& out) override;
  AKRESULT low_level_io_open_by_name(const char16_t* name, AkOpenMode mode, AkFileSystemFlags* flags,
                                     AkFileDesc& out) override;
  AKRESULT low_level_io_close(const AkFileDesc& file) override;
  AKRESULT low_level_io_read(AkFileDesc& file, void* buffer, AkIOTransferInfo& transfer) override;
  AKRESULT low_level_io_write(AkFileDesc& file, void* buffer, AkIOTransferInfo& transfer) override;
  AKRESULT low_level_io_get_async_result(AkFileDesc& file, AkIOTransferInfo& transfer) override;
  AkUInt32 low_level_io_get_block_size(const AkFileDesc& file) override;
  AKRESULT low_level_io_get_device_desc(AkDeviceID device, AkDeviceDesc& out) override;

  // The wide path of a file name: base path, the language folder for a
  // language-specific file, "sound\\", the bank path for a bank, the name.
  // 31 for a name of 260 characters or more, 2 when the whole would not fit.
  AKRESULT full_path(const char* name, const AkFileSystemFlags* flags, char16_t* out) const;
  // Opens the path for the mode; a name starting with a digit is looked for
  // in the subfolder named by that digit too. 66 when neither exists, 31 for
  // no path or a bad mode, 2 for any other failure.
  static AKRESULT create_file(const char16_t* path, AkOpenMode mode, bool blocking, bool unbuffered,
                              AkFileHandle* out);

  uint32_t device_kind;
  AkDeviceID device_id;
  uint32_t block_size;
  char16_t base_path[low_level_io_max_path];
  char16_t bank_path[low_level_io_max_path];
  char16_t source_path[low_level_io_max_path];
  char16_t language_folder[low_level_io_max_path];
};

// The process-wide object the sound start-up sets up.
CAkDefaultLowLevelIO& low_level_io();
// Creates its stream device with the game's settings (2 MiB of I/O memory,
// 128 KiB transfers, a blocking device, its thread at priority 1 with a
// 32 KiB stack); false when there is no stream manager or no device.
bool low_level_io_init();
void low_level_io_term();
// Those settings.
AkDeviceSettings low_level_io_device_settings();
