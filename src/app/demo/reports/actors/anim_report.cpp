/*
 * Formats two running figures kept by the animation code into one line, holding no state of its
 * own.
 */
#include "app/demo/reports/actors/anim_report.h"

#include <cstdio>

#include "anim/als/meta/als_meta_anim_instances.h"
#include "app/anim_links/meta_anim_link.h"

int anim_report_line(char* out, size_t size) {
  return snprintf(out, size, "meta animations: %u playing at most, %u parameter reads",
                  als::meta_instances_most_in_use(), meta_anim_parameter_reads());
}
