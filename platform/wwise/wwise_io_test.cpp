// The kit stand-in's stream devices over a fake low-level I/O object: the
// requests run on the device's own thread, in transfers of the device's
// granularity, pending transfers are polled, and the first failure ends a
// read.
#include "wwise/wwise_io.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/call_log.h"

namespace {

// Scripted answers go in before ReadWholeFile and the records are read after it has returned, so
// the fields carry no lock although the calls arrive on the device's thread.
class fake_io : public AK::IAkLowLevelIO {
 public:
  std::vector<AkUInt8> file = std::vector<AkUInt8>(10000, 7);
  AKRESULT open_answer = AK_Success;
  AKRESULT read_answer = AK_DataReady;
  // With 2, low_level_io_read itself gives the first such answer, the first poll the second, and
  // the second poll reports the data ready.
  int pending_polls = 0;  // answers of 46 before each transfer is ready
  std::vector<AkUInt32> requested;
  // Filled by opens alone, so its size also counts the opens.
  std::vector<std::thread::id> threads;
  int closes = 0;

  AKRESULT low_level_io_open_by_id(AkFileID, AkOpenMode, AkFileSystemFlags*, AkFileDesc& out) override {
    threads.push_back(std::this_thread::get_id());
    out.iFileSize = static_cast<AkInt64>(file.size());
    return open_answer;
  }
  AKRESULT low_level_io_open_by_name(const char16_t*, AkOpenMode, AkFileSystemFlags*, AkFileDesc&) override {
    return AK_Fail;
  }
  AKRESULT low_level_io_close(const AkFileDesc&) override {
    ++closes;
    return AK_Success;
  }
  // The copy and the transferred size are settled here even when the answer is still pending;
  // low_level_io_get_async_result only counts down. The count restarts with each transfer.
  AKRESULT low_level_io_read(AkFileDesc&, void* buffer, AkIOTransferInfo& transfer) override {
    requested.push_back(transfer.uRequestedSize);
    const auto* at = static_cast<const AkUInt32*>(transfer.pOverlapped);  // Offset is the third word
    const size_t offset = at[2];
    const size_t n = std::min<size_t>(transfer.uRequestedSize, file.size() - offset);
    std::memcpy(buffer, file.data() + offset, n);
    transfer.uSizeTransferred = static_cast<AkUInt32>(n);
    polls_left = pending_polls;
    // A scripted failure wins over pending polls, so it is answered at once.
    if (read_answer != AK_DataReady) return read_answer;
    if (polls_left > 0) return AK_NoDataReady;
    // A short transfer marks the end of the file: at offset 8192 of 10000 bytes, 4096 are
    // requested, 1808 are copied and the answer is AK_NoMoreData.
    return n < transfer.uRequestedSize ? AK_NoMoreData : AK_DataReady;
  }
  AKRESULT low_level_io_write(AkFileDesc&, void*, AkIOTransferInfo&) override { return AK_Fail; }
  AKRESULT low_level_io_get_async_result(AkFileDesc&, AkIOTransferInfo&) override {
    return --polls_left > 0 ? AK_NoDataReady : AK_DataReady;
  }
  AkUInt32 low_level_io_get_block_size(const AkFileDesc&) override { return block; }
  AKRESULT low_level_io_get_device_desc(AkDeviceID, AkDeviceDesc&) override { return AK_Fail; }

  AkUInt32 block = 1;
  int polls_left = 0;
};

AkDeviceSettings settings(AkUInt32 granularity, AkUInt32 flags) {
  AkDeviceSettings s{};
  s.uGranularity = granularity;
  s.uSchedulerTypeFlags = flags;
  return s;
}

// Holds the one stream manager for a test's length, so that the next test can create its own even
// when an ASSERT leaves this one early.
struct stream_manager_scope {
  AK::IAkStreamMgr* manager = AK::StreamMgr::Create({32768});
  ~stream_manager_scope() {
    if (manager != nullptr) manager->Destroy();
  }
};

TEST(WwiseIo, NoDeviceWithoutAStreamManagerOrAnObject) {
  fake_io io;
  EXPECT_EQ(AK::IAkStreamMgr::Get(), nullptr);
  EXPECT_EQ(AK::StreamMgr::CreateDevice(settings(4096, 1), &io), AK_INVALID_DEVICE_ID);
  stream_manager_scope scope;
  ASSERT_NE(scope.manager, nullptr);
  EXPECT_EQ(AK::StreamMgr::Create({32768}), nullptr);  // one per process
  // The manager stands by now, so the null object alone accounts for the refusal.
  EXPECT_EQ(AK::StreamMgr::CreateDevice(settings(4096, 1), nullptr), AK_INVALID_DEVICE_ID);
  EXPECT_EQ(AK::StreamMgr::DestroyDevice(12345), AK_Fail);
  std::vector<AkUInt8> out;
  EXPECT_EQ(AK::StreamMgr::ReadWholeFile(12345, 1, {}, &out), AK_Fail);
}

TEST(WwiseIo, AWholeFileIsReadOnTheDeviceThreadInGranularitySizedTransfers) {
  stream_manager_scope scope;
  fake_io io;
  // 13 is odd, so the bytes run through all 256 values before repeating, and a small shift shows
  // in the comparison where the constant fill would hide it.
  for (AkUInt32 i = 0; i < io.file.size(); ++i) io.file[i] = static_cast<AkUInt8>(i * 13);
  io.pending_polls = 2;
  const AkDeviceID device = AK::StreamMgr::CreateDevice(settings(4096, 0), &io);
  ASSERT_NE(device, AK_INVALID_DEVICE_ID);
  std::vector<AkUInt8> out;
  ASSERT_EQ(AK::StreamMgr::ReadWholeFile(device, 9, {}, &out), AK_Success);
  EXPECT_EQ(out, io.file);
  // 10000 bytes are 4096 + 4096 + 1808, yet the last request is still for a full granularity; the
  // object cuts it short.
  EXPECT_EQ(io.requested, (std::vector<AkUInt32>{4096, 4096, 4096}));
  ASSERT_EQ(io.threads.size(), 1u);
  EXPECT_NE(io.threads[0], std::this_thread::get_id());
  EXPECT_EQ(io.closes, 1);
  EXPECT_EQ(AK::StreamMgr::DestroyDevice(device), AK_Success);
  // The id is dead once its device is destroyed, though the manager still stands.
  EXPECT_EQ(AK::StreamMgr::ReadWholeFile(device, 9, {}, &out), AK_Fail);
}

TEST(WwiseIo, TheFirstFailureEndsTheRead) {
  stream_manager_scope scope;
  struct row {
    AKRESULT open, read, expected;
    // A failed open leaves nothing to close, hence 0; a failed read comes after a successful open,
    // so the file must still be closed once.
    int closes;
  } rows[] = {{AK_Fail, AK_DataReady, AK_Fail, 0}, {AK_Success, AK_Fail, AK_Fail, 1}};
  for (const row& r : rows) {
    fake_io io;
    io.open_answer = r.open;
    io.read_answer = r.read;
    const AkDeviceID device = AK::StreamMgr::CreateDevice(settings(4096, 1), &io);
    std::vector<AkUInt8> out;
    EXPECT_EQ(AK::StreamMgr::ReadWholeFile(device, 9, {}, &out), r.expected);
    EXPECT_EQ(io.closes, r.closes);
    // The object lives for one pass of the loop only, so its device has to go before it does.
    AK::StreamMgr::DestroyDevice(device);
  }
}

}  // namespace
