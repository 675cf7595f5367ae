#include "shell/webview/loopback/loopback_server.hpp"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sodium.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "base/json_ascii.hpp"
#include "base/json_kit.hpp"
#include "base/window_labels.hpp"
#include "shell/webview/loopback/websocket.hpp"

namespace vp::shell::webview {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kBacklog = 256;  // events kept while no page listens
constexpr auto kStreamPing = std::chrono::seconds(15);
constexpr std::size_t kMaxHead = 64 * 1024;
// A chunked body's size lines and trailer, on top of its bytes.
constexpr std::size_t kChunkFraming = std::size_t{1} << 20;
// Unsent bytes of an event stream whose reader has stopped reading.
constexpr std::size_t kMaxStreamPending = std::size_t{8} << 20;
// A thread that runs a request waits this long for each read or write.
constexpr int kIoTimeoutMs = 10'000;
// An answer's head and a body up to this size leave in one send rather than
// two: the browser then takes a call's answer in one wake-up, not one a piece.
constexpr std::size_t kGatheredAnswer = std::size_t{64} << 10;
constexpr auto kTick = std::chrono::milliseconds(100);
// A call the page asked to be answered on its event stream is still answered
// on its own request when it ends this soon.
constexpr auto kInlineAnswer = std::chrono::milliseconds(50);
constexpr std::string_view kReplyHeader = "X-Reply-Event";
constexpr std::string_view kReplyEvent = "vp-call-reply";
// A reply from this size on waits to be fetched rather than travelling on the
// stream: the browser takes a long event's data many times as slowly as the
// same bytes as a response, and a long book's records and binds are megabytes.
constexpr std::size_t kFetchedReplyFrom = std::size_t{64} << 10;
// Replies kept for fetching at once, the oldest given up past either bound
// (a page that went away never fetches its own); the newest is always kept.
constexpr std::size_t kKeptReplies = 16;
constexpr std::size_t kKeptReplyBytes = std::size_t{128} << 20;
// How long the listening socket rests after the process ran out of file
// descriptors: the pending connection keeps it readable, and asking again at
// once would only spin.
// Unsent replies of a socket whose reader has stopped reading; a single reply
// longer than this (a long book's records) is let through whole.
constexpr std::size_t kMaxSocketPending = std::size_t{64} << 20;
constexpr std::string_view kSocketPath = "/socket";
constexpr auto kFirstAcceptRest = std::chrono::milliseconds(20);
constexpr auto kLongestAcceptRest = std::chrono::milliseconds(640);

std::string random_token() {
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

bool same_secret(std::string_view a, std::string_view b) {
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string_view reason(int status) {
  switch (status) {
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 413:
      return "Payload Too Large";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 501:
      return "Not Implemented";
    default:
      return "Service Unavailable";
  }
}

// A whole answer that closes the connection, for what is refused before any
// thread of the calls takes the request.
std::string closing_answer(int status, std::string_view text) {
  return fmt::format(
      "HTTP/1.1 {} {}\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: {}\r\n"
      "X-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n{}",
      status, reason(status), text.size(), text);
}

std::string sse_frame(std::string_view event, const Json& payload) {
  return fmt::format("event: {}\ndata: {}\n\n", event, json::to_compact(payload));
}

std::string chunk(std::string_view bytes) {
  return fmt::format("{:x}\r\n{}\r\n", bytes.size(), bytes);
}

// The page's name for a call answered on its stream: it goes into an event's
// data as it is, so only plain characters.
bool valid_reply_id(std::string_view id) {
  return !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_';
  });
}

// A call's reply as the page reads it from its event stream or its socket.
std::string reply_text(std::string_view id, std::expected<json::Reply, std::string> reply) {
  return reply ? fmt::format(R"({{"id":"{}","ok":true,"value":{}}})", id,
                             std::move(*reply).take_text())
               : fmt::format(R"({{"id":"{}","ok":false,"error":{}}})", id,
                             json::to_compact(Json(reply.error())));
}

std::string reply_frame(std::string_view id, std::expected<json::Reply, std::string> reply) {
  return fmt::format("event: {}\ndata: {}\n\n", kReplyEvent, reply_text(id, std::move(reply)));
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trim(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r'))
    t.remove_suffix(1);
  return t;
}

// Where the head ends (past its empty line), none while it is incomplete.
std::optional<std::size_t> head_end(std::string_view in) {
  const std::size_t crlf = in.find("\r\n\r\n");
  const std::size_t lf = in.find("\n\n");
  if (crlf == std::string_view::npos && lf == std::string_view::npos) return std::nullopt;
  if (lf == std::string_view::npos || (crlf != std::string_view::npos && crlf < lf))
    return crlf + 4;
  return lf + 2;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path as the router will see it, escapes decoded, so that "/%69pc/" is
// judged as the "/ipc/" it is routed to; none for a form the router reads
// further ("%u" escapes).
std::optional<std::string> decoded_path(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '%') {
      out.push_back(raw[i]);
      continue;
    }
    if (i + 1 < raw.size() && (raw[i + 1] == 'u' || raw[i + 1] == 'U')) return std::nullopt;
    if (i + 2 < raw.size() && hex_digit(raw[i + 1]) >= 0 && hex_digit(raw[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_digit(raw[i + 1]) * 16 + hex_digit(raw[i + 2])));
      i += 2;
    } else {
      out.push_back('%');
    }
  }
  return out;
}

// A request's line and headers, as far as the watcher needs them.
struct Head {
  std::string method;
  std::string path;  // decoded
  std::string query;
  std::vector<std::pair<std::string, std::string>> headers;

