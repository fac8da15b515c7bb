/*
 * Turns 8-bit RGBA pixels into a PNG file and back without compressing anything. The encoder puts
 * a filter byte before each row, wraps the rows in a zlib stream of stored blocks and places that
 * stream in a single IDAT chunk. The decoder walks the chunks, joins the IDAT bodies, unwraps the
 * stored blocks and strips the filter bytes. Both directions share the checksums, the row size
 * formula and the size limit, so a change to one of these affects both. The only lasting state is
 * the CRC table, built on first use.
 */
#include "d3dx/d3dx_png.h"

#include <array>
#include <cstring>

namespace platform::d3dx {
namespace {

constexpr uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// The largest image either side handles: keeps every size below in 32 bits.
constexpr uint64_t max_raw_bytes = uint64_t{1} << 30;
// A stored block gives its length in 16 bits, so longer data must be split.
constexpr size_t max_stored_block = 65535;

// Entry n is the CRC step for one byte worked out ahead, with the low bit taken first. Entry 128
// shifts down to 1 in seven rounds, and the eighth gives 0xEDB88320. The static is initialised
// once even when threads race to the first call.
const std::array<uint32_t, 256>& crc_table() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

// PNG numbers and the Adler-32 have the high byte first: 13 becomes 00 00 00 0D.
void put_be32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 24));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

// The casts come before the shifts because a byte would otherwise widen to a signed int, which a
// high bit shifted by 24 overflows. The caller makes sure four bytes are there.
uint32_t get_be32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// The length counts the data alone, while the CRC covers type and data but not the length. `start`
// is an index, not a pointer, because the inserts can move the buffer.
void put_chunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t size) {
  put_be32(out, static_cast<uint32_t>(size));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  if (size) out.insert(out.end(), data, data + size);
  put_be32(out, crc32(out.data() + start, size + 4));
}

uint64_t raw_size(uint32_t width, uint32_t height) {
  // For 200 x 100 this is (800 + 1) * 100 = 80,100.
  return (uint64_t{width} * 4 + 1) * height;  // each row starts with its filter byte
}

// Returns false so a caller can give the reason and leave in one statement; `error` may be null.
bool fail(std::string* error, const char* reason) {
  if (error) *error = reason;
  return false;
}

// The zlib stream of stored blocks back to its bytes.
bool inflate_stored(const uint8_t* data, size_t size, std::vector<uint8_t>* out, std::string* error) {
  // Two header bytes and four of Adler-32 are the least a stream can have.
  if (size < 6) return fail(error, "zlib stream truncated");
  const uint8_t cmf = data[0], flg = data[1];
  if ((cmf & 0x0F) != 8 || (cmf >> 4) > 7) return fail(error, "zlib stream is not deflate");
  if (((cmf << 8) | flg) % 31 != 0) return fail(error, "zlib header check failed");
  if (flg & 0x20) return fail(error, "zlib preset dictionary");
  size_t at = 2;
  for (;;) {
    if (at >= size) return fail(error, "deflate block truncated");
    const uint8_t header = data[at++];
    // The type is in bits 1 and 2. Stored data ends on a byte boundary, so with only stored blocks
    // accepted each block header starts a new byte.
    if (((header >> 1) & 3) != 0) return fail(error, "deflate block is compressed (only stored blocks are read)");
    if (size - at < 4) return fail(error, "stored block header truncated");
    // Block lengths have the low byte first, unlike the other numbers here.
    const uint32_t len = data[at] | (data[at + 1] << 8);
    const uint32_t nlen = data[at + 2] | (data[at + 3] << 8);
    at += 4;
    // The second field is the complement of the first: length 0x0005 goes with 0xFFFA.
    if ((len ^ 0xFFFFu) != nlen) return fail(error, "stored block length check failed");
    if (size - at < len) return fail(error, "stored block data truncated");
    if (out->size() + len > max_raw_bytes) return fail(error, "image data too large");
    out->insert(out->end(), data + at, data + at + len);
    at += len;
    if (header & 1) break;
  }
  if (size - at < 4) return fail(error, "Adler-32 truncated");
  if (get_be32(data + at) != adler32(out->data(), out->size())) return fail(error, "Adler-32 mismatch");
  return true;
}

}  // namespace

