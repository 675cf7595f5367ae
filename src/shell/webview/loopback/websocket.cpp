/*
 * Turns the raw bytes of a client's socket into whole messages and builds the frames a server
 * sends back. The handshake side checks the client's key and derives the accept value by SHA-1 and
 * base64. On the reading side, MessageReader::next calls read_client_frame on the front of the
 * caller's buffer, erases what each frame used and joins text pieces in partial_. An empty
 * optional means more bytes are needed, while an unexpected value carries the close code, which
 * close_frame can put on the wire.
 */
#include "shell/webview/loopback/websocket.hpp"

#include <sodium.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace vp::shell::webview::websocket {

namespace {

constexpr std::string_view kHandshakeGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
constexpr std::size_t kMaxControlPayload = 125;

std::uint32_t big_endian_word(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

std::string base64(const std::uint8_t* bytes, std::size_t size) {
  std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}

// Control opcodes have bit 3 set: Ping, 0x9, gives 0x8, while Text, 0x1, gives 0.
bool is_control(Opcode opcode) { return (static_cast<std::uint8_t>(opcode) & 0x8) != 0; }

// Checked before a byte is cast to Opcode, so the enum holds only values it names.
bool known(std::uint8_t opcode) { return opcode <= 0x2 || (opcode >= 0x8 && opcode <= 0xA); }

// A chapter's save is a megabyte: eight bytes at a time.
void unmask(std::string& payload, const std::uint8_t (&mask)[4]) {
  // The four mask bytes are repeated twice and copied in memory order, so the wide XOR gives the
  // same result on either byte order. memcpy also avoids unaligned access to the payload.
  std::uint8_t wide_bytes[8];
  for (std::size_t i = 0; i < 8; ++i) wide_bytes[i] = mask[i % 4];
  std::uint64_t wide = 0;
  std::memcpy(&wide, wide_bytes, sizeof wide);
  std::size_t i = 0;
  for (; i + 8 <= payload.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, payload.data() + i, sizeof word);
    word ^= wide;
    std::memcpy(payload.data() + i, &word, sizeof word);
  }
  // At most seven bytes remain. i is a multiple of 8 here, so mask[i % 4] continues in step with
  // the wide loop.
  for (; i < payload.size(); ++i) {
    payload[i] = static_cast<char>(static_cast<std::uint8_t>(payload[i]) ^ mask[i % 4]);
  }
}

}  // namespace

// FIPS 180-4; the handshake needs it, and nothing here trusts it for secrecy.
std::array<std::uint8_t, 20> sha1(std::string_view bytes) {
  std::uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  std::string padded(bytes);
  // Padding is a 0x80 byte, zeros up to 56 modulo 64, then the bit count in eight bytes. A
  // handshake input of 24 + 36 = 60 bytes grows to 61, then 120, then 128: two blocks.
  padded.push_back(static_cast<char>(0x80));
  while (padded.size() % 64 != 56) padded.push_back('\0');
  const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
  for (int shift = 56; shift >= 0; shift -= 8) padded.push_back(static_cast<char>(bits >> shift));
  const auto* data = reinterpret_cast<const std::uint8_t*>(padded.data());
  for (std::size_t block = 0; block < padded.size(); block += 64) {
    std::uint32_t w[80];
    for (int i = 0; i < 16; ++i) w[i] = big_endian_word(data + block + 4 * i);
    for (int i = 16; i < 80; ++i) w[i] = std::rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 80; ++i) {
      std::uint32_t f = 0;
      std::uint32_t k = 0;
      if (i < 20) {
        f = (b & c) | (~b & d);
        k = 0x5A827999;
      } else if (i < 40) {
        f = b ^ c ^ d;
        k = 0x6ED9EBA1;
      } else if (i < 60) {
        f = (b & c) | (b & d) | (c & d);
        k = 0x8F1BBCDC;
      } else {
        f = b ^ c ^ d;
        k = 0xCA62C1D6;
      }
      const std::uint32_t next = std::rotl(a, 5) + f + e + k + w[i];
      e = d;
      d = c;
      c = std::rotl(b, 30);
      b = a;
      a = next;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
  }
  std::array<std::uint8_t, 20> digest{};
  for (int i = 0; i < 5; ++i) {
    // Each word goes out high byte first, whatever the host's byte order.
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<std::uint8_t>(h[i] >> (24 - 8 * j));
  }
  return digest;
}

std::string accept_key(std::string_view client_key) {
  std::string joined(client_key);
  joined += kHandshakeGuid;
  const auto digest = sha1(joined);
  return base64(digest.data(), digest.size());
}

bool valid_client_key(std::string_view key) {
  unsigned char bytes[32];
  std::size_t size = 0;
  const std::string text(key);
  // Sixteen bytes encode to 24 characters, padding included. Checking the length first bounds the
  // decoded size well below the buffer, and the null end pointer makes sodium reject text it could
  // not consume whole.
  return key.size() == 24 &&
         sodium_base642bin(bytes, sizeof bytes, text.c_str(), text.size(), nullptr, &size, nullptr,
                           sodium_base64_VARIANT_ORIGINAL) == 0 &&
         size == 16;
}