  std::size_t count(std::string_view name) const {
    return static_cast<std::size_t>(std::count_if(
        headers.begin(), headers.end(), [&](const auto& h) { return iequals(h.first, name); }));
  }
  std::optional<std::string_view> get(std::string_view name) const {
    for (const auto& [key, value] : headers) {
      if (iequals(key, name)) return std::string_view(value);
    }
    return std::nullopt;
  }
  // The value of a query parameter, as given (the token needs no decoding).
  std::optional<std::string_view> param(std::string_view name) const {
    std::string_view rest = query;
    while (!rest.empty()) {
      const std::size_t amp = rest.find('&');
      const std::string_view item = rest.substr(0, amp);
      if (item.size() > name.size() && item.starts_with(name) && item[name.size()] == '=')
        return item.substr(name.size() + 1);
      if (amp == std::string_view::npos) break;
      rest.remove_prefix(amp + 1);
    }
    return std::nullopt;
  }
};

std::optional<Head> parse_head(std::string_view text) {
  Head head;
  std::size_t line_end = text.find('\n');
  if (line_end == std::string_view::npos) return std::nullopt;
  const std::string_view line = trim(text.substr(0, line_end));
  const std::size_t sp1 = line.find(' ');
  const std::size_t sp2 = line.rfind(' ');
  if (sp1 == std::string_view::npos || sp2 == sp1) return std::nullopt;
  if (!line.substr(sp2 + 1).starts_with("HTTP/1.")) return std::nullopt;
  head.method = std::string(line.substr(0, sp1));
  const std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  if (!target.starts_with("/")) return std::nullopt;
  const std::size_t q = target.find('?');
  auto path = decoded_path(target.substr(0, q));
  if (!path) return std::nullopt;
  head.path = std::move(*path);
  if (q != std::string_view::npos) head.query = std::string(target.substr(q + 1));
  text.remove_prefix(line_end + 1);
  while (!text.empty()) {
    line_end = text.find('\n');
    const std::string_view raw = text.substr(0, line_end);
    text.remove_prefix(line_end == std::string_view::npos ? text.size() : line_end + 1);
    if (trim(raw).empty()) break;
    // A folded line continues a header in a way readers disagree on.
    if (raw.front() == ' ' || raw.front() == '\t') return std::nullopt;
    const std::size_t colon = raw.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    head.headers.emplace_back(std::string(trim(raw.substr(0, colon))),
                              std::string(trim(raw.substr(colon + 1))));
  }
  return head;
}

void close_fd(int fd) {
  if (fd >= 0) ::close(fd);
}

enum class Received { Drained, Stopped, Gone };

// Reads what has arrived on a non-blocking socket, each piece handed to
// `take`, until none is left, `take` says stop (false), or the peer has gone.
template <std::size_t kPiece, class Take>
Received receive_available(int fd, Take&& take) {
  char buffer[kPiece];
  while (true) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n > 0) {
      if (!take(std::string_view(buffer, static_cast<std::size_t>(n)))) return Received::Stopped;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Received::Drained;
    return Received::Gone;
  }
}

// What the calls' threads read a request from and write its answer to: first
// the bytes the watcher has received already, then the socket. A body may not
// pass the bound the watcher gave; a read past it fails and the connection
// is closed after the answer.
class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(int fd, std::string& received, std::size_t head_size, std::size_t body_bound)
      : fd_(fd), received_(received), allowed_(head_size + body_bound) {}

  bool overflowed() const { return overflowed_; }
  bool broken() const { return broken_; }
  // Sends what the answer has gathered; false once the connection broke.
  bool flush() {
    if (!gathered_.empty() && !broken_) {
      broken_ = !send_all(gathered_.data(), gathered_.size());
    }
    gathered_.clear();
    return !broken_;
  }
  // What was received beyond this request: the start of the next one.
  void keep_rest() { received_.erase(0, taken_); }

  bool is_readable() const override { return taken_ < received_.size() || wait(POLLIN); }
  bool is_writable() const override { return wait(POLLOUT); }

  ssize_t read(char* ptr, std::size_t size) override {
    if (given_ >= allowed_) {
      overflowed_ = true;
      return -1;
    }
    size = std::min(size, allowed_ - given_);
    if (taken_ < received_.size()) {
      const std::size_t n = std::min(size, received_.size() - taken_);
      std::copy_n(received_.data() + taken_, n, ptr);
      taken_ += n;
      given_ += n;
      return static_cast<ssize_t>(n);
    }
    // A client that waits for "100 Continue" before its body must have it.
    if (!flush()) return -1;
    while (true) {
      const ssize_t n = ::recv(fd_, ptr, size, 0);
      if (n > 0) {
        given_ += static_cast<std::size_t>(n);
        return n;
      }
      if (n == 0) return 0;
      if (errno == EINTR) continue;
      if ((errno == EAGAIN || errno == EWOULDBLOCK) && wait(POLLIN)) continue;
      broken_ = true;
      return -1;
    }
  }

  ssize_t write(const char* ptr, std::size_t size) override {
    if (broken_) return -1;
    if (gathered_.size() + size <= kGatheredAnswer) {
      gathered_.append(ptr, size);
      return static_cast<ssize_t>(size);
    }
    if (!flush() || !send_all(ptr, size)) {
      broken_ = true;
      return -1;
    }
    return static_cast<ssize_t>(size);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    address_of(::getpeername, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    address_of(::getsockname, ip, port);
  }
  socket_t socket() const override { return fd_; }

 private:
  bool send_all(const char* ptr, std::size_t size) const {
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::send(fd_, ptr + done, size - done, MSG_NOSIGNAL);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait(POLLOUT)) continue;
      return false;
    }
    return true;
  }

  bool wait(short events) const {
    pollfd p{fd_, events, 0};
    while (true) {
      const int r = ::poll(&p, 1, kIoTimeoutMs);
      if (r < 0 && errno == EINTR) continue;
      return r > 0 && (p.revents & events) != 0;
    }
  }

  template <class Fn>
  void address_of(Fn fn, std::string& ip, int& port) const {
    sockaddr_in addr{};
    socklen_t length = sizeof addr;
    ip = "127.0.0.1";
    port = 0;
    if (fn(fd_, reinterpret_cast<sockaddr*>(&addr), &length) == 0) port = ntohs(addr.sin_port);
  }

  int fd_;
  std::string& received_;
  std::size_t allowed_;
  std::size_t taken_ = 0;  // of received_
  std::size_t given_ = 0;  // to the reader, in all
  std::string gathered_;   // of the answer, not sent yet
  bool overflowed_ = false;
  bool broken_ = false;
};

// cpp-httplib reads a request and routes it; the connections are ours.
class HttpCore final : public httplib::Server {
 public:
  using httplib::Server::process_request;
  // The library stops a streamed answer once its listening socket is gone.
  void set_running(int listening_fd) { svr_sock_ = listening_fd; }
};

// The threads that run requests once their heads are judged.
class CallThreads {
 public:
  explicit CallThreads(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) threads_.emplace_back([this] { work(); });
  }
  ~CallThreads() { stop(); }
  void add(std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    ready_.notify_one();
  }
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    ready_.notify_all();
    threads_.clear();
  }

 private:
  void work() {
    while (true) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::jthread> threads_;
};

