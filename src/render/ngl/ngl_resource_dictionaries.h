#pragma once
// The renderer's named-resource dictionaries: eight keyed skip lists, each
// seeded from the run time's rand() when the statics are built (before
// WinMain seeds it), with a maximum level of 7, empty.
//
// TODO(render): which list holds which kind of resource follows from the
// renderer's resource code.

#include "core/locks/skip_list.h"

constexpr int ngl_resource_dictionary_count = 8;
constexpr uint32_t ngl_resource_dictionary_max_level = 7;

extern skip_list ngl_resource_dictionaries[ngl_resource_dictionary_count];
