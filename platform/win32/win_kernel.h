// Kernel services of the Windows-shaped interface: handles, threads, waits,
// events, mutexes, critical sections, interlocked operations, sleeps, the
// performance counter, thread-local slots, thread naming and the last error.
// Implemented over POSIX threads in kernel_*.cpp; tests steer and read it
// through win32/kernel/kernel_control.h.
//
// Time: waits and sleeps of worker threads run in real time; the counter
// reads the game clock (common/game_clock.h). A main-thread Sleep(n > 0)
// advances a driven game clock by n ms instead of blocking.
#pragma once

#include "win32/win_types.h"

// ---- error codes (GetLastError) -------------------------------------------
#define ERROR_SUCCESS 0u
#define NO_ERROR 0u
#define ERROR_INVALID_FUNCTION 1u
#define ERROR_FILE_NOT_FOUND 2u
#define ERROR_PATH_NOT_FOUND 3u
#define ERROR_TOO_MANY_OPEN_FILES 4u
#define ERROR_ACCESS_DENIED 5u
#define ERROR_INVALID_HANDLE 6u
#define ERROR_NOT_ENOUGH_MEMORY 8u
#define ERROR_OUTOFMEMORY 14u
#define ERROR_WRITE_FAULT 29u
#define ERROR_READ_FAULT 30u
#define ERROR_SHARING_VIOLATION 32u
#define ERROR_HANDLE_EOF 38u
#define ERROR_HANDLE_DISK_FULL 39u
#define ERROR_NOT_SUPPORTED 50u
#define ERROR_FILE_EXISTS 80u
#define ERROR_INVALID_PARAMETER 87u
#define ERROR_DISK_FULL 112u
#define ERROR_INSUFFICIENT_BUFFER 122u
#define ERROR_INVALID_NAME 123u
#define ERROR_DIR_NOT_EMPTY 145u
#define ERROR_ALREADY_EXISTS 183u
#define ERROR_ENVVAR_NOT_FOUND 203u
#define ERROR_NO_MORE_ITEMS 259u
#define ERROR_NOT_OWNER 288u
#define ERROR_OPERATION_ABORTED 995u
#define ERROR_IO_INCOMPLETE 996u
#define ERROR_IO_PENDING 997u
#define ERROR_NOACCESS 998u
#define ERROR_DEVICE_NOT_CONNECTED 1167u
#define ERROR_NOT_FOUND 1168u

// ---- waits ------------------------------------------------------------------
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_IO_COMPLETION 0x000000C0u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64u
#define STILL_ACTIVE 259u

// ---- threads ------------------------------------------------------------------
#define CREATE_SUSPENDED 0x00000004u
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000u
#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF
#define TLS_OUT_OF_INDEXES 0xFFFFFFFFu

// The debugger's thread-naming exception and its record type.
#define MS_VC_EXCEPTION 0x406D1388u
#define EXCEPTION_NONCONTINUABLE 0x1u

typedef struct _SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID parameter);
typedef void(CALLBACK* PAPCFUNC)(ULONG_PTR parameter);

// A critical section is 24 bytes as on 32-bit Windows; the fields are ours
// (the lock itself lives behind `lock`, made by InitializeCriticalSection).
typedef struct _CRITICAL_SECTION {
  void* lock;
  LONG lock_count;       // threads inside or waiting, for diagnostics
  LONG recursion_count;  // depth of the owner
  DWORD owning_thread;   // id of the owner, 0 when free
  void* reserved;
  ULONG_PTR spin_count;
} CRITICAL_SECTION, *LPCRITICAL_SECTION;
static_assert(sizeof(CRITICAL_SECTION) == 24, "CRITICAL_SECTION is 24 bytes on the 32-bit target");

// ---- handles and waits -------------------------------------------------------
BOOL CloseHandle(HANDLE object);
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
DWORD WaitForSingleObjectEx(HANDLE object, DWORD milliseconds, BOOL alertable);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL wait_all, DWORD milliseconds);
DWORD WaitForMultipleObjectsEx(DWORD count, const HANDLE* objects, BOOL wait_all, DWORD milliseconds,
                               BOOL alertable);

// ---- threads ------------------------------------------------------------------
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stack_size, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD creation_flags, LPDWORD thread_id);
DWORD ResumeThread(HANDLE thread);
DWORD GetCurrentThreadId();
HANDLE GetCurrentThread();   // pseudo handle: always the calling thread
HANDLE GetCurrentProcess();  // pseudo handle
DWORD GetCurrentProcessId();
DWORD GetThreadId(HANDLE thread);
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exit_code);
DWORD QueueUserAPC(PAPCFUNC routine, HANDLE thread, ULONG_PTR parameter);

