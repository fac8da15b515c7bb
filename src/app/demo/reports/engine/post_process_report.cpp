/*
 * Formats the post-process chain's global counters as one summary line without changing them.
 */
#include "app/demo/reports/engine/post_process_report.h"

#include <cstdio>

#include "render/postprocess/post_process_chain.h"

int post_process_report_line(char* out, size_t size) {
  const post_process_frame_stats& s = g_post_process_stats;
  int n = snprintf(out, size, "post-process: %u frames through the chain (%u passes in the last), %u colour copies "
                   "without one", s.chain_frames, s.last_passes, s.copied_frames);
  // snprintf answers below zero on an error, which becomes 0 here.
  return n < 0 ? 0 : n;
}
