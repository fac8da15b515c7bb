# 32-bit x86 Linux: pack images, script stack slots and in-place fix-up are
# 32-bit layouts, so the whole build is -m32 with SSE floating point.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
# Position-dependent executables, as the game was built: at -m32 position
# independence costs a register and a thunk call in every function that
# touches a global.
set(CMAKE_C_FLAGS_INIT "-m32 -msse2 -mfpmath=sse -fno-pie")
set(CMAKE_CXX_FLAGS_INIT "-m32 -msse2 -mfpmath=sse -fno-pie")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32 -no-pie")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(FIND_LIBRARY_USE_LIB64_PATHS OFF)
set_property(GLOBAL PROPERTY FIND_LIBRARY_USE_LIB64_PATHS OFF)
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /usr/lib/x86_64-linux-gnu/cmake)
