/*
 * Checks the process calls against the real host state: the executable path, processor affinity,
 * current folder, environment and call log. Tests change that state through the win32 calls or
 * kernel_control and then compare both views of it. Since it belongs to the whole process, a test
 * saves or clears what it changes and puts it back at its end.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "common/call_log.h"
#include "common/host_path.h"
#include "win32/kernel/kernel_control.h"
#include "win32/win_affinity.h"
#include "win32/windows.h"

namespace {

namespace kc = platform::kernel_control;

TEST(KernelProcess, ModuleFileNameIsWindowsShapedAndCanBePresented) {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  ASSERT_GT(n, 0u);
  // The presented path starts with a backslash and has no drive letter, as it is an absolute host
  // path with its slashes turned.
  EXPECT_EQ(path[0], '\\');
  EXPECT_EQ(std::strchr(path, '/'), nullptr);

  // Used as text only; no such file has to exist.
  kc::set_module_path("/srv/game data/ruvade.exe");
  n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  EXPECT_STREQ(path, "\\srv\\game data\\ruvade.exe");
  EXPECT_EQ(n, std::strlen(path));
  EXPECT_EQ(GetModuleHandleA(nullptr), GetModuleHandleA("RUVADE.EXE"));
  EXPECT_EQ(GetModuleHandleA("other.dll"), nullptr);

  char small[8];
  // Eight bytes hold seven characters and the terminator. The return value is the buffer size, not
  // the length stored.
  EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), sizeof small);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_STREQ(small, "\\srv\\ga");
  kc::set_module_path("");
}

TEST(KernelProcess, AffinityMaskIsTheNarrowedSetOrTheForcedCount) {
  DWORD_PTR process_mask = 0, system_mask = 0;
  SetLastError(0);
  EXPECT_FALSE(GetProcessAffinityMask(nullptr, &process_mask, &system_mask));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(GetProcessAffinityMask(GetCurrentProcess(), nullptr, &system_mask));

  kc::set_processor_count(3);
  ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask));
  EXPECT_EQ(process_mask, DWORD_PTR{0x7});
  EXPECT_EQ(system_mask, DWORD_PTR{0x7});
  // Zero ends the forcing, which the next part needs: with a forced count the host's affinity is
  // not looked at.
  kc::set_processor_count(0);

  // Narrowed to one processor, as a launcher would: the process mask is that
  // one bit, the system's is every processor's.
  cpu_set_t was;
  ASSERT_EQ(sched_getaffinity(0, sizeof was, &was), 0);
  int first = 0;
  while (first < CPU_SETSIZE && !CPU_ISSET(first, &was)) ++first;
  // The chosen processor's bit has to fit a 32-bit mask for the comparison below.
  ASSERT_LT(first, 32);
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const BOOL narrowed = GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask);
  // Affinity is restored before the result is checked, because a failing ASSERT returns at once
  // and would leave later tests pinned to one processor.
  ASSERT_EQ(sched_setaffinity(0, sizeof was, &was), 0);
  ASSERT_TRUE(narrowed);
  EXPECT_EQ(process_mask, DWORD_PTR{1} << first);
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  EXPECT_EQ(system_mask, info.dwActiveProcessorMask);
}

TEST(KernelProcess, CurrentFolderGoesThroughTheHostMapping) {
  char saved[4096];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  char pattern[] = "/tmp/ruvade_cwd_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string root = pattern;
  std::filesystem::create_directories(root + "/Game/Data");

  // Both folder names are given in the wrong case. The host mapping must still find them, and
  // reading the folder back gives the spelling on disk.
  ASSERT_TRUE(SetCurrentDirectoryA((platform::windows_path_from_host(root) + "\\game\\DATA").c_str()));
  char cwd[MAX_PATH];
  DWORD n = GetCurrentDirectoryA(MAX_PATH, cwd);
  EXPECT_EQ(std::string(cwd, n), platform::windows_path_from_host(root + "/Game/Data"));
  EXPECT_EQ(GetCurrentDirectoryA(2, cwd), n + 1);  // too small: the size needed
  ASSERT_TRUE(SetCurrentDirectoryA("..\\"));
  n = GetCurrentDirectoryA(MAX_PATH, cwd);
  EXPECT_EQ(std::string(cwd, n), platform::windows_path_from_host(root + "/Game"));
  // The parent "no" is missing too, so the error is path not found and not file not found.
  EXPECT_FALSE(SetCurrentDirectoryA("no\\such"));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

  // Leaves the temporary folder before deleting it, so the process is not left in a folder that no
  // longer exists.
  ASSERT_EQ(chdir(saved), 0);
  std::filesystem::remove_all(root);
}

TEST(KernelProcess, EnvironmentVariables) {
  ASSERT_TRUE(SetEnvironmentVariableA("RUVADE_KERNEL_TEST", "C:\\root"));
  char value[64];
  EXPECT_EQ(GetEnvironmentVariableA("RUVADE_KERNEL_TEST", value, sizeof value), 7u);
  EXPECT_STREQ(value, "C:\\root");
  // The value has 7 characters, so a size of 3 returns 8, the room needed with the terminator.
  EXPECT_EQ(GetEnvironmentVariableA("RUVADE_KERNEL_TEST", value, 3), 8u);
  ASSERT_TRUE(SetEnvironmentVariableA("RUVADE_KERNEL_TEST", nullptr));
  EXPECT_EQ(GetEnvironmentVariableA("RUVADE_KERNEL_TEST", value, sizeof value), 0u);
  EXPECT_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);
  // Asks the host directly, to show that the variable is gone from the real environment and not
  // just hidden by the win32 call.
  EXPECT_EQ(std::getenv("RUVADE_KERNEL_TEST"), nullptr);
}

TEST(KernelProcess, CreateProcessRecordsAndStartsNothing) {
  // The log is shared by the whole process, so it is emptied for the count of exactly one record
  // to hold.
  platform::call_log_clear();
  STARTUPINFOA startup;
  std::memset(&startup, 0, sizeof startup);
  PROCESS_INFORMATION info;
  std::memset(&info, 0, sizeof info);
  ASSERT_TRUE(CreateProcessA("\\srv\\g\\vo_helper.exe", nullptr, nullptr, nullptr, FALSE, CREATE_BREAKAWAY_FROM_JOB,
                             nullptr, "\\srv\\g", &startup, &info));
  auto records = platform::call_log_snapshot();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].call, "CreateProcessA");
  EXPECT_NE(records[0].args.find("application=\\srv\\g\\vo_helper.exe"), std::string::npos);
  EXPECT_NE(records[0].args.find("host=/srv/g/vo_helper.exe"), std::string::npos);
  EXPECT_NE(records[0].args.find("flags=0x01000000"), std::string::npos);
  EXPECT_NE(records[0].args.find("directory=\\srv\\g"), std::string::npos);
  // The handle stands for a process that counts as ended, so even a zero timeout finds it
  // signalled.
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(info.hProcess));
  EXPECT_TRUE(CloseHandle(info.hThread));

  EXPECT_TRUE(SymInitialize(GetCurrentProcess(), nullptr, TRUE));
  OutputDebugStringA("hello");
  EXPECT_EQ(platform::call_log_calls("win32"),
            (std::vector<std::string>{"CreateProcessA", "SymInitialize", "OutputDebugStringA"}));
  platform::call_log_clear();
}

}  // namespace
