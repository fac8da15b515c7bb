/*
 * Collects findings up to a fixed number, counts them all, and prints each kept one in its
 * formatted form.
 */
#include "ai/slim/text/parse/slim_diagnostics.h"

#include <cstdio>

#include "core/debug/debug.h"

void slim_diagnostics::add(slim_diagnostic d) {
  ++count_;
  // A finding past the limit is neither printed nor stored, so has() cannot see its code, though
  // count_ includes it.
  if (kept_.size() >= max_kept) return;
  debug_printf("%s\n", format(d).c_str());
  kept_.push_back(std::move(d));
}

bool slim_diagnostics::has(int32_t code) const {
  for (const slim_diagnostic& d : kept_)
    if (d.code == code) return true;
  return false;
}

void slim_diagnostics::clear() {
  kept_.clear();
  count_ = 0;
}

std::string slim_diagnostics::format(const slim_diagnostic& d) {
  char head[64];
  std::snprintf(head, sizeof head, "SLIM%03d ", static_cast<int>(d.code));
  std::string out = head;
  out += d.file.empty() ? "<text>" : d.file;
  std::snprintf(head, sizeof head, ":%u:%u: ", static_cast<unsigned>(d.line), static_cast<unsigned>(d.column));
  out += head;
  out += d.message;
  return out;
}
