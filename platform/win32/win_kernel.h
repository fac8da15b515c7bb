// Kernel services of the Windows-shaped interface: handles, threads, waits,
// events, mutexes, critical sections, interlocked operations, sleeps, the
// performance counter, thread-local slots, thread naming and the last error.
// Implemented over POSIX threads in kernel_*.cpp; tests steer and read it
// through win32/kernel_control.h.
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
