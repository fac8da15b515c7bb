// Writes the seed corpora of the fuzz targets with the writers the tests
// use: fuzz_seeds <folder> makes <folder>/<target>/ for each target. The
// demo data's files are added by scripts/fuzz.sh.
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "core/saves/save_payload.h"
#include "core/strings/string_hash.h"
#include "d3d9/d3d9_shader_blob.h"
#include "entity/model/entity_base.h"
#include "fixtures/packs/apk_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/physics_data/collision_writers.h"
#include "fixtures/render_data/mesh_block_writer.h"
#include "fixtures/entities/conglomerate_image_writer.h"
#include "fixtures/city/districts/district_graph_writer.h"
#include "fixtures/city/districts/district_info_writer.h"
#include "fixtures/city/small_image_writers.h"
#include "fixtures/sound/sound_resource_writers.h"
#include "fixtures/sound/sound_bank_writer.h"
#include "fixtures/game_data/level_descriptor_writer.h"
#include "fixtures/ai_data/slim/slim_list_writer.h"
#include "fixtures/city/city_writer.h"
#include "fixtures/city/districts/district_pack_writer.h"
#include "world/missions/achievement_tracker.h"
#include "d3dx/d3dx_png.h"
#include "fixtures/missions/cut_scene_writer.h"
#include "fixtures/game_data/lang_writer.h"
#include "fixtures/scripts/pad_script_writer.h"
#include "fixtures/interfaces/interface_writer.h"
#include "fixtures/packs/lzo_blocks.h"
#include "fixtures/packs/mash_writer.h"
#include "fixtures/effects/efxb_writer.h"
#include "fixtures/effects/ise_library_writer.h"
#include "fixtures/render_data/ngl/ngl_fx_writer.h"
#include "fixtures/render_data/ngl/ngl_font_writer.h"
#include "fixtures/render_data/ngl/ngl_mesh_writer.h"
#include "fixtures/render_data/ngl/ngl_morph_writer.h"
#include "fixtures/render_data/ngl/ngl_texture_writer.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/entities/player_interface_image_writer.h"
#include "fixtures/roads/path_graph_writer.h"
#include "fixtures/roads/path_nugget_writer.h"
#include "fixtures/physics_data/qp_writer.h"
#include "fixtures/entities/upgrades_writer.h"
#include "fixtures/entities/meters_writer.h"
#include "fixtures/anim_data/viseme_writer.h"
#include "fixtures/city/spawn/city_life_kit.h"
#include "fixtures/city/spawn/region_info_writer.h"
#include "fixtures/missions/quest_writer.h"
#include "fixtures/missions/summon_progression_writer.h"
#include "fixtures/ui/conversation_writer.h"
#include "fixtures/ui/uip3dt_writer.h"
#include "fixtures/ui/uip3dw_writer.h"
#include "fixtures/ai_data/combat/ai_weapon_writer.h"
#include "fixtures/ai_data/combat/combo_moves_writer.h"
#include "fixtures/anim_graphs/state_graph_builder.h"
#include "fixtures/ai_data/core_ai_resource_builder.h"
#include "fixtures/game_data/default_values_writer.h"
#include "fixtures/interfaces/interface_writer_damage.h"
#include "fixtures/interfaces/interface_writer_rewards.h"
#include "fixtures/interfaces/interface_writer_tentacle.h"
#include "fixtures/game_data/save_writer.h"
#include "fixtures/city/scene_entity_container_writer.h"
#include "fixtures/ai_data/slim/slim_minimal_set.h"
#include "fixtures/ai_data/slim/slim_text_writer.h"
#include "fixtures/scripts/demo_scripts.h"
#include "fixtures/scripts/native_call_scripts.h"
#include "fixtures/scripts/native_symbols.h"
#include "fixtures/scripts/writers/script_assembler.h"
#include "fixtures/scripts/writers/script_variables_writer.h"
#include "fixtures/packs/toc_writer.h"
#include "fixtures/scripts/kits/web_shooter_script.h"
#include "fixtures/city/tree_collection_writer.h"
#include "fixtures/city/world_data_writer.h"
#include "fixtures/city/box_trigger_info_writer.h"
#include "fixtures/movies/movie_writer.h"
#include "anim/nal/nal_data.h"
#include "fixtures/anim_data/nal_writer.h"
#include "fixtures/physics_data/anchor_collection_writer.h"
#include "fixtures/render_data/materials/material_param_writer.h"
#include "fixtures/render_data/materials/matanim_fixtures.h"
#include "fixtures/weapons/weapon_fx_writer.h"
#include "fixtures/packs/depot_builder.h"
#include "fixtures/roads/road_network_builder.h"
#include "hwospc/input/devices/keyjoy_device.h"
#include "twl/twl_control.h"

