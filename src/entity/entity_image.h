// Entities brought to life over their pack images: an image is a 16-byte mash
// header, the object's bytes at offset 16 (first word = class-name hash) and
// the serialised tail in both streams. The first instance is fixed up where
// it lies and marks the header in use; a second instance from the same bytes
// works on a heap copy that it owns.
#pragma once

#include <cstdint>

class entity_base;
class keld_base;

// Offset of the object in an image that carries its own header.
inline constexpr uint32_t entity_image_object_offset = 16;

// Settles the memory of an entity's image when the entity releases its
// members (flags2 bit 4: not the entity's; bit 10: a heap copy the entity
// owns, freed here; else: used in place, its header's in-use mark cleared so
// the bytes can be used in place again). The object may be gone afterwards.
void entity_image_settle(keld_base* object);
