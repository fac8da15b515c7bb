/*
 * One atomic holds the count, so threads open and close without losing updates.
 */
#include "core/jobs/job_section.h"

#include <atomic>

namespace {
std::atomic<int32_t> open_sections{0};
}  // namespace

bool jq_no_section_open() { return open_sections.load() == 0; }
void jq_open_section() { open_sections.fetch_add(1); }
void jq_close_section() { open_sections.fetch_sub(1); }