// Only the thread-naming exception (MS_VC_EXCEPTION with the record
// {0x1000, name, thread id or -1 for the caller, 0}) is understood; there are
// no structured exception frames here, so any other code ends the process.
void RaiseException(DWORD code, DWORD flags, DWORD argument_count, const ULONG_PTR* arguments);

// ---- thread-local slots and the last error -------------------------------------
DWORD TlsAlloc();
BOOL TlsFree(DWORD index);
LPVOID TlsGetValue(DWORD index);
BOOL TlsSetValue(DWORD index, LPVOID value);
DWORD GetLastError();
void SetLastError(DWORD error);

// ---- events and mutexes ------------------------------------------------------------
// Names are accepted and ignored: every object is private to the process.
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manual_reset, BOOL initial_state, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
// Releases the threads waiting at this moment (one for an auto-reset event)
// and leaves the event unsignalled.
BOOL PulseEvent(HANDLE event);
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initial_owner, LPCSTR name);
BOOL ReleaseMutex(HANDLE mutex);  // fails with ERROR_NOT_OWNER for a non-owner

// ---- critical sections (recursive) ---------------------------------------------------
void InitializeCriticalSection(LPCRITICAL_SECTION section);
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD spin_count);
void EnterCriticalSection(LPCRITICAL_SECTION section);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);  // leaving an unowned section aborts
void DeleteCriticalSection(LPCRITICAL_SECTION section);

// ---- sleeping and yielding ----------------------------------------------------------------
// Sleep(0) yields. Sleep(n > 0): on the main thread with a driven game clock
// the clock advances by n ms and the call returns; on _beginthread threads it
// waits on the game clock; elsewhere it sleeps n ms of real time.
void Sleep(DWORD milliseconds);
// As Sleep; when alertable, queued completion routines of the calling
// thread run and the call returns WAIT_IO_COMPLETION.
DWORD SleepEx(DWORD milliseconds, BOOL alertable);
BOOL SwitchToThread();

// ---- performance counter (game clock, 10 MHz) ------------------------------------------
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
DWORD GetTickCount();  // game-clock milliseconds

// ---- interlocked operations (sequentially consistent) ------------------------------------
// The 64-bit compare-exchange works on a plain 8-byte field (lock owners
// {thread id, 0}, tagged list heads); on this target it is lock cmpxchg8b.
static_assert(__atomic_always_lock_free(8, 0), "64-bit compare-exchange must be lock-free");

