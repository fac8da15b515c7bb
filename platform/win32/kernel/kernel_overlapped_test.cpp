/*
 * Runs overlapped file I/O against real files in a temporary folder and checks when, where and
 * with what result a completion routine runs. A test starts a transfer, waits until none is
 * pending, then enters an alertable wait and reads what on_done stored in g_done. The
 * kernel_control hooks hold completions back, refuse a start or fail a read, so that timing and
 * error paths can be repeated at will. These hooks and g_done are global to the process, so the
 * fixture resets them around a test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "common/host_path.h"
#include "common/test_eventually.h"
#include "win32/kernel/kernel_control.h"
#include "win32/windows.h"

namespace {

namespace kc = platform::kernel_control;
namespace fs = std::filesystem;

using platform::eventually;

// The 0xFFFF defaults mark fields that no routine has written. Zero would not do, as it is a
// result the tests expect for both error and bytes.
struct completion {
  int calls = 0;
  DWORD error = 0xFFFF;
  DWORD bytes = 0xFFFF;
  LPOVERLAPPED overlapped = nullptr;
  DWORD thread = 0;
};
// A global, because a completion routine receives no user pointer beyond its OVERLAPPED. It has no
// lock: a test that lets another thread run the routine reads the result after that thread has
// ended.
completion g_done;

// The call count is kept beside the last values, so a completion delivered twice shows up even
// when both deliveries carry the same result.
void CALLBACK on_done(DWORD error, DWORD bytes, LPOVERLAPPED overlapped) {
  ++g_done.calls;
  g_done.error = error;
  g_done.bytes = bytes;
  g_done.overlapped = overlapped;
  g_done.thread = GetCurrentThreadId();
}

// Gives a test a fresh folder with a 5000-byte pack.bin and a 16384-byte aligned buffer. 5000 is
// no multiple of the 2048 and 4096 read sizes, so a 4096-byte read at offset 4096 finds just 904
// bytes.
class KernelOverlapped : public ::testing::Test {
 protected:
  void SetUp() override {
    g_done = completion{};
    char pattern[] = "/tmp/ruvade_overlapped_XXXXXX";
    // mkdtemp writes the chosen name over the X characters, so the pattern has to be a writable
    // array and is copied to root_ afterwards.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    content_.resize(5000);
    // The pattern repeats every 23 bytes. 23 shares no factor with the power-of-two offsets used
    // for unbuffered reads, so data taken from a wrong sector does not compare equal.
    for (size_t i = 0; i < content_.size(); ++i) content_[i] = static_cast<char>('A' + i % 23);
    // The stream is a temporary: it is flushed and closed at the end of this statement, before a
    // test opens the file.
    std::ofstream(root_ + "/pack.bin", std::ios::binary) << content_;
    // Unbuffered reads are refused for a misaligned buffer, hence aligned_alloc; the memory must
    // go back through std::free.
    buffer_ = static_cast<char*>(std::aligned_alloc(4096, 16384));
    std::memset(buffer_, 0, 16384);
  }
  // The order matters. Holds are lifted first so that they cannot keep transfers pending, and the
  // buffer is freed only once nothing can still write into it; if the wait fails, ASSERT_TRUE
  // returns before the free. Routines run by SleepEx may carry an OVERLAPPED from a test that has
  // ended, which works because on_done stores the pointer without reading through it.
  void TearDown() override {
    kc::hold_completions(false);
    kc::clear_file_faults();
    ASSERT_TRUE(eventually([] { return kc::pending_transfers() == 0; }));
    SleepEx(0, TRUE);  // drop anything a failed test left queued
    std::free(buffer_);
    fs::remove_all(root_);
  }
  // Also the form in which the fault hooks are told which file they apply to.
  std::string win(const char* name) const { return platform::windows_path_from_host(root_) + "\\" + name; }
  HANDLE open_unbuffered() {
    return CreateFileA(win("pack.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OVERLAPPED | FILE_FLAG_NO_BUFFERING, nullptr);
  }
  // Waits until the I/O thread has finished every transfer (their routines
  // are then queued to their threads, not yet run).
  static void settle() { ASSERT_TRUE(eventually([] { return kc::pending_transfers() == 0; })); }

  std::string root_, content_;
  char* buffer_ = nullptr;
};

TEST_F(KernelOverlapped, RoutineRunsOnlyInAnAlertableWaitWithTheBytesThatExist) {
  HANDLE h = open_unbuffered();
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  OVERLAPPED o{};
  o.Offset = 4096;
  // The read covers 4096 to 8192 of a 5000-byte file. It still starts successfully and delivers
  // the 904 bytes that exist.
  ASSERT_TRUE(ReadFileEx(h, buffer_, 4096, &o, on_done));  // past the end by 3192
  settle();
  EXPECT_EQ(g_done.calls, 0);
  Sleep(0);
  HANDLE e = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(WaitForSingleObject(e, 1), WAIT_TIMEOUT);  // not alertable
  EXPECT_EQ(g_done.calls, 0);
  EXPECT_EQ(SleepEx(0, TRUE), WAIT_IO_COMPLETION);
  EXPECT_EQ(g_done.calls, 1);
  EXPECT_EQ(g_done.error, ERROR_SUCCESS);
  EXPECT_EQ(g_done.bytes, 5000u - 4096u);
  EXPECT_EQ(g_done.overlapped, &o);
  EXPECT_EQ(g_done.thread, GetCurrentThreadId());
  EXPECT_EQ(std::memcmp(buffer_, content_.data() + 4096, 904), 0);
  EXPECT_EQ(o.InternalHigh, 904u);

  // An alertable wait on an object runs it as well.
  o = OVERLAPPED{};
  ASSERT_TRUE(ReadFileEx(h, buffer_, 2048, &o, on_done));
  settle();
  // The event is never set, so with an INFINITE timeout the queued routine is the only thing that
  // can end this wait.
  EXPECT_EQ(WaitForSingleObjectEx(e, INFINITE, TRUE), WAIT_IO_COMPLETION);
  EXPECT_EQ(g_done.calls, 2);
  EXPECT_EQ(g_done.bytes, 2048u);
  CloseHandle(e);
  CloseHandle(h);
}

// settle() is left out on purpose: it would wait for a transfer still in flight and so hide a read
// that was not finished inside the call.
TEST_F(KernelOverlapped, AReadWithNothingAheadOfItIsDoneAtOnceButReportedOnlyInAnAlertableWait) {
  HANDLE h = open_unbuffered();
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  OVERLAPPED o{};
  o.Offset = 2048;
  ASSERT_TRUE(ReadFileEx(h, buffer_, 2048, &o, on_done));
  // Performed before the call returned: no transfer is left, the bytes are there.
  EXPECT_EQ(kc::pending_transfers(), 0u);
  EXPECT_EQ(std::memcmp(buffer_, content_.data() + 2048, 2048), 0);
  EXPECT_EQ(o.InternalHigh, 2048u);
  // The routine still waits for this thread's next alertable wait.
  EXPECT_EQ(g_done.calls, 0);
  Sleep(0);
  EXPECT_EQ(g_done.calls, 0);
  EXPECT_EQ(SleepEx(0, TRUE), WAIT_IO_COMPLETION);
  EXPECT_EQ(g_done.calls, 1);
  EXPECT_EQ(g_done.error, ERROR_SUCCESS);
  EXPECT_EQ(g_done.bytes, 2048u);
  EXPECT_EQ(g_done.thread, GetCurrentThreadId());
  CloseHandle(h);
}

TEST_F(KernelOverlapped, ReadAtTheEndFailsAtOnceAndTheRemainderRetrySucceeds) {
  HANDLE h = open_unbuffered();
  OVERLAPPED o{};
  // 6144 is a multiple of 2048, so the sector rules pass and the end of file is what refuses the
  // read.
  o.Offset = 6144;  // past the 5000-byte file
  EXPECT_FALSE(ReadFileEx(h, buffer_, 2048, &o, on_done));
  EXPECT_EQ(GetLastError(), ERROR_HANDLE_EOF);
  // The file driver's refusal path: the start itself answers end of file.
  o.Offset = 4096;
  // The refusal is used up by one start: the first call fails, and the same call repeated right
  // after it goes through and delivers 904 bytes.
  kc::refuse_next_transfer(win("pack.bin"), ERROR_HANDLE_EOF);
  EXPECT_FALSE(ReadFileEx(h, buffer_, 4096, &o, on_done));
  EXPECT_EQ(GetLastError(), ERROR_HANDLE_EOF);
  ASSERT_TRUE(ReadFileEx(h, buffer_, 4096, &o, on_done));
  settle();
  EXPECT_EQ(SleepEx(0, TRUE), WAIT_IO_COMPLETION);
  EXPECT_EQ(g_done.bytes, 904u);
  CloseHandle(h);
}

TEST_F(KernelOverlapped, UnbufferedSectorRulesAndHandleKind) {
  HANDLE h = open_unbuffered();
  struct row {
    size_t buffer_offset;
    DWORD size;
    DWORD offset;
  };
  // One broken rule per row with the other two values valid: the buffer address, then the size,
  // then the file offset.
  const row refused[] = {{512, 2048, 0}, {0, 1000, 0}, {0, 2048, 100}};
  for (const row& r : refused) {
    OVERLAPPED o{};
    o.Offset = r.offset;
    EXPECT_FALSE(ReadFileEx(h, buffer_ + r.buffer_offset, r.size, &o, on_done));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  CloseHandle(h);
  // Opened without FILE_FLAG_OVERLAPPED. The same aligned read is refused here because of the
  // handle, not because of its numbers.
  HANDLE plain = CreateFileA(win("pack.bin").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  OVERLAPPED o{};
  EXPECT_FALSE(ReadFileEx(plain, buffer_, 2048, &o, on_done));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  CloseHandle(plain);
  EXPECT_EQ(g_done.calls, 0);
}

// Lives on the test's stack and is passed by pointer, so the test has to wait for the thread to
// end before it returns.
struct issuer_args {
  HANDLE file;
  char* buffer;
  OVERLAPPED* overlapped;
  HANDLE issued;
  HANDLE poll;
};

// The exit code names the step that went wrong: 1 when the read did not start, 2 when the
// alertable wait ran no routine. The wait on poll is not alertable, so the routine cannot run
// before the test has made its own checks.
DWORD WINAPI issuing_thread(LPVOID parameter) {
  auto* a = static_cast<issuer_args*>(parameter);
  if (!ReadFileEx(a->file, a->buffer, 2048, a->overlapped, on_done)) return 1;
  SetEvent(a->issued);
  WaitForSingleObject(a->poll, INFINITE);
  return SleepEx(0, TRUE) == WAIT_IO_COMPLETION ? 0 : 2;
}

TEST_F(KernelOverlapped, CompletionGoesToTheIssuingThread) {
  HANDLE h = open_unbuffered();
  OVERLAPPED o{};
  issuer_args a{h, buffer_, &o, CreateEventA(nullptr, TRUE, FALSE, nullptr), CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  DWORD id = 0;
  HANDLE t = CreateThread(nullptr, 8192, issuing_thread, &a, 0, &id);
  WaitForSingleObject(a.issued, INFINITE);
  settle();
  EXPECT_EQ(SleepEx(0, TRUE), 0u);  // not this thread's
  EXPECT_EQ(g_done.calls, 0);
  SetEvent(a.poll);
  WaitForSingleObject(t, INFINITE);
  // 99 is a code the thread never returns, so a GetExitCodeThread that writes nothing is noticed.
  DWORD code = 99;
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(g_done.calls, 1);
  EXPECT_EQ(g_done.thread, id);
  for (HANDLE x : {t, a.issued, a.poll, h}) CloseHandle(x);
}

TEST_F(KernelOverlapped, CancelAbortsAHeldTransferOfTheCallingThreadOnly) {
  HANDLE h = open_unbuffered();
  kc::hold_completions(true);
  OVERLAPPED o{};
  ASSERT_TRUE(ReadFileEx(h, buffer_, 2048, &o, on_done));
  ASSERT_TRUE(eventually([] { return kc::held_completions() == 1; }));
  EXPECT_EQ(SleepEx(0, TRUE), 0u);  // held: nothing to run
  EXPECT_EQ(o.Internal, 0x103u);

  // CancelIo reports success although this thread has nothing to cancel. The join makes sure the
  // call is over before the held count is checked.
  std::thread([h] { EXPECT_TRUE(CancelIo(h)); }).join();  // another thread's cancel
  EXPECT_EQ(kc::held_completions(), 1u);
  ASSERT_TRUE(CancelIo(h));
  // Read without settle(): CancelIo itself finishes the transfer, and only the routine is left for
  // the alertable wait.
  EXPECT_EQ(kc::pending_transfers(), 0u);
  EXPECT_EQ(SleepEx(0, TRUE), WAIT_IO_COMPLETION);  // the routine still runs, later
  EXPECT_EQ(g_done.calls, 1);
  EXPECT_EQ(g_done.error, ERROR_OPERATION_ABORTED);
  EXPECT_EQ(g_done.bytes, 0u);
  // Lifting the hold must not bring back the transfer that was already reported as aborted.
  kc::hold_completions(false);
  EXPECT_EQ(SleepEx(0, TRUE), 0u);  // delivered once only
  EXPECT_EQ(g_done.calls, 1);

  // Held then released: the real result arrives.
  kc::hold_completions(true);
  ASSERT_TRUE(ReadFileEx(h, buffer_, 2048, &o, on_done));
  ASSERT_TRUE(eventually([] { return kc::held_completions() == 1; }));
  kc::hold_completions(false);
  // No settle() before this wait either, so hold_completions(false) must have queued the routine
  // by the time it returns.
  EXPECT_EQ(SleepEx(0, TRUE), WAIT_IO_COMPLETION);
  EXPECT_EQ(g_done.calls, 2);
  EXPECT_EQ(g_done.error, ERROR_SUCCESS);
  EXPECT_EQ(g_done.bytes, 2048u);

  // Closing the handle aborts what is still unfinished.
  kc::hold_completions(true);
  ASSERT_TRUE(ReadFileEx(h, buffer_, 2048, &o, on_done));
  ASSERT_TRUE(eventually([] { return kc::held_completions() == 1; }));
  // The hold is still on, so the close is what ends this read. Its routine runs after the handle
  // is gone.
  CloseHandle(h);
  EXPECT_EQ(SleepEx(0, TRUE), WAIT_IO_COMPLETION);
  EXPECT_EQ(g_done.error, ERROR_OPERATION_ABORTED);
}

// g_done keeps only the last completion, so the order of two needs its own record.
std::vector<LPOVERLAPPED> g_order;
void CALLBACK on_done_in_order(DWORD error, DWORD bytes, LPOVERLAPPED overlapped) {
  on_done(error, bytes, overlapped);
  g_order.push_back(overlapped);
}

// A read the size of a staging buffer, or larger than the file holds: it
// moves exactly the bytes there are, up to the end of the file, completes
// once, on the issuing thread's alertable wait, and keeps its place ahead
// of a read started behind it.
TEST_F(KernelOverlapped, ALargeReadArrivesWholeAndInOrder) {
  std::string big(600 * 1024 + 1000, '\0');
  // i * 7 alone repeats every 256 bytes. Adding i / 4099 shifts the pattern slowly, so blocks that
  // land in the wrong place are told apart.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 4099);
  std::ofstream(root_ + "/big.bin", std::ios::binary) << big;
  HANDLE h = CreateFileA(win("big.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OVERLAPPED | FILE_FLAG_NO_BUFFERING, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  const DWORD size = 640 * 1024;  // past the end of the file
  char* large = static_cast<char*>(std::aligned_alloc(4096, size));
  std::memset(large, 0x5A, size);
  // The file has 615400 bytes. The first read ends at 399360, inside it; the second asks for
  // 655360 from the start and gets 615400; the third starts at 262144 and gets the remaining
  // 353256.
  const struct {
    DWORD offset, size, expected;
  } cases[] = {
      {2048, 3 * 128 * 1024 + 4096, 3 * 128 * 1024 + 4096},  // inside the file
      {0, size, static_cast<DWORD>(big.size())},              // the end of the file inside the read
      {256 * 1024, 512 * 1024, static_cast<DWORD>(big.size()) - 256 * 1024},
  };
  for (const auto& c : cases) {
    g_done = completion{};
    g_order.clear();
    OVERLAPPED o{}, behind{};
    o.Offset = c.offset;
    behind.Offset = 0;
    ASSERT_TRUE(ReadFileEx(h, large, c.size, &o, on_done_in_order));
    // The second read is small and has its own buffer, so it could finish early if order were not
    // kept, and both results can be compared afterwards.
    ASSERT_TRUE(ReadFileEx(h, buffer_, 2048, &behind, on_done_in_order));
    settle();
    EXPECT_EQ(g_done.calls, 0);  // only in an alertable wait
    // One SleepEx may run one routine or both. The loop ends when both have run, or when a wait
    // finds nothing queued, so a lost completion fails the next check instead of hanging.
    while (g_order.size() < 2 && SleepEx(0, TRUE) == WAIT_IO_COMPLETION) {
    }
    ASSERT_EQ(g_order.size(), 2u);
    EXPECT_EQ(g_order[0], &o);
    EXPECT_EQ(g_order[1], &behind);
    EXPECT_EQ(g_done.thread, GetCurrentThreadId());
    EXPECT_EQ(o.InternalHigh, c.expected) << c.offset;
    EXPECT_EQ(std::memcmp(large, big.data() + c.offset, c.expected), 0) << c.offset;
    EXPECT_EQ(std::memcmp(buffer_, big.data(), 2048), 0);
  }

  // Cancelled while held back: aborted, delivered once.
  g_done = completion{};
  kc::hold_completions(true);
  OVERLAPPED o{};
  ASSERT_TRUE(ReadFileEx(h, large, size, &o, on_done));
  ASSERT_TRUE(eventually([] { return kc::held_completions() == 1; }));
  ASSERT_TRUE(CancelIo(h));
  EXPECT_EQ(SleepEx(0, TRUE), WAIT_IO_COMPLETION);
  EXPECT_EQ(g_done.calls, 1);
  EXPECT_EQ(g_done.error, ERROR_OPERATION_ABORTED);
  EXPECT_EQ(g_done.bytes, 0u);
  kc::hold_completions(false);
  EXPECT_EQ(SleepEx(0, TRUE), 0u);
  CloseHandle(h);
  std::free(large);
}

TEST_F(KernelOverlapped, InjectedReadFaultArrivesThroughTheCompletion) {
  HANDLE h = open_unbuffered();
  kc::fail_next_read(win("pack.bin"), ERROR_READ_FAULT);
  OVERLAPPED o{};
  // Unlike refuse_next_transfer, this fault lets the start succeed; the error shows only in the
  // routine, with zero bytes.
  ASSERT_TRUE(ReadFileEx(h, buffer_, 2048, &o, on_done));
  settle();
  EXPECT_EQ(SleepEx(0, TRUE), WAIT_IO_COMPLETION);
  EXPECT_EQ(g_done.error, ERROR_READ_FAULT);
  EXPECT_EQ(g_done.bytes, 0u);
  CloseHandle(h);
}

TEST_F(KernelOverlapped, WriteFileExWritesTheExactSize) {
  HANDLE h = CreateFileA(win("save.bin").c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                         FILE_FLAG_OVERLAPPED, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Made at a size first, as the file driver does.
  ASSERT_EQ(SetFilePointer(h, 3000, nullptr, FILE_BEGIN), 3000u);
  ASSERT_TRUE(SetEndOfFile(h));
  // The file pointer goes back to 0 while the write names offset 10 in its OVERLAPPED, so the data
  // check shows which of the two is used.
  ASSERT_EQ(SetFilePointer(h, 0, nullptr, FILE_BEGIN), 0u);
  OVERLAPPED o{};
  o.Offset = 10;
  ASSERT_TRUE(WriteFileEx(h, "0123456789", 10, &o, on_done));
  settle();
  EXPECT_EQ(SleepEx(0, TRUE), WAIT_IO_COMPLETION);
  EXPECT_EQ(g_done.error, ERROR_SUCCESS);
  EXPECT_EQ(g_done.bytes, 10u);
  // Ten bytes at offset 10 lie well inside the 3000, so the size must neither grow nor be cut to
  // the end of the write.
  EXPECT_EQ(GetFileSize(h, nullptr), 3000u);
  CloseHandle(h);
  std::ifstream in(root_ + "/save.bin", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(bytes.substr(10, 10), "0123456789");
}

TEST_F(KernelOverlapped, OverlappedReadFileWithAnEventPendsThenCompletes) {
  HANDLE h = CreateFileA(win("pack.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OVERLAPPED, nullptr);
  // Created already signalled, so that the later timeout proves that starting the read resets the
  // event.
  HANDLE e = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  OVERLAPPED o{};
  o.Offset = 100;
  o.hEvent = e;
  kc::hold_completions(true);
  DWORD n = 7;
  EXPECT_FALSE(ReadFile(h, buffer_, 300, &n, &o));
  EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
  EXPECT_EQ(GetOverlappedResult(h, &o, &n, FALSE), FALSE);
  EXPECT_EQ(GetLastError(), ERROR_IO_INCOMPLETE);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);  // reset at the start
  kc::hold_completions(false);
  EXPECT_EQ(WaitForSingleObject(e, INFINITE), WAIT_OBJECT_0);
  ASSERT_TRUE(GetOverlappedResult(h, &o, &n, TRUE));
  EXPECT_EQ(n, 300u);
  EXPECT_EQ(std::memcmp(buffer_, content_.data() + 100, 300), 0);
  // The offset equals the file size, so there is no byte to read. The call fails at once with end
  // of file rather than pending.
  o.Offset = 5000;
  EXPECT_FALSE(ReadFile(h, buffer_, 300, &n, &o));
  EXPECT_EQ(GetLastError(), ERROR_HANDLE_EOF);
  CloseHandle(e);
  CloseHandle(h);
}

}  // namespace
