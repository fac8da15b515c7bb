// Our shader byte code: the shader-model-3 token frame with two comment
// blocks. A comment token is 0xFFFE with its length in words (after the
// token) in bits 16-30. The constant table ("CTAB") is our own small layout:
//   'CTAB', entry count, then per entry
//   u16 register set, u16 first register, u16 register count, u16 name bytes,
//   u8 class, u8 type, u8 rows, u8 columns, u16 elements, u16 zero,
//   the name's bytes padded with zeros to whole words.
// The native comment is 'NATV', the program family and its parameter words.
// Instruction tokens of foreign blobs are skipped by the length in bits
// 24-27.
#include "d3d9/d3d9_shader_blob.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>

namespace d3d9_blob {
namespace {

constexpr uint32_t comment_token = 0x0000FFFEu;
constexpr uint32_t tag_ctab = 0x42415443u;  // "CTAB" in memory order
constexpr uint32_t tag_natv = 0x5654414Eu;  // "NATV"
constexpr uint32_t max_comment_words = 0x7FFFu;
constexpr size_t entry_words = 4;  // before the name

uint32_t comment(uint32_t words) { return comment_token | (words << 16); }

bool is_version(uint32_t token) {
  uint32_t kind = token >> 16;
  uint32_t major = (token >> 8) & 0xFF;
  return (kind == 0xFFFEu || kind == 0xFFFFu) && major >= 1 && major <= 3;
}

// The table inside one comment's words; false when an entry runs past them.
bool read_table(const uint32_t* words, size_t count, std::vector<constant>& out) {
  if (count < 2) return false;
  uint32_t entries = words[1];
  size_t at = 2;
  for (uint32_t i = 0; i < entries; ++i) {
    if (count - at < entry_words) return false;
    constant c;
    c.register_set = static_cast<uint16_t>(words[at] & 0xFFFF);
    c.register_index = static_cast<uint16_t>(words[at] >> 16);
    c.register_count = static_cast<uint16_t>(words[at + 1] & 0xFFFF);
    size_t name_bytes = words[at + 1] >> 16;
    c.klass = static_cast<value_class>(words[at + 2] & 0xFF);
    c.type = static_cast<value_type>((words[at + 2] >> 8) & 0xFF);
    c.rows = static_cast<uint8_t>(words[at + 2] >> 16);
    c.columns = static_cast<uint8_t>(words[at + 2] >> 24);
    c.elements = static_cast<uint16_t>(words[at + 3] & 0xFFFF);
    at += entry_words;
    size_t name_words = (name_bytes + 3) / 4;
    if (count - at < name_words) return false;
    c.name.assign(reinterpret_cast<const char*>(words + at), name_bytes);
    at += name_words;
    out.push_back(std::move(c));
  }
  return true;
}

std::vector<uint32_t> table_words(const std::vector<constant>& constants) {
  std::vector<uint32_t> table{tag_ctab, static_cast<uint32_t>(constants.size())};
  for (const constant& c : constants) {
    size_t bytes = c.name.size() > 0xFFFF ? 0xFFFF : c.name.size();
    table.push_back(c.register_set | static_cast<uint32_t>(c.register_index) << 16);
    table.push_back(c.register_count | static_cast<uint32_t>(bytes) << 16);
    table.push_back(static_cast<uint32_t>(c.klass) | static_cast<uint32_t>(c.type) << 8 |
                    static_cast<uint32_t>(c.rows) << 16 | static_cast<uint32_t>(c.columns) << 24);
    table.push_back(c.elements);
    size_t first = table.size();
    table.resize(first + (bytes + 3) / 4, 0);
    if (bytes) std::memcpy(table.data() + first, c.name.data(), bytes);
  }
  return table;
}

struct extent_registry {
  std::mutex lock;
  std::map<uintptr_t, uintptr_t> extents;  // first byte -> one past the last
};
extent_registry& registry() {
  static extent_registry r;
  return r;
}

}  // namespace

constant float4(const std::string& name, uint16_t first, uint16_t elements) {
  return {name, set_float, first, elements, value_class::vector, value_type::floating, 1, 4, elements};
}
constant float4x4(const std::string& name, uint16_t first, uint16_t elements) {
  return {name,      set_float, first, static_cast<uint16_t>(4 * elements), value_class::matrix_rows,
          value_type::floating, 4,     4,     elements};
}
constant float1(const std::string& name, uint16_t first) {
  return {name, set_float, first, 1, value_class::scalar, value_type::floating, 1, 1, 1};
}
constant sampler2d(const std::string& name, uint16_t stage) {
  return {name, set_sampler, stage, 1, value_class::object, value_type::sampler_2d, 1, 1, 1};
}
constant sampler_cube(const std::string& name, uint16_t stage) {
  return {name, set_sampler, stage, 1, value_class::object, value_type::sampler_cube, 1, 1, 1};
}

std::vector<uint32_t> make(uint32_t version, uint32_t program_id, const std::vector<constant>& constants) {
  return make(version, native_program{program_id, {}}, constants);
}

std::vector<uint32_t> make(uint32_t version, const native_program& native, const std::vector<constant>& constants) {
  std::vector<uint32_t> table = table_words(constants);
  std::vector<uint32_t> out{version, comment(static_cast<uint32_t>(table.size()))};
  out.insert(out.end(), table.begin(), table.end());
  out.push_back(comment(static_cast<uint32_t>(2 + native.parameters.size())));
  out.push_back(tag_natv);
  out.push_back(native.family);
  out.insert(out.end(), native.parameters.begin(), native.parameters.end());
  out.push_back(end_token);
  return out;
}

std::vector<uint32_t> damaged(std::vector<uint32_t> blob, damage how) {
  if (blob.size() < 2) return blob;
  switch (how) {
    case damage::no_end_token:
      if (blob.back() == end_token) blob.pop_back();
      break;
    case damage::bad_version:
      blob[0] = (blob[0] & 0xFFFF0000u) | 0x0400u;
      break;
    case damage::truncated_table:
      // The table comment keeps its entry count but loses its last word, so
      // the last entry's name (or its fourth word) runs past it; the words
      // after the comment stay in place.
      if ((blob[1] & 0xFFFF) == comment_token && blob.size() > 2 && blob[2] == tag_ctab) {
        uint32_t length = (blob[1] >> 16) & max_comment_words;
        if (length > 2) {
          blob.erase(blob.begin() + 1 + length);
          blob[1] = comment(length - 1);
        }
      }
      break;
  }
  return blob;
}

parsed parse(const uint32_t* words, size_t max_words) {
  parsed result{false, 0, 0, 0, {}, {}};
  if (words == nullptr || max_words < 2 || !is_version(words[0])) return result;
  result.version = words[0];
  size_t at = 1;
  while (at < max_words) {
    uint32_t token = words[at];
    if (token == end_token) {
      result.words = at + 1;
      result.ok = true;
      return result;
    }
    size_t length;
    if ((token & 0xFFFF) == comment_token) {
      length = (token >> 16) & max_comment_words;
      if (length > max_words - at - 1) return result;
      const uint32_t* body = words + at + 1;
      if (length >= 1 && body[0] == tag_ctab) {
        result.constants.clear();
        if (!read_table(body, length, result.constants)) return result;
      } else if (length >= 2 && body[0] == tag_natv) {
        result.program_id = body[1];
        result.native_parameters.assign(body + 2, body + length);
      }
    } else {
      length = (token >> 24) & 0x0F;
      if (length > max_words - at - 1) return result;
    }
    at += 1 + length;
  }
  return result;
}

void register_extent(const uint32_t* words, size_t count) {
  if (words == nullptr || count == 0) return;
  extent_registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  const uintptr_t first = reinterpret_cast<uintptr_t>(words);
  uintptr_t& end = r.extents[first];
  end = std::max(end, first + count * sizeof(uint32_t));
}

size_t readable_words(const uint32_t* words) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(words);
  extent_registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto after = r.extents.upper_bound(at);
  if (after != r.extents.begin()) {
    auto holding = std::prev(after);
    if (at < holding->second) return (holding->second - at) / sizeof(uint32_t);
  }
  return foreign_read_limit_words;
}

}  // namespace d3d9_blob