inline LONG InterlockedIncrement(LONG volatile* target) {
  return __atomic_add_fetch(target, 1, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedDecrement(LONG volatile* target) {
  return __atomic_sub_fetch(target, 1, __ATOMIC_SEQ_CST);
}
// Returns the value before the addition.
inline LONG InterlockedExchangeAdd(LONG volatile* target, LONG value) {
  return __atomic_fetch_add(target, value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedExchange(LONG volatile* target, LONG value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
// Returns the value found; the store happened when it equals `comparand`.
inline LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand) {
  __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
// Unsigned forms for counters declared as u32.
inline uint32_t InterlockedIncrement(uint32_t volatile* target) {
  return __atomic_add_fetch(target, 1u, __ATOMIC_SEQ_CST);
}
inline uint32_t InterlockedDecrement(uint32_t volatile* target) {
  return __atomic_sub_fetch(target, 1u, __ATOMIC_SEQ_CST);
}
inline uint32_t InterlockedExchangeAdd(uint32_t volatile* target, uint32_t value) {
  return __atomic_fetch_add(target, value, __ATOMIC_SEQ_CST);
}
inline uint32_t InterlockedExchange(uint32_t volatile* target, uint32_t value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
inline uint32_t InterlockedCompareExchange(uint32_t volatile* target, uint32_t exchange, uint32_t comparand) {
  __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
inline LONGLONG InterlockedCompareExchange64(LONGLONG volatile* target, LONGLONG exchange, LONGLONG comparand) {
  __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
inline uint64_t InterlockedCompareExchange64(uint64_t volatile* target, uint64_t exchange, uint64_t comparand) {
  __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
inline PVOID InterlockedCompareExchangePointer(PVOID volatile* target, PVOID exchange, PVOID comparand) {
  __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
inline PVOID InterlockedExchangePointer(PVOID volatile* target, PVOID value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
inline void MemoryBarrier() { __atomic_thread_fence(__ATOMIC_SEQ_CST); }

// ---- virtual memory ---------------------------------------------------------------------
#define MEM_COMMIT 0x00001000u
#define MEM_RESERVE 0x00002000u
#define MEM_DECOMMIT 0x00004000u
#define MEM_RELEASE 0x00008000u
#define MEM_FREE 0x00010000u
#define MEM_PRIVATE 0x00020000u
#define MEM_TOP_DOWN 0x00100000u
#define PAGE_NOACCESS 0x01u
#define PAGE_READONLY 0x02u
#define PAGE_READWRITE 0x04u

typedef struct _MEMORY_BASIC_INFORMATION {
  PVOID BaseAddress;
  PVOID AllocationBase;
  DWORD AllocationProtect;
  SIZE_T RegionSize;
  DWORD State;
  DWORD Protect;
  DWORD Type;
} MEMORY_BASIC_INFORMATION, *PMEMORY_BASIC_INFORMATION;
static_assert(sizeof(MEMORY_BASIC_INFORMATION) == 28, "MEMORY_BASIC_INFORMATION is 28 bytes on the 32-bit target");

// Reserve and commit together (read-write), at an address of the host's
// choosing aligned to the 64 KiB allocation granularity.
LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD allocation_type, DWORD protect);
// Only MEM_RELEASE of a whole reservation (its base, size 0); anything else fails.
BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD free_type);
SIZE_T VirtualQuery(LPCVOID address, PMEMORY_BASIC_INFORMATION buffer, SIZE_T length);

// ---- system and process -------------------------------------------------------------------
typedef struct _SYSTEM_INFO {
  union {
    DWORD dwOemId;
    struct {
      WORD wProcessorArchitecture;
      WORD wReserved;
    };
  };
  DWORD dwPageSize;
  LPVOID lpMinimumApplicationAddress;
  LPVOID lpMaximumApplicationAddress;
  DWORD_PTR dwActiveProcessorMask;
  DWORD dwNumberOfProcessors;
  DWORD dwProcessorType;
  DWORD dwAllocationGranularity;
  WORD wProcessorLevel;
  WORD wProcessorRevision;
} SYSTEM_INFO, *LPSYSTEM_INFO;
static_assert(sizeof(SYSTEM_INFO) == 36, "SYSTEM_INFO is 36 bytes on the 32-bit target");

#define PROCESSOR_ARCHITECTURE_INTEL 0
#define PROCESSOR_INTEL_PENTIUM 586

void GetSystemInfo(LPSYSTEM_INFO info);

// The executable's path, Windows-shaped ("\home\u\game\ruvade.exe"); tests
// and the headless runner present another (kernel_control::set_module_path).
// Truncates to `size` characters with ERROR_INSUFFICIENT_BUFFER when short.
DWORD GetModuleFileNameA(HMODULE module, LPSTR file_name, DWORD size);
HMODULE GetModuleHandleA(LPCSTR module_name);  // null name: the executable

BOOL SetCurrentDirectoryA(LPCSTR path);
// Windows-shaped; returns the length, or the size needed (with the
// terminator) when `size` is too small.
DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer);

BOOL SetEnvironmentVariableA(LPCSTR name, LPCSTR value);  // null value removes
// Returns the length, or the size needed (with the terminator) when too
// small; 0 with ERROR_ENVVAR_NOT_FOUND when unset.
DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size);

#define CREATE_BREAKAWAY_FROM_JOB 0x01000000u
#define CREATE_NEW_CONSOLE 0x00000010u
#define DETACHED_PROCESS 0x00000008u

typedef struct _STARTUPINFOA {
  DWORD cb;
  LPSTR lpReserved;
  LPSTR lpDesktop;
  LPSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
} STARTUPINFOA, *LPSTARTUPINFOA;
static_assert(sizeof(STARTUPINFOA) == 68, "STARTUPINFOA is 68 bytes on the 32-bit target");

typedef struct _PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
} PROCESS_INFORMATION, *LPPROCESS_INFORMATION;
static_assert(sizeof(PROCESS_INFORMATION) == 16, "PROCESS_INFORMATION is 16 bytes on the 32-bit target");

// Records the request in the call log ("win32", "CreateProcessA") and starts
// nothing; answers TRUE with handles of an already-ended stand-in process.
BOOL CreateProcessA(LPCSTR application_name, LPSTR command_line, LPSECURITY_ATTRIBUTES process_attributes,
                    LPSECURITY_ATTRIBUTES thread_attributes, BOOL inherit_handles, DWORD creation_flags,
                    LPVOID environment, LPCSTR current_directory, LPSTARTUPINFOA startup_info,
                    LPPROCESS_INFORMATION process_information);

// Debug help: recorded in the call log; always succeed.
BOOL SymInitialize(HANDLE process, LPCSTR search_path, BOOL invade_process);
void OutputDebugStringA(LPCSTR text);

// ---- files ------------------------------------------------------------------------------
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u
#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u
#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_OVERLAPPED 0x40000000u
#define FILE_FLAG_NO_BUFFERING 0x20000000u
#define FILE_FLAG_RANDOM_ACCESS 0x10000000u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u
#define INVALID_FILE_ATTRIBUTES ((DWORD)0xFFFFFFFFu)
#define INVALID_SET_FILE_POINTER ((DWORD)0xFFFFFFFFu)
#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u
#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_COPY_ALLOWED 0x00000002u
#define MOVEFILE_WRITE_THROUGH 0x00000008u
#define ERROR_NOT_SAME_DEVICE 17u
#define ERROR_NEGATIVE_SEEK 131u

// Overlapped transfers: Offset/OffsetHigh give the file position; Internal
// holds the status and InternalHigh the bytes once done.
typedef struct _OVERLAPPED {
  ULONG_PTR Internal;
  ULONG_PTR InternalHigh;
  DWORD Offset;
  DWORD OffsetHigh;
  HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;
static_assert(sizeof(OVERLAPPED) == 20, "OVERLAPPED is 20 bytes on the 32-bit target");

HANDLE CreateFileA(LPCSTR file_name, DWORD desired_access, DWORD share_mode, LPSECURITY_ATTRIBUTES attributes,
                   DWORD creation_disposition, DWORD flags_and_attributes, HANDLE template_file);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytes_to_read, LPDWORD bytes_read, LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytes_to_write, LPDWORD bytes_written, LPOVERLAPPED overlapped);
BOOL FlushFileBuffers(HANDLE file);
DWORD GetFileSize(HANDLE file, LPDWORD file_size_high);
BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* file_size);
DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distance_high, DWORD move_method);
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* new_position, DWORD move_method);
BOOL SetEndOfFile(HANDLE file);
DWORD GetFileAttributesA(LPCSTR file_name);
BOOL DeleteFileA(LPCSTR file_name);
BOOL MoveFileExA(LPCSTR existing_name, LPCSTR new_name, DWORD flags);  // a rename: atomic on one volume
BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES attributes);
BOOL GetFileTime(HANDLE file, LPFILETIME creation, LPFILETIME last_access, LPFILETIME last_write);
BOOL FileTimeToLocalFileTime(const FILETIME* file_time, LPFILETIME local_file_time);
BOOL FileTimeToSystemTime(const FILETIME* file_time, LPSYSTEMTIME system_time);
// Done / failed state of an overlapped transfer (wait: block on its event
// until done); ERROR_IO_INCOMPLETE while it runs.
BOOL GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD bytes, BOOL wait);

// ---- overlapped transfers with completion routines -------------------------------------------
// The handle must be opened with FILE_FLAG_OVERLAPPED. The transfer runs on
// the stand-in's I/O thread; its routine is queued to the ISSUING thread and
// runs only inside an alertable wait there (SleepEx(n, TRUE),
// WaitForSingleObjectEx(..., TRUE)). A read moves min(size, file size -
// offset) bytes; one starting at or past the end fails at once with
// ERROR_HANDLE_EOF. Unbuffered handles refuse transfers that break the
// 2048-byte sector rules with ERROR_INVALID_PARAMETER. Overlapped ReadFile /
// WriteFile go the same way (FALSE with ERROR_IO_PENDING; the event is set
// when done).
typedef void(CALLBACK* LPOVERLAPPED_COMPLETION_ROUTINE)(DWORD error_code, DWORD bytes_transferred,
                                                        LPOVERLAPPED overlapped);
BOOL ReadFileEx(HANDLE file, LPVOID buffer, DWORD bytes_to_read, LPOVERLAPPED overlapped,
                LPOVERLAPPED_COMPLETION_ROUTINE completion_routine);
BOOL WriteFileEx(HANDLE file, LPCVOID buffer, DWORD bytes_to_write, LPOVERLAPPED overlapped,
                 LPOVERLAPPED_COMPLETION_ROUTINE completion_routine);
// Completes the calling thread's unfinished transfers on the handle with
// ERROR_OPERATION_ABORTED (their routines still run, later, in an alertable wait).
BOOL CancelIo(HANDLE file);
