#pragma once
// The file library: asynchronous reads of game data through a driver thread.
//
// TODO(core): files, read requests, decompression and the driver. For now the
// library keeps its parameters and working block and does no work.

#include <cstdint>

struct nflInitParams {
  uint32_t max_open_files;             // 128 (1,024 when building packs)
  uint32_t max_requests;               // 64
  uint32_t max_decompression_chunks;   // 64
  int32_t buffer_mode;                 // 3; -1 keeps each driver's own
  uint32_t thread_mode;                // 1: a driver thread reads; 0: nflUpdate reads
};
static_assert(sizeof(nflInitParams) == 20, "five 32-bit fields");

// Copies the parameters (null keeps the defaults) and returns the size of the
// working block the library needs.
uint32_t nflInit(const nflInitParams* params);
// Hands the library its working block of the size nflInit returned.
void nfl_start(void* block);
// Reports finished requests; once per frame.
void nflUpdate();
// The caller frees the working block afterwards.
void nflShutdown();

// The parameters in force (the defaults until nflInit copies a block).
const nflInitParams& nfl_params();
