/*
 * Supplies C run-time functions whose results must not be the host library's own, among them the
 * random generator, the clock and the x87 control word. _controlfp translates the real word into
 * abstract flags, merges the caller's change, and translates it back before loading it.
 * _beginthread and begin_entry share a heap block that carries the start function and the thread's
 * handle. Both time functions read the game clock.
 */
#include "crt/crt.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "common/game_clock.h"
#include "win32/kernel/kernel_threads.h"

namespace {

// Every thread starts from seed 1, as the original run time's per-thread data did.
thread_local uint32_t t_rand_state = 1;

// x87 control word bits.
constexpr uint16_t x87_exception_masks = 0x003F;  // IM DM ZM OM UM PM
constexpr uint16_t x87_precision = 0x0300;
constexpr uint16_t x87_rounding = 0x0C00;
constexpr uint16_t x87_infinity = 0x1000;

struct mask_pair {
  unsigned int abstract;
  uint16_t x87;
};
// The two forms order the masks differently, for example inexact is 0x01 in the abstract form and
// 0x20 in the x87 word, so a table is needed and not a shift.
constexpr mask_pair exception_bits[] = {
    {_EM_INVALID, 0x0001},  {_EM_DENORMAL, 0x0002}, {_EM_ZERODIVIDE, 0x0004},
    {_EM_OVERFLOW, 0x0008}, {_EM_UNDERFLOW, 0x0010}, {_EM_INEXACT, 0x0020},
};

unsigned int abstract_from_x87(uint16_t word) {
  unsigned int result = 0;
  for (const mask_pair& bit : exception_bits) {
    if (word & bit.x87) result |= bit.abstract;
  }
  switch (word & x87_precision) {
    case 0x0000: result |= _PC_24; break;
    case 0x0200: result |= _PC_53; break;
    default: result |= _PC_64; break;  // 0x0300 (0x0100 is reserved)
  }
  switch (word & x87_rounding) {
    case 0x0000: result |= _RC_NEAR; break;
    case 0x0400: result |= _RC_DOWN; break;
    case 0x0800: result |= _RC_UP; break;
    default: result |= _RC_CHOP; break;
  }
  if (word & x87_infinity) result |= _IC_AFFINE;
  return result;
}

// `keep` supplies the bits that have no abstract form, and they pass through unchanged. Switching
// 0x037F to _RC_CHOP keeps 0x0040, adds masks 0x003F, precision 0x0300 and rounding 0x0C00, and
// gives 0x0F7F.
uint16_t x87_from_abstract(unsigned int abstract, uint16_t keep) {
  uint16_t word = keep & static_cast<uint16_t>(~(x87_exception_masks | x87_precision | x87_rounding | x87_infinity));
  for (const mask_pair& bit : exception_bits) {
    if (abstract & bit.abstract) word |= bit.x87;
  }
  switch (abstract & _MCW_PC) {
    case _PC_24: break;
    case _PC_53: word |= 0x0200; break;
    default: word |= 0x0300; break;
  }
  switch (abstract & _MCW_RC) {
    case _RC_NEAR: break;
    case _RC_DOWN: word |= 0x0400; break;
    case _RC_UP: word |= 0x0800; break;
    default: word |= 0x0C00; break;
  }
  if (abstract & _IC_AFFINE) word |= x87_infinity;
  return word;
}

// Owned by _beginthread until the thread has been made, then by begin_entry, which deletes it.
struct begin_arguments {
  void (*start)(void*);
  void* argument;
  HANDLE handle;
};

DWORD WINAPI begin_entry(void* parameter) {
  begin_arguments arguments = *static_cast<begin_arguments*>(parameter);
  delete static_cast<begin_arguments*>(parameter);
  arguments.start(arguments.argument);
  // The handle is closed as soon as `start` returns, so the caller of _beginthread must not close
  // it as well.
  CloseHandle(arguments.handle);
  return 0;
}

}  // namespace

