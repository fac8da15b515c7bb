/*
 * Drives the Windows file calls against real files in a temporary host folder and checks the
 * results, the last error and the bytes left on disk. Each test starts from an empty folder, which
 * the fixture knows by its host path and by its Windows path. Calls under test take the Windows
 * path, while setup and checks mostly go through the host's own file functions, so a fault in one
 * side is not hidden by the other. Injected faults live outside the fixture and are cleared after
 * each test.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "common/host_path.h"
#include "win32/kernel/kernel_control.h"
#include "win32/windows.h"

namespace {

namespace kc = platform::kernel_control;
namespace fs = std::filesystem;

// Both root_ and win_ name the same folder, so host("f") and win("f") reach one file. A test can
// therefore prepare or inspect it without using the call it checks.
class KernelFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/ruvade_files_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    win_ = platform::windows_path_from_host(root_);
  }
  void TearDown() override {
    // A fault that never fired would otherwise stay armed beyond this test.
    kc::clear_file_faults();
    fs::remove_all(root_);
  }
  std::string host(const char* name) const { return root_ + "/" + name; }
  std::string win(const char* name) const { return win_ + "\\" + name; }
  // The temporary stream is closed at the end of the statement, so the bytes are in the file
  // before the next call opens it.
  void put(const char* name, const std::string& bytes) { std::ofstream(host(name), std::ios::binary) << bytes; }
  std::string get(const char* name) {
    std::ifstream in(host(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  HANDLE open(const char* name, DWORD access, DWORD disposition, DWORD flags = FILE_ATTRIBUTE_NORMAL) {
    return CreateFileA(win(name).c_str(), access, 0, nullptr, disposition, flags, nullptr);
  }
  std::string root_, win_;
};

TEST_F(KernelFiles, DispositionsAndTheirErrors) {
  struct row {
    DWORD disposition;
    bool exists_before;
    bool opens;
    DWORD error;  // after the call
    std::string content_after;
  };
  // An error is expected even from some calls that succeed: CREATE_ALWAYS over "old" opens and
  // empties the file, OPEN_ALWAYS opens it and keeps "old", and both leave ERROR_ALREADY_EXISTS.
  const row rows[] = {
      {CREATE_NEW, false, true, ERROR_SUCCESS, ""},
      {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
      {CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
      {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, ""},
      {OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
      {OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
      {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, ""},
      {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
  };
  for (const row& r : rows) {
    // Removing a missing file is no error here, so every row starts clean whatever the one before
    // left behind.
    fs::remove(host("f"));
    if (r.exists_before) put("f", "old");
    HANDLE h = open("f", GENERIC_READ | GENERIC_WRITE, r.disposition);
    // Taken at once, because the checks and CloseHandle below may change the last error.
    DWORD error = GetLastError();
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, r.opens) << r.disposition << " " << r.exists_before;
    EXPECT_EQ(error, r.error) << r.disposition << " " << r.exists_before;
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    // A refused open with no file beforehand leaves nothing to read, so those rows are skipped.
    if (r.opens || r.exists_before) { EXPECT_EQ(get("f"), r.content_after) << r.disposition; }
  }
  // A missing folder on the way gives a different error from a missing file in an existing folder.
  EXPECT_EQ(CreateFileA(win("no\\such\\f").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(open("", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);  // the folder itself
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(KernelFiles, ReadWriteSeekSizeAndTruncate) {
  HANDLE h = open("data.bin", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "hello world", 11, &n, nullptr));
  EXPECT_EQ(n, 11u);
  EXPECT_EQ(GetFileSize(h, nullptr), 11u);
  // The write left the position at 11. Going back to 6 leaves 5 bytes, so the 32-byte read below
  // succeeds with a count of 5.
  EXPECT_EQ(SetFilePointer(h, 6, nullptr, FILE_BEGIN), 6u);
  char buffer[32] = {};
  ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &n, nullptr));
  EXPECT_EQ(n, 5u);
  EXPECT_STREQ(buffer, "world");
  ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &n, nullptr));  // at the end: success, nothing
  EXPECT_EQ(n, 0u);
  // The size is 11, so 5 back from the end is 6, and one back from there is 5. Going back 100 from
  // 5 would fall before the start and is refused.
  EXPECT_EQ(SetFilePointer(h, -5, nullptr, FILE_END), 6u);
  EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_CURRENT), 5u);
  EXPECT_EQ(SetFilePointer(h, -100, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);

  // Making a file at a size: seek past the end, then set the end.
  EXPECT_EQ(SetFilePointer(h, 0x10000, nullptr, FILE_BEGIN), 0x10000u);
  // The end is set at the current position, so the file grows to 0x10000 bytes without a write.
  ASSERT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(GetFileSize(h, nullptr), 0x10000u);
  // Starts non-zero to show that the call stores the high half even when it is 0.
  DWORD high = 7;
  EXPECT_EQ(GetFileSize(h, &high), 0x10000u);
  EXPECT_EQ(high, 0u);
  SetFilePointer(h, 5, nullptr, FILE_BEGIN);
  ASSERT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(GetFileSize(h, nullptr), 5u);
  ASSERT_TRUE(FlushFileBuffers(h));
  ASSERT_TRUE(CloseHandle(h));
  EXPECT_EQ(get("data.bin"), "hello");

  // Access is enforced per handle.
  h = open("data.bin", GENERIC_READ, OPEN_EXISTING);
  EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(h);
  // The handle value left the table on close, so it no longer names a file.
  EXPECT_FALSE(ReadFile(h, buffer, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(KernelFiles, AttributesDeleteMoveAndFolders) {
  EXPECT_EQ(GetFileAttributesA(win("none").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  ASSERT_TRUE(CreateDirectoryA(win("Save 1").c_str(), nullptr));
  EXPECT_FALSE(CreateDirectoryA(win("Save 1").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // Only the last part of a path is created, and the parent "a" does not exist.
  EXPECT_FALSE(CreateDirectoryA(win("a\\b").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(GetFileAttributesA(win("save 1").c_str()), FILE_ATTRIBUTE_DIRECTORY);  // case-insensitive

  put("Save 1/new.sav", "NEW");
  put("Save 1/game.sav", "OLD");
  EXPECT_EQ(GetFileAttributesA(win("Save 1\\game.sav").c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  // Without the replace flag an existing target refuses the move. The source must stay in place,
  // since the next call moves it.
  EXPECT_FALSE(MoveFileExA(win("Save 1\\new.sav").c_str(), win("Save 1\\game.sav").c_str(), 0));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  ASSERT_TRUE(MoveFileExA(win("Save 1\\new.sav").c_str(), win("Save 1\\game.sav").c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
  EXPECT_EQ(get("Save 1/game.sav"), "NEW");
  EXPECT_FALSE(fs::exists(host("Save 1/new.sav")));
  EXPECT_FALSE(MoveFileExA(win("Save 1\\new.sav").c_str(), win("x").c_str(), 0));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  ASSERT_TRUE(DeleteFileA(win("SAVE 1\\GAME.SAV").c_str()));
  EXPECT_FALSE(DeleteFileA(win("Save 1\\game.sav").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // The folder is empty by now, so the refusal comes from its being a folder and not from its
  // contents.
  EXPECT_FALSE(DeleteFileA(win("Save 1").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

// A pipe named as a data file (a table of contents made a FIFO) is refused
// at once, for reading, writing or creating over it, where an open of it
// waited for the other end for ever. A guard opens the other end should the
// call wait after all, so a failing run fails instead of hanging.
TEST_F(KernelFiles, APipeIsRefusedAtOnceForAnyDataAccess) {
  ASSERT_EQ(mkfifo(host("ruvade.toc").c_str(), 0600), 0);
  struct row {
    DWORD access;
    DWORD disposition;
  } rows[] = {
      {GENERIC_READ, OPEN_EXISTING},
      {GENERIC_WRITE, OPEN_EXISTING},
      {GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING},
      {GENERIC_WRITE, CREATE_ALWAYS},
      {GENERIC_READ, OPEN_ALWAYS},
  };
  for (const row& r : rows) {
    std::mutex m;
    std::condition_variable cv;
    bool returned = false;
    int other_end = -1;
    // After five seconds without a result the guard opens the pipe for both reading and writing,
    // which releases an opener waiting for either end. The global open is named with :: because
    // the fixture's own open hides it.
    std::thread guard([&] {
      std::unique_lock<std::mutex> lock(m);
      if (!cv.wait_for(lock, std::chrono::seconds(5), [&] { return returned; }))
        other_end = ::open(host("ruvade.toc").c_str(), O_RDWR | O_NONBLOCK);
    });
    HANDLE h = open("ruvade.toc", r.access, r.disposition);
    const DWORD error = GetLastError();
    {
      // Setting the flag under the mutex keeps the guard from missing it between its test and its
      // sleep.
      std::lock_guard<std::mutex> lock(m);
      returned = true;
    }
    cv.notify_one();
    // The guard writes other_end without the lock, so it may be read only after the join.
    guard.join();
    EXPECT_EQ(other_end, -1) << r.access << " " << r.disposition << ": the open waited for the other end";
    if (other_end >= 0) ::close(other_end);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE) << r.access << " " << r.disposition;
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    EXPECT_EQ(error, ERROR_ACCESS_DENIED) << r.access << " " << r.disposition;
    struct stat st;
    ASSERT_EQ(::stat(host("ruvade.toc").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));  // nothing was made over it
  }
  // A file still opens and reads as before.
  put("f", "abc");
  HANDLE h = open("f", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  char buffer[4] = {};
  DWORD n = 0;
  EXPECT_TRUE(ReadFile(h, buffer, 3, &n, nullptr));
  EXPECT_EQ(std::string(buffer, n), "abc");
  CloseHandle(h);
}

TEST_F(KernelFiles, InjectedFaults) {
  put("f", std::string(100, 'a'));
  // The fault is set for "f" and the open asks for "F", so it must be found by the file's real
  // name, whatever the case in the request.
  kc::fail_open(host("f"), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(open("F", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  kc::clear_file_faults();

  HANDLE h = open("f", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  char buffer[16];
  // A non-zero start shows that the failed read sets the count to 0.
  DWORD n = 99;
  // Armed with the Windows path here and with the host path elsewhere; both must reach the same
  // file.
  kc::fail_next_read(win("f"), ERROR_READ_FAULT);
  EXPECT_FALSE(ReadFile(h, buffer, 16, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_READ_FAULT);
  EXPECT_EQ(n, 0u);
  EXPECT_TRUE(ReadFile(h, buffer, 16, &n, nullptr));  // only the next one
  EXPECT_EQ(n, 16u);

  kc::fail_next_write(host("f"), ERROR_DISK_FULL);
  EXPECT_FALSE(WriteFile(h, "zzzz", 4, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  kc::short_next_write(host("f"), 2);
  EXPECT_TRUE(WriteFile(h, "zzzz", 4, &n, nullptr));
  EXPECT_EQ(n, 2u);
  CloseHandle(h);
  // The good read moved the position to 16, and the failed read and write must not move it. The
  // short write then puts two of its four bytes at 16 and 17, and the old "a" remains at 18.
  EXPECT_EQ(get("f").substr(16, 3), "zza");
}

TEST_F(KernelFiles, UnbufferedTransfersFollowTheSectorRules) {
  std::string bytes(3 * 2048, 'q');
  put("pack", bytes);
  HANDLE h = open("pack", GENERIC_READ, OPEN_EXISTING, FILE_FLAG_NO_BUFFERING | FILE_FLAG_SEQUENTIAL_SCAN);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Holds four sectors, one more than the file, for the read past the end below. aligned_alloc
  // wants a size that is a multiple of the alignment.
  char* aligned = static_cast<char*>(std::aligned_alloc(2048, 4 * 2048));
  DWORD n = 0;
  // The count may already include earlier refusals, so only its growth is checked.
  uint64_t refusals = kc::unbuffered_refusals();
  struct row {
    char* buffer;
    DWORD size;
    DWORD position;
    bool ok;
  };
  // Each refused row breaks one rule alone: the buffer address, then the size, then the file
  // offset.
  const row rows[] = {
      {aligned, 2048, 0, true},     {aligned + 512, 2048, 0, false}, {aligned, 100, 0, false},
      {aligned, 2048, 1000, false}, {aligned, 4096, 2048, true},
  };
  for (const row& r : rows) {
    SetFilePointer(h, static_cast<LONG>(r.position), nullptr, FILE_BEGIN);
    EXPECT_EQ(ReadFile(h, r.buffer, r.size, &n, nullptr) != FALSE, r.ok) << r.size << " " << r.position;
    if (!r.ok) { EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER); }
  }
  EXPECT_EQ(kc::unbuffered_refusals(), refusals + 3);
  // A whole-sector read past the end gives what is there.
  SetFilePointer(h, 2048, nullptr, FILE_BEGIN);
  // From 2048 in a file of 6144 bytes, 8192 are asked for and the remaining 4096 arrive.
  ASSERT_TRUE(ReadFile(h, aligned, 4 * 2048, &n, nullptr));
  EXPECT_EQ(n, 2u * 2048);
  std::free(aligned);
  CloseHandle(h);
}

TEST_F(KernelFiles, FileTimesConvertToCalendarTime) {
  put("t", "x");
  HANDLE h = open("t", GENERIC_READ, OPEN_EXISTING);
  FILETIME created, accessed, written;
  ASSERT_TRUE(GetFileTime(h, &created, &accessed, &written));
  CloseHandle(h);
  SYSTEMTIME st;
  ASSERT_TRUE(FileTimeToSystemTime(&written, &st));
  time_t now = time(nullptr);
  struct tm utc;
  gmtime_r(&now, &utc);
  EXPECT_EQ(st.wYear, utc.tm_year + 1900);

  struct row {
    uint64_t ticks;
    SYSTEMTIME expected;
  };
  // Ticks are 100 ns counted from 1601, and the fields run year, month, weekday (Sunday is 0),
  // day, then the time. The extra 12345678 ticks are 1.2345678 s, giving 1 second and 234
  // milliseconds with the rest dropped. The last row checks the end of February in 2100, which is
  // not a leap year.
  const row rows[] = {
      {0, {1601, 1, 1, 1, 0, 0, 0, 0}},                                   // a Monday
      {116444736000000000ull, {1970, 1, 4, 1, 0, 0, 0, 0}},               // a Thursday
      {116444736000000000ull + 951782400ull * 10000000ull + 12345678ull,  // 2000-02-29 00:00:01.234
       {2000, 2, 2, 29, 0, 0, 1, 234}},
      {116444736000000000ull + 4107542399ull * 10000000ull,  // 2100-02-28 23:59:59
       {2100, 2, 0, 28, 23, 59, 59, 0}},
  };
  for (const row& r : rows) {
    FILETIME f{static_cast<DWORD>(r.ticks), static_cast<DWORD>(r.ticks >> 32)};
    ASSERT_TRUE(FileTimeToSystemTime(&f, &st));
    // SYSTEMTIME is eight 16-bit fields with no padding, so comparing bytes compares every field.
    EXPECT_EQ(std::memcmp(&st, &r.expected, sizeof st), 0)
        << st.wYear << "-" << st.wMonth << "-" << st.wDay << " dow " << st.wDayOfWeek << " " << st.wHour << ":"
        << st.wMinute << ":" << st.wSecond << "." << st.wMilliseconds;
  }

  // Local time moves by the zone's offset at that instant.
  FILETIME local;
  ASSERT_TRUE(FileTimeToLocalFileTime(&written, &local));
  // Back to seconds since 1970, so the host can give the zone offset for the time of the write and
  // not for now.
  time_t seconds = static_cast<time_t>(((static_cast<uint64_t>(written.dwHighDateTime) << 32 | written.dwLowDateTime) -
                                        116444736000000000ull) / 10000000ull);
  struct tm lt;
  localtime_r(&seconds, &lt);
  // Signed, because local time is behind UTC in western zones. One hour ahead gives 3600 *
  // 10000000 ticks.
  int64_t diff = static_cast<int64_t>(static_cast<uint64_t>(local.dwHighDateTime) << 32 | local.dwLowDateTime) -
                 static_cast<int64_t>(static_cast<uint64_t>(written.dwHighDateTime) << 32 | written.dwLowDateTime);
  EXPECT_EQ(diff, static_cast<int64_t>(lt.tm_gmtoff) * 10000000);
}

}  // namespace
