/*
 * Formats the event services' impact tally into one line and returns 0 if formatting fails.
 */
#include "app/demo/reports/actors/impact_report.h"

#include <cstdio>

#include "entity/events/entity_event_services.h"

int impact_report_line(char* out, size_t size) {
  const impact_tally t = impact_tally_get();
  const int n = snprintf(out, size, "prop impacts: %u, %u sounds posted", t.impacts, t.sounds);
  return n < 0 ? 0 : n;
}