// The process's rand, srand and clock: these definitions take the place of
// the C library's (see crt.h).
int rand() noexcept {
  // Unsigned arithmetic wraps modulo 2^32, which the sequence relies on. From seed 1 the state
  // becomes 2745024, and its upper half gives 41.
  t_rand_state = t_rand_state * 214013u + 2531011u;
  return static_cast<int>((t_rand_state >> 16) & 0x7FFFu);
}

void srand(unsigned int seed) noexcept { t_rand_state = seed; }

uint32_t crt_rand_state() { return t_rand_state; }

clock_t clock() noexcept {
  // The divisor is the number of clock ticks in a millisecond; a started millisecond is not
  // counted.
  return static_cast<clock_t>(platform::game_clock_now() / (platform::game_clock_frequency / 1000));
}

uint16_t x87_get_control_word() {
  uint16_t word;
  __asm__ __volatile__("fnstcw %0" : "=m"(word));
  return word;
}

void x87_set_control_word(uint16_t word) { __asm__ __volatile__("fldcw %0" : : "m"(word)); }

unsigned int _controlfp(unsigned int new_value, unsigned int mask) {
  uint16_t word = x87_get_control_word();
  unsigned int current = abstract_from_x87(word);
  // Bits outside the four fields are ignored, so a mask made only of such bits acts as a plain
  // read.
  mask &= _MCW_EM | _MCW_RC | _MCW_PC | _MCW_IC;
  if (mask == 0) return current;
  unsigned int wanted = (current & ~mask) | (new_value & mask);
  x87_set_control_word(x87_from_abstract(wanted, word));
  // The word is read again so that the result tells what the processor holds, not what was asked
  // for.
  return abstract_from_x87(x87_get_control_word());
}

crt_time32_t _time32(crt_time32_t* destination) {
  crt_time32_t now = static_cast<crt_time32_t>(platform::game_clock_unix_seconds());
  if (destination) *destination = now;
  return now;
}

uintptr_t _beginthread(void (*start)(void*), unsigned stack_size, void* argument) {
  if (start == nullptr) {
    errno = EINVAL;
    return static_cast<uintptr_t>(-1);
  }
  auto* arguments = new begin_arguments{start, argument, nullptr};
  // The thread is created suspended because its handle is known only after this call; running at
  // once, it could copy the block before the handle is stored and then close null.
  HANDLE handle =
      platform::win32::start_thread(stack_size, begin_entry, arguments, CREATE_SUSPENDED, nullptr, true);
  if (handle == nullptr) {
    delete arguments;
    errno = EAGAIN;
    return static_cast<uintptr_t>(-1);
  }
  arguments->handle = handle;
  ResumeThread(handle);
  return reinterpret_cast<uintptr_t>(handle);
}

int _putenv(const char* entry) {
  if (entry == nullptr) return -1;
  const char* equals = std::strchr(entry, '=');
  // The first "=" ends the name, so "A=b=c" sets A to "b=c"; an entry that begins with "=" has no
  // name and is refused.
  if (equals == nullptr || equals == entry) return -1;
  std::string name(entry, equals);
  const char* value = equals + 1;
  if (*value == '\0') return unsetenv(name.c_str()) == 0 ? 0 : -1;
  return setenv(name.c_str(), value, 1) == 0 ? 0 : -1;
}

void* _aligned_malloc(size_t size, size_t alignment) {
  // A power of two shares no bit with the number below it: 48 & 47 is 32, so 48 is refused. Zero
  // would pass that test and is checked apart.
  if (alignment == 0 || (alignment & (alignment - 1)) != 0) {
    errno = EINVAL;
    return nullptr;
  }
  // posix_memalign refuses alignments smaller than a pointer, so a request for 1 is raised.
  if (alignment < sizeof(void*)) alignment = sizeof(void*);
  void* block = nullptr;
  // A size of zero asks for one byte, so that success gives a block and null means failure.
  if (posix_memalign(&block, alignment, size ? size : 1) != 0) {
    errno = ENOMEM;
    return nullptr;
  }
  return block;
}

void _aligned_free(void* block) { free(block); }
