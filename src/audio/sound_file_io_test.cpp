// The low-level sound file input over a generated sound folder: opens by id
// through loaded tables of contents, the path rules, blocking and overlapped
// reads, the device, and a table released while the kit's I/O thread opens.

#include "audio/sound_file_io.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "audio/sound_resources.h"
#include "common/call_log.h"
#include "core/strings/string_hash.h"
#include "fixtures/sound/loaded_resource.h"
#include "fixtures/sound/sound_folder_builder.h"
#include "fixtures/support/data_root.h"
#include "resources/handlers/resource_handler.h"
#include "win32/kernel/kernel_control.h"
#include "win32/win_kernel.h"

namespace {

uint32_t h(const char* text) { return compute_string_hash(text); }

std::u16string wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::vector<uint8_t> bytes_of(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  // Neighbouring bytes differ by 7 modulo 256 and the pattern repeats after 256 bytes, so data
  // read from an offset that is not a multiple of 256 away fails the comparison; the seed tells
  // files apart.
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
  return v;
}

// Company and codec are both zero, which is what full_path takes as a bank.
AkFileSystemFlags bank_flags() { return {0, 0, 0, nullptr, 0, {}}; }
// The non-zero second field keeps these from counting as a bank, so full_path leaves the bank path
// out.
AkFileSystemFlags media_flags(bool language_specific = false) {
  return {0, 3, 0, nullptr, static_cast<AkUInt8>(language_specific ? 1 : 0), {}};
}

// Each test gets a fresh handler table with the sound handlers installed, a generated folder as
// base path, fr as language and its own io object. Files are added to the folder first, then
// load_toc makes their entries visible to the lookup; handles opened through open are closed in
// TearDown.
class SoundFileIo : public ::testing::Test {
 protected:
  void SetUp() override {
    resource_handler_table_reset();
    install_sound_resource_handlers();
    ASSERT_EQ(io.set_base_path(wide(folder.base_path()).c_str()), AK_Success);
    // The folder keeps its trailing separator because full_path joins the parts without adding
    // one.
    ASSERT_EQ(io.set_language_path(u"fr\\"), AK_Success);
  }
  void TearDown() override {
    for (HANDLE file : opened) CloseHandle(file);
    // TearDown also runs after a failed ASSERT, so a test that ends early does not leave
    // completions held or faults set for the next one.
    platform::kernel_control::hold_completions(false);
    platform::kernel_control::clear_file_faults();
    // The loaded tables are released while the handlers are still installed; the member's own
    // destruction would come after the reset.
    tocs.clear();
    resource_handler_table_reset();
  }
  // Loads the folder's table of contents as a pack would.
  void load_toc(const char* name = "sound_files") {
    tocs.push_back(std::make_unique<loaded_resource>(sound_toc_resource_type, folder.toc.finish(), name));
  }
  AKRESULT open(uint32_t id, AkFileSystemFlags flags, AkFileDesc* out) {
    *out = AkFileDesc{};
    const AKRESULT r = io.low_level_io_open_by_id(id, AK_OpenModeRead, &flags, *out);
    if (r == AK_Success) opened.push_back(out->hFile);
    return r;
  }