// Inverting on entry and exit lets a call carry on from an earlier result: passing the CRC of one
// piece as `crc` for the next gives the CRC of both joined.
uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc) {
  const auto& table = crc_table();
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// `a` sums the bytes and `b` sums the successive values of `a`, so order matters as well as
// content. Empty input returns the starting value.
uint32_t adler32(const uint8_t* data, size_t size, uint32_t adler) {
  uint32_t a = adler & 0xFFFF, b = adler >> 16;
  while (size > 0) {
    // 5552 bytes is the most that cannot overflow b before the reduction.
    size_t n = size < 5552 ? size : 5552;
    size -= n;
    while (n--) {
      a += *data++;
      b += a;
    }
    a %= 65521;
    b %= 65521;
  }
  return (b << 16) | a;
}

std::vector<uint8_t> png_encode_rgba(const uint8_t* rgba, uint32_t width, uint32_t height) {
  // An empty result is the only sign of failure, so callers must check for it.
  if (width == 0 || height == 0 || raw_size(width, height) > max_raw_bytes) return {};
  const size_t row = size_t{width} * 4;
  std::vector<uint8_t> raw;
  raw.reserve(static_cast<size_t>(raw_size(width, height)));
  for (uint32_t y = 0; y < height; ++y) {
    raw.push_back(0);  // filter: none
    raw.insert(raw.end(), rgba + y * row, rgba + (y + 1) * row);
  }

  std::vector<uint8_t> zlib;
  // Each block adds five header bytes. The 16 spare bytes cover the last partial block's five, the
  // two of the zlib header and the four of the checksum.
  zlib.reserve(raw.size() + raw.size() / max_stored_block * 5 + 16);
  zlib.push_back(0x78);  // deflate, 32 KiB window
  zlib.push_back(0x01);  // no dictionary, fastest; (0x78 << 8 | 0x01) % 31 == 0
  size_t at = 0;
  do {
    // 80,100 bytes become blocks of 65,535 and 14,565.
    const size_t len = raw.size() - at < max_stored_block ? raw.size() - at : max_stored_block;
    const bool last = at + len == raw.size();
    zlib.push_back(last ? 1 : 0);  // BFINAL, BTYPE 00 (stored)
    zlib.push_back(static_cast<uint8_t>(len));
    zlib.push_back(static_cast<uint8_t>(len >> 8));
    // For 14,565 (0x38E5) the length bytes are E5 38 and the complement bytes 1A C7.
    zlib.push_back(static_cast<uint8_t>(~len));
    zlib.push_back(static_cast<uint8_t>(~len >> 8));
    zlib.insert(zlib.end(), raw.begin() + at, raw.begin() + at + len);
    at += len;
  } while (at < raw.size());
  // Taken over the rows with their filter bytes, not over the block headers.
  put_be32(zlib, adler32(raw.data(), raw.size()));

  std::vector<uint8_t> png(signature, signature + sizeof signature);
  uint8_t header[13];
  for (int i = 0; i < 4; ++i) {
    header[i] = static_cast<uint8_t>(width >> (24 - 8 * i));
    header[4 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
  }
  header[8] = 8;   // bits per channel
  header[9] = 6;   // RGBA
  header[10] = 0;  // deflate
  header[11] = 0;  // adaptive filtering
  header[12] = 0;  // not interlaced
  put_chunk(png, "IHDR", header, sizeof header);
  put_chunk(png, "IDAT", zlib.data(), zlib.size());
  put_chunk(png, "IEND", nullptr, 0);
  return png;
}

// Use `image` only after a true result: the row filters are checked while rows are being copied,
// so a late failure leaves it partly filled.
bool png_decode_rgba(const uint8_t* data, size_t size, png_rgba* image, std::string* error) {
  if (size < sizeof signature || memcmp(data, signature, sizeof signature) != 0)
    return fail(error, "not a PNG signature");
  size_t at = sizeof signature;
  bool have_header = false, ended = false;
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> zlib;
  while (!ended) {
    // 12 bytes is an empty chunk: length, type and CRC.
    if (size - at < 12) return fail(error, "chunk truncated");
    const uint32_t length = get_be32(data + at);
    // Comparing with what remains, rather than adding to the length, keeps a huge length from
    // wrapping round.
    if (length > size - at - 12) return fail(error, "chunk length past the end");
    const uint8_t* type = data + at + 4;
    const uint8_t* body = type + 4;
    // Checked before the body is used, so no field is taken from a damaged chunk.
    if (get_be32(body + length) != crc32(type, length + 4)) return fail(error, "chunk CRC mismatch");
    if (memcmp(type, "IHDR", 4) == 0) {
      if (have_header || length != 13) return fail(error, "bad IHDR");
      width = get_be32(body);
      height = get_be32(body + 4);
      if (width == 0 || height == 0 || raw_size(width, height) > max_raw_bytes) return fail(error, "bad image size");
      if (body[8] != 8 || body[9] != 6 || body[10] != 0 || body[11] != 0 || body[12] != 0)
        return fail(error, "not 8-bit non-interlaced RGBA");
      have_header = true;
    } else if (!have_header) {
      return fail(error, "first chunk is not IHDR");
    } else if (memcmp(type, "IDAT", 4) == 0) {
      if (zlib.size() + length > max_raw_bytes * 2) return fail(error, "image data too large");
      // Image data may be spread over several IDAT chunks whose borders mean nothing to the zlib
      // stream, so it is unwrapped only once joined.
      zlib.insert(zlib.end(), body, body + length);
    } else if (memcmp(type, "IEND", 4) == 0) {
      ended = true;
    } else if (!(type[0] & 0x20)) {
      return fail(error, "unknown critical chunk");
    }
    at += size_t{length} + 12;
  }
  std::vector<uint8_t> raw;
  if (!inflate_stored(zlib.data(), zlib.size(), &raw, error)) return false;
  // An exact match here keeps the row loop below inside `raw`.
  if (raw.size() != raw_size(width, height)) return fail(error, "image data size does not match IHDR");
  const size_t row = size_t{width} * 4;
  image->width = width;
  image->height = height;
  image->rgba.assign(row * height, 0);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* line = raw.data() + y * (row + 1);
    if (line[0] != 0) return fail(error, "row filter other than none");
    memcpy(image->rgba.data() + y * row, line + 1, row);
  }
  return true;
}

}  // namespace platform::d3dx
