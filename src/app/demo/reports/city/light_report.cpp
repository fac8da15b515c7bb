/*
 * Formats the flicker code's count of lights as one line.
 */
#include "app/demo/reports/city/light_report.h"

#include <cstdio>

#include "render/materials/flicker.h"

int light_report_line(char* out, size_t size) {
  return snprintf(out, size, "lights: %u flickering", lights_flickered());
}
