/*
 * Defines the text, id and hash tables of the name vocabulary, all read by position. The event
 * texts and event ids expand one shared list, so index i is the same event in both. The interface
 * texts and hashes are two separately written lists that must be changed together, entry by entry.
 */
#include "entity/model/entity_names.h"

const char* const entity_event_names[entity_event_name_count] = {
#define X(name) #name,
#include "entity/events/entity_event_names.inc"
#undef X
};

// A list longer than entity_event_name_count does not compile; a shorter one compiles and leaves
// null texts and zero ids at the end.
const uint32_t entity_event_ids[entity_event_name_count] = {
#define X(name) event_id::name,
#include "entity/events/entity_event_names.inc"
#undef X
};

// The position is the interface type id, so "weapon" is entry 6; inserting in the middle renumbers
// the rest.
const char* const interface_names[interface_type_count] = {
    "damage", "physical", "standing", "script_data", "manip_obj", "switch_obj", "weapon", "thrown_weapon",
    "gun_weapon", "melee_weapon", "time", "player", "variant", "simple_variant", "towing", "card",
    "occupant", "morph", "rpg", "combo", "ise", "tentacle", "sound",
};

const uint32_t interface_name_hashes[interface_type_count] = {
    mash_name_hash("damage"),     mash_name_hash("physical"),      mash_name_hash("standing"),
    mash_name_hash("script_data"), mash_name_hash("manip_obj"),    mash_name_hash("switch_obj"),
    mash_name_hash("weapon"),     mash_name_hash("thrown_weapon"), mash_name_hash("gun_weapon"),
    mash_name_hash("melee_weapon"), mash_name_hash("time"),        mash_name_hash("player"),
    mash_name_hash("variant"),    mash_name_hash("simple_variant"), mash_name_hash("towing"),
    mash_name_hash("card"),       mash_name_hash("occupant"),      mash_name_hash("morph"),
    mash_name_hash("rpg"),        mash_name_hash("combo"),         mash_name_hash("ise"),
    mash_name_hash("tentacle"),   mash_name_hash("sound"),
};

// Entry 27 is the text "null", not a null pointer.
const char* const entity_flavor_names[entity_flavor_count] = {
    "ACTOR",      "CAMERA",          "BASE",          "ENTITY",         "MARKER",
    "MIC",        "LIGHT_SOURCE",    "PARTICLE",      "ITEM",           "CONGLOMERATE",
    "CONGLOMERATE_CLONE", "DYNAMIC_CONGLOMERATE_CLONE", "BEAM", "SKY",   "POLYTUBE",
    "GAME_CAMERA", "QUELLAN_CAMERA", "TAVIK_CAMERA",  "ANIMATED_CAMERA", "SNIPER_CAMERA",
    "AI_CAMERA",  "ANCHOR_MARKER",   "LINE_ANCHOR",   "SIGN",           "AI_COVER_MARKER",
    "LIGHTCONTAINER", "WEB_WALL",    "null",          "IGNORE_FLAVOR",
};