namespace {

// Set once by main from its only argument, before the first call of seed; the target folders and
// the key bindings folder are made beneath it. A relative path is taken from the working
// directory.
std::filesystem::path root;
// Counts writes, not distinct files: a second seed with the same target and name replaces the
// first one's file and still adds one. main prints it at the end.
int written = 0;

// Puts one input into the folder of its target, making the folder when it is first needed and
// leaving an existing one as it is. The name has to be unique within the target, because an
// existing file is replaced without a word. A file that can't be opened ends the whole program
// with status 1, so the folder then holds just the seeds written up to that point.
void seed(const char* target, const std::string& name, const std::vector<uint8_t>& bytes) {
  std::filesystem::path folder = root / target;
  std::filesystem::create_directories(folder);
  // Binary mode, so that the bytes arrive as given: several seeds hold zero bytes, carriage
  // returns or control characters on purpose.
  FILE* f = std::fopen((folder / name).c_str(), "wb");
  if (f == nullptr) {
    std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", (folder / name).c_str());
    std::exit(1);
  }
  // An empty vector skips the write but not the file: the open above has already made it, so the
  // target gets an input of length zero.
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  ++written;
}

// Takes the string's length, not its first zero, as the end, so control bytes in front of a text
// survive. A plain literal passed here is cut at a zero byte when it turns into a std::string;
// callers with such bytes build the string with an explicit length.
std::vector<uint8_t> text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Puts the bytes a target uses up first, such as its mode, in front of an image. The prefix is a
// copy that grows and is returned, and the image is only read, so one image can serve several
// modes: with {1} before a 100-byte image the result has 101 bytes and the image starts at 1.
std::vector<uint8_t> with_prefix(std::vector<uint8_t> prefix, const std::vector<uint8_t>& bytes) {
  prefix.insert(prefix.end(), bytes.begin(), bytes.end());
  return prefix;
}

// Makes repetitive text of a chosen length that compresses well but isn't one plain repeat. It
// walks the 75 characters in steps of 3, so bytes 0, 1 and 2 take characters 0, 3 and 6, and byte
// 25 is back at 0. Those steps alone would only meet every third character; i / 77 moves the walk
// on by one each 77 bytes, so byte 76 takes character 3 and byte 77 character 7.
std::vector<uint8_t> text_like(size_t n) {
  static const char words[] = "district streaming loads the city around the hero; packs, slots and parts. ";
  std::vector<uint8_t> v(n);
  // The array's size counts the closing zero, hence the minus one: without it a zero byte would
  // turn up in the text.
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(words[(i * 3 + i / 77) % (sizeof words - 1)]);
  return v;
}

// Overwrites 64 bytes that must already be placed at that offset with a 4 by 4 identity matrix,
// its translation in the last row (elements 12 to 14). The offset is what place() returned for a
// 64-byte block.
void identity_at(byte_writer& m, size_t at, float x, float y, float z) {
  const float rows[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
  m.patch(at, rows, sizeof(rows));
}

// A plain entity image: id, local po, name, extra block.
std::vector<uint8_t> entity_image(bool with_header, uint32_t* prefix_offset) {
  // The header choice is made twice, here and at the return, and both have to agree. Only the
  // headerless form uses prefix_offset, so a caller that wants the header may pass null.
  mash_writer w(with_header);
  size_t obj = w.object("entity", 160);
  // Offsets in the two patches count from the object's own start, which object() returned, and
  // stay inside its 160 bytes. Everything after them is appended behind the object.
  w.m.patch_u32(obj + 8, 0x1234abcd);
  w.m.patch_u16(obj + 56, 0xFFFF);
  w.m.align(4);
  // From here on the order of the calls is the order of the bytes: two words, an absent part, the
  // matrix block, the name, then a present part with its 12-byte block. Moving one line shifts all
  // that follows it, and a reader walking the image would take one part for another.
  w.m.u32(entity_base::flag_visible | entity_base::flag_collisions);
  w.m.u32(12);
  w.presence(false);
  size_t po = w.place(16, 64);
  identity_at(w.m, po, 1, 2, 3);
  w.string("ab");
  w.presence(true);
  w.place(4, 12);
  // The headerless form hands back an offset through the pointer. main stores it as two bytes, low
  // byte first, after the mode byte, so it has to stay below 65536.
  return with_header ? w.finish() : w.finish_headerless(prefix_offset);
}

// A small package with two sections, two kinds of block, fixups and references. Each call builds a
// fresh writer and returns it by value, so callers can build or extend their own without touching
// another's.
apk_writer sample_package() {
  apk_writer w;
  w.add_section("MAIN", std::vector<uint8_t>(64, 0));
  w.add_section("GPU ", std::vector<uint8_t>(32, 0));
  // tex refers into the writer and is filled before the next block is added; keep that order. Each
  // TEX entry gives two sizes, one for each of the block's two slots, while the MESH entry below
  // gives a single size for its two, the second of which is made with 255.
  auto& tex = w.add_block("TEX", 3, 2, {apk_writer::slot_word(0, 16), apk_writer::slot_word(1)});
  w.add_entry(tex, "brick", {20, 8});
  w.add_entry(tex, "glass", {4, 12});
  auto& mesh = w.add_block("MESH", 2, 1, {apk_writer::slot_word(0), apk_writer::slot_word(255)});
  w.add_entry(mesh, "car", {24});
  w.add_fixup(0, 12, 1, 2);
  w.add_fixup(1, 5, 63, 1);
  // Neither \"wall\" nor \"door\" is an entry of this package, whose entries are brick, glass and
  // car, so both references lead outside it.
  w.add_reference(0, 13, "TEX", "wall");
  w.add_reference(0, 15, "MESH", "door");
  return w;
}

// Five texts, among them an empty one and one of a single character, the short cases for a table
// of strings. The table is used twice, as a seed of its own and as a resource of the mixed pack.
std::vector<uint8_t> lang_table() {
  lang_writer w;
  w.set_texts({"Start", "", "Options", "A longer line of text", "x"});
  return w.finish();
}

// Two packs, the second a child of the first, and two layouts that fill different partitions: 0
// and 1 in the first, 0 and 3 in the second.
toc_writer sample_toc() {
  toc_writer w;
  toc_pack a;
  a.name = "boot";
  a.part_size0 = 4096;
  toc_pack b;
  b.name = "level_one";
  // The parent is named by hash and not by position, so the swap of the two packs further down
  // leaves this link intact.
  b.parent_hash = compute_string_hash("boot");
  b.partition = 1;
  b.flags = 1;
  w.packs = {a, b};
  // Brings the packs into ascending order of their name hashes. The exchange is decided at run
  // time, so the names can be changed without working out the order by hand; with a third pack one
  // exchange would no longer be enough.
  if (compute_string_hash(a.name.c_str()) > compute_string_hash(b.name.c_str())) std::swap(w.packs[0], w.packs[1]);
  toc_layout l;
  l.partitions[0] = {0, {0x10000, 0}, 1};
  l.partitions[1] = {2, {0x4000, 0}, 2};
  toc_layout k;
  k.partitions[0] = {0, {0x10000, 0}, 1};
  k.partitions[3] = {1, {0x8000, 0}, 3};
  w.layouts = {l, k};
  w.pool_size[0] = 0x40000;
  return w;
}

}  // namespace

// Runs the blocks below once from top to bottom, each building its images in memory and handing
// them to seed. The status is 2 for a wrong argument count, 1 when a file can't be opened or a
// script does not assemble, and 0 otherwise. Most blocks have their own braces so that short names
// can be used again; scripts, prefix, image and conglomerate are shared by later lines and have to
// stay outside.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds <folder>\n");
    return 2;
  }
  root = argv[1];

  seed("ini_file", "options.ini",
       text("; options\n[Fuzz]\nFLAG = 1\nCOUNT = -12\nSCALE = 2.5\nNAME = hero\n// comment\n# more\n"));
  // The same section opens twice with an include line in the first, so keys for one section arrive
  // in two pieces. The next seed starts with a key before any section.
  seed("ini_file", "include.ini", text("[Fuzz]\ninclude = other.ini\nNAME = x\n[Fuzz]\nCOUNT=3\n"));
  seed("ini_file", "legacy.ini", text("STARTING_ACT = 2\n[Audio]\nVOLUME_MASTER = 100\n"));
  seed("pad_script", "demo.txt", text(demo_pad_script().text()));
  seed("slim_text", "machine.slim",
       text("#pragma once\nenum mode { A, B = 5, C, D = (B << 1) };\nSLIM_MACHINE( guard )\n"
            "slim_state idle( \"idle\" \"_state\", (float)2, ai_target::TARGET_LOS | ai_target::TARGET_ALIVE );\n"
            "new slim_clear_target_command( AI_TARGET_SELF );\nfloat speed = -1.5f;\nint list[3] = { 0xff, 1, 2 };\n"
            "slim_rule( \"(a) && b\", &idle, \"x)\" );\nEND_SLIM_MACHINE( guard )\n"));
  // The closing brace on the last line has no partner, since the namespace and its enum are both
  // closed on the first line. The text thus ends with a token that belongs to nothing.
  seed("slim_text", "nested.slim",
       text("namespace slim { enum { LIMIT = (1 + 2) } }\nSLIM_MACHINE( outer )\n  slim_state a( \"a\" );\n"
            "  SLIM_MACHINE( inner ) &a; slim_container_command c( new slim_set_flag_command( \"f\", 1, 2 ), "
            "float_option_var( 2 ), string_hash( \"h\" ) ); END_SLIM_MACHINE( inner )\n"
            "  const slim_dead_sense dead( AI_TARGET_SELF );\n  slim::float_option_var * mark = 1.5f;\n"
            "END_SLIM_MACHINE( outer )\n}\n"));
  seed("slim_rules", "and_or.txt", text("a | b & !c"));
  // Mode byte (wrap, alignments, reveal), box width × 4 (two bytes), text.
  seed("ui_text_strings", "wrapped_tokens.txt",
       text(std::string("\x21\x58\x02", 3) + "ab ~confirm cd-ef\tgh\n~ATTACK_MOD %d Hits %n %s 100%%"));
  seed("ui_text_strings", "narrow_relayout.txt", text(std::string("\xC1\x04\x00", 3) + "aaa bbb\n\n~x~web-"));
  seed("ui_text_strings", "cut_token.txt", text(std::string("\x00\x00\x01", 3) + "~interactw"));
  seed("slim_rules", "groups.txt", text("!a & !(b | (c & d)) | e"));
  // Two parentheses open and none close, so the text ends inside a group. The next one has the
  // opposite, a closing parenthesis that nothing opened.
  seed("slim_rules", "open.txt", text("((a & b"));
  seed("slim_rules", "unknown.txt", text("a & z) | ghost"));
  seed("slim_rules", "code.bin", std::vector<uint8_t>{0xF6, 0x00, 0x06, 0x01, 0xF2, 0x02, 0x00, 0x00, 0xFC, 0xEB});
  // The set holds files of several resource types and only those of type 82 are written here.
  // Their names become file names as they are, and seed makes no folder below the target's, so a
  // name must not contain a path.
  for (const slim_minimal_file& f : slim_minimal_set())
    if (f.resource_type == 82) seed("slim_build", f.name, text(f.text));
  // Holds a division by zero in a constant expression, casts of a negative and of an out-of-range
  // number for a signed byte, and a string that is still open when the text ends.
  seed("slim_text", "expressions.slim", text("x = (1 + 2 * 3); y = ((1 << 4) | 2); z = (6 / 0); (u32)-1.5 (s8)200 \"open"));

  // Empty, one byte, and two longer bodies. The pattern's second argument keeps only the low byte
  // of the length, so 300 gives 44 and 4000 gives 160.
  for (uint32_t n : {0u, 1u, 300u, 4000u}) {
    save_writer w;
    w.pattern(n, static_cast<uint8_t>(n));
    seed("save_file", "save_" + std::to_string(n), w.file());
  }

  // Save payloads: an achievement record of three numbers, script variables
  // and every block, and one with empty blocks.
  for (uint32_t n : {0u, 3u}) {
    std::vector<uint8_t> payload;
    save_slot_header slot = save_slot_header_make(static_cast<int32_t>(n));
    // Has to agree with the raw(4 * n) call below, which makes room for exactly these bytes: 12
    // for three variables, none for zero.
    slot.script_data_size = 4 * n;
    slot.valid = 1;
    save_payload_writer w(&payload);
    // Two words, then a word and a byte for each achievement: 23 bytes for three, 8 for none. The
    // copy below takes this many bytes from the record, so a field added to the loop has to be
    // added here as well.
    const uint32_t record_size = 8 + 5 * n;
    byte_writer record;
    record.u32(0);
    record.u32(n);
    for (uint32_t i = 0; i < n; ++i) {
      record.u32(i + 1);
      record.u8(static_cast<uint8_t>(i & 1));
    }
    // The writer adds to the payload vector and returns a pointer into it. Each pointer is filled
    // on the spot, before the next call can make the vector grow and move its bytes.
    std::memcpy(w.begin(slot, save_slot_header_make(-1), record_size), record.bytes.data(), record_size);
    std::memset(w.raw(4 * n), 0x3F, 4 * n);
    // The order of these calls is the order of the blocks in the payload. Each gets its own fill
    // byte, so a block read from the wrong place shows. With n at 0 this one and the one of n
    // bytes are empty, the mission block keeps its fixed size, and the last still has one byte.
    std::memset(w.block(2 * n), 0x11, 2 * n);
    std::memset(w.block(save_payload_mission_block_size), 0x22, save_payload_mission_block_size);
    std::memset(w.block(n), 0x33, n);
    std::memset(w.block(n + 1), 0x44, n + 1);
    seed("save_payload", "payload_" + std::to_string(n), payload);
  }

  {
    // District packs as a district binds them: the writer's pack (an empty
    // entity list and the district's script) with building level-of-detail
    // parameters added, and with two entities in the list.
    pack_writer plain = district_pack_resources("district_0_0");
    building_lod_param_desc lod;
    lod.layers.resize(2);
    plain.add("district_0_0.QNBUILDINGLODPARAM", 50, building_lod_param_writer(lod));
    // Only the first part of the built pack becomes the seed.
    seed("district_binding", "lod_params.pack", plain.build().part0);
    district_pack_contents two;
    // Without the script this pack differs from the one above in more than its entities: the list
    // is what remains to bind.
    two.script = false;
    for (const char* name : {"district_0_0_lamp", "district_0_0_bench"}) {
      // A fresh description for each name, its id the hash of that name, so the two entities have
      // different ids.
      entity_image_contents e;
      e.id = compute_string_hash(name);
      two.entities.add(e);
    }
    seed("district_binding", "two_entities.pack", district_pack("district_0_0", two).part0);
  }

  {
    // A save as the game in the save_apply target makes one: every known
    // achievement (the second awarded), two script variables, quest givers,
    // the mission block, the two upgrades' states and no progression.
    std::vector<uint8_t> payload;
    save_slot_header slot = save_slot_header_make(1);
    // Eight bytes for the two floats copied by raw(8) below; the three numbers have to change
    // together.
    slot.script_data_size = 8;
    slot.valid = 1;
    save_payload_writer w(&payload);
    byte_writer record;
    record.u32(0);
    record.u32(achievement_known_count);
    for (uint32_t i = 0; i < achievement_known_count; ++i) {
      record.u32(achievement_known_numbers()[i]);
      // Only the second achievement is marked as awarded, so a reader that takes the flag of the
      // wrong one gives a visibly different result.
      record.u8(i == 1 ? 1 : 0);
    }
    // Measured from the bytes written instead of worked out, so it follows achievement_known_count
    // by itself.
    const uint32_t record_size = static_cast<uint32_t>(record.bytes.size());
    std::memcpy(w.begin(slot, save_slot_header_make(-1), record_size), record.bytes.data(), record_size);
    const float vars[2] = {3725.75f, 99.0f};
    std::memcpy(w.raw(8), vars, 8);
    const uint8_t quests[3] = {1, 2, 3};
    std::memcpy(w.block(3), quests, 3);
    uint8_t* mission = w.block(save_payload_mission_block_size);
    const uint32_t clock_seconds = 40000;
    // Only the first word of the mission block is set here: 40000 seconds, which is 11:06:40. The
    // pointer is used before the next block is asked for, as that may move the payload.
    std::memcpy(mission, &clock_seconds, 4);
    const std::vector<uint8_t> states = save_writer::upgrade_state_words({2, 1}, false);
    std::memcpy(w.block(static_cast<uint32_t>(states.size())), states.data(), states.size());
    // The empty block still has to be written: it holds the last place in the sequence and says
    // that there is no progression. Left out, the payload would end one block early.
    w.block(0);
    seed("save_apply", "two_upgrades", payload);
  }

  for (const auto& [name, size, block] : {std::tuple<const char*, size_t, uint32_t>{"small", 240, 80},
                                          {"mixed", 3000, 512}, {"one", 64, 0x10000}}) {
    // The sizes give different block counts: 240 bytes in blocks of 80 make three, 3000 in blocks
    // of 512 make six with a short last one, and 64 bytes fit well inside a single block.
    std::vector<uint8_t> data = text_like(size);
    // Overwrites the second half with scattered bytes that hardly repeat, while the first half
    // keeps its repetitive text. One input thus has stretches that compress and stretches that
    // don't.
    for (size_t i = size / 2; i < size; ++i) data[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    lzo_blocks_options options;
    options.block_size = block;
    lzo_section s = lzo_blocks_write(data.data(), data.size(), options);
    // Stored less one, so that two bytes cover 1 to 65536. For 3000 bytes it is 2999, or 0x0BB7,
    // and the prefix is B7 0B.
    const uint32_t wanted = s.uncompressed_size - 1;
    seed("nfl_compressed", name,
         with_prefix({static_cast<uint8_t>(wanted), static_cast<uint8_t>(wanted >> 8)}, s.bytes));
  }

  seed("toc", "two_layouts.toc", sample_toc().build());

  {
    // The positions count from 0 in the order of these calls: BETA.TXT is 1 and text.LANG is 4.
    // The shared_bytes seed below relies on both numbers, so new resources belong at the end.
    pack_writer w;
    w.add("ALPHA.TXT", 3, text_resource_image("alpha"));
    w.add("BETA.TXT", 3, text_resource_image("be"), true);
    w.add("PLAIN.BIN", 4, std::vector<uint8_t>(12, 7));
    w.add("level.DESC", 1, mashed_zero_image(24));
    w.add("text.LANG", 5, lang_table());
    w.add("STALL", 81, mashed_zero_image(16));
    w.add("force_include", 83, text("a\\b.SLIM\n#c.SLIM\n"));
    const pack_build mixed = w.build();
    seed("pack_directory", "mixed.pack", mixed.part0);
    // The language table's block moved over a text's object: two
    // blocks sharing bytes, which the directory refuses.
    std::vector<uint8_t> shared = mixed.part0;
    // Sixteen bytes into the block of BETA.TXT. The next line writes this over the word 8 bytes
    // into the language table's directory entry, so the table's block now starts inside the
    // text's. Only the copy is changed; mixed.pack is already written.
    const uint32_t over = mixed.resource_offsets[1] + 16;
    std::memcpy(&shared[mixed.entry_offsets[4] + 8], &over, 4);
    seed("pack_directory", "shared_bytes.pack", shared);
    pack_writer p;
    apk_writer a = sample_package();
    p.add("merged", 25, a.build(), true);
    p.add("single", 26, a.build());
    seed("pack_directory", "packages.pack", p.build().part0);
  }

  seed("apk_package", "sample.apk", sample_package().build());
  seed("ngl_morph", "two_sets.apk", ngl_morph_package({ngl_morph_sample_set("face"), ngl_morph_sample_set("brow", 9)}));
  seed("lang_table", "five.lang", lang_table());
  {
    upgrades_writer u;
    upgrade_entry a, b, c, r;
    a.name = "A";
    a.cost = 10.0f;
    b.name = "B";
    b.kind = 1;
    // Prerequisites are positions in the list {a, b, c, r} set below: B needs A (0) and C (2), and
    // C needs B (1). Reordering that list changes what these numbers mean.
    b.prerequisites = {0, 2};
    b.required_quest = "quest";
    c.name = "C";
    c.kind = 2;
    c.cost = 5.0f;
    c.prerequisites = {1};  // a cycle with B
    r.name = "R";
    r.kind = 3;
    r.reward_level = 1;
    u.upgrades = {a, b, c, r};
    u.thresholds = {2, 4, 6};
    seed("rpg_upgrades", "four.upgrades", u.finish());
    // The same writer with one setting changed, so this image differs from the good one only in
    // the damage. Anything valid added after this line would need the setting taken back first.
    u.damage = upgrades_damage::prerequisite_count_past_end;
    seed("rpg_upgrades", "four_bad_count.upgrades", u.finish());
  }
  {
    // The first byte picks the type: even the sin container, odd the terrain names.
    auto typed = [](uint8_t type, std::vector<uint8_t> image) {
      // The image is a copy, so putting the type byte in front of it leaves the caller's own bytes
      // alone.
      image.insert(image.begin(), type);
      return image;
    };
    sin_container_desc d;
    d.first_name = "harbour";
    d.second_name = "docks";
    d.stored = 7;
    d.records.push_back({"alpha", {1, 2, 3}});
    // The second record has an empty name and no values, beside a full first one.
    d.records.push_back({"", {}});
    seed("small_images", "two_records.sin", typed(0, sin_container_image(d)));
    seed("small_images", "three.terrain", typed(1, terrain_types_set_image({"grass", "", "asphalt"})));
  }
  {
    // The first byte picks the type: 0 index, 1 table of contents, 2 map, 3 audio box set.
    auto typed = [](uint8_t type, std::vector<uint8_t> image) {
      image.insert(image.begin(), type);
      return image;
    };
    sound_index_writer index;
    index.add("event", "play", 1);
    index.add("state", "play", 2);
    index.add("rpcp", "VOLUME_MASTER", 3);
    seed("sound_resources", "three.sndids", typed(0, index.finish()));
    sound_toc_writer toc;
    toc.add_bank("common");
    toc.add_file(77, "1voice.wem", "fr");
    seed("sound_resources", "two.pcstoc", typed(1, toc.finish()));
    seed("sound_resources", "standard.soundmap", typed(2, sound_map_writer::standard().finish()));
    region_audio_box_writer boxes;
    region_audio_box_writer::box box;
    box.id = 3;
    box.start_low = {1, 2, 3};
    box.with_records = true;
    // One filled box and one left at its defaults, so records are present in the first and
    // whatever a default box holds in the second.
    boxes.boxes = {box, {}};
    boxes.emitter_names = {5};
    seed("sound_resources", "two_boxes.ab", typed(3, boxes.finish()));
  }
  {
    // The first byte picks the record: 0 a conversation, 1 a character list.
    auto picked = [](uint8_t which, std::vector<uint8_t> bytes) {
      bytes.insert(bytes.begin(), which);
      return bytes;
    };
    seed("ui_records", "kit.conversation", picked(0, conversation_writer(conversation_kit())));
    seed("ui_records", "empty.conversation", picked(0, conversation_writer({})));
    // The first character is filled in throughout, the second has empty texts and zero numbers.
    seed("ui_records", "two.char_info",
         picked(1, char_info_writer({{"a", "b", 1.0f, 2.0f, 3, "c", "d"}, {"", "", 0.0f, 0.0f, 0, "", ""}})));
  }
  {
    uip3dw_record plain;
    seed("widget_layout", "default.uip3dw", uip3dw_write(plain));
    uip3dw_record bound;
    bound.model = "ui_model";
    bound.first_anim = "ui_intro";
    bound.texts = {{"label", "ui_text"}, {"", "ui_free_text"}};
    bound.widgets = {{"slot", "ui_child"}};
    seed("widget_layout", "bound.uip3dw", uip3dw_write(bound));
    // This local hides the text() helper up to the end of the block, so a seed that needs the
    // helper has to go outside these braces.
    uip3dt_record text;
    text.elements.resize(2);
    text.elements[1].global_text = "ui_hello";
    text.language_index[2] = 1;
    seed("text_layout", "two_elements.uip3dt", uip3dt_write(text));
  }
  {
    seed("cut_scene", "kit.cut", cut_scene_image(cut_scene_kit_scene()));
    seed("cut_scene", "toa_stage.cut", cut_scene_image(cut_scene_kit_toa_scene("stage", "anim")));
  }
  {
    path_graph_writer g;
    g.name = "seed";
    // Four nodes 3 apart along the first axis, the second coordinate going 0, 1, 0, 1, so that no
    // three neighbours lie on one line.
    for (int i = 0; i < 4; ++i) g.add_node(static_cast<float>(i) * 3.0f, static_cast<float>(i % 2), 0.0f);
    g.connect(0, 1, 0x03);
    g.connect(1, 2, 0xFF);
    g.add_edge(2, 3, 0x80);
    g.add_edge(3, -1, 0xFF);  // an edge that leads nowhere
    seed("path_graph", "four.path", g.finish());
    // Edge 40 is added to the writer itself, not to a copy, so the pop_back below has to take it
    // off again before the same graph can give the valid image with nuggets.
    g.nodes[3].edges.push_back(40);  // beyond the edge list: the graph stays out
    seed("path_graph", "four_bad_edge.path", g.finish());
    // The AI's nuggets on the nodes: arrival parameters, a multi-mode hub
    // with a jump, a locomotion point with its navigation reference.
    g.nodes[3].edges.pop_back();
    ai_params_nugget_desc params;
    params.state_name = 0x1234;
    params.param_lists.push_back({{param_desc::of_float(0x99, 1.5f)}});
    params.script_name = "on_arrive";
    multi_mode_nugget_desc hub;
    hub.name = "hub";
    multi_mode_connection_desc jump;
    jump.target_index = 2;
    // The crossing has to hold a value before the two lines below reach into it through the arrow;
    // an empty one would have nothing to write to.
    jump.crossing = loco_nugget_desc{};
    jump.crossing->class_name = "jump_nugget";
    jump.crossing->navigation_ref = nugget_navigation_ref_desc{0xBEEF, 7};
    hub.connections = {jump, multi_mode_connection_desc{}};
    loco_nugget_desc edge;
    edge.class_name = "edge_nugget";
    edge.navigation_ref = nugget_navigation_ref_desc{1, 2};
    // These bodies are kept by the writer and run when finish() lays out the nodes. Each holds its
    // own copy of its description, so later changes to params, hub or edge don't reach the image.
    g.nodes[0].nugget_body = [params](mash_writer& m) { write_ai_params_nugget(m, params); };
    g.nodes[1].nugget_body = [hub](mash_writer& m) { write_multi_mode_nugget(m, hub); };
    g.nodes[2].nugget_body = [edge](mash_writer& m) { write_loco_nugget(m, edge); };
    seed("path_graph", "four_nuggets.path", g.finish());
  }
  {
    // A city region with connectors both ways, boxes with walls, a ramp and
    // region points; then each damaged image.
    std::vector<qp_city_region> city = qp_city(2, 1, 2);
    // A copy of the first region's graph: the meshes and points added below leave the city itself
    // unchanged.
    qp_graph g = city[0].graph;
    qp_navmesh boxes;
    boxes.navmesh_id = 1;
    qp_extruded_box(boxes, {0, 0, 0}, {2, 2, 2});
    qp_ramp(boxes, 3, 4, 0, 1, 0, 2);
    g.navmeshes.push_back(boxes);
    g.navmeshes.push_back(qp_penalty_floor());
    qp_region_point wall;
    wall.class_name = "hand_selected_region_wall_point";
    wall.fill = 3;
    g.points = {qp_region_point{}, wall};
    seed("region_graph", "city.qp", write_qp(g));
    const qp_damage damages[] = {qp_damage::neighbour_index, qp_damage::vertex_index, qp_damage::connector_cell,
                                 qp_damage::edge_index,      qp_damage::zero_area,    qp_damage::truncated,
                                 qp_damage::count_overrun};
    // The number in each file name is the damage's place in the list, from 0 for neighbour_index
    // to 6 for count_overrun. A new kind put in the middle would rename the files after it.
    int k = 0;
    for (qp_damage d : damages) seed("region_graph", "damaged_" + std::to_string(k++) + ".qp", qp_damaged(d));
  }
  {
    // The weapon module's hand lists: a few entries, one with a hand and
    // one with a category out of range.
    using fixtures::ai_weapon_entry_fields;
    std::vector<ai_weapon_entry_fields> lists[8];
    ai_weapon_entry_fields a, b, bad_hand, bad_category;
    a.weapon_name = 1;
    a.entry_flags = 1u << 31;
    b.hand = 1;
    b.category = 3;
    b.weapon_name = 2;
    // One past the largest values that b uses: its hand is 1 and its category 3, while the two bad
    // entries have hand 2 and category 4.
    bad_hand.hand = 2;
    bad_category.category = 4;
    // Only the first and the last of the eight lists are filled. In both a bad entry sits beside
    // good ones, and in the last it stands between two, so what follows a refused entry is read as
    // well.
    lists[0] = {a, bad_hand};
    lists[7] = {b, bad_category, b};
    byte_writer w;
    fixtures::write_ai_weapon_hand_lists(w, lists);
    seed("ai_weapon_entries", "hands.bin", w.bytes);
  }
  {
    // Every move kind, unsorted, an id twice, kinds in each other's lists.
    combo_moves_writer w;
    w.tricks = {combo_moves_writer::holdable(9, "spin", 1, 20, 4, 5, 0.1f), combo_moves_writer::instant(3, "tap", 10, 2, 0.1f),
                combo_moves_writer::instant(3, "tap_again", 8, 2, 0.1f), combo_moves_writer::combat_move(4, "stray", 1, 1)};
    w.moves = {combo_moves_writer::power_move(30, "power", 25), combo_moves_writer::combat_move(20, "punch", 2, 8),
               combo_moves_writer::focus_move(40, "focus"), combo_moves_writer::holdable(50, "stray_hold", 1, 20, 4, 5, 0)};
    w.decay_enabled = 1;
    w.max_chain = 2;
    seed("combo_moves", "kinds.combo", w.finish());
  }
  {
    // AI resources: the first byte picks the type (0 graph, 1 core, 2 defaults).
    auto typed = [](uint8_t type, std::vector<uint8_t> bytes) {
      bytes.insert(bytes.begin(), type);
      return bytes;
    };
    seed("ai_resources", "biped.asg",
         typed(0, state_graph_image_from_text(">idle: class=biped_idle_state on_damaged=wounded trans=[damaged,death]\n"
                                              "wounded: class=wounded_state timeout_success=2 int:own=1\n")));
    core_ai_resource_desc core;
    core.params = {als_param_desc::of_float("sight", 30.0f)};
    core.base_machines = {{0x10, 85}};
    core.locomotion = {{0x20, 0}};
    core.modules = {ai_module_desc{"info_node", 10, 48, {}}};
    seed("ai_resources", "cop.bai", typed(1, core_ai_resource_image(core)));
    // Replaces the single module by three, while the parameters, base machines and locomotion set
    // above stay the same for both seeds.
    core.modules = {ai_module_desc{"info_node", 10, 48, {}},
                    ai_basic_inode_desc({als_param_desc::of_string("brain_machine", "thug_brain")}),
                    manip_watch_inode_desc({als_param_desc::of_float("detect_radius", 9.0f)})};
    seed("ai_resources", "thug.bai", typed(1, core_ai_resource_image(core)));
    seed("ai_resources", "defaults.json_def_values",
         typed(2, default_values_image({als_param_desc::of_string("voice", "gruff")})));
  }
  {
    static_colgeom_desc tree;
    for (int i = 0; i < 20; ++i) {
      static_box_leaf_desc d;
      // The kinds run from 4 to 9 and start over: leaf 5 is of kind 9 and leaf 6 of kind 4 again.
      // Twenty leaves meet each kind at least three times.
      d.kind = static_cast<uint8_t>(4 + i % 6);
      d.centre = vector3d(static_cast<float>(i) * 9.0f, 0.0f, static_cast<float>(i % 5) * 7.0f);
      tree.leaves.push_back(d);
    }
    // The targets take the resource from its root object on, as the binding does.
    const auto from_root = [](const std::vector<uint8_t>& image) {
      // Drops the bytes in front of the root object, so the image has to be at least
      // collision_image_root long.
      return std::vector<uint8_t>(image.begin() + collision_image_root, image.end());
    };
    seed("collision_resources", "tree", with_prefix({0}, from_root(static_colgeom_write(tree))));
    lego_map_desc legos;
    legos.cells = 4;
    for (int i = 0; i < 6; ++i) legos.spheres.push_back({vector3d(i * 10.0f, 0.0f, i * 4.0f), 3.0f});
    legos.boxes.push_back({2, 3, 4, 0.5f, vector3d(20.0f, 5.0f, 10.0f)});
    seed("collision_resources", "legos", with_prefix({1}, from_root(lego_map_write(legos))));
    mesh_block_desc mesh;
    // Six separate triangles 3 apart; the third corner goes up for even numbers and down for odd
    // ones, so neighbours slope in opposite directions.
    for (int i = 0; i < 6; ++i)
      mesh.triangles.push_back({vector3d(i * 3.0f, 0, 0), vector3d(i * 3.0f + 2, 0, 0), vector3d(i * 3.0f, i % 2 ? -1.0f : 1.0f, 2)});
    seed("collision_mesh", "tree", with_prefix({0}, mesh_block_write(mesh)));
    // The same triangles without the tree, so the two seeds differ only in how the mesh is stored.
    mesh.tree = false;
    seed("collision_mesh", "flat", with_prefix({0}, mesh_block_write(mesh)));
    hull_desc hull;
    // The three low bits of i pick the signs, which gives the eight corners of a box of half sizes
    // 1, 2 and 1. For i = 5 bits 0 and 2 are set: (1, -2, 1).
    for (int i = 0; i < 8; ++i) hull.points.push_back(vector3d(i & 1 ? 1.f : -1.f, i & 2 ? 2.f : -2.f, i & 4 ? 1.f : -1.f));
    seed("collision_mesh", "hull", with_prefix({1}, hull_block_write(hull)));
  }

  // The animation records as written, then played (0xFF ends the patches).
  seed("nal_records", "untouched", {0xFF, 0, 0, 0, 0, 3, 7, 1, 9});
  seed("nal_records", "one_count", {2, 1, 0, 0, 0, 0xFF, 0, 0, 0, 0, 5, 5});
  // A frame count near 2^32 once overflowed the frame cache's distance sums.
  seed("nal_records", "huge_frame_count", {0x38, 0x37, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0x0e, 0, 0x09});
  // The written linear blend (first byte even) and swing (odd), unchanged.
  seed("meta_anim", "blend", {0});
  seed("meta_anim", "swing", {1});
  // The written dodge (first byte even) and block (odd) meta animations, unchanged.
  seed("combat_meta_anim", "dodge", {0});
  seed("combat_meta_anim", "block", {1});
  // The written definition, unchanged.
  seed("als_definition", "written", {0});
  // The written expression data (first byte 0 mod 3), blends list and pool.
  seed("als_expression", "expression_data", {0});
  seed("als_expression", "blends_list", {1});
  seed("als_expression", "cloned_pool", {2});
  // The written list of every kind, unchanged.
  seed("param_list", "written", {0});

  uint32_t prefix = 0;
  const std::vector<uint8_t> image = entity_image(true, nullptr);
  seed("entity_image", "one", with_prefix({0}, image));
  seed("entity_image", "two", with_prefix({1}, image));
  // This call fills prefix, which is why it stands on its own line: the seed below needs the value
  // for the two bytes after its mode.
  const std::vector<uint8_t> headerless = entity_image(false, &prefix);
  seed("entity_image", "headerless",
       with_prefix({2, static_cast<uint8_t>(prefix), static_cast<uint8_t>(prefix >> 8)}, headerless));

  // A conglomerate with members, bones and parents; a container holding it,
  // plain entities and one that shares another's second section.
  conglomerate_image_contents building;
  building.base.id = 5000;
  for (uint32_t id : {150u, 200u}) {
    conglomerate_image_member m;
    m.contents.id = id;
    // The indices run against the order of the members: 150 takes the second of the local matrices
    // set below and 200 the first. A reader that used the member's own position would pick the
    // wrong matrix.
    m.local_index = id == 150 ? 1 : 0;
    building.members.push_back(m);
    building.member_world.push_back(image_matrix_at(0, 0, 0));
  }
  building.member_local = {image_matrix_at(0, 1, 0), image_matrix_at(2, 0, 0)};
  building.has_parents = true;
  // One entry for each member, as with the local matrices; the three bone matrices below go with
  // the three bones in the same way. A member or bone added here needs its entry in each of these
  // lists.
  building.parents = {255, 4};
  building.bone_matrices = {image_matrix_at(0, 5, 0), image_matrix_at(1, 5, 0), image_matrix_at(0, 5, 1)};
  building.has_skeleton = true;
  building.bones = {{100, 0, 0, 2, -1, 3, 0xFFFE}, {200, 1, 0, 3, 2, 0xFFFE, 4}, {300, 2, 0, 4, 2, 0xFFFE, 0xFFFE}};
  building.has_default_locals = true;
  building.default_locals = {image_matrix_at(7, 7, 7)};
  const std::vector<uint8_t> conglomerate = conglomerate_image_write(building);
  seed("entity_image", "conglomerate", with_prefix({0}, conglomerate));
  // An actor with the player interface, two of its axes present.
  player_interface_image player;
  player.game_axes[0] = player.axis_controls[1] = true;
  player.text_a = "seed";
  entity_image_contents hero;
  hero.class_name = "actor";
  // The flag goes together with the list of interfaces set next; the other entities below that
  // carry interfaces set both as well.
  hero.interface_table = true;
  hero.interfaces = {player_interface_schema(player).table_entry()};
  seed("entity_image", "player", with_prefix({0}, entity_image_write(hero)));
  // A fakir, and an entity whose effect interface carries two replacements.
  entity_image_contents kind;
  kind.class_name = "fakir";
  kind.object_size = 192;
  seed("entity_image", "fakir", with_prefix({0}, entity_image_write(kind)));
  entity_image_contents effects;
  effects.interface_table = true;
  entity_image_interface ise;
  ise.class_hash = mash_name_hash("ise_interface");
  ise.size = 72;
  // Byte offsets within the 72-byte interface, where these are the last two words. The capacity of
  // 8 is larger than the two elements that the tail writes.
  ise.words = {{64, 1}, {68, 8}};  // the list owns its elements; capacity
  // Adds what lies behind the interface: the pointer list, then one 12-byte entry for each
  // pointer. Entry 0 gets 0x100 and 0x200, entry 1 gets 0x101 and 0x201. The count given to
  // ptr_vector has to match the loop, or later bytes would be read as an entry.
  ise.tail = [](mash_writer& w) {
    w.ptr_vector(2);
    for (uint32_t k = 0; k < 2; ++k) {
      const size_t at = w.object(mash_name_hash("ise_interface::effect_entry"), 12);
      w.m.patch_u32(at + 4, 0x100 + k);
      w.m.patch_u32(at + 8, 0x200 + k);
    }
  };
  effects.interfaces = {ise};
  seed("entity_image", "effects", with_prefix({0}, entity_image_write(effects)));
  // An entity whose damage interface carries every optional record.
  entity_image_contents damaged;
  damaged.interface_table = true;
  damaged.interfaces = {damage_interface_schema(damage_interface_desc_with_every_record()).table_entry()};
  seed("entity_image", "damage", with_prefix({0}, entity_image_write(damaged)));
  // A hero's reward interfaces: combo levels, rpg stats, and a sound
  // interface with remaps and a part table.
  entity_image_contents rewarded;
  rewarded.interface_table = true;
  rewarded.interfaces = {combo_interface_schema(combo_interface_desc_with_levels()).table_entry(),
                         rpg_interface_schema(rpg_interface_desc_with_stats()).table_entry(),
                         sound_interface_schema(sound_interface_desc_with_part_table()).table_entry()};
  seed("entity_image", "rewards", with_prefix({0}, entity_image_write(rewarded)));
  // Tentacles: two descriptions, the second with two tube layers.
  entity_image_contents tentacled;
  tentacled.interface_table = true;
  tentacle_interface_desc tentacles;
  tentacles.tentacles.resize(2);
  tentacles.tentacles[0].material = "skin";
  tentacles.tentacles[0].point_names = {"root", "tip"};
  // Three points against two in the first description, so the lengths inside the list differ and
  // the second can't be found by a fixed step.
  tentacles.tentacles[1].point_names = {"a", "b", "c"};
  tentacles.tentacles[1].layers.resize(2);
  tentacles.tentacles[1].fill = 2;
  tentacled.interfaces = {tentacle_interface_schema(tentacles).table_entry()};
  seed("entity_image", "tentacles", with_prefix({0}, entity_image_write(tentacled)));
  // An entity with a time interface and script data holding three values.
  entity_image_contents timed;
  timed.interface_table = true;
  script_data_interface_desc data;
  data.values.values = {param_desc::of_float(compute_string_hash("speed"), 2.0f),
                        param_desc::of_string(compute_string_hash("tag"), "red"),
                        param_desc::of_entity(compute_string_hash("pal"), 0x12345u)};
  timed.interfaces = {script_data_interface_schema(data).table_entry(), time_interface_schema().table_entry()};
  seed("entity_image", "script_data", with_prefix({0}, entity_image_write(timed)));
  scene_entity_container_contents container;
  entity_image_contents plain;
  plain.id = 1;
  plain.name = "lamp";
  container.add(plain, 0x4);
  plain.id = 2;
  plain.name = "post";
  // The 0 is the position of the entity whose section is shared, the lamp added first. An entity
  // put before it would change which section this one gets.
  container.add_sharing(plain, 0);
  container.add_image(conglomerate);
  container.words = {1, 2};
  seed("scene_entity_container", "mixed", scene_entity_container_write(container));

  // Script executables: every operand kind, globals, a parent chain; each in
  // the three load modes of the target. Then a variable file.
  const char* const scripts[] = {
      R"asm(
executable seed
var gv_a 0 game
var sv_b 4 shared
object base size=8 global
function init() ctor
  push.1 num 1.0
  yield
  return
object kid parent=base size=12 track=4:0
function go(num,str) args=12 track=8:0
top:
  push.1 local -8
  push.1 str "text"
  push.1 objvar base 4
  call func kid init()
  call_native kind 9 0 2
  push.1 var gv_a
  pop_store.1 var sv_b
  switch @mid @end default @end
mid:
  add_callback cb_object kid go(num,str)
  push.1 object kid
  push_block.3 block 1.0 2.0 3.0
  op 120 kind 30 0 0
  jump_if_false @top
end:
  return
globals base
global n offset=0 num=2.5
global s offset=4 str="hello" fn=on_set()
  return
)asm",
      "executable tiny\nobject main\nfunction f()\n  return\n",
  };
  // Numbers the scripts for the file names, from exe_0_mode0 on. The offsets in the first script
  // match the master files that script_executable.cpp builds: gv_a lies at 0, and sv_b at 4, right
  // after the four bytes of sv_a.
  int n = 0;
  for (const char* source : scripts) {
    std::string error;
    const std::vector<uint8_t> image = script_assemble_image(source, &error);
    // An empty image is how the assembler reports failure, with the reason in error. Stopping here
    // keeps a broken script from leaving the corpus short without notice.
    if (image.empty()) {
      std::fprintf(stderr, "fuzz_seeds: a script seed does not assemble: %s\n", error.c_str());
      std::exit(1);
    }
    // The target takes its first byte modulo 4, and 0 to 2 are the modes for executables. Mode 3
    // expects a variable file and gets its seed further down.
    for (uint8_t mode = 0; mode < 3; ++mode)
      seed("script_executable", "exe_" + std::to_string(n) + "_mode" + std::to_string(mode), with_prefix({mode}, image));
    ++n;
  }
  // Runs of executables: the project's own scripts and the seeds above, in
  // both load modes, and the byte sequences that once made the runner call
  // or read through words from the file.
  {
    // Pairs of a name and a script source. The names become file names in script_run, so each has
    // to be unique here, including the ones added from stray_words.
    std::vector<std::pair<std::string, std::string>> runs = {
        {"seed", scripts[0]},
        {"tiny", scripts[1]},
        {"district", demo_district_script_source("district_0_0", {"ped_a", "ped_b"})},
        {"web_shooter", web_shooter_script_source()},
    };
    // Each entry is a name and the body of one function. The loop after it wraps the body in an
    // object with main and adds the closing return, so the bodies hold only the instructions that
    // matter. The four argument bytes of main are the receiver, which the target fills with the
    // instance.
    const char* const stray_words[][2] = {
        {"repro_jump_into_block",
         "  push_block block 0x06240BAD 0x00000000\n  push.1 word 0xFFF0\n  jump\n"},
        {"repro_start_thread_word", "  start_thread word 0x0BAD0000\n"},
        {"repro_add_callback_word", "  push.1 word 1\n  push.1 word 2\n  add_callback word 0x0BAD0000\n"},
        {"repro_member", "  push.1 word 0x0BAD0000\n  push.1 member 0\n"},
        {"repro_str_equal", "  push.1 word 0x0BAD0000\n  push.1 word 0x0BAD0000\n  str_equal\n"},
        {"repro_concat", "  push.1 str \"a\"\n  push.1 word 0x0BAD0000\n  concat\n"},
        {"repro_call_method", "  push.1 word 0x0BAD0000\n  call_method func o main()\n"},
        {"repro_member_of_local", "  push.1 word 0x0BAD0000\n  push_member_of_local.1 local_member -4 0\n"},
        {"repro_array_write",
         "  push.1 word 0x0BAD0000\n  push.1 num 1.0\n  array_element_imm num 0.0\n  pop_store.1 local -8\n"},
        {"repro_loop", "top:\n  jump @top\n"},
    };
    for (const auto& r : stray_words)
      runs.emplace_back(r[0], std::string("executable repro\nobject o size=8\nfunction main() args=4\n") + r[1] +
                                  "  return\n");
    for (const auto& [name, source] : runs) {
      std::string error;
      const std::vector<uint8_t> image = script_assemble_image(source, &error);
      if (image.empty()) {
        std::fprintf(stderr, "fuzz_seeds: the script run seed %s does not assemble: %s\n", name.c_str(), error.c_str());
        std::exit(1);
      }
      // Only bit 0 of the first byte counts in the target: 0 sends the image through the reader's
      // checks, 1 has it walked and post-loaded only.
      for (uint8_t mode = 0; mode < 2; ++mode)
        seed("script_run", name + "_mode" + std::to_string(mode), with_prefix({mode}, image));
    }
  }
  // Runs over the game's natives: every native of the library called with
  // well-formed arguments, and the damaged executables that once took the
  // game down through a native following a number as a text or an array.
  {
    std::vector<std::pair<std::string, std::string>> runs;
    const std::vector<native_symbol>& natives = native_symbols();
    // Cuts the natives into scripts of at most native_call_script_capacity calls. With a capacity
    // of 100, 250 natives would give calls_0 and calls_1 with 100 each and calls_2 with 50. The
    // parts hold pointers into the list, which stays in place while the sources are made.
    for (size_t first = 0; first < natives.size(); first += native_call_script_capacity) {
      std::vector<const native_symbol*> part;
      for (size_t i = first; i < natives.size() && part.size() < native_call_script_capacity; ++i)
        part.push_back(&natives[i]);
      const std::string name = "calls_" + std::to_string(first / native_call_script_capacity);
      // The actor's name has to be one that script_natives.cpp makes in its world; with any other
      // name, the natives that look up an entity would find none.
      runs.emplace_back(name, native_call_script_source(name, part, "fuzz_actor0"));
    }
    const char* const damaged[][3] = {
        {"find_entity", "  push.1 word 7\n", "find_entity__str"},
        {"set_teams_hate", "  push.1 word 7\n  push.1 word 9\n", "set_teams_hate__str__str"},
        {"create_sound_response", "  push.1 word 7\n", "create_sound_response__str"},
        {"load_bank", "  push.1 word 0x4000\n", "load_bank__str"},
        {"pop_ai_base_machine_immediately", "  push.1 word 0\n  push.1 word 7\n",
         "entity__pop_ai_base_machine_immediately__str"},
        {"dvx_find_entities_in_radius",
         "  push.1 num 3.0\n  push.1 num 0.0\n  push.1 num 0.0\n  push.1 num 0.0\n  push.1 num 10.0\n  push.1 num 0.0\n",
         "dvx_find_entities_in_radius__dynamic_array__vector3d__num__num"},
    };
    // The three strings are the name for the file, the pushes that go before the call, and the
    // symbol of the native that is called.
    for (const auto& d : damaged) runs.emplace_back(std::string("repro_") + d[0], native_call_damaged_source(d[1], d[2]));
    for (const auto& [name, source] : runs) {
      std::string error;
      const std::vector<uint8_t> image = script_assemble_image(source, &error);
      if (image.empty()) {
        std::fprintf(stderr, "fuzz_seeds: the native run seed %s does not assemble: %s\n", name.c_str(), error.c_str());
        std::exit(1);
      }
      for (uint8_t mode = 0; mode < 2; ++mode)
        seed("script_natives", name + "_mode" + std::to_string(mode), with_prefix({mode}, image));
    }
  }
  // The image for mode 3, whose target looks up four names in it. Of those only gv_a is here, so
  // the lookups meet both a found and a missing name.
  script_variables_writer vars;
  vars.num("gv_a", 1.0f);
  vars.word("gv_b", 2);
  vars.complement_offsets();
  vars.add("gv_vector", 12);
  seed("script_executable", "vars", with_prefix({3}, vars.build()));

  // For world_data the prefix byte picks the class: 0 to 6 and 8 in the lines from here on, 9 to
  // 12 in a block further down. Each byte has to stay with its kind of image.
  environment_image_desc env;
  env.outdoors = "outdoors";
  env.environments = {"global", ""};
  env.records = 1;
  env.lights = 1;
  env.table_elements = 1;
  env.words = 2;
  seed("world_data", "environment", with_prefix({0}, environment_image(env)));
  outdoors_image_desc out;
  out.record_meshes = {"cloud"};
  out.day_sky = "day";
  out.vector16_elements = 1;
  out.acts[1].colour = {0.5f, 0.5f, 0.5f, 1.0f};
  out.acts[1].scale = {2.0f};
  out.acts[1].direction = {0, 1, 0};
  out.body_direction[1] = {0, -1, 0, 1, 0, 0};
  out.sky_paths = {sky_path_desc{}};
  seed("world_data", "outdoors", with_prefix({1}, outdoors_image(out)));
  seed("world_data", "day_sky", with_prefix({2}, day_sky_image(1)));
  seed("world_data", "meshmap", with_prefix({3}, meshmap_image({{"a", "b"}, {"c"}})));
  seed("world_data", "city_lods", with_prefix({4}, city_lods_image({{"downtown", "lod"}})));
  gb_map_desc gb;
  gb.points = 1;
  gb.blocks = {{1, 2}};
  gb.links = 1;
  gb.index_lists = {2};
  gb.corners = 1;
  seed("world_data", "gb_map", with_prefix({5}, gb_map_image(gb)));
  {
    road_grid_desc grid;
    grid.profiles = {road_profile_two_way(), road_profile_one_way(), road_profile_single_lane()};
    // Gives neighbouring roads different profiles by turning through the three in the list;
    // horizontal counts as 0 or 1. At i = 1, j = 1 a horizontal road gets 3 % 3 = 0, the two-way
    // profile, and the other direction gets 2, the single lane. The 3 has to follow the length of
    // the list.
    grid.profile_of = [](bool horizontal, uint32_t i, uint32_t j) { return static_cast<uint16_t>((i + j + horizontal) % 3); };
    seed("road_network", "grid", road_map_image(road_grid(grid)));
  }
  seed("vehicle_model_depot", "city", depot_image(depot_city()));
  seed("world_data", "cosmetic", with_prefix({6}, cosmetic_environments_image({"global", "", "x"})));
  seed("world_data", "trees",
       with_prefix({8}, tree_collection_image({{1, {{0, 0, 0, 3, 0}, {4, -4, 8, 11, 1}}}, {2, {}}})));
  seed("tree_texts", "wind", with_prefix({1}, text(tree_wind_text())));
  seed("tree_texts", "seeds", with_prefix({0}, text(tree_seed_text({{"redmaple_rt", {17, 29}}, {"oak", {-1, 5}}}))));
  seed("ngl_text", "escapes", text("\x01[802020FF]\x02[1.1]Title\x02[1]\x01[FFFFFFFF]\n\tline two\x03[2,0.5]end"));
  // The text stops in the middle of a bracketed argument, after its first number and the comma.
  seed("ngl_text", "cut_short", text("ab\x03[2,"));
  {
    ngl_mesh_desc crate;
    crate.name = "crate";
    crate.skin_bones = 2;
    // The section lists the two bones in reverse, so its local bone 0 is bone 1 of the mesh and a
    // mix-up of the two numberings shows.
    crate.sections[0].bones = {1, 0};
    crate.sections[0].material = "brick";
    ngl_mesh_section_desc indexed;
    indexed.indices = {0, 1, 2, 2, 1, 0};
    // A copy of the indexed section with four bytes for each index, so both index widths occur
    // with the same six indices.
    ngl_mesh_section_desc wide = indexed;
    wide.index_size = 4;
    crate.sections.push_back(indexed);
    crate.sections.push_back(wide);
    // The name has to equal that of the second mesh, which goes into the same package; this is how
    // the crate finds its distant form.
    crate.lods = {{"crate_far", 50.0f}};
    ngl_mesh_desc far;
    far.name = "crate_far";
    apk_writer w;
    add_ngl_meshes(w, {crate, far});
    seed("ngl_mesh", "crate", w.build());
    apk_writer v;
    add_ngl_meshes(v, {far}, true);
    seed("ngl_mesh", "vrml", v.build());
  }
  seed("district_graph", "grid_3x3.dsg", district_grid(3, 3, 100, 50, "d").build());
  {
    district_graph_writer w;
    // Twelve floats, used as two rows of six by the oriented region. The wall below is given the
    // same array, so changing a number moves both.
    const float rows[12] = {10, 0, 10, 0, 20, 0, -10, 0, 10, 50, 20, 50};
    w.add_oriented("diamond", rows, 2);
    w.add_box("own", 0, 0, 0, 5, 5, 5, 4);
    // Regions are numbered in the order they were added: diamond is 0 and own is 1.
    w.connect(0, 1);
    w.add_wall(rows, 7);
    seed("district_graph", "oriented.dsg", w.build());
  }
  seed("district_graph", "info", district_info_image({{"d_0_0", 1.0f, 2, 3}, {"d_1_1"}}));

  {
    // Copies the words in the machine's own byte order, four bytes for each.
    auto words = [](const std::vector<uint32_t>& w) {
      std::vector<uint8_t> bytes(w.size() * 4);
      std::memcpy(bytes.data(), w.data(), bytes.size());
      return bytes;
    };
    seed("shader_blob", "vertex",
         words(d3d9_blob::make(d3d9_blob::vertex_version, 26, {{"world_view_proj", 2, 0, 4}})));
    seed("shader_blob", "pixel",
         words(d3d9_blob::make(d3d9_blob::pixel_version, 3, {{"diffuse", 3, 0, 1}, {"tint", 2, 1, 1}})));
    seed("shader_blob", "foreign", words({d3d9_blob::pixel_version, 0x02000001u, 1, 2, 0x0000FFFEu,
                                          d3d9_blob::end_token}));
  }

  {
    // Effect libraries: a kind of each family, a composite naming others,
    // and a trail with curves bound to its parameters.
    ise_library_writer kinds(5);
    kinds.cam_shake("shake", {0.5f, 1, 2, 3, 4, 5, 6}, {1, 0, 0, 0});
    kinds.rumble("buzz", 0.25f, 0.5f, 2.0f, 6.0f, true, false);
    kinds.point_light("glow", {1, 0.5f, 0.25f}, {0, 1, 0}, 6.0f, 0.5f, 0.25f, 2.0f);
    kinds.efx_wrapper("sparks", compute_string_hash("spark"), {compute_string_hash("hand")});
    kinds.effect("combo", "Meta", 124);
    // Belongs to the combo effect just before it and names two effects of this library by hash, so
    // the names must be spelled as they are above.
    kinds.child_names({compute_string_hash("shake"), compute_string_hash("glow")});
    seed("ise_library", "kinds", kinds.finish());
    // One optional curve for each of twelve places. Only 0 and 10 are filled, so the trail has
    // parameters with a curve and others without.
    std::vector<std::optional<ise_curve>> cells(12);
    ise_curve width{"AdderComposite", "width", "", {}, {}, {}};
    width.children.push_back({"Constant", "base", "", {-3.0f}, {}, {}});
    width.children.push_back({"KeyframeInterpolator", "grow", "WorldTime", {}, {{0.0f, 1.0f}, {1.0f, 5.0f}}, {}});
    // The curve is copied into its cell, so its children have to be added before this line; later
    // additions to width would not get there.
    cells[10] = width;
    cells[0] = ise_curve{"SinOscilator", "red", "", {1.0f, 2.0f, 0.0f, 0.5f}, {}, {}};
    ise_library_writer trail(1);
    trail.trail("ribbon", ise_trail{}, &cells);
    seed("ise_library", "trail", trail.finish());
  }

  {
    // Particle definitions: all three groups, a nested effect with several
    // visuals, sub-effects that refer to each other by name.
    efxb_writer::element sprite;
    sprite.rate = 100;
    sprite.count = 3;
    sprite.visuals = {"spark_mat"};
    sprite.death_effect = "smoke";
    efxb_writer::element nested;
    nested.type = 13;
    nested.velocity_intervals = 3;
    // Three references by name: smoke holds this very element and so refers to itself, spark leads
    // back to the effect whose sprites name smoke, and missing is defined nowhere in the package.
    // Following the names without a limit would not end.
    nested.visuals = {"smoke", "spark", "missing"};
    efxb_writer::effect spark{"spark", true, 2000, {sprite}, {sprite, sprite}, {nested}};
    efxb_writer::effect smoke{"smoke", false, 0, {nested}, {}, {}};
    seed("efxb_section", "two.apk", efxb_writer::package({spark, smoke}));
  }
  seed("ngl_fx", "simple.apk", ngl_fx_writer::package({ngl_fx_writer::simple_effect("glass")}));
  seed("ngl_fx", "variants.apk", ngl_fx_writer::package(ngl_fx_writer::light_variant_effects("road")));
  {
    // Renderer resources: every kind of texture, an animated one, fonts with
    // their sheet in the package and by reference.
    auto texture = ngl_texture;
    apk_writer textures;
    ngl_texture_desc animated = texture("animated", 21, 4, 4, 1, 0x1);
    // The first two frames are textures of this same package; the third is not in it, so one frame
    // has to be looked up elsewhere and may not be found.
    animated.frames = {"flat", "dxt1", "missing"};
    ngl_texture_desc volume = texture("volume", 21, 4, 4, 2, 0x4);
    volume.depth = 4;
    // Textures go in before fonts because the fonts need these offsets: a sheet kept in the
    // package is reached through them.
    const ngl_package_offsets offsets = add_ngl_textures(
        textures, {animated, texture("flat", 21, 8, 8, 4, 0), texture("dxt1", ngl_four_cc("DXT1"), 8, 8, 2, 0),
                   texture("dxt5", ngl_four_cc("DXT5"), 4, 4, 1, 0), texture("cube", 21, 4, 4, 2, 0x2), volume,
                   texture("small", 23, 2, 2, 2, 0)});
    ngl_font_desc font;
    font.name = "font";
    font.sheet = "flat";
    font.glyphs.resize(3);
    for (size_t i = 0; i < font.glyphs.size(); ++i) {
      font.glyphs[i].width = font.glyphs[i].height = 4;
      font.glyphs[i].advance = 5;
      // The glyphs lie side by side on the sheet, at 0 to 4, 4 to 8 and 8 to 12. The advance is
      // one more than the width, which leaves a gap between letters.
      font.glyphs[i].left = 4.0f * static_cast<float>(i);
      font.glyphs[i].right = font.glyphs[i].left + 4;
      font.glyphs[i].bottom = 4;
    }
    // Copies the finished font, glyphs included, and changes only where the sheet comes from. No
    // texture called ngl_default is added here, so the flag has to say that it is not in the
    // package.
    ngl_font_desc referring = font;
    referring.name = "referring";
    referring.sheet = "ngl_default";
    referring.sheet_in_package = false;
    add_ngl_fonts(textures, {font, referring}, offsets);
    seed("ngl_resources", "textures_and_fonts.apk", textures.build());
    apk_writer one;
    add_ngl_textures(one, {texture("only", 21, 2, 2, 2, 0)});
    seed("ngl_resources", "one_texture.apk", one.build());
  }

  // Behaviour texts from the printer: a small package in load order (with
  // CRLF line ends too), one machine file, and a text left open at its end.
  {
    slim_text_package behaviours = slim_text_corpus(2, 3);
    seed("slim_text", "package.slim", text(behaviours.joined()));
    seed("slim_text", "package_crlf.slim", text(behaviours.joined({.crlf = true})));
    // Index 1 is used twice below, so the corpus has to give at least two files.
    std::vector<slim_text_output> files = behaviours.files();
    seed("slim_text", files[1].name, text(files[1].text));
    seed("slim_text", "unterminated.slim", text(files[1].text + slim_unterminated_text(slim_unterminated::machine) +
                                                 slim_unterminated_text(slim_unterminated::arguments)));
  }

  {
    // The first byte picks the type: 0 meter data, 1 behaviour file, 2 progression messages.
    seed("hero_meters", "every_class", with_prefix({0}, meter_data_image(meter_kit_every_class())));
    seed("hero_meters", "black_suit",
         with_prefix({1}, meter_behavior_file_image({{"black_quell_meter_behavior", {0, meter_word(3.0f), meter_word(0.5f)}},
                                                     {"black_health_meter_behavior", {}},
                                                     {"dual_xp_meter_behavior", {5}}})));
    seed("hero_meters", "unknown_type", with_prefix({1}, meter_behavior_file_image({{"dual_xp_meter_behavior", {9}}})));
    seed("hero_meters", "messages", with_prefix({2}, progression_messages_image({"first", "second", ""})));
  }
  {
    // The first byte picks the type: 0 quest descriptions, 1 the quest list, 2 environment progression.
    for (const quest_kit_resource& r : quest_kit_resources()) {
      // Turns the resource type into the target's first byte. A type that is none of the three
      // gives -1 and is left out, which is why the variable is a signed int and not a byte.
      const int mode = r.type == quest_descriptions_type ? 0 : r.type == quest_list_type ? 1
                       : r.type == environment_progression_type ? 2 : -1;
      if (mode >= 0) seed("quest_resources", r.name, with_prefix({static_cast<uint8_t>(mode)}, r.bytes));
    }
    std::vector<quest_desc> log;
    for (const quest_log_kit_entry& e : quest_log_kit()) log.push_back(e.quest);
    seed("quest_resources", "log_group", with_prefix({0}, quest_descriptions_image(2, log)));
  }
  {
    // The first byte picks the type: 53, 60, 61, 62, 63, 66 in that order.
    pack_writer w;
    city_life_kit_add_spawn_resources(w, {"D1"}, {50.0f, 0.0f, 50.0f});
    // The place in this list is the mode byte: type 61 stands third and gets mode 2. The loops
    // below take the resources straight from the writer without building a pack, and skip the
    // types not listed here.
    const uint32_t types[] = {53, 60, 61, 62, 63, 66};
    for (const pack_writer::resource& r : w.resources)
      for (uint8_t mode = 0; mode < 6; ++mode)
        if (types[mode] == r.type) seed("spawn_tables", "type_" + std::to_string(r.type), with_prefix({mode}, r.bytes));
    seed("spawn_tables", "region_points",
         with_prefix({0}, region_info_image(city_life_kit_district_reactions, city_life_kit_road_points())));
  }
  {
    summon_stage_desc open;
    open.add = {summon_kit_ally_name(2), summon_kit_ally_name(16), "nobody"};
    summon_stage_desc later;
    later.condition = condition_node("act", "2", ">=");
    // Takes out an ally that the first stage added, so the outcome depends on the stages being
    // applied in order and on the condition of this one.
    later.remove = {summon_kit_ally_name(16)};
    later.add = {summon_kit_ally_name(5)};
    summon_stage_desc none;
    none.remove = {"ALL"};
    std::vector<summon_desc> allies = summon_kit_allies();
    // Changes a copy of the kit's allies, which needs at least three. The first level has no
    // condition, a null pointer, and the second has one, so both cases occur in one list.
    allies[2].levels = {{"first", nullptr}, {"second", condition_node("act", "1", ">=")}};
    allies[2].recharge_time = 2.0f;
    seed("summon_progression", "allies", summon_progression_image({open, later}, allies));
    seed("summon_progression", "all_removed", summon_progression_image({open, none}, allies));
  }
  seed("viseme_stream", "three", viseme_stream_image(viseme_stream_of_length(1.25f, {3, 65535, 7})));
  seed("viseme_stream", "empty", viseme_stream_image(viseme_stream_of_length(0.0f, {})));

  {
    // Material parameters; the first byte picks the type: 0 TILEMAP, 1
    // LIGHTBEHAVIOR, 2 GRAPHICSOPTIONS, 3 PHATPALETTE, 4 COWBELL, 5 the road
    // parameters, 6 QNDECALPARAM, 7 ADJUSTMENTLAYERSLIBRARY, 8 PRELIGHT, 9
    // QNRETROFITPARAM.
    tilemap_desc tiles;
    // Every third place, 0, 3, 6 and 9, stays zero, and the other six get different values because
    // i is added to the hash.
    for (uint32_t i = 0; i < 10; ++i) tiles.textures[i] = i % 3 == 0 ? 0 : compute_string_hash("tile") + i;
    tiles.meshmap = compute_string_hash("meshmap");
    tiles.adjustment_layers = compute_string_hash("grades");
    seed("material_params", "tilemap", with_prefix({0}, tilemap_writer(tiles)));
    mash_writer options;
    seed("material_params", "graphics_options", with_prefix({2}, options.finish(static_cast<uint32_t>(options.place(4, 4)))));
    seed("material_params", "palette", with_prefix({3}, phatpalette_writer(compute_string_hash("index"), 0)));
    qnroadparam_desc road;
    road.bump_scale[1] = 2.0f;
    seed("material_params", "road", with_prefix({5}, qnroadparam_writer(road)));
    qndecalparam_desc decal;
    decal.layers[0].colour_name = compute_string_hash("decal");
    decal.layers[1].animation = [](cowbell_writer& c) { c.uv_scroll(0.25f, -1.0f); };
    seed("material_params", "decal", with_prefix({6}, qndecalparam_writer(decal)));
    std::array<uint8_t, 32> record{};
    record[0] = 7;
    seed("material_params", "prelight", with_prefix({8}, prelight_writer(compute_string_hash("lit"), {record, record})));
    seed("material_params", "retrofit", with_prefix({9}, qnretrofitparam_writer(compute_string_hash("grades"))));
    for (const matanim_fixture& f : matanim_fixtures()) {
      // Type 31 becomes 1 and type 36 becomes 4; whatever else the fixtures hold is taken as 7, so
      // a fixture of a further type needs a case of its own.
      const uint8_t kind = f.type == 31 ? 1 : f.type == 36 ? 4 : 7;
      seed("material_params", f.name, with_prefix({kind}, f.image));
    }
  }
  {
    // World data classes past the first nine: 9 EFFECTCONTAINER, 10
    // QNDECALMATERIAL, 11 ALLBUILDINGS, 12 the environment box sets.
    mash_writer effects;
    // The root's offset is kept because finish() has to be told where the root object starts. The
    // call after it adds an empty list behind the root's 32 bytes.
    const size_t effects_root = effects.place(4, 32);
    effects.ptr_vector(0);
    seed("world_data", "effect_container", with_prefix({9}, effects.finish(static_cast<uint32_t>(effects_root))));
    mash_writer decals;
    const size_t decals_root = decals.place(4, 24);
    decals.ptr_vector(0);
    seed("world_data", "decal_material", with_prefix({10}, decals.finish(static_cast<uint32_t>(decals_root))));
    mash_writer buildings;
    const size_t buildings_root = buildings.place(4, 40);
    // The array and the vector lie behind the 40-byte root in the order of these calls, so they
    // can't be exchanged. The empty string in the middle tries an entry without characters.
    buildings.string_array({"bank", "", "tower"});
    buildings.vector_of(std::vector<uint32_t>{1, 2, 3});
    seed("world_data", "all_buildings", with_prefix({11}, buildings.finish(static_cast<uint32_t>(buildings_root))));
    seed("world_data", "environment_boxes",
         with_prefix({12}, environment_box_set_image(2, {{"plaza", "global", {0, 0, 0}, {2, 1, 2}, 0.5f, 0}})));
  }
  {
    // World objects: 0 a box trigger info, 1 an anchor collection.
    box_trigger_info_desc trigger;
    trigger.trigger_name = "bank_door";
    trigger.position[1] = 2.0f;
    seed("world_objects", "box_trigger", with_prefix({0}, box_trigger_info_image(trigger)));
    seed("world_objects", "nameless_box_trigger",
         with_prefix({0}, box_trigger_info_image(damaged_box_trigger_info(box_trigger_info_damage::empty_name))));
    seed("world_objects", "anchors", with_prefix({1}, anchor_collection_image({{0, 0, 0}, {1, 2, 3}, {-4, 5, 6}})));
    seed("world_objects", "no_anchors", with_prefix({1}, anchor_collection_image(0u)));
    fx_cache_desc cache;
    cache.entity_type = compute_string_hash("spark");
    cache.key = compute_string_hash("sparks");
    cache.entries.resize(3);
    seed("fx_cache", "three", fx_cache_image(cache));
    cache.entries.resize(66);
    cache.owns_entries = 0;
    seed("fx_cache", "over_the_limit", fx_cache_image(cache));
  }
  {
    // Tree models (the first byte picks the variant) and movies.
    seed("tree_models", "default", with_prefix({0}, text(tree_model_text())));
    tree_model_settings bare;
    bare.fronds = 0;
    bare.billboards = 0;
    bare.colours = false;
    bare.levels = 1;
    // The settings are changed before the one call that prints the text, so each of these lines
    // takes effect in the bare model.
    bare.branch_maps = {"-"};
    bare.leaf_maps.clear();
    bare.billboard_maps.clear();
    seed("tree_models", "bare", with_prefix({1}, text(tree_model_text(bare))));
    movie_build small;
    small.width = 5;
    small.height = 3;
    small.tracks = {0, 4};
    seed("movie_file", "small", write_movie(small));
    small.alpha = true;
    small.buffer_count = 3;
    small.frame_count = 1;
    seed("movie_file", "alpha_one_frame", write_movie(small));
  }
  {
    // A scene package: a two-bone skeleton with an omni-light element, and
    // "fuzz_scene" whose members are a light, the camera and an actor, two
    // of them placed.
    nal_skeleton_desc stage;
    stage.name = "stage_skel";
    stage.bones.resize(2);
    stage.bones[0].name = "root";
    stage.bones[1].name = "child";
    stage.bones[1].parent = 0;
    stage.counts[NAL_POSE_FIELD_FK_TRAJECTORY] = 1;
    stage.counts[NAL_POSE_FIELD_OMNILIGHT_DATA] = 1;
    stage.scales[NAL_POSE_FIELD_FK_POSITION] = {1.0f / 1024, 1.0f / 1024};
    stage.scales[NAL_POSE_FIELD_OMNILIGHT_DATA] = {1.0f};
    // Worked out from the skeleton's counts and bones, so it has to come after they are set. The
    // lambda below refers to it for the positions of its bits.
    nal_layout_shape shape = nal_layout_of(stage);
    auto member = [&](const char* name, bool light) {
      nal_anim_desc a;
      a.name = name;
      a.skeleton_name = stage.name;
      a.duration = 2.0f;
      // Both lists start with one entry for each element of the layout, all off; then just the
      // root's position and, for the light, its data are switched on.
      a.provided.assign(shape.total, false);
      a.constant.assign(shape.total, false);
      a.provided[shape.first_bits[NAL_POSE_FIELD_FK_POSITION] + shape.bone_elements[0][0]] = true;
      // The numbers are stored before scaling: 2048 at 1/1024 is 2 units along the first axis. A
      // member has three values in each frame, and the light has four more after them, in the
      // order of the layout. The number of values has to match the bits switched on above.
      std::vector<int32_t> first{0, 0, 0}, last{2048, 0, 0};
      if (light) {
        a.provided[shape.first_bits[NAL_POSE_FIELD_OMNILIGHT_DATA]] = true;
        for (auto* f : {&first, &last}) f->insert(f->end(), {255, 255, 255, 10});
      }
      a.frames = {first, last};
      return a;
    };
    nal_memory_image skeleton = nal_write_skeleton(stage);
    nal_memory_image scene = nal_write_scene_anim(stage, "fuzz_scene",
                                                  {member("lamp", true), member("CAMERA", false), member("hero", false)},
                                                  {{0, 0, 0, 1, 1, 2, 3, 0}, {0, 0, 0, 1, 4, 5, 6, 0}});
    apk_writer w;
    // The package is given pointers to the two images, so both have to be alive here.
    nal_package_add(w, {{"ASKL", "stage_skel", &skeleton}, {"SANM", "fuzz_scene", &scene}});
    seed("scene_anims", "stage.apk", w.build());
    // The same package as a skeleton map's: a skeleton and a scene of its own.
    seed("skeleton_map", "stage.apk", w.build());
  }

  {
    // Advertising pictures: a small picture with alpha, and one texel.
    std::vector<uint8_t> rgba(4 * 3 * 4);
    // Steps of 37 from 11, cut to a byte, so colours and alpha vary from texel to texel: the first
    // bytes are 11, 48 and 85, and byte 7 is 270 - 256 = 14.
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 37 + 11);
    seed("advert_picture", "four_by_three", platform::d3dx::png_encode_rgba(rgba.data(), 4, 3));
    const uint8_t texel[4] = {255, 128, 0, 200};
    seed("advert_picture", "one_texel", platform::d3dx::png_encode_rgba(texel, 1, 1));
  }

  {
    // A sound bank of each kind of sound.
    sound_bank_writer bank = sound_bank_writer::named("fuzz_bank");
    bank.add_tone(compute_string_hash("play_beep"), 440, 120);
    bank.add_samples(compute_string_hash("play_click"), 8000, {0, 1200, -1200, 300, -5, 7});
    bank.add_music_loop(compute_string_hash("music"), compute_string_hash("calm"), 220, 900);
    seed("sound_bank", "three_sounds", bank.finish());
  }

  seed("credits_roll", "demo", text(credits_text()));
  seed("credits_roll", "markup", text("# Title\n= Heading\n- small\n- small\n> indented\n+ more\n: \n"
                                      "| WWISE_logo\n] square\n\\/ escaped comment\n^ comment\nplain\n###\nafter\n"));

  seed("capacity_scene", "every_fill",
       text("ruvade capacity scene 1\n# a comment\ntraffic_density 1\neffect_instances 512 capacity_sparks\n"
            "props 192 capacity_prop\nprop_trackers 192\n"));

  {
    level_descriptor_writer levels;
    levels.levels.push_back({"city", {"the city", "city_intro"}, 1, 0, {0xDEAD, 0xBEEF}});
    levels.levels.push_back({"FrontEnd", {"", "menu"}, 0, 7, {0, 0}});
    seed("level_descriptors", "two_levels", levels.finish());
  }

  seed("text_resource", "credits", text_resource_image("A name\nAnother\n"));
  seed("text_resource", "empty", text_resource_image(""));

  {
    slim_list_writer list;
    list.file("cop").comment("no.file here").blank().file("thug", ".SLIM", "ai\\").file("bare", "", "..\\ai\\");
    seed("slim_list", "four_lines", list.bytes());
    slim_list_writer crlf;
    crlf.crlf = true;
    crlf.final_line_end = false;
    // The long line comes last and no line end follows it, so a reader has to finish it at the end
    // of the data.
    crlf.file("a").padded_file(4100, "long");
    seed("slim_list", "crlf_long_line", crlf.bytes());
  }

  {
    // Two shaders of one name and a pixel shader, each a kind byte, a
    // length in words and the words.
    auto shader = [](uint8_t kind, const std::vector<uint32_t>& code) {
      // The length has a single byte, so a shader may have at most 255 words. With 256 the count
      // would wrap to 0, and the words would be taken for the next shader's kind and length.
      std::vector<uint8_t> out = {kind, static_cast<uint8_t>(code.size())};
      const auto* bytes = reinterpret_cast<const uint8_t*>(code.data());
      out.insert(out.end(), bytes, bytes + code.size() * 4);
      return out;
    };
    const std::vector<uint32_t> vs = d3d9_blob::make(d3d9_blob::vertex_version, 26, {{"world_view_proj", 2, 0, 4}});
    const std::vector<uint32_t> ps = d3d9_blob::make(d3d9_blob::pixel_version, 3, {{"diffuse", 3, 0, 1}});
    // Puts the records one behind another without a gap or a total count: the vertex shader twice,
    // then the pixel shader. Each is 2 bytes plus four for each word, so the next begins where the
    // length says.
    std::vector<uint8_t> run = shader(0, vs);
    const std::vector<uint8_t> again = shader(0, vs), pixel = shader(1, ps);
    run.insert(run.end(), again.begin(), again.end());
    run.insert(run.end(), pixel.begin(), pixel.end());
    seed("shader_manager", "reload_and_pixel", run);
  }

  {
    building_lod_param_desc lod;
    lod.texture_names[0] = compute_string_hash("horizon");
    lod.layers.resize(3);
    // Two elements of each layer get its number, 1, 2 or 3, so layers read in the wrong order can
    // be told apart.
    for (size_t i = 0; i < lod.layers.size(); ++i) lod.layers[i].rows[0][0] = lod.layers[i].rows[1][3] = float(i + 1);
    lod.adjustment_layers_name = compute_string_hash("adjust");
    seed("building_lod_param", "three_layers", building_lod_param_writer(lod));
    seed("building_lod_param", "no_layers", building_lod_param_writer(building_lod_param_desc{}));
  }

  // The settings are kept in one shared store. It is emptied first, so the file holds just what is
  // set here, and emptied again after the save so nothing is left behind.
  twl_control_reset();
  twl_control_set_number("MouseSens", 12.0f);
  for (int a = 0; a < keyjoy_action_count; ++a) {
    // Narrowed one character at a time, which keeps names whole only while they are plain ASCII.
    // The code for each action mixes a device with a number: action 0 gets mouse and 0, action 1
    // key and 7, and action 40 key and 280 % 256 = 24.
    const std::u16string wide = keyjoy_action_config_name(a);
    twl_control_set_number(std::string(wide.begin(), wide.end()),
                           static_cast<float>((a % 3 == 0 ? keyjoy_code::mouse : keyjoy_code::key) | (a * 7 % 256)));
  }
  twl_control_set_number("Windowed", 1.0f);
  // The store writes its file itself, so this seed can't go through seed(): the folder has to be
  // made here before the save, and the count raised by hand after it.
  const std::string config = (root / "key_bindings").string();
  std::filesystem::create_directories(config);
  twl_control_save(config + "/config.txt");
  twl_control_reset();
  ++written;

  std::printf("fuzz_seeds: %d seeds in %s\n", written, root.c_str());
  return 0;
}
