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

// Brings the entity of an image to life (setup_argument is handed to the
// entity's set-up). Without shared data the image carries its own header: the
// first instance works in place and sets the header's in-use mark, a second
// one (mark set) on a heap copy of the data stream that it owns (flags2 bit
// 10). With shared data the image is headerless and the shared block is its
// second section; the entity marks those bytes not its own (flags2 bit 4).
// Fill in front of the object is skipped; a second instance of such an
// image is refused, as its copy could not begin with the object. An id, when given, is written into the image first. Null,
// with a diagnostic, when the image cannot be read.
entity_base* create_entity_from_image(uint32_t setup_argument, uint8_t* image, uint32_t size, const uint32_t* id,
                                      uint8_t* shared, uint32_t shared_size);

// Registers the entity model's mashable classes with the class registry
// (before the registry is filled at start-up).
void bind_entity_mash_classes();