std::expected<std::optional<ReadFrame>, std::uint16_t> read_client_frame(std::string_view in,
                                                                         std::size_t max_payload) {
  // Too few bytes is not an error: the caller keeps its input and tries again once more has
  // arrived.
  if (in.size() < 2) return std::nullopt;
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(in[i]); };
  const bool fin = (byte(0) & 0x80) != 0;
  // No extension was agreed, so the reserved bits must be clear.
  if ((byte(0) & 0x70) != 0 || !known(byte(0) & 0x0F)) return std::unexpected(kProtocolError);
  const auto opcode = static_cast<Opcode>(byte(0) & 0x0F);
  if ((byte(1) & 0x80) == 0) return std::unexpected(kProtocolError);
  std::uint64_t length = byte(1) & 0x7F;
  std::size_t at = 2;
  // Lengths up to 125 sit in the second byte itself; 126 announces two more length bytes and 127
  // eight, high byte first. Bytes 0x01 0x2C after a 126 give 300.
  if (length == 126) {
    if (in.size() < 4) return std::nullopt;
    length = (std::uint64_t{byte(2)} << 8) | byte(3);
    at = 4;
  } else if (length == 127) {
    if (in.size() < 10) return std::nullopt;
    length = 0;
    for (std::size_t i = 2; i < 10; ++i) length = (length << 8) | byte(i);
    if ((length >> 63) != 0) return std::unexpected(kProtocolError);
    at = 10;
  }
  if (is_control(opcode) && (!fin || length > kMaxControlPayload)) {
    return std::unexpected(kProtocolError);
  }
  // Must come before the wait for the payload, or an oversized frame would be buffered first. It
  // also keeps length within size_t for the casts below.
  if (length > max_payload) return std::unexpected(kTooBig);
  if (in.size() < at + 4 + length) return std::nullopt;
  const std::uint8_t mask[4] = {byte(at), byte(at + 1), byte(at + 2), byte(at + 3)};
  at += 4;
  ReadFrame read;
  read.frame.fin = fin;
  read.frame.opcode = opcode;
  read.frame.payload.assign(in.substr(at, static_cast<std::size_t>(length)));
  unmask(read.frame.payload, mask);
  read.used = at + static_cast<std::size_t>(length);
  return read;
}

std::string server_frame(Opcode opcode, std::string_view payload) {
  std::string out;
  // Ten bytes is the longest head: two fixed bytes and an eight-byte length.
  out.reserve(payload.size() + 10);
  out.push_back(static_cast<char>(0x80 | static_cast<std::uint8_t>(opcode)));
  if (payload.size() < 126) {
    out.push_back(static_cast<char>(payload.size()));
  } else if (payload.size() <= 0xFFFF) {
    out.push_back(static_cast<char>(126));
    out.push_back(static_cast<char>(payload.size() >> 8));
    out.push_back(static_cast<char>(payload.size() & 0xFF));
  } else {
    out.push_back(static_cast<char>(127));
    const auto size = static_cast<std::uint64_t>(payload.size());
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<char>(size >> shift));
  }
  out.append(payload);
  return out;
}

std::string close_frame(std::uint16_t code) {
  // The code travels high byte first: 1002 becomes 0x03 0xEA.
  const char payload[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
  return server_frame(Opcode::Close, std::string_view(payload, 2));
}

std::expected<std::optional<MessageReader::Message>, std::uint16_t> MessageReader::next(
    std::string& in) {
  while (true) {
    // The limit covers the joined message, not each frame: with a maximum of 100 and 60 bytes
    // held, the next frame may carry 40. The min keeps the unsigned subtraction from wrapping.
    const std::size_t room =
        partial_ ? max_message_ - std::min(max_message_, partial_->size()) : max_message_;
    auto read = read_client_frame(in, room);
    if (!read) return std::unexpected(read.error());
    if (!*read) return std::nullopt;
    // The payload is the frame's own copy, so erasing the input afterwards leaves it intact.
    Frame frame = std::move((*read)->frame);
    in.erase(0, (*read)->used);
    // Returned at once, with partial_ untouched, so a ping between two pieces does not disturb the
    // text being joined.
    if (is_control(frame.opcode)) return Message{frame.opcode, std::move(frame.payload)};
    // The page sends its calls as text.
    if (frame.opcode == Opcode::Binary) return std::unexpected(kUnacceptedData);
    // partial_ being set, even to an empty string, marks a message in progress. A new text may not
    // start then, and a continuation needs one to continue.
    if (frame.opcode == Opcode::Text && partial_) return std::unexpected(kProtocolError);
    if (frame.opcode == Opcode::Continuation && !partial_) return std::unexpected(kProtocolError);
    if (frame.opcode == Opcode::Text) {
      partial_ = std::move(frame.payload);
    } else {
      partial_->append(frame.payload);
    }
    if (frame.fin) {
      Message message{Opcode::Text, std::move(*partial_)};
      // Moving the string out leaves the optional engaged, so without the reset the next text
      // frame would be refused.
      partial_.reset();
      return message;
    }
  }
}

}  // namespace vp::shell::webview::websocket
