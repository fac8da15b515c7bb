/*
 * Keeps one entry per kind and name hash in a list shared between threads, under one mutex. Each
 * public function takes the lock itself, and the search helper expects it to be held already.
 * Counting adds entries in the order of their first asks; reporting empties the list and prints
 * what was in it, so a name asked for again later counts as new.
 */
#include "ui/widgets/missing_layouts.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "core/debug/debug.h"

namespace {

struct missing_layout {
  missing_layout_kind kind;
  uint32_t name_hash;
  uint32_t asks;
};

// Widgets are made on the main thread, texts also from the interface's
// jobs; the list is short (a name per layout the data lacks).
std::mutex guard;
std::vector<missing_layout> missing;

// The pointer points into the vector: it holds only under the lock and until the next push_back.
missing_layout* find(missing_layout_kind kind, uint32_t name_hash) {
  for (missing_layout& m : missing)
    if (m.kind == kind && m.name_hash == name_hash) return &m;
  return nullptr;
}

const char* line_format(missing_layout_kind kind) {
  return kind == missing_layout_kind::widget
             ? "IGO3DWidget: no layout 0x%08x was loaded; the default layout served %u ask%s\n"
             : "IGO3DText: no text layout 0x%08x was loaded; a layout of its own served %u ask%s\n";
}

}  // namespace

bool note_missing_layout(missing_layout_kind kind, uint32_t name_hash) {
  std::lock_guard<std::mutex> lock(guard);
  if (missing_layout* m = find(kind, name_hash)) {
    // The count stops at UINT32_MAX, since a wrap to 0 would read as never asked.
    if (m->asks != UINT32_MAX) ++m->asks;
    return false;
  }
  missing.push_back({kind, name_hash, 1});
  return true;
}

uint32_t missing_layout_asks(missing_layout_kind kind, uint32_t name_hash) {
  std::lock_guard<std::mutex> lock(guard);
  const missing_layout* m = find(kind, name_hash);
  return m != nullptr ? m->asks : 0;
}

uint32_t missing_layout_count() {
  std::lock_guard<std::mutex> lock(guard);
  return static_cast<uint32_t>(missing.size());
}

void report_missing_layouts() {
  std::vector<missing_layout> taken;
  {
    // Only the swap is locked, so printing holds up no other thread; an ask arriving meanwhile
    // starts a new entry at 1.
    std::lock_guard<std::mutex> lock(guard);
    taken.swap(missing);
  }
  // Widgets come before texts, and the stable sort keeps the order of first asks within each kind.
  std::stable_sort(taken.begin(), taken.end(),
                   [](const missing_layout& a, const missing_layout& b) { return a.kind < b.kind; });
  for (const missing_layout& m : taken)
    debug_printf(line_format(m.kind), m.name_hash, m.asks, m.asks == 1 ? "" : "s");
}

void forget_missing_layouts() {
  std::lock_guard<std::mutex> lock(guard);
  missing.clear();
}
