/*
 * Checks the process-level calls: module name, current folder, environment variables and process
 * creation, with Windows-style paths laid over host paths. These work on state the whole process
 * shares, so the cases return to the old folder, delete their variable and clear the call log
 * before they end.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "common/call_log.h"
#include "common/host_path.h"
#include "win32/kernel_control.h"
#include "win32/windows.h"

namespace {

namespace kc = platform::kernel_control;

TEST(KernelProcess, ModuleFileNameIsWindowsShapedAndCanBePresented) {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  ASSERT_GT(n, 0u);
  // The name is a host absolute path with its separators turned round, so it starts with a
  // backslash and has no drive letter.
  EXPECT_EQ(path[0], '\\');
  EXPECT_EQ(std::strchr(path, '/'), nullptr);

  kc::set_module_path("/srv/game data/ruvade.exe");
  n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  EXPECT_STREQ(path, "\\srv\\game data\\ruvade.exe");
  EXPECT_EQ(n, std::strlen(path));
  // Module names match whatever their case: "RUVADE.EXE" finds the ruvade.exe presented above.
  EXPECT_EQ(GetModuleHandleA(nullptr), GetModuleHandleA("RUVADE.EXE"));
  EXPECT_EQ(GetModuleHandleA("other.dll"), nullptr);

  char small[8];
  // Eight bytes hold seven characters and the terminator. A cut name returns the buffer size, not
  // the length, and sets the error.
  EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), sizeof small);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_STREQ(small, "\\srv\\ga");
  kc::set_module_path("");
}

TEST(KernelProcess, CurrentFolderGoesThroughTheHostMapping) {
  char saved[4096];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
  char pattern[] = "/tmp/ruvade_cwd_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string root = pattern;
  std::filesystem::create_directories(root + "/Game/Data");

  // The case differs from the folders on disk on purpose: the lookup ignores it, and the folder
  // read back has the disk's spelling.
  ASSERT_TRUE(SetCurrentDirectoryA((platform::windows_path_from_host(root) + "\\game\\DATA").c_str()));
  char cwd[MAX_PATH];
  DWORD n = GetCurrentDirectoryA(MAX_PATH, cwd);
  EXPECT_EQ(std::string(cwd, n), platform::windows_path_from_host(root + "/Game/Data"));
  EXPECT_EQ(GetCurrentDirectoryA(2, cwd), n + 1);  // too small: the size needed
  ASSERT_TRUE(SetCurrentDirectoryA("..\\"));
  n = GetCurrentDirectoryA(MAX_PATH, cwd);
  EXPECT_EQ(std::string(cwd, n), platform::windows_path_from_host(root + "/Game"));
  EXPECT_FALSE(SetCurrentDirectoryA("no\\such"));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

  // Leave the temporary tree before deleting it, or later cases would run from a removed folder.
  ASSERT_EQ(chdir(saved), 0);
  std::filesystem::remove_all(root);
}

TEST(KernelProcess, EnvironmentVariables) {
  ASSERT_TRUE(SetEnvironmentVariableA("RUVADE_KERNEL_TEST", "C:\\root"));
  char value[64];
  // Success returns the length without the terminator, 7 for C:\root; a buffer of 3 is too small
  // and returns the size needed with it, 8.
  EXPECT_EQ(GetEnvironmentVariableA("RUVADE_KERNEL_TEST", value, sizeof value), 7u);
  EXPECT_STREQ(value, "C:\\root");
  EXPECT_EQ(GetEnvironmentVariableA("RUVADE_KERNEL_TEST", value, 3), 8u);
  ASSERT_TRUE(SetEnvironmentVariableA("RUVADE_KERNEL_TEST", nullptr));
  EXPECT_EQ(GetEnvironmentVariableA("RUVADE_KERNEL_TEST", value, sizeof value), 0u);
  EXPECT_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);
  EXPECT_EQ(std::getenv("RUVADE_KERNEL_TEST"), nullptr);
}

TEST(KernelProcess, CreateProcessRecordsAndStartsNothing) {
  // Empties the log so that the count of one record below covers this call alone.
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
  // No process runs behind the handle, so it is signalled from the start and a zero wait succeeds.
  // Both handles are still the caller's to close.
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(info.hProcess));
  EXPECT_TRUE(CloseHandle(info.hThread));

  EXPECT_TRUE(SymInitialize(GetCurrentProcess(), nullptr, TRUE));
  OutputDebugStringA("hello");
  // The wait and the CloseHandle calls above leave no entry; the three logged calls appear in call
  // order.
  EXPECT_EQ(platform::call_log_calls("win32"),
            (std::vector<std::string>{"CreateProcessA", "SymInitialize", "OutputDebugStringA"}));
  platform::call_log_clear();
}

}  // namespace
