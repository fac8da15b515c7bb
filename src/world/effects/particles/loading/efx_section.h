#pragma once
// The merged-package handlers of "EFXB" blocks (version 7): a definition
// lies at its entry's data in the package's "IMG\0" section, is checked
// against that extent, resolved and registered in the directory when the
// package loads, and unregistered when it closes.

#include <cstdint>

struct FxEffect;
struct apk_directory;
struct apk_entry;

constexpr uint32_t efx_section_version = 7;

void efx_register_section_handler();
void efx_unregister_section_handler();

// Whether the definition and everything it points to lie inside
// [begin, end), aligned for what is read there, with the parts that loading
// and resolution write (the elements, the out-of-line visual lists) apart
// from every other part. Only then clamps interval counts of 0 to 1 and
// clears the references' resolved pointers. Says why it refuses.
bool efx_definition_in_bounds(FxEffect* definition, const uint8_t* begin, const uint8_t* end);

void efx_section_loaded(apk_directory* dir, apk_entry* entry, uint8_t** sections, void* user);
void efx_section_unloaded(apk_directory* dir, apk_entry* entry, uint8_t** sections, void* user);
