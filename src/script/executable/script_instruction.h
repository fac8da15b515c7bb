#pragma once
// The byte-code encoding: one 16-bit header word (value slots in bits 0-1,
// operand kind in bits 2-7, opcode in bits 8-14, bit 15 unread) and the
// operand words of its kind. 32-bit operands are two words, high half first;
// jump offsets count in bytes from the end of the whole instruction.
//
// The linker and the interpreter walk the code with the same lengths, so an
// instruction start found by one is one for the other: kind 30 takes the two
// words the linker writes into it in both walks.

#include <cstdint>

// Operand kinds that carry a meaning; the others carry no operand words.
enum script_operand_kind : uint8_t {
  script_kind_none = 0,
  script_kind_num = 1,              // f32 immediate
  script_kind_string = 2,           // string-table index; linked: the text's address
  script_kind_short = 3,            // signed 16-bit: jump offset, byte count, stack offset
  script_kind_short_b = 4,
  script_kind_local = 5,            // signed 16-bit offset from the stack top
  script_kind_member = 6,           // signed 16-bit member offset
  script_kind_global_member = 7,    // (object index, byte offset), never linked
  script_kind_function = 8,         // (object, function index); linked: script_function address
  script_kind_native = 9,           // (library class, function); linked: native function address
  script_kind_named_constant = 10,  // (library class, name string index); linked: the value
  script_kind_word = 11,            // 32-bit immediate
  script_kind_shared_var = 12,      // (byte offset, 1 game / else shared); linked: the address
  script_kind_switch = 16,          // n, n offsets, default offset
  script_kind_callback_global = 17,
  script_kind_callback_object = 18,
  script_kind_callback_entity = 19,
  script_kind_event_global = 23,
  script_kind_event_object = 24,
  script_kind_event_entity = 25,
  script_kind_object = 26,          // object index; linked: script_object address
  script_kind_thread = 27,          // 32-bit immediate; as a type tag: thread id
  script_kind_uint = 29,            // type tag only
  script_kind_resolved_pair = 30,   // two string indices; linked: the resolve-pair hook's value
  script_kind_object_31 = 31,
  script_kind_local_member = 32,    // (stack offset, member offset)
  script_kind_block = 33,           // n, then n 4-byte values as word pairs
  script_kind_object_34 = 34,
  script_kind_object_35 = 35,
};

inline constexpr uint32_t script_kind_count = 64;

struct script_header {
  uint8_t opcode;       // 1 to 107 act; anything else is a no-operation
  uint8_t kind;         // 0 to 63
  uint8_t value_bytes;  // 0, 4, 8 or 12
};

inline script_header script_decode_header(uint16_t word) {
  return {static_cast<uint8_t>((word >> 8) & 0x7F), static_cast<uint8_t>((word >> 2) & 63),
          static_cast<uint8_t>((word & 3) * 4)};
}

inline constexpr uint16_t script_encode_header(uint32_t opcode, uint32_t kind, uint32_t value_slots) {
  return static_cast<uint16_t>((opcode & 0x7F) << 8 | (kind & 63) << 2 | (value_slots & 3));
}

// Operand words of a kind that has a fixed count; kinds 16 and 33 answer
// their leading word's share only (1) and are sized by script_operand_words.
uint32_t script_fixed_operand_words(uint32_t kind);

// Operand words of the instruction whose operands start at `operands`, with
// `words_left` words of code behind the header; false when the operands would
// run past the end of the code (a table with a count that does not fit).
bool script_operand_words(uint32_t kind, const uint16_t* operands, uint32_t words_left, uint32_t* words);

// One decoded instruction.
struct script_instruction {
  script_header header;
  // The 32-bit operand: word 0 high, word 1 low for the two-word kinds (kind
  // 7: object index high, byte offset low; the address is the runner's to
  // compute); word 0 for kinds 3 to 6, 16 and 33 (the counts); kind 32: word 0
  // low (stack offset), word 1 high (member offset); 0 for the others.
  uint32_t operand;
  const uint16_t* table;     // kinds 16 and 33: the offsets or the value words
  uint16_t trailing;         // kind 16: the default offset
  uint32_t length_words;     // header and operand words

  // Byte offset of the instruction's end from its start: jumps count from there.
  uint32_t length_bytes() const { return length_words * 2; }
  int16_t short_operand() const { return static_cast<int16_t>(operand & 0xFFFF); }
  uint32_t table_count() const { return operand & 0xFFFF; }
};

// Decodes the instruction at word `at` of a code block of `code_words`
// words; false (and nothing decoded) when it does not fit inside the block.
bool script_decode(const uint16_t* code, uint32_t code_words, uint32_t at, script_instruction* out);

// Walks a code block from its first word and marks each instruction start in
// `starts` (one byte per code word, code_words of them, 1 at a start). False
// when an instruction runs past the end; the starts found before it are kept.
bool script_mark_instruction_starts(const uint16_t* code, uint32_t code_words, uint8_t* starts);