// The body of an answer, sent as it is: the library would otherwise compress
// every answer again for every request.
void set_body(httplib::Response& res, std::string body, const std::string& type) {
  if (body.empty()) return res.set_content(std::string(), type);
  auto shared = std::make_shared<const std::string>(std::move(body));
  res.set_content_provider(
      shared->size(), type,
      [shared](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        return sink.write(shared->data() + offset, std::min(length, shared->size() - offset));
      });
}

// A long reply goes with its characters outside ASCII escaped: Chromium
// takes a response that is all ASCII in as a one-byte string, which it decodes
// and JSON.parse reads about half again as fast as the same text decoded from
// UTF-8 (a long book's 1.7 MB of asset records, 120-190 ms against 210-380 ms
// of the page's thread), and one kana anywhere makes the whole text two bytes
// a character.
void set_json_body(httplib::Response& res, std::string text) {
  if (text.size() >= kFetchedReplyFrom) text = json::ascii_escaped(std::move(text));
  set_body(res, std::move(text), "application/json");
}

void answer_text(httplib::Response& res, int status, std::string_view text) {
  res.status = status;
  set_body(res, std::string(text), "text/plain; charset=utf-8");
}

// Sends as much of `pending` as the socket takes without waiting: the bytes
// sent, or npos once the peer is gone.
std::size_t send_what_fits(int fd, const std::string& pending) {
  std::size_t done = 0;
  while (done < pending.size()) {
    const ssize_t n =
        ::send(fd, pending.data() + done, pending.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    return std::string::npos;
  }
  return done;
}

}  // namespace

struct LoopbackServer::Impl : EventSink {
  // Where the calls answered on an event stream send their replies; cut when
  // the server stops, since a command may end long after.
  struct ReplyRoute {
    std::mutex mutex;
    Impl* impl = nullptr;
  };
  // One call answered on an event stream, until its request is answered.
  struct Deferred {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<std::expected<json::Reply, std::string>> reply;
    bool handed_over = false;  // the request was answered 202: the reply goes to the stream
  };

  // What a socket's calls send back, shared with the calls still running
  // when the socket goes: from then on their replies go nowhere.
  struct SocketOut {
    std::mutex mutex;
    std::string pending;
    bool open = true;
    // The close to give once what is pending has gone: for a message that is
    // no call, or for replies piling up unread.
    std::uint16_t close_code = 0;
  };

  // One accepted connection. The watcher owns it, except while a call thread
  // runs its request (`busy`), when nobody else touches it.
  struct Connection {
    int fd = -1;
    std::string received;
    Clock::time_point since;     // accepted, or its last answer sent
    Clock::time_point deadline;  // for the head, or for silence between requests
    bool answered = false;       // has had an answer: waits as a kept-alive connection
    bool busy = false;
    bool stream = false;
    bool watching_writes = false;
    std::size_t body_bound = 0;
    std::size_t head_size = 0;
    // An upgraded socket: its frames, and who its token belongs to.
    std::shared_ptr<SocketOut> socket;
    std::optional<websocket::MessageReader> messages;
    std::string caller;
  };

  // What the watcher makes of a head.
  struct Verdict {
    enum Kind { Refuse, Stream, Socket, Run } kind = Refuse;
    std::string answer;          // Refuse
    std::size_t body_bound = 0;  // Run
  };

  Impl(WebShell& s, LoopbackLimits l) : shell(s), limits(l) {}

  WebShell& shell;
  LoopbackLimits limits;
  HttpCore core;
  int port = 0;
  std::string token;
  std::string debugger_token;
  int listen_fd = -1;
  int epoll_fd = -1;
  int wake_fd = -1;
  std::thread watcher;
  std::unique_ptr<CallThreads> calls;
  std::atomic<bool> stopping{false};

  // The watcher's own.
  std::unordered_map<int, std::unique_ptr<Connection>> connections;
  Clock::time_point next_ping = Clock::now() + kStreamPing;
  // While out of descriptors: when to listen again, and the next rest.
  std::optional<Clock::time_point> accept_resumes;
  std::chrono::milliseconds accept_rest = kFirstAcceptRest;

  // Handed back by the call threads: the connection, and whether it stays.
  std::mutex returned_mutex;
  std::vector<std::pair<Connection*, bool>> returned;

  // Event streams: their unsent bytes by socket, and the events kept while
  // none is open.
  std::mutex streams_mutex;
  std::map<int, std::string> streams;
  std::deque<std::string> backlog;
  // The watcher's: the sockets open now.
  std::vector<int> sockets;
  // Whose each stream is (the window label of its token), and the replies
  // kept for a window while it has no stream open.
  std::map<int, std::string> stream_callers;
  std::map<std::string, std::deque<std::string>, std::less<>> reply_backlog;
  std::shared_ptr<ReplyRoute> reply_route = std::make_shared<ReplyRoute>();
  // Long replies waiting for their fetch, by the page's id with the window
  // that made the call, the oldest first.
  struct KeptReply {
    std::string id;
    std::string caller;
    std::string text;
  };
  std::mutex kept_mutex;
  std::deque<KeptReply> kept_replies;
  std::size_t kept_bytes = 0;

  std::string origin() const { return fmt::format("http://127.0.0.1:{}", port); }

