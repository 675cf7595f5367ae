#pragma once
// The page's channel to the loopback server: the framing of RFC 6455, as far
// as a server needs it. The page opens one socket and sends each call on it,
// which spares the browser a request, and its connection bookkeeping, per call.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace vp::shell::webview::websocket {

enum class Opcode : std::uint8_t {
  Continuation = 0x0,
  Text = 0x1,
  Binary = 0x2,
  Close = 0x8,
  Ping = 0x9,
  Pong = 0xA,
};

// The close codes the server gives.
inline constexpr std::uint16_t kNormalClose = 1000;
inline constexpr std::uint16_t kProtocolError = 1002;
inline constexpr std::uint16_t kUnacceptedData = 1003;
inline constexpr std::uint16_t kInvalidText = 1007;
inline constexpr std::uint16_t kTooBig = 1009;

std::array<std::uint8_t, 20> sha1(std::string_view bytes);

// Sec-WebSocket-Accept for the client's Sec-WebSocket-Key.
std::string accept_key(std::string_view client_key);

// Whether a Sec-WebSocket-Key is what a client must send: 16 bytes in base64.
bool valid_client_key(std::string_view key);

struct Frame {
  bool fin = true;
  Opcode opcode = Opcode::Text;
  std::string payload;  // unmasked
};

struct ReadFrame {
  Frame frame;
  std::size_t used = 0;  // bytes of the input the frame took
};

// The first frame a client sent in `in`, none while it has not all arrived,
// or the close code to give: a client's frame must be masked, a control frame
// short and whole, and no payload longer than `max_payload` (judged from the
// frame's head, before its payload has arrived).
std::expected<std::optional<ReadFrame>, std::uint16_t> read_client_frame(std::string_view in,
                                                                         std::size_t max_payload);

// A whole frame from the server (never masked).
std::string server_frame(Opcode opcode, std::string_view payload);

// A close frame with its code.
std::string close_frame(std::uint16_t code);

// Whole messages out of a client's frames: a text message may come in pieces
// (continuation frames, with control frames between them).
class MessageReader {
 public:
  explicit MessageReader(std::size_t max_message) : max_message_(max_message) {}

  struct Message {
    Opcode opcode;  // Text, Close, Ping or Pong
    std::string payload;
  };

  // Takes the frames at the start of `in`, leaving what is incomplete: the
  // next whole message, none until one has arrived, or the close code to give.
  std::expected<std::optional<Message>, std::uint16_t> next(std::string& in);

 private:
  std::size_t max_message_;
  std::optional<std::string> partial_;  // a text message whose last piece has not come
};

}  // namespace vp::shell::webview::websocket
