#pragma once
// The effects runtime's named-resource dictionary: a keyed skip list seeded
// from the run time's rand() right after the renderer's eight (see
// core/base/static_init_order.h), seven random pairs, empty. The effect
// directory (efx_directory.h) files its entries in it and takes them out.

#include "core/locks/skip_list.h"

extern skip_list efx_resource_dictionary;