  void wake() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto ignored = ::write(wake_fd, &one, sizeof one);
  }

  void deliver(std::string_view window_label, std::string_view event,
               const Json& payload) override {
    // The browser's page is the main window.
    if (!window_label.empty() && window_label != "main") return;
    const std::string frame = sse_frame(event, payload);
    {
      std::lock_guard lock(streams_mutex);
      if (streams.empty()) {
        if (backlog.size() == kBacklog) backlog.pop_front();
        backlog.push_back(frame);
        return;
      }
      const std::string framed = chunk(frame);
      for (auto& [fd, pending] : streams) pending += framed;
    }
    wake();
  }

  // A reply that ended after its request was answered: a long one is kept
  // for the page to fetch, and only a word that it is there goes on the stream.
  void deliver_late_reply(const std::string& caller, const std::string& id,
                          std::expected<json::Reply, std::string> reply) {
    if (!reply) return deliver_reply(caller, reply_frame(id, std::move(reply)));
    std::string text = std::move(*reply).take_text();
    if (text.size() < kFetchedReplyFrom) {
      return deliver_reply(caller, reply_frame(id, json::Reply::written(std::move(text))));
    }
    {
      std::lock_guard lock(kept_mutex);
      kept_bytes += text.size();
      kept_replies.push_back(KeptReply{id, caller, std::move(text)});
      while (kept_replies.size() > 1 &&
             (kept_replies.size() > kKeptReplies || kept_bytes > kKeptReplyBytes)) {
        kept_bytes -= kept_replies.front().text.size();
        kept_replies.pop_front();
      }
    }
    deliver_reply(caller,
                  fmt::format("event: {}\ndata: {{\"id\":\"{}\",\"ok\":true,\"kept\":true}}\n\n",
                              kReplyEvent, id));
  }

  // The kept reply of the caller's call `id`, given once.
  std::optional<std::string> take_kept_reply(const std::string& caller, const std::string& id) {
    std::lock_guard lock(kept_mutex);
    const auto at = std::ranges::find_if(kept_replies, [&](const KeptReply& kept) {
      return kept.id == id && kept.caller == caller;
    });
    if (at == kept_replies.end()) return std::nullopt;
    std::string text = std::move(at->text);
    kept_bytes -= text.size();
    kept_replies.erase(at);
    return text;
  }

  // A call's reply goes only to the streams of the window that made it.
  void deliver_reply(const std::string& caller, const std::string& frame) {
    {
      std::lock_guard lock(streams_mutex);
      bool sent = false;
      const std::string framed = chunk(frame);
      for (const auto& [fd, label] : stream_callers) {
        if (label != caller) continue;
        streams[fd] += framed;
        sent = true;
      }
      if (!sent) {
        auto& kept = reply_backlog[caller];
        if (kept.size() == kBacklog) kept.pop_front();
        kept.push_back(frame);
        return;
      }
    }
    wake();
  }

  // ---- Judging a head, before any body is read -------------------------------

  std::optional<std::string> given_token(const Head& head, bool query_allowed) const {
    if (auto header = head.get("Authorization"); header && header->starts_with("Bearer "))
      return std::string(header->substr(7));
    if (query_allowed) {
      if (auto value = head.param("token")) return std::string(*value);
    }
    return std::nullopt;
  }

  Verdict judge(const Head& head) const {
    const auto refuse = [](int status, std::string_view text) {
      return Verdict{Verdict::Refuse, closing_answer(status, text), 0};
    };
    const std::string host(head.get("Host").value_or(""));
    if (head.count("Host") != 1 ||
        (host != fmt::format("127.0.0.1:{}", port) && host != fmt::format("localhost:{}", port))) {
      return refuse(403, "Unknown host");
    }
    if (auto from = head.get("Origin")) {
      if (*from != origin() && *from != fmt::format("http://localhost:{}", port))
        return refuse(403, "Requests from other origins are refused");
    }
    const bool call = head.path.starts_with("/ipc/") || head.path.starts_with("/emit/") ||
                      head.path.starts_with("/reply/");
    const bool events = head.path == "/events";
    const bool socket = head.path == kSocketPath;
    const bool asset = head.path.starts_with("/asset/");
    bool authorised = false;
    if (call || events || socket || asset) {
      const auto given = given_token(head, !call);
      if (!given || !caller_of(*given)) return refuse(401, "Missing or wrong token");
      authorised = true;
    }

    const auto length = head.get("Content-Length");
    const auto coding = head.get("Transfer-Encoding");
    std::size_t body = 0;
    if (head.count("Content-Length") > 1 || head.count("Transfer-Encoding") > 1 ||
        (length && coding)) {
      return refuse(400, "Ambiguous request body");
    }
    if (coding) {
      if (!iequals(*coding, "chunked")) return refuse(501, "Unsupported transfer coding");
      body = limits.max_body + kChunkFraming;
    } else if (length) {
      std::uint64_t n = 0;
      const auto [end, ec] = std::from_chars(length->data(), length->data() + length->size(), n);
      if (ec != std::errc() || end != length->data() + length->size())
        return refuse(400, "Invalid Content-Length");
      if (n > limits.max_body) return refuse(413, "Request body too large");
      body = static_cast<std::size_t>(n);
    }
    // Only the page's own calls carry bodies.
    if (body > 0 && !(call && authorised)) return refuse(413, "Request body too large");
    if (events) {
      if (head.method != "GET" || body > 0) return refuse(400, "The event stream takes a GET");
      return Verdict{Verdict::Stream, {}, 0};
    }
    if (socket) {
      if (!socket_upgrade(head) || body > 0) return refuse(400, "The socket takes a WebSocket GET");
      return Verdict{Verdict::Socket, {}, 0};
    }
    return Verdict{Verdict::Run, {}, body};
  }

  // Whether the head asks for a WebSocket as RFC 6455 has a client ask.
  static bool socket_upgrade(const Head& head) {
    const auto has_token = [](std::string_view list, std::string_view token) {
      while (!list.empty()) {
        const std::size_t comma = list.find(',');
        if (iequals(trim(list.substr(0, comma)), token)) return true;
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
      }
      return false;
    };
    const auto key = head.get("Sec-WebSocket-Key");
    return head.method == "GET" && head.count("Sec-WebSocket-Key") == 1 && key &&
           websocket::valid_client_key(*key) &&
           iequals(head.get("Upgrade").value_or(""), "websocket") &&
           has_token(head.get("Connection").value_or(""), "upgrade") &&
           head.get("Sec-WebSocket-Version").value_or("") == "13";
  }

  // ---- The watcher ----------------------------------------------------------

  void watch(int fd, std::uint32_t events) const {
    epoll_event e{};
    e.events = events;
    e.data.fd = fd;
    if (::epoll_ctl(epoll_fd, EPOLL_CTL_MOD, fd, &e) != 0) {
      ::epoll_ctl(epoll_fd, EPOLL_CTL_ADD, fd, &e);
    }
  }

  void drop(int fd) {
    auto it = connections.find(fd);
    if (it == connections.end()) return;
    ::epoll_ctl(epoll_fd, EPOLL_CTL_DEL, fd, nullptr);
    if (it->second->stream) {
      std::lock_guard lock(streams_mutex);
      streams.erase(fd);
      stream_callers.erase(fd);
    }
    if (it->second->socket) {
      std::lock_guard lock(it->second->socket->mutex);
      it->second->socket->open = false;
      std::erase(sockets, fd);
    }
    close_fd(fd);
    connections.erase(it);
  }

  // Best effort: the answer is small, and the connection goes after it. What
  // has arrived unread is taken first, since closing over unread bytes resets
  // the connection and the client might lose the answer.
  void refuse(Connection& c, const std::string& answer) {
    [[maybe_unused]] auto sent = ::send(c.fd, answer.data(), answer.size(), MSG_NOSIGNAL);
    ::shutdown(c.fd, SHUT_WR);
    char sink[16 * 1024];
    for (int i = 0; i < 64 && ::recv(c.fd, sink, sizeof sink, MSG_DONTWAIT) > 0; ++i) {
    }
    drop(c.fd);
  }

  void accept_all() {
    bool room_made = false;
    while (true) {
      const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR) continue;
        if (errno != EMFILE && errno != ENFILE && errno != ENOBUFS && errno != ENOMEM) return;
        // Idle kept connections are the likeliest holders of the descriptors:
        // the one silent longest gives its descriptor to the newcomer.
        if (!room_made && make_room()) {
          room_made = true;
          continue;
        }
        return rest_listening();
      }
      accept_rest = kFirstAcceptRest;
      if (connections.size() >= limits.max_connections && !make_room()) {
        close_fd(fd);
        continue;
      }
      const int on = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      auto c = std::make_unique<Connection>();
      c->fd = fd;
      c->since = Clock::now();
      c->deadline = c->since + limits.head_timeout;
      watch(fd, EPOLLIN | EPOLLRDHUP);
      connections.emplace(fd, std::move(c));
    }
  }

  // Stops watching the listening socket for a while, longer each time it
  // happens again before a connection is taken.
  void rest_listening() {
    ::epoll_ctl(epoll_fd, EPOLL_CTL_DEL, listen_fd, nullptr);
    accept_resumes = Clock::now() + accept_rest;
    accept_rest = std::min(accept_rest * 2, kLongestAcceptRest);
  }

  void resume_listening() {
    if (!accept_resumes || Clock::now() < *accept_resumes) return;
    accept_resumes.reset();
    watch(listen_fd, EPOLLIN);
    accept_all();
  }

  std::chrono::milliseconds next_wait() const {
    if (!accept_resumes) return kTick;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*accept_resumes - Clock::now());
    return std::clamp(left, std::chrono::milliseconds(0), std::chrono::milliseconds(kTick));
  }

  // Closes the connection that has waited longest without a request on its
  // way, so that a crowd of idle ones cannot lock the page out.
  bool make_room() {
    Connection* oldest = nullptr;
    for (auto& [fd, c] : connections) {
      if (c->busy || c->stream || c->socket) continue;
      if (oldest == nullptr || c->since < oldest->since) oldest = c.get();
    }
    if (oldest == nullptr) return false;
    drop(oldest->fd);
    return true;
  }

  void on_readable(Connection& c) {
    if (c.socket) return read_socket(c);
    if (c.stream) {
      char sink[512];
      while (true) {
        const ssize_t n = ::recv(c.fd, sink, sizeof sink, 0);
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        return drop(c.fd);
      }
    }
    const Received end = receive_available<16 * 1024>(c.fd, [&](std::string_view bytes) {
      // The head's time starts with its first byte on a kept connection.
      if (c.received.empty() && c.answered) c.deadline = Clock::now() + limits.head_timeout;
      c.received.append(bytes);
      // The body is for the thread that runs the request, within its bound.
      return !head_end(c.received) && c.received.size() <= kMaxHead;
    });
    if (end == Received::Gone) return drop(c.fd);
    if (!head_end(c.received) && c.received.size() > kMaxHead) {
      return refuse(c, closing_answer(431, "Request head too large"));
    }
    take_request(c);
  }

  // Acts on a complete head in what the connection has received.
  void take_request(Connection& c) {
    const auto end = head_end(c.received);
    if (!end) return;
    if (*end > kMaxHead) return refuse(c, closing_answer(431, "Request head too large"));
    const auto head = parse_head(std::string_view(c.received).substr(0, *end));
    if (!head) return refuse(c, closing_answer(400, "Malformed request"));
    Verdict verdict = judge(*head);
    if (stopping) verdict = {Verdict::Refuse, closing_answer(503, "The server is stopping"), 0};
    switch (verdict.kind) {
      case Verdict::Refuse:
        return refuse(c, verdict.answer);
      case Verdict::Stream:
        return open_stream(c, caller_of(given_token(*head, true).value_or(""))->window_label);
      case Verdict::Socket:
        return open_socket(c, *head, *end,
                           caller_of(given_token(*head, true).value_or(""))->window_label);
      case Verdict::Run:
        break;
    }
    c.busy = true;
    c.head_size = *end;
    c.body_bound = verdict.body_bound;
    ::epoll_ctl(epoll_fd, EPOLL_CTL_DEL, c.fd, nullptr);
    Connection* taken = &c;
    calls->add([this, taken] { run(*taken); });
  }

  void open_stream(Connection& c, const std::string& caller) {
    {
      std::lock_guard lock(streams_mutex);
      if (streams.size() >= limits.max_streams) {
        return refuse(c, closing_answer(429, "Too many event streams"));
      }
      std::string pending =
          "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
          "X-Content-Type-Options: nosniff\r\nTransfer-Encoding: chunked\r\n\r\n";
      pending += chunk(": connected\n\n");
      for (const std::string& frame : backlog) pending += chunk(frame);
      backlog.clear();
      if (auto kept = reply_backlog.find(caller); kept != reply_backlog.end()) {
        for (const std::string& frame : kept->second) pending += chunk(frame);
        reply_backlog.erase(kept);
      }
      streams[c.fd] = std::move(pending);
      stream_callers[c.fd] = caller;
    }
    c.stream = true;
    c.received.clear();
    flush(c);
  }

  void flush(Connection& c) {
    bool left = false;
    {
      std::lock_guard lock(streams_mutex);
      auto it = streams.find(c.fd);
      if (it == streams.end()) return;
      std::string& pending = it->second;
      std::size_t done = send_what_fits(c.fd, pending);
      if (done != std::string::npos) {
        pending.erase(0, done);
        left = !pending.empty();
        if (pending.size() > kMaxStreamPending) done = std::string::npos;
      }
      if (done == std::string::npos) {
        streams.erase(it);
        stream_callers.erase(c.fd);
        c.stream = false;
      }
    }
    if (!c.stream) return drop(c.fd);
    if (left != c.watching_writes) {
      c.watching_writes = left;
      watch(c.fd, EPOLLIN | EPOLLRDHUP | (left ? EPOLLOUT : 0u));
    }
  }

  // ---- The page's socket ------------------------------------------------------

  void open_socket(Connection& c, const Head& head, std::size_t head_size,
                   const std::string& caller) {
    if (sockets.size() >= limits.max_streams) {
      return refuse(c, closing_answer(429, "Too many sockets"));
    }
    c.socket = std::make_shared<SocketOut>();
    c.socket->pending = fmt::format(
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Accept: {}\r\n\r\n",
        websocket::accept_key(*head.get("Sec-WebSocket-Key")));
    c.messages.emplace(limits.max_body);
    c.caller = caller;
    c.received.erase(0, head_size);
    sockets.push_back(c.fd);
    // Frames the page sent straight after its head are read now.
    if (take_messages(c)) flush_socket(c);
  }

  void read_socket(Connection& c) {
    // A frame too long is refused from its head, before its payload is in.
    const Received end = receive_available<64 * 1024>(c.fd, [&](std::string_view bytes) {
      c.received.append(bytes);
      return take_messages(c);
    });
    if (end == Received::Stopped) return;  // closed by take_messages
    if (end == Received::Gone) return drop(c.fd);
    flush_socket(c);
  }

  // Acts on the whole messages received; false once the socket is gone.
  bool take_messages(Connection& c) {
    while (true) {
      auto message = c.messages->next(c.received);
      if (!message) {
        close_socket(c, message.error());
        return false;
      }
      if (!*message) return true;
      switch ((*message)->opcode) {
        case websocket::Opcode::Text:
          run_socket_call(c, std::move((*message)->payload));
          break;
        case websocket::Opcode::Ping:
          send_on_socket(*c.socket,
                         websocket::server_frame(websocket::Opcode::Pong, (*message)->payload));
          break;
        case websocket::Opcode::Close: {
          // The page's code is given back; a close without one is a normal close.
          const std::string& payload = (*message)->payload;
          const std::uint16_t code =
              payload.size() >= 2
                  ? static_cast<std::uint16_t>((static_cast<std::uint8_t>(payload[0]) << 8) |
                                               static_cast<std::uint8_t>(payload[1]))
                  : websocket::kNormalClose;
          close_socket(c, code);
          return false;
        }
        default:
          break;
      }
    }
  }

  // Sends what is pending and the close, as far as the socket takes them now.
  void close_socket(Connection& c, std::uint16_t code) {
    std::string last;
    {
      std::lock_guard lock(c.socket->mutex);
      last = std::move(c.socket->pending);
      c.socket->pending.clear();
    }
    last += websocket::close_frame(code);
    [[maybe_unused]] auto sent =
        ::send(c.fd, last.data(), last.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(c.fd, SHUT_WR);
    drop(c.fd);
  }

  static void send_on_socket(SocketOut& out, std::string frame) {
    std::lock_guard lock(out.mutex);
    if (!out.open || out.close_code != 0) return;
    // A reader that stopped reading while it sends calls is let go; one reply
    // longer than the bound (a long book's records) is sent all the same.
    if (!out.pending.empty() && out.pending.size() + frame.size() > kMaxSocketPending) {
      out.close_code = websocket::kTooBig;
      return;
    }
    out.pending += frame;
  }

  // A call from the socket runs as a request's would, on a thread of the
  // calls: its JSON is read there, and a command that waits (a download)
  // holds neither the watcher nor, through call_async, that thread.
  void run_socket_call(Connection& c, std::string text) {
    calls->add([this, out = c.socket, caller = c.caller, text = std::move(text)] {
      const auto call = json::parse(text);
      const auto field = [&](std::string_view key) -> const Json* {
        if (!call || !call->is_object()) return nullptr;
        const auto found = call->find(key);
        return found == call->end() ? nullptr : &*found;
      };
      const Json* id = field("id");
      const Json* name = field("name");
      const Json* args = field("args");
      if (id == nullptr || !id->is_string() || !valid_reply_id(id->get_ref<const std::string&>()) ||
          name == nullptr || !name->is_string() || (args != nullptr && !args->is_object())) {
        {
          std::lock_guard lock(out->mutex);
          out->close_code = websocket::kInvalidText;
        }
        return wake();
      }
      // A chapter's whole text may be in the arguments: they are not copied.
      static const Json no_arguments = Json::object();
      shell.call_async(
          name->get_ref<const std::string&>(), args != nullptr ? *args : no_arguments,
          CallContext{caller, true},
          [out, to = reply_route,
           id = id->get_ref<const std::string&>()](std::expected<json::Reply, std::string> reply) {
            send_on_socket(*out, websocket::server_frame(websocket::Opcode::Text,
                                                         reply_text(id, std::move(reply))));
            std::lock_guard lock(to->mutex);
            if (to->impl != nullptr) to->impl->wake();
          });
    });
  }

  void flush_socket(Connection& c) {
    bool left = false;
    bool gone = false;
    std::uint16_t close_code = 0;
    {
      std::lock_guard lock(c.socket->mutex);
      std::string& pending = c.socket->pending;
      const std::size_t done = send_what_fits(c.fd, pending);
      gone = done == std::string::npos;
      pending.erase(0, gone ? pending.size() : done);
      left = !pending.empty();
      // Replies piling up unread end the socket at once; another close waits
      // for what is pending.
      close_code = left && c.socket->close_code != websocket::kTooBig ? 0 : c.socket->close_code;
    }
    if (gone) return drop(c.fd);
    if (close_code != 0) return close_socket(c, close_code);
    if (left != c.watching_writes) {
      c.watching_writes = left;
      watch(c.fd, EPOLLIN | EPOLLRDHUP | (left ? EPOLLOUT : 0u));
    }
  }

  void flush_sockets() {
    const std::vector<int> open = sockets;
    for (int fd : open) {
      auto it = connections.find(fd);
      if (it == connections.end()) continue;
      bool waiting = false;
      {
        std::lock_guard lock(it->second->socket->mutex);
        waiting = (!it->second->socket->pending.empty() && !it->second->watching_writes) ||
                  it->second->socket->close_code != 0;
      }
      if (waiting) flush_socket(*it->second);
    }
  }

  // On a call thread.
  void run(Connection& c) {
    bool closed_by_client = false;
    bool ok = false;
    ConnectionStream stream(c.fd, c.received, c.head_size, c.body_bound);
    { ok = core.process_request(stream, false, closed_by_client, {}); }
    ok = stream.flush() && ok;
    stream.keep_rest();
    const bool keep = ok && !closed_by_client && !stream.overflowed() && !stream.broken();
    {
      std::lock_guard lock(returned_mutex);
      returned.emplace_back(&c, keep);
    }
    wake();
  }

  void take_back() {
    std::vector<std::pair<Connection*, bool>> back;
    {
      std::lock_guard lock(returned_mutex);
      back.swap(returned);
    }
    for (auto [c, keep] : back) {
      c->busy = false;
      if (!keep || stopping) {
        drop(c->fd);
        continue;
      }
      c->answered = true;
      c->since = Clock::now();
      c->deadline = c->since + (c->received.empty() ? limits.idle_timeout : limits.head_timeout);
      watch(c->fd, EPOLLIN | EPOLLRDHUP);
      take_request(*c);
    }
  }

  void sweep() {
    const auto now = Clock::now();
    std::vector<int> late;
    for (auto& [fd, c] : connections) {
      if (!c->busy && !c->stream && !c->socket && now >= c->deadline) late.push_back(fd);
    }
    for (int fd : late) drop(fd);
    if (now >= next_ping) {
      next_ping = now + kStreamPing;
      {
        std::lock_guard lock(streams_mutex);
        for (auto& [fd, pending] : streams) pending += chunk(": keep-alive\n\n");
      }
      flush_streams();
    }
  }

  void flush_streams() {
    std::vector<int> fds;
    {
      std::lock_guard lock(streams_mutex);
      for (const auto& [fd, pending] : streams) {
        if (!pending.empty()) fds.push_back(fd);
      }
    }
    for (int fd : fds) {
      auto it = connections.find(fd);
      if (it != connections.end()) flush(*it->second);
    }
  }

  void loop() {
    epoll_event events[64];
    while (!stopping) {
      const int n = ::epoll_wait(epoll_fd, events, 64, static_cast<int>(next_wait().count()));
      for (int i = 0; i < n; ++i) {
        const int fd = events[i].data.fd;
        if (fd == listen_fd) {
          accept_all();
          continue;
        }
        if (fd == wake_fd) {
          std::uint64_t count = 0;
          [[maybe_unused]] auto ignored = ::read(wake_fd, &count, sizeof count);
          continue;
        }
        auto it = connections.find(fd);
        if (it == connections.end() || it->second->busy) continue;
        Connection& c = *it->second;
        if ((events[i].events & EPOLLOUT) != 0 && c.stream) flush(c);
        if ((events[i].events & EPOLLOUT) != 0 && c.socket) flush_socket(c);
        if (connections.count(fd) == 0) continue;
        if ((events[i].events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0) on_readable(c);
      }
      take_back();
      flush_streams();
      flush_sockets();
      sweep();
      resume_listening();
    }
  }

  void close_all() {
    std::vector<int> fds;
    for (const auto& [fd, c] : connections) fds.push_back(fd);
    for (int fd : fds) drop(fd);
  }

  // ---- What the call threads run --------------------------------------------

  static Result<Json> body_json(const httplib::Request& req) {
    if (req.body.empty()) return Json::object();
    return json::parse(req.body);
  }

  // The window a token's calls come from: the page's own, or the debugger's.
  std::optional<CallContext> caller_of(std::string_view given) const {
    if (given.empty()) return std::nullopt;
    if (same_secret(given, token)) return CallContext{"main", true};
    if (same_secret(given, debugger_token)) {
      return CallContext{std::string(kDebuggerBrowserLabel), true};
    }
    return std::nullopt;
  }

  // The watcher has judged the token already; the router reads the path once
  // more, and a second look costs nothing.
  std::optional<CallContext> authorised(const httplib::Request& req, httplib::Response& res,
                                        bool query_allowed) const {
    std::string given;
    const std::string header = req.get_header_value("Authorization");
    if (header.starts_with("Bearer "))
      given = header.substr(7);
    else if (query_allowed && req.has_param("token"))
      given = req.get_param_value("token");
    auto caller = caller_of(given);
    if (!caller) answer_text(res, 401, "Missing or wrong token");
    return caller;
  }

  bool body_too_large(const httplib::Request& req, httplib::Response& res) const {
    if (req.body.size() <= limits.max_body) return false;
    answer_text(res, 413, "Request body too large");
    return true;
  }

  void on_call(const httplib::Request& req, httplib::Response& res) {
    const auto caller = authorised(req, res, false);
    if (!caller || body_too_large(req, res)) return;
    auto args = body_json(req);
    if (!args) return answer_text(res, 400, "Invalid JSON arguments: " + args.error());
    if (req.has_header(std::string(kReplyHeader))) {
      const std::string id = req.get_header_value(std::string(kReplyHeader));
      if (!valid_reply_id(id)) return answer_text(res, 400, "Invalid reply id");
      return call_answered_on_stream(req.matches[1].str(), *args, *caller, id, res);
    }
    auto reply = shell.call_text(req.matches[1].str(), *args, *caller);
    if (!reply) return answer_text(res, 400, reply.error());
    res.status = 200;
    set_json_body(res, std::move(*reply));
  }

  // The page's calls: the browser keeps only a few connections to the server,
  // so a call that waits (a download) must not hold one, nor a thread of the
  // calls. One that has not ended shortly is answered 202 at once, and its
  // reply travels on the caller's event stream, named by the page's id.
  void call_answered_on_stream(const std::string& name, const Json& args, const CallContext& caller,
                               const std::string& id, httplib::Response& res) {
    auto deferred = std::make_shared<Deferred>();
    shell.call_async(name, args, caller,
                     [deferred, to = reply_route, id,
                      label = caller.window_label](std::expected<json::Reply, std::string> reply) {
                       {
                         std::lock_guard lock(deferred->mutex);
                         if (!deferred->handed_over) {
                           deferred->reply = std::move(reply);
                           deferred->done.notify_all();
                           return;
                         }
                       }
                       std::lock_guard lock(to->mutex);
                       if (to->impl != nullptr) {
                         to->impl->deliver_late_reply(label, id, std::move(reply));
                       }
                     });
    std::unique_lock lock(deferred->mutex);
    deferred->done.wait_for(lock, kInlineAnswer, [&] { return deferred->reply.has_value(); });
    if (!deferred->reply) {
      deferred->handed_over = true;
      res.status = 202;
      return;
    }
    auto reply = std::move(*deferred->reply);
    lock.unlock();
    if (!reply) return answer_text(res, 400, reply.error());
    res.status = 200;
    set_json_body(res, std::move(*reply).take_text());
  }

  // A long reply the stream said was kept: its text, once, to the window
  // whose call it answers.
  void on_kept_reply(const httplib::Request& req, httplib::Response& res) {
    const auto caller = authorised(req, res, false);
    if (!caller) return;
    auto text = take_kept_reply(caller->window_label, req.matches[1].str());
    if (!text) return answer_text(res, 404, "No reply is kept under this id");
    res.status = 200;
    set_json_body(res, std::move(*text));
  }

  void on_emit(const httplib::Request& req, httplib::Response& res) {
    const auto caller = authorised(req, res, false);
    if (!caller || body_too_large(req, res)) return;
    if (is_debugger_window(caller->window_label)) {
      return answer_text(res, 403, "The debugger window only reads: it sends no events");
    }
    auto payload = body_json(req);
    if (!payload) return answer_text(res, 400, "Invalid JSON payload: " + payload.error());
    shell.page_event(req.matches[1].str(), *payload, *caller);
    res.status = 204;
  }

  void on_file(const httplib::Request& req, httplib::Response& res) {
    const bool brotli = accepts_brotli(req.get_header_value("Accept-Encoding"));
    auto served = shell.serve(req.path, origin(), brotli);
    if (!served) return answer_text(res, 500, served.error());
    for (const auto& [name, value] : served->headers) res.set_header(name, value);
    res.set_header("Vary", "Accept-Encoding");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Cache-Control", "no-cache");
    res.status = 200;
    set_body(res, std::move(served->body), served->content_type);
  }

  // A local file of the asset protocol. The page's images carry the token in
  // their address, since an image request has no headers of ours.
  void on_asset(const httplib::Request& req, httplib::Response& res) {
    if (!authorised(req, res, true)) return;
    AssetAnswer answer = shell.serve_asset(req.matches[1].str());
    if (answer.status != 200) return answer_text(res, answer.status, answer.error);
    auto file = std::make_shared<std::ifstream>(answer.file, std::ios::binary);
    std::error_code ec;
    const auto size = std::filesystem::file_size(answer.file, ec);
    if (!*file || ec) return answer_text(res, 404, "The file cannot be read");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Cache-Control", "no-store");
    // A project's file is shown in the page, never run as one: a received
    // SVG opened on its own address would otherwise run its script on the
    // page's origin, with the token in its address.
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; style-src 'unsafe-inline'; sandbox");
    res.status = 200;
    res.set_content_provider(
        static_cast<std::size_t>(size), answer.content_type,
        [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          char buffer[64 * 1024];
          file->seekg(static_cast<std::streamoff>(offset));
          const std::size_t want = std::min(length, sizeof buffer);
          file->read(buffer, static_cast<std::streamsize>(want));
          const std::streamsize got = file->gcount();
          if (got <= 0) return false;
          return sink.write(buffer, static_cast<std::size_t>(got));
        });
  }

  void route() {
    core.set_keep_alive_timeout(
        std::chrono::duration_cast<std::chrono::seconds>(limits.idle_timeout).count());
    core.set_keep_alive_max_count(1'000'000);
    core.set_payload_max_length(limits.max_body + kChunkFraming);
    core.Post(R"(/ipc/(.+))",
              [this](const httplib::Request& req, httplib::Response& res) { on_call(req, res); });
    core.Post(R"(/reply/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
      on_kept_reply(req, res);
    });
    core.Post(R"(/emit/(.+))",
              [this](const httplib::Request& req, httplib::Response& res) { on_emit(req, res); });
    core.Get(R"(/asset(/.+))",
             [this](const httplib::Request& req, httplib::Response& res) { on_asset(req, res); });
    core.Get(R"(/.*)",
             [this](const httplib::Request& req, httplib::Response& res) { on_file(req, res); });
  }
};

