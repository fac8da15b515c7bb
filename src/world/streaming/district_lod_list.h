#pragma once
// The district-loaded bytes of the city's LOD list: the "LODlist" resource
// (type 39) holds one record per city LOD, each named after the district it
// stands for; the renderer draws the LOD of a district while its byte is 0
// (and, while it is 1, only its shadow).
//
// Layout read here (the loaded object): a class word, then at offset 4 a
// vector of record pointers; each 72-byte record holds its name (mString)
// at 0 and the district-loaded byte, the record's shadow byte, at 32.

#include <cstdint>

inline constexpr uint32_t city_lods_resource_type = 39;
inline constexpr uint32_t city_lod_record_bytes = 72;
inline constexpr uint32_t city_lod_loaded_offset = 32;

// Sets the byte of every record whose name equals the district name in
// lower case; answers how many records matched (0 without the resource).
uint32_t district_lod_list_set_loaded(const char* district_name, bool loaded);
// The same on a given list object (null: 0).
uint32_t city_lods_set_district_loaded(void* list, const char* district_name, bool loaded);
