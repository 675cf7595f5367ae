#include "shell/webview/loopback/loopback_server.hpp"

#include <httplib.h>
#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <list>
#include <thread>

#include <fmt/format.h>

#include "base/json_kit.hpp"

namespace vp::shell::webview {

namespace {

constexpr std::size_t kBacklog = 256;  // events kept while no page listens
constexpr auto kKeepAlive = std::chrono::seconds(15);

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

void answer_text(httplib::Response& res, int status, std::string_view text) {
  res.status = status;
  res.set_content(std::string(text), "text/plain; charset=utf-8");
}

std::string sse_frame(std::string_view event, const Json& payload) {
  return fmt::format("event: {}\ndata: {}\n\n", event, json::to_compact(payload));
}

}  // namespace

// One open event stream.
struct Stream {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<std::string> frames;
  bool closed = false;
};

struct LoopbackServer::Impl : EventSink {
  explicit Impl(WebShell& s) : shell(s) {}

  WebShell& shell;
  httplib::Server server;
  std::thread thread;
  std::atomic<bool> loop_ended{false};
  int port = 0;
  std::string token;

  std::mutex streams_mutex;
  std::list<std::shared_ptr<Stream>> streams;
  std::deque<std::string> backlog;
  bool stopping = false;

  std::string origin() const { return fmt::format("http://127.0.0.1:{}", port); }

  void deliver(std::string_view window_label, std::string_view event,
               const Json& payload) override {
    // The browser's page is the main window.
    if (!window_label.empty() && window_label != "main") return;
    const std::string frame = sse_frame(event, payload);
    std::lock_guard lock(streams_mutex);
    if (streams.empty()) {
      if (backlog.size() == kBacklog) backlog.pop_front();
      backlog.push_back(frame);
      return;
    }
    for (const auto& stream : streams) {
      std::lock_guard stream_lock(stream->mutex);
      stream->frames.push_back(frame);
      stream->ready.notify_one();
    }
  }

  // Host and Origin must name this server; the answer says why not.
  bool from_here(const httplib::Request& req, httplib::Response& res) const {
    const std::string host = req.get_header_value("Host");
    if (host != fmt::format("127.0.0.1:{}", port) && host != fmt::format("localhost:{}", port)) {
      answer_text(res, 403, "Unknown host");
      return false;
    }
    if (req.has_header("Origin")) {
      const std::string from = req.get_header_value("Origin");
      if (from != origin() && from != fmt::format("http://localhost:{}", port)) {
        answer_text(res, 403, "Requests from other origins are refused");
        return false;
      }
    }
    return true;
  }

  bool authorised(const httplib::Request& req, httplib::Response& res, bool query_allowed) const {
    std::string given;
    const std::string header = req.get_header_value("Authorization");
    if (header.starts_with("Bearer "))
      given = header.substr(7);
    else if (query_allowed && req.has_param("token"))
      given = req.get_param_value("token");
    if (given.empty() || !same_secret(given, token)) {
      answer_text(res, 401, "Missing or wrong token");
      return false;
    }
    return true;
  }

  static Result<Json> body_json(const httplib::Request& req) {
    if (req.body.empty()) return Json::object();
    return json::parse(req.body);
  }

  void on_call(const httplib::Request& req, httplib::Response& res) {
    if (!from_here(req, res) || !authorised(req, res, false)) return;
    auto args = body_json(req);
    if (!args) return answer_text(res, 400, "Invalid JSON arguments: " + args.error());
    auto reply = shell.call(req.matches[1].str(), *args, CallContext{"main", true});
    if (!reply) return answer_text(res, 400, reply.error());
    res.status = 200;
    res.set_content(json::to_compact(*reply), "application/json");
  }

  void on_emit(const httplib::Request& req, httplib::Response& res) {
    if (!from_here(req, res) || !authorised(req, res, false)) return;
    auto payload = body_json(req);
    if (!payload) return answer_text(res, 400, "Invalid JSON payload: " + payload.error());
    shell.page_event(req.matches[1].str(), *payload, CallContext{"main", true});
    res.status = 204;
  }

