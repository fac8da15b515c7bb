#pragma once
// Which area of the game supplies the body of each native that has one
// built, by full name. A native listed here must never stand as the
// registry's placeholder once the game's natives are installed; an area
// that builds more bodies adds their rows.

#include <span>

struct native_area_entry {
  const char* name;  // "slf__sqrt__num__t"
  const char* area;  // the source folder of its body, "script/library"
};

std::span<const native_area_entry> native_area_manifest();
