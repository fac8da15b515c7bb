// The ".ALS" resource handler: animation logic definitions load in place
// from their packs, checked before they are used.
#pragma once

#include <cstdint>

// The resource type of ".ALS" entries ("als_file").
inline constexpr uint32_t als_definition_resource_type = 84;

// Installs the handler in the resource handler table.
void install_als_definition_resource_handler();