  void on_events(const httplib::Request& req, httplib::Response& res) {
    if (!from_here(req, res) || !authorised(req, res, true)) return;
    auto stream = std::make_shared<Stream>();
    {
      std::lock_guard lock(streams_mutex);
      if (stopping) return answer_text(res, 503, "The server is stopping");
      stream->frames.push_back(": connected\n\n");
      for (std::string& frame : backlog) stream->frames.push_back(std::move(frame));
      backlog.clear();
      streams.push_back(stream);
    }
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider(
        "text/event-stream",
        [stream](std::size_t, httplib::DataSink& sink) {
          std::unique_lock lock(stream->mutex);
          if (stream->frames.empty() && !stream->closed) {
            stream->ready.wait_for(lock, kKeepAlive,
                                   [&] { return !stream->frames.empty() || stream->closed; });
          }
          if (stream->closed) {
            sink.done();
            return true;
          }
          if (stream->frames.empty()) stream->frames.push_back(": keep-alive\n\n");
          while (!stream->frames.empty()) {
            const std::string frame = std::move(stream->frames.front());
            stream->frames.pop_front();
            lock.unlock();
            if (!sink.write(frame.data(), frame.size())) return false;
            lock.lock();
          }
          return true;
        },
        [this, stream](bool) {
          std::lock_guard lock(streams_mutex);
          streams.remove(stream);
        });
  }

  void on_file(const httplib::Request& req, httplib::Response& res) {
    if (!from_here(req, res)) return;
    auto served = shell.serve(req.path, origin());
    if (!served) return answer_text(res, 500, served.error());
    for (const auto& [name, value] : served->headers) res.set_header(name, value);
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Cache-Control", "no-cache");
    res.status = 200;
    res.set_content(std::move(served->body), served->content_type);
  }

  // A local file of the asset protocol. The page's images carry the token in
  // their address, since an image request has no headers of ours.
  void on_asset(const httplib::Request& req, httplib::Response& res) {
    if (!from_here(req, res) || !authorised(req, res, true)) return;
    AssetAnswer answer = shell.serve_asset(req.matches[1].str());
    if (answer.status != 200) return answer_text(res, answer.status, answer.error);
    auto file = std::make_shared<std::ifstream>(answer.file, std::ios::binary);
    std::error_code ec;
    const auto size = std::filesystem::file_size(answer.file, ec);
    if (!*file || ec) return answer_text(res, 404, "The file cannot be read");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Cache-Control", "no-store");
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

  void close_streams() {
    std::lock_guard lock(streams_mutex);
    stopping = true;
    for (const auto& stream : streams) {
      std::lock_guard stream_lock(stream->mutex);
      stream->closed = true;
      stream->ready.notify_all();
    }
  }
};

LoopbackServer::LoopbackServer(WebShell& shell) : impl_(std::make_unique<Impl>(shell)) {}

LoopbackServer::~LoopbackServer() { stop(); }

Status LoopbackServer::start() {
  if (sodium_init() < 0) return fail("The random-number source cannot be started");
  Impl& impl = *impl_;
  auto& server = impl.server;
  // Each open event stream holds a thread; a browser keeps a few connections.
  server.new_task_queue = [] { return new httplib::ThreadPool(32); };
  server.set_keep_alive_timeout(5);
  // Replies are small: waiting to fill a segment costs a delayed ACK per call.
  server.set_tcp_nodelay(true);
  server.set_payload_max_length(std::size_t{64} << 20);
  server.Post(R"(/ipc/(.+))", [&impl](const httplib::Request& req, httplib::Response& res) {
    impl.on_call(req, res);
  });
  server.Post(R"(/emit/(.+))", [&impl](const httplib::Request& req, httplib::Response& res) {
    impl.on_emit(req, res);
  });
  server.Get("/events", [&impl](const httplib::Request& req, httplib::Response& res) {
    impl.on_events(req, res);
  });
  server.Get(R"(/asset(/.+))", [&impl](const httplib::Request& req, httplib::Response& res) {
    impl.on_asset(req, res);
  });
  server.Get(R"(/.*)", [&impl](const httplib::Request& req, httplib::Response& res) {
    impl.on_file(req, res);
  });
  impl.token = random_token();
  impl.port = server.bind_to_any_port("127.0.0.1");
  if (impl.port <= 0) return fail("The loopback server cannot listen on 127.0.0.1");
  impl.shell.add_sink(&impl);
  impl.thread = std::thread([&impl] {
    impl.server.listen_after_bind();
    impl.loop_ended = true;
  });
  // A stop before the loop has started would be lost and the loop would run
  // on: hand the server out only once it runs.
  while (!server.is_running() && !impl.loop_ended) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (impl.loop_ended) {
    impl.thread.join();
    impl.shell.remove_sink(&impl);
    return fail("The loopback server cannot listen on 127.0.0.1");
  }
  return {};
}

void LoopbackServer::stop() {
  Impl& impl = *impl_;
  if (!impl.thread.joinable()) return;
  impl.shell.remove_sink(&impl);
  impl.close_streams();
  impl.server.stop();
  impl.thread.join();
}

int LoopbackServer::port() const { return impl_->port; }

const std::string& LoopbackServer::token() const { return impl_->token; }

std::string LoopbackServer::address() const {
  return fmt::format("http://127.0.0.1:{}/#token={}", impl_->port, impl_->token);
}

}  // namespace vp::shell::webview