  data_root root;
  sound_folder_builder folder{root};
  CAkDefaultLowLevelIO io;
  std::vector<std::unique_ptr<loaded_resource>> tocs;
  std::vector<HANDLE> opened;
};

// Runs a table of requests through low_level_io_open_by_id against one set of files. A refusal
// shows up as AK_Fail whatever its cause, since the open folds the answers of the lookup,
// full_path and create_file into that one value; the row's text tells which cause is meant.
TEST_F(SoundFileIo, OpensByIdThroughTheLoadedTables) {
  const std::string long_tail(60, 'x');
  ASSERT_TRUE(folder.add_bank("common", bytes_of(300, 1)));
  ASSERT_TRUE(folder.add_media(123, bytes_of(40, 2)));
  // The request below carries this id as 4294967291, and the lookup has to hash the text -5, not
  // that number.
  ASSERT_TRUE(folder.add_media(-5, bytes_of(41, 3)));
  ASSERT_TRUE(folder.add_file(h("voice"), "voice.wem", bytes_of(42, 4), "fr"));
  ASSERT_TRUE(folder.add_file(h("shout"), "shout.wem", bytes_of(43, 5), "none"));
  ASSERT_TRUE(folder.add_file(h("1intro"), "1intro.wem", bytes_of(44, 6), "none", true));
  // This file lies in a subfolder too, but its name begins with a letter, so create_file has
  // nothing to retry and the open fails.
  ASSERT_TRUE(folder.add_file(h("a_loop"), "a_loop.wem", bytes_of(45, 7), "none", true));
  // 63 characters behind the separator fit the retry's buffer; 65 do not.
  ASSERT_TRUE(folder.add_file(h("fits"), "2" + long_tail + ".w", bytes_of(46, 8), "none", true));
  ASSERT_TRUE(folder.add_file(h("too_long"), "3" + long_tail + "x.we", bytes_of(47, 9), "none", true));
  folder.toc.add_file(h("missing_digit"), "4gone.wem", "none");
  folder.toc.add_file(h("missing_letter"), "gone.wem", "none");
  load_toc();

  struct row {
    const char* what;
    uint32_t id;
    AkFileSystemFlags flags;
    AKRESULT expected;
    // Each file has its own length, so the size also proves which file was opened.
    int64_t size;
  } rows[] = {
      {"bank by the hash of its name", h("common"), bank_flags(), AK_Success, 300},
      {"media by the hash of its decimal id", 123, media_flags(), AK_Success, 40},
      {"a negative media id's text", static_cast<uint32_t>(-5), media_flags(), AK_Success, 41},
      {"language file under fr", h("voice"), media_flags(true), AK_Success, 42},
      {"language file asked as neutral", h("voice"), media_flags(false), AK_Fail, 0},
      {"neutral file asked as language-specific", h("shout"), media_flags(true), AK_Fail, 0},
      {"digit name found in its subfolder", h("1intro"), media_flags(), AK_Success, 44},
      {"letter name not looked for in a subfolder", h("a_loop"), media_flags(), AK_Fail, 0},
      {"63-character digit name", h("fits"), media_flags(), AK_Success, 46},
      {"65-character digit name", h("too_long"), media_flags(), AK_Fail, 0},
      {"digit name in neither folder", h("missing_digit"), media_flags(), AK_Fail, 0},
      {"letter name missing", h("missing_letter"), media_flags(), AK_Fail, 0},
      {"id in no table", 999, media_flags(), AK_Fail, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    AkFileDesc file;
    ASSERT_EQ(open(r.id, r.flags, &file), r.expected);
    if (r.expected != AK_Success) continue;
    EXPECT_EQ(file.iFileSize, r.size);
    EXPECT_EQ(file.uSector, 0u);
    EXPECT_EQ(file.uCustomParamSize, 0u);
    EXPECT_EQ(file.pCustomParam, nullptr);
    EXPECT_EQ(file.deviceID, io.device_id);
  }
}

TEST_F(SoundFileIo, FullPathsAndTheirLimits) {
  ASSERT_EQ(io.set_base_path(u"\\game\\"), AK_Success);
  // The class has no setter for the bank path, so it is written directly; 14 bytes are the six
  // characters and the terminator at two bytes each.
  std::memcpy(io.bank_path, u"banks\\", 14);
  char16_t path[low_level_io_max_path];
  AkFileSystemFlags bank = bank_flags();
  ASSERT_EQ(io.full_path("common.bnk", &bank, path), AK_Success);
  EXPECT_EQ(std::u16string(path), u"\\game\\sound\\banks\\common.bnk");
  AkFileSystemFlags voice = media_flags(true);
  ASSERT_EQ(io.full_path("v.wem", &voice, path), AK_Success);
  EXPECT_EQ(std::u16string(path), u"\\game\\fr\\sound\\v.wem");

  // The name is too long by itself, so widen already refuses it; hence the invalid parameter and
  // not the AK_Fail of a whole path that does not fit.
  EXPECT_EQ(io.full_path(std::string(260, 'n').c_str(), &voice, path), AK_InvalidParameter);
  // 6 + 3 + 6 characters lead the name: 244 reach 259, 245 reach 260.
  EXPECT_EQ(io.full_path(std::string(244, 'n').c_str(), &voice, path), AK_Success);
  EXPECT_EQ(io.full_path(std::string(245, 'n').c_str(), &voice, path), AK_Fail);

  // Base + the longer of bank and source + language must stay below 260.
  const std::u16string base(260 - 6 - 3 - 1, u'b');
  // 250 + 6 + 3 is 259, the most that passes; one character more reaches 260 and is refused.
  EXPECT_EQ(io.set_base_path(base.c_str()), AK_Success);
  EXPECT_EQ(io.set_base_path((base + u"b").c_str()), AK_InvalidParameter);
  EXPECT_EQ(std::u16string(io.base_path), base);
  // This literal is "it" and two backslashes, 4 characters: 250 + 6 + 4 is 260. The next one has
  // 3, the same length as the folder it replaces.
  EXPECT_EQ(io.set_language_path(u"it\\\\"), AK_InvalidParameter);
  EXPECT_EQ(io.set_language_path(u"it\\"), AK_Success);
  EXPECT_EQ(io.set_base_path(nullptr), AK_InvalidParameter);
}

TEST_F(SoundFileIo, CreateFileAnswers) {
  ASSERT_TRUE(root.write_file("plain.bin", bytes_of(8, 1)));
  const std::u16string dir = wide(folder.base_path());
  // Starts non-null so that the check below shows the output is cleared even when the mode is
  // refused.
  AkFileHandle file = reinterpret_cast<AkFileHandle>(1);
  EXPECT_EQ(CAkDefaultLowLevelIO::create_file((dir + u"plain.bin").c_str(), static_cast<AkOpenMode>(4), true,
                                              false, &file),
            AK_InvalidParameter);
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(CAkDefaultLowLevelIO::create_file(nullptr, AK_OpenModeRead, true, false, &file), AK_InvalidParameter);
  EXPECT_EQ(CAkDefaultLowLevelIO::create_file((dir + u"absent.bin").c_str(), AK_OpenModeRead, true, false, &file),
            AK_FileNotFound);
  EXPECT_EQ(CAkDefaultLowLevelIO::create_file((dir + u"no_folder\\absent.bin").c_str(), AK_OpenModeRead, true,
                                              false, &file),
            AK_FileNotFound);
  ASSERT_EQ(CAkDefaultLowLevelIO::create_file((dir + u"plain.bin").c_str(), AK_OpenModeRead, true, false, &file),
            AK_Success);
  opened.push_back(file);
  // The file exists and has just been opened, so the failure comes from the injected error alone;
  // access denied is not a not-found error, hence AK_Fail.
  platform::kernel_control::fail_open(root.folder + "/plain.bin", ERROR_ACCESS_DENIED);
  EXPECT_EQ(CAkDefaultLowLevelIO::create_file((dir + u"plain.bin").c_str(), AK_OpenModeRead, true, false, &file),
            AK_Fail);
}

TEST_F(SoundFileIo, APathBeginningWithADigitGoesStraightToTheDigitFolder) {
  // Relative paths: the folder of the run is the data root for this test.
  ASSERT_TRUE(root.write_file("7lead/1a.bin", {1}));
  ASSERT_TRUE(root.write_file("7lead/1/1a.bin", {2}));
  ASSERT_TRUE(root.write_file("7lead/b.bin", {3}));
  char saved[4096];
  ASSERT_NE(getcwd(saved, sizeof(saved)), nullptr);
  // The working directory belongs to the whole process. No ASSERT may end the test between here
  // and the change back, so the results are stored and judged afterwards.
  ASSERT_EQ(chdir(root.folder.c_str()), 0);
  AkFileHandle file = nullptr;
  const AKRESULT digit = CAkDefaultLowLevelIO::create_file(u"7lead\\1a.bin", AK_OpenModeRead, true, false, &file);
  uint8_t byte = 0;
  DWORD got = 0;
  if (digit == AK_Success) {
    opened.push_back(file);
    ReadFile(file, &byte, 1, &got, nullptr);
  }
  // Nothing to retry for a name that begins with a letter: no open at all.
  const AKRESULT letter = CAkDefaultLowLevelIO::create_file(u"7lead\\b.bin", AK_OpenModeRead, true, false, &file);
  ASSERT_EQ(chdir(saved), 0);
  ASSERT_EQ(digit, AK_Success);
  EXPECT_EQ(byte, 2);  // the subfolder's file, not the one beside it
  // The file is there, and AK_Fail instead of AK_FileNotFound shows that no open was tried.
  EXPECT_EQ(letter, AK_Fail);
}

TEST_F(SoundFileIo, BlockingReadsGiveTheirBytesAndEndOfFile) {
  const std::vector<uint8_t> content = bytes_of(10, 9);
  ASSERT_TRUE(folder.add_bank("act1", content));
  load_toc();
  AkFileDesc file;
  ASSERT_EQ(open(h("act1"), bank_flags(), &file), AK_Success);
  ASSERT_EQ(io.low_level_io_get_block_size(file), 1u);

  uint8_t buffer[16] = {};
  OVERLAPPED at{};
  AkIOTransferInfo transfer{&at, 8, 0, 0, {}};
  EXPECT_EQ(io.low_level_io_read(file, buffer, transfer), AK_DataReady);
  EXPECT_EQ(transfer.uSizeTransferred, 8u);
  EXPECT_EQ(0, std::memcmp(buffer, content.data(), 8));

  at.Offset = 4;
  EXPECT_EQ(io.low_level_io_read(file, buffer, transfer), AK_NoMoreData);
  EXPECT_EQ(transfer.uSizeTransferred, 6u);
  EXPECT_EQ(0, std::memcmp(buffer, content.data() + 4, 6));

  // With the position already set the file pointer stays where the last
  // read left it: at the end.
  at.Offset = 0;
  transfer.bPositionAlreadySet = 1;
  EXPECT_EQ(io.low_level_io_read(file, buffer, transfer), AK_NoMoreData);
  EXPECT_EQ(transfer.uSizeTransferred, 0u);

  platform::kernel_control::fail_next_read(root.folder + "/sound/act1.bnk", ERROR_READ_FAULT);
  // Seeking is switched on again, so the read from offset 0 would succeed but for the injected
  // error.
  transfer.bPositionAlreadySet = 0;
  EXPECT_EQ(io.low_level_io_read(file, buffer, transfer), AK_Fail);
}

TEST_F(SoundFileIo, OverlappedReadsPendThenCompleteAndEndOfFile) {
  const std::vector<uint8_t> content = bytes_of(5000, 3);
  ASSERT_TRUE(folder.add_bank("act2", content));
  load_toc();
  // Set directly because this test makes no stream device; the open reads device_kind to choose an
  // unbuffered overlapped handle.
  io.device_kind = CAkDefaultLowLevelIO::kind_overlapped;
  io.block_size = 2048;
  AkFileDesc file;
  ASSERT_EQ(open(h("act2"), bank_flags(), &file), AK_Success);
  EXPECT_EQ(io.low_level_io_get_block_size(file), 2048u);

  // Unbuffered reads need a buffer aligned to the sector, and aligned_alloc wants a size that is a
  // multiple of the alignment; 2048 for both meets the two.
  auto* buffer = static_cast<uint8_t*>(std::aligned_alloc(2048, 2048));
  // A manual-reset event, initially unset: it stays signalled after the wait until ResetEvent
  // clears it for the next read.
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  OVERLAPPED at{};
  at.hEvent = event;
  AkIOTransferInfo transfer{&at, 2048, 0, 0, {}};
  // Holding completions makes the pending state last long enough to be observed; otherwise the
  // read could finish before the first query.
  platform::kernel_control::hold_completions(true);
  EXPECT_EQ(io.low_level_io_read(file, buffer, transfer), AK_NoDataReady);
  EXPECT_EQ(io.low_level_io_get_async_result(file, transfer), AK_NoDataReady);
  platform::kernel_control::hold_completions(false);
  ASSERT_EQ(WaitForSingleObject(event, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(io.low_level_io_get_async_result(file, transfer), AK_DataReady);
  EXPECT_EQ(transfer.uSizeTransferred, 2048u);
  EXPECT_EQ(0, std::memcmp(buffer, content.data(), 2048));

  // A transfer starting at the end is refused at once.
  ResetEvent(event);
  // 6144 is 3 times 2048, the first block boundary past the 5000 bytes; offsets into an unbuffered
  // file have to stay on such boundaries.
  at.Offset = 6144;
  EXPECT_EQ(io.low_level_io_read(file, buffer, transfer), AK_NoMoreData);
  platform::kernel_control::refuse_next_transfer(root.folder + "/sound/act2.bnk", ERROR_INVALID_PARAMETER);
  at.Offset = 0;
  EXPECT_EQ(io.low_level_io_read(file, buffer, transfer), AK_Fail);
  CloseHandle(event);
  std::free(buffer);
}

TEST_F(SoundFileIo, DeviceDescriptions) {
  struct row {
    uint32_t kind;
    AKRESULT expected;
    uint8_t write, read;
    std::u16string name;
  } rows[] = {
      {CAkDefaultLowLevelIO::kind_blocking, AK_Success, 1, 1, u"Cache drive"},
      {CAkDefaultLowLevelIO::kind_overlapped, AK_Success, 0, 1, u"DVD"},
      {7, AK_Fail, 0, 0, u""},
  };
  // A made-up id, set back to the invalid one at the end so that the destructor does not ask the
  // stream manager to destroy a device that was never created.
  io.device_id = 4;
  for (const row& r : rows) {
    SCOPED_TRACE(r.kind);
    io.device_kind = r.kind;
    AkDeviceDesc desc{};
    ASSERT_EQ(io.low_level_io_get_device_desc(4, desc), r.expected);
    if (r.expected != AK_Success) continue;
    EXPECT_EQ(desc.deviceID, 4u);
    EXPECT_EQ(desc.bCanWrite, r.write);
    EXPECT_EQ(desc.bCanRead, r.read);
    EXPECT_EQ(std::u16string(desc.szDeviceName), r.name);
    EXPECT_EQ(desc.uStringSize, r.name.size() + 1);
  }
  AkDeviceDesc desc{};
  EXPECT_EQ(io.low_level_io_get_device_desc(5, desc), AK_InvalidParameter);
  io.device_id = AK_INVALID_DEVICE_ID;
}

// The kit calls the object through its class table: the slot of each
// operation is part of the contract.
template <class F>
ptrdiff_t slot_of(F member) {
  struct itanium_member_pointer {
    ptrdiff_t ptr;  // 1 + byte offset in the class table for a virtual
    ptrdiff_t adj;
  };
  static_assert(sizeof(F) == sizeof(itanium_member_pointer));
  itanium_member_pointer raw;
  // Copying the bytes gives access to the parts of the member pointer, which no cast would allow.
  std::memcpy(&raw, &member, sizeof(raw));
  // With 8-byte pointers, slot 2 is stored as 17: (17 - 1) / 8 gives 2.
  return (raw.ptr - 1) / static_cast<ptrdiff_t>(sizeof(void*));
}

TEST_F(SoundFileIo, NineOperationsInSlotOrder) {
  using io_class = AK::IAkLowLevelIO;
  EXPECT_EQ(slot_of(&io_class::low_level_io_open_by_id), 0);
  EXPECT_EQ(slot_of(&io_class::low_level_io_open_by_name), 1);
  EXPECT_EQ(slot_of(&io_class::low_level_io_close), 2);
  EXPECT_EQ(slot_of(&io_class::low_level_io_read), 3);
  EXPECT_EQ(slot_of(&io_class::low_level_io_write), 4);
  EXPECT_EQ(slot_of(&io_class::low_level_io_get_async_result), 5);
  EXPECT_EQ(slot_of(&io_class::low_level_io_get_block_size), 6);
  EXPECT_EQ(slot_of(&io_class::low_level_io_get_device_desc), 7);

  // Through the interface: by name and writing are refused.
  io_class* kit_side = &io;
  AkFileDesc file{};
  AkFileSystemFlags flags = bank_flags();
  EXPECT_EQ(kit_side->low_level_io_open_by_name(u"common.bnk", AK_OpenModeRead, &flags, file), AK_Fail);
  AkIOTransferInfo transfer{};
  uint8_t byte = 0;
  EXPECT_EQ(kit_side->low_level_io_write(file, &byte, transfer), AK_Fail);
  EXPECT_EQ(kit_side->low_level_io_close(file), AK_Fail);  // no handle
}

TEST_F(SoundFileIo, DeviceComesWithTheStreamManagerAndReadsWholeFiles) {
  // init_device asks for the stream manager first, so no device can exist until Create has run.
  EXPECT_EQ(io.init_device(low_level_io_device_settings()), AK_Fail);  // no stream manager
  AK::IAkStreamMgr* manager = AK::StreamMgr::Create({32768});
  ASSERT_NE(manager, nullptr);
  const std::vector<uint8_t> bank = bytes_of(300000, 5);  // more than two transfers
  ASSERT_TRUE(folder.add_bank("common", bank));
  load_toc();

  struct row {
    uint32_t flags;
    uint32_t kind;
    uint32_t block;
  } rows[] = {{AK_SCHEDULER_BLOCKING, CAkDefaultLowLevelIO::kind_blocking, 1},
              {0, CAkDefaultLowLevelIO::kind_overlapped, 2048}};
  AkDeviceID previous = AK_INVALID_DEVICE_ID;
  // The second pass calls init_device with the first device still in place, so it also covers
  // replacing a blocking device by an overlapped one.
  for (const row& r : rows) {
    SCOPED_TRACE(r.flags);
    AkDeviceSettings settings = low_level_io_device_settings();
    settings.uSchedulerTypeFlags = r.flags;
    ASSERT_EQ(io.init_device(settings), AK_Success);
    EXPECT_NE(io.device_id, previous);  // the earlier device went first
    previous = io.device_id;
    EXPECT_EQ(io.device_kind, r.kind);
    EXPECT_EQ(io.block_size, r.block);
    std::vector<AkUInt8> read;
    EXPECT_EQ(AK::StreamMgr::ReadWholeFile(io.device_id, h("common"), bank_flags(), &read), AK_Success);
    EXPECT_EQ(read, bank);
    EXPECT_EQ(AK::StreamMgr::ReadWholeFile(io.device_id, h("absent"), bank_flags(), &read), AK_Fail);
  }
  // The device goes before the stream manager does; the destructor then finds an invalid id and
  // makes no call into a manager that is gone.
  io.term_device();
  EXPECT_EQ(io.device_id, AK_INVALID_DEVICE_ID);
  manager->Destroy();
  EXPECT_EQ(AK::IAkStreamMgr::Get(), nullptr);
}

TEST(SoundFileIoSettings, TheGameDeviceIsBlockingWithItsTransfersAndThread) {
  const AkDeviceSettings s = low_level_io_device_settings();
  EXPECT_EQ(s.uIOMemorySize, 2097152u);
  EXPECT_EQ(s.uGranularity, 131072u);
  EXPECT_EQ(s.uSchedulerTypeFlags, 1u);
  EXPECT_EQ(s.threadProperties.nPriority, 1);
  EXPECT_EQ(s.threadProperties.dwAffinityMask, 0u);
  EXPECT_EQ(s.threadProperties.uStackSize, 32768u);
  EXPECT_EQ(s.fTargetAutoStmBufferLength, 380.0f);
  EXPECT_EQ(s.uIdleWaitTime, 0xFFFFFFFFu);
  // The object behind this call lives as long as the process, so a failed start must leave it
  // without a device; the term call then does nothing.
  EXPECT_FALSE(low_level_io_init());  // no stream manager
  low_level_io_term();
}

// The main thread loads and releases a table of contents while the kit's
// I/O thread keeps opening a file it lists: each open finds the entry whole
// or not at all, never one being taken apart.
TEST_F(SoundFileIo, TableReleasedWhileTheIoThreadOpens) {
  AK::IAkStreamMgr* manager = AK::StreamMgr::Create({32768});
  ASSERT_NE(manager, nullptr);
  const std::vector<uint8_t> bank = bytes_of(64, 2);
  ASSERT_TRUE(folder.add_bank("act3", bank));
  ASSERT_EQ(io.init_device(low_level_io_device_settings()), AK_Success);
  const std::vector<uint8_t> image = folder.toc.finish();

  std::atomic<bool> stop{false};
  std::atomic<int> found{0}, missed{0}, wrong{0};
  // The thread only counts, in atomics; the main thread judges the counts after the join.
  std::thread kit([&] {
    std::vector<AkUInt8> read;
    while (!stop.load()) {
      // An answer is wrong when it succeeds with other bytes than the bank's, or is neither
      // success nor AK_Fail.
      const AKRESULT r = AK::StreamMgr::ReadWholeFile(io.device_id, h("act3"), bank_flags(), &read);
      if (r == AK_Success && read == bank)
        ++found;
      else if (r == AK_Fail)
        ++missed;
      else
        ++wrong;
    }
  });
  // Each turn loads the table and releases it at the closing brace; the yield gives the other
  // thread a chance to look it up in between.
  for (int i = 0; i < 3000; ++i) {
    loaded_resource toc(sound_toc_resource_type, image, "churn");
    std::this_thread::yield();
  }
  // Keep the table loaded until the I/O thread has found it at least once.
  {
    loaded_resource toc(sound_toc_resource_type, image, "churn");
    // The loop above may end without a single hit, depending on scheduling; waiting for up to 5000
    // sleeps of 1 ms gives the thread time for one and still ends if none comes.
    for (int wait = 0; found.load() == 0 && wait < 5000; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  stop = true;
  // Joined before the counts are judged and the device is destroyed, since the thread uses both io
  // and the counters until then.
  kit.join();
  // The missed count is not checked, since how often the table is absent depends on timing.
  EXPECT_GT(found.load(), 0);
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(sound_toc_loaded_count(), 0u);
  io.term_device();
  manager->Destroy();
}

}  // namespace
