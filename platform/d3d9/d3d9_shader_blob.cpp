// Our shader byte code: the shader-model-3 token frame with two comment
// blocks. A comment token is 0xFFFE with its length in words (after the
// token) in bits 16-30. The constant table ("CTAB") is our own small layout:
//   'CTAB', entry count, then per entry
//   u16 register set, u16 first register, u16 register count, u16 name bytes,
//   the name's bytes padded with zeros to whole words.
// The native comment is 'NATV' and the program id. Instruction tokens of
// foreign blobs are skipped by the length in bits 24-27.
#include "d3d9/d3d9_shader_blob.h"

#include <cstring>

namespace d3d9_blob {
namespace {

constexpr uint32_t comment_token = 0x0000FFFEu;
constexpr uint32_t tag_ctab = 0x42415443u;  // "CTAB" in memory order
constexpr uint32_t tag_natv = 0x5654414Eu;  // "NATV"
constexpr uint32_t max_comment_words = 0x7FFFu;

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
    if (count - at < 2) return false;
    constant c;
    c.register_set = static_cast<uint16_t>(words[at] & 0xFFFF);
    c.register_index = static_cast<uint16_t>(words[at] >> 16);
    c.register_count = static_cast<uint16_t>(words[at + 1] & 0xFFFF);
    size_t name_bytes = words[at + 1] >> 16;
    at += 2;
    size_t name_words = (name_bytes + 3) / 4;
    if (count - at < name_words) return false;
    c.name.assign(reinterpret_cast<const char*>(words + at), name_bytes);
    at += name_words;
    out.push_back(std::move(c));
  }
  return true;
}

}  // namespace

std::vector<uint32_t> make(uint32_t version, uint32_t program_id, const std::vector<constant>& constants) {
  std::vector<uint32_t> table{tag_ctab, static_cast<uint32_t>(constants.size())};
  for (const constant& c : constants) {
    size_t bytes = c.name.size() > 0xFFFF ? 0xFFFF : c.name.size();
    table.push_back(c.register_set | static_cast<uint32_t>(c.register_index) << 16);
    table.push_back(c.register_count | static_cast<uint32_t>(bytes) << 16);
    size_t first = table.size();
    table.resize(first + (bytes + 3) / 4, 0);
    if (bytes) std::memcpy(table.data() + first, c.name.data(), bytes);
  }
  std::vector<uint32_t> out{version, comment(static_cast<uint32_t>(table.size()))};
  out.insert(out.end(), table.begin(), table.end());
  out.push_back(comment(2));
  out.push_back(tag_natv);
  out.push_back(program_id);
  out.push_back(end_token);
  return out;
}

parsed parse(const uint32_t* words, size_t max_words) {
  parsed result{false, 0, 0, 0, {}};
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
      }
    } else {
      length = (token >> 24) & 0x0F;
      if (length > max_words - at - 1) return result;
    }
    at += 1 + length;
  }
  return result;
}

}  // namespace d3d9_blob