LoopbackServer::LoopbackServer(WebShell& shell, LoopbackLimits limits)
    : impl_(std::make_unique<Impl>(shell, limits)) {}

LoopbackServer::~LoopbackServer() { stop(); }

Status LoopbackServer::start() {
  if (sodium_init() < 0) return fail("The random-number source cannot be started");
  Impl& impl = *impl_;
  const auto cannot_listen = [&impl] {
    close_fd(impl.listen_fd);
    close_fd(impl.epoll_fd);
    close_fd(impl.wake_fd);
    impl.listen_fd = impl.epoll_fd = impl.wake_fd = -1;
    return fail("The loopback server cannot listen on 127.0.0.1");
  };
  impl.listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  impl.epoll_fd = ::epoll_create1(EPOLL_CLOEXEC);
  impl.wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (impl.listen_fd < 0 || impl.epoll_fd < 0 || impl.wake_fd < 0) return cannot_listen();
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t length = sizeof addr;
  if (::bind(impl.listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(impl.listen_fd, SOMAXCONN) != 0 ||
      ::getsockname(impl.listen_fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
    return cannot_listen();
  }
  impl.port = ntohs(addr.sin_port);
  impl.token = random_token();
  impl.debugger_token = random_token();
  impl.route();
  impl.core.set_running(impl.listen_fd);
  impl.watch(impl.listen_fd, EPOLLIN);
  impl.watch(impl.wake_fd, EPOLLIN);
  impl.calls = std::make_unique<CallThreads>(std::max<std::size_t>(impl.limits.call_threads, 1));
  {
    std::lock_guard lock(impl.reply_route->mutex);
    impl.reply_route->impl = &impl;
  }
  impl.shell.add_sink(&impl);
  impl.watcher = std::thread([&impl] { impl.loop(); });
  return {};
}

void LoopbackServer::stop() {
  Impl& impl = *impl_;
  if (!impl.watcher.joinable()) return;
  impl.shell.remove_sink(&impl);
  {
    std::lock_guard lock(impl.reply_route->mutex);
    impl.reply_route->impl = nullptr;
  }
  impl.stopping = true;
  impl.wake();
  impl.watcher.join();
  // Streamed answers on the call threads end with the listening socket.
  impl.core.set_running(INVALID_SOCKET);
  impl.calls->stop();
  impl.take_back();
  impl.close_all();
  close_fd(impl.listen_fd);
  close_fd(impl.epoll_fd);
  close_fd(impl.wake_fd);
  impl.listen_fd = impl.epoll_fd = impl.wake_fd = -1;
}

int LoopbackServer::port() const { return impl_->port; }

bool LoopbackServer::page_listening() const {
  std::lock_guard lock(impl_->streams_mutex);
  return std::any_of(impl_->stream_callers.begin(), impl_->stream_callers.end(),
                     [](const auto& stream) { return stream.second == "main"; });
}

const std::string& LoopbackServer::token() const { return impl_->token; }

const std::string& LoopbackServer::debugger_token() const { return impl_->debugger_token; }

std::string LoopbackServer::debugger_address() const {
  return fmt::format("http://127.0.0.1:{}/index.html?window=fsm-debugger#token={}", impl_->port,
                     impl_->debugger_token);
}

std::string LoopbackServer::address() const {
  return fmt::format("http://127.0.0.1:{}/#token={}", impl_->port, impl_->token);
}

}  // namespace vp::shell::webview
