// The sound kit's file side: its stream manager, the stream devices it
// makes over the game's low-level I/O object, and the records the two
// exchange. The kit asks for files by numeric id only, and only from a
// device's own I/O thread; the game's object resolves the id and does the
// host file work. Device calls are recorded in the call log (channel
// "wwise_io").
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "wwise/wwise.h"

typedef int64_t AkInt64;
typedef AkUInt32 AkFileID;
typedef AkUInt32 AkDeviceID;
typedef void* AkFileHandle;

#define AK_INVALID_DEVICE_ID ((AkDeviceID)-1)
// Bit 0 of a device's scheduler flags: a blocking device (else overlapped).
#define AK_SCHEDULER_BLOCKING 0x01u

enum AkOpenMode : AkUInt32 {
  AK_OpenModeRead = 0,
  AK_OpenModeWrite = 1,
  AK_OpenModeWriteOvrwr = 2,
  AK_OpenModeReadWrite = 3,
};

// What the kit knows of a file it asks for. Company 0 with codec 0 marks a
// sound bank.
struct AkFileSystemFlags {
  AkUInt32 uCompanyID;
  AkUInt32 uCodecID;
  AkUInt32 uCustomParamSize;
  void* pCustomParam;
  AkUInt8 bIsLanguageSpecific;
  AkUInt8 pad[3];
};
static_assert(sizeof(AkFileSystemFlags) == 20);

// An open file as the game's object describes it.
struct AkFileDesc {
  alignas(8) AkInt64 iFileSize;
  AkUInt32 uSector;
  AkUInt32 uCustomParamSize;
  void* pCustomParam;
  AkFileHandle hFile;
  AkDeviceID deviceID;
};
static_assert(offsetof(AkFileDesc, uSector) == 8);
static_assert(offsetof(AkFileDesc, pCustomParam) == 16);
static_assert(offsetof(AkFileDesc, hFile) == 20);
static_assert(offsetof(AkFileDesc, deviceID) == 24);

// One transfer: the Windows overlapped record (an event in it makes the
// transfer asynchronous; its offset words give the file position).
struct AkIOTransferInfo {
  void* pOverlapped;
  AkUInt32 uRequestedSize;
  AkUInt32 uSizeTransferred;
  AkUInt8 bPositionAlreadySet;
  AkUInt8 pad[3];
};
static_assert(sizeof(AkIOTransferInfo) == 16);

inline constexpr AkUInt32 AK_MONITOR_DEVICENAME_MAXLENGTH = 17;
struct AkDeviceDesc {
  AkDeviceID deviceID;
  AkUInt8 bCanWrite;
  AkUInt8 bCanRead;
  char16_t szDeviceName[AK_MONITOR_DEVICENAME_MAXLENGTH];
  AkUInt32 uStringSize;  // characters of the name, the terminator counted
};
static_assert(offsetof(AkDeviceDesc, szDeviceName) == 6);
static_assert(offsetof(AkDeviceDesc, uStringSize) == 40);

struct AkThreadProperties {
  AkInt32 nPriority;
  AkUInt32 dwAffinityMask;
  AkUInt32 uStackSize;
};

struct AkDeviceSettings {
  AkUInt32 uIOMemorySize;
  AkUInt32 uGranularity;
  AkUInt32 uSchedulerTypeFlags;
  AkThreadProperties threadProperties;
  AkReal32 fTargetAutoStmBufferLength;
  AkUInt32 uIdleWaitTime;
};

struct AkStreamMgrSettings {
  AkUInt32 uMemorySize;
};

namespace AK {

// The game's low-level file input, in the slot order the kit calls it.
class IAkLowLevelIO {
 public:
  virtual AKRESULT low_level_io_open_by_id(AkFileID file_id, AkOpenMode mode, AkFileSystemFlags* flags,
                                           AkFileDesc& out) = 0;
  virtual AKRESULT low_level_io_open_by_name(const char16_t* name, AkOpenMode mode, AkFileSystemFlags* flags,
                                             AkFileDesc& out) = 0;
  virtual AKRESULT low_level_io_close(const AkFileDesc& file) = 0;
  virtual AKRESULT low_level_io_read(AkFileDesc& file, void* buffer, AkIOTransferInfo& transfer) = 0;
  virtual AKRESULT low_level_io_write(AkFileDesc& file, void* buffer, AkIOTransferInfo& transfer) = 0;
  virtual AKRESULT low_level_io_get_async_result(AkFileDesc& file, AkIOTransferInfo& transfer) = 0;
  virtual AkUInt32 low_level_io_get_block_size(const AkFileDesc& file) = 0;
  virtual AKRESULT low_level_io_get_device_desc(AkDeviceID device, AkDeviceDesc& out) = 0;
  virtual ~IAkLowLevelIO() = default;
};

// The stream manager: one per process; its first virtual destroys it (and
// every device still standing).
class IAkStreamMgr {
 public:
  virtual void Destroy() = 0;
  // The one created, or null.
  static IAkStreamMgr* Get();

 protected:
  virtual ~IAkStreamMgr() = default;
};

namespace StreamMgr {

// Null when one exists already.
IAkStreamMgr* Create(const AkStreamMgrSettings& settings);
// A device over the game's object, with its own I/O thread;
// AK_INVALID_DEVICE_ID without a stream manager or object.
AkDeviceID CreateDevice(const AkDeviceSettings& settings, IAkLowLevelIO* low_level_io);
// Ends the device's thread once its current request is done.
AKRESULT DestroyDevice(AkDeviceID device);

// What the kit's bank and media loaders do with a file: on the device's I/O
// thread, open by id, read it whole in granularity-sized transfers (blocking,
// or overlapped and polled until ready), close. The first answer other than
// success, data ready or no more data ends it and is returned; the bytes read
// so far stay in `out`.
AKRESULT ReadWholeFile(AkDeviceID device, AkFileID file_id, const AkFileSystemFlags& flags,
                       std::vector<AkUInt8>* out);

// The kit's bank loader: the bank's file by its id, read whole as above
// through the first device standing (the game makes one) and flagged as a
// bank (company 0, codec 0); looked for among the files of every language
// first, then among the current language's. AK_Fail without a device.
AKRESULT ReadBankFile(AkFileID bank_id, std::vector<AkUInt8>* out);

}  // namespace StreamMgr
}  // namespace AK
