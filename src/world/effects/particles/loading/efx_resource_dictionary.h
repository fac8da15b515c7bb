#pragma once
// The effects runtime's named-resource dictionary: a keyed skip list seeded
// from the run time's rand() right after the renderer's eight (see
// core/base/static_init_order.h), seven random pairs, empty.
//
// TODO(world): the effect directory's inserts and removals over it.

#include "core/locks/skip_list.h"

extern skip_list efx_resource_dictionary;
