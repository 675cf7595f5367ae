/*
 * Runs a TLS listener on a background thread for as long as its object lives. The constructor
 * writes the certificate and listens before it starts the thread, so a client can connect as soon
 * as it returns. The thread takes one connection at a time, reads one request, records its path,
 * asks the handler for the response and closes the connection. The list of paths is shared with
 * the test's thread under a mutex, and an atomic flag ends the loop.
 */
#pragma once
// A small HTTPS server for the tests of this module only: it listens on
// 127.0.0.1 with a throw-away certificate made on start (valid for the address
// 127.0.0.1, written to a file the client can trust) and answers each GET with
// what the test's handler gives for the request's path.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vp::storage::testing {

// What a handler gives back. The server adds "Connection: close" itself, and the length unless
// told not to, so `headers` should hold neither.
struct HttpResponse {
  int status = 200;
  std::string reason = "OK";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool content_length = true;  // false: the body ends when the connection closes
};

class TestHttpsServer {
 public:
  using Handler = std::function<HttpResponse(const std::string& path)>;

  TestHttpsServer(Handler handler, const std::filesystem::path& cert_file)
      : handler_(std::move(handler)), cert_file_(cert_file) {
    ::signal(SIGPIPE, SIG_IGN);  // a client that hangs up must not end the test
    make_context();
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listen_fd_ < 0) throw std::runtime_error("socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; getsockname below finds out which one, for url().
    addr.sin_port = 0;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_fd_, 16) != 0) {
      throw std::runtime_error("bind/listen");
    }
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }

  ~TestHttpsServer() {
    // The loop sees the flag once its current wait or connection ends. The socket and the context
    // are released only after the join, because the thread uses both until then.
    running_ = false;
    thread_.join();
    ::close(listen_fd_);
    SSL_CTX_free(ctx_);
  }

  TestHttpsServer(const TestHttpsServer&) = delete;
  TestHttpsServer& operator=(const TestHttpsServer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
  }
  // The paths requested so far, in order.
  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void make_context() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    // The field counts from zero, so 2 means version 3, the version that allows the extensions
    // added below.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Issuer and subject are the same, so the certificate is self-signed and a client can trust it
    // directly.
    X509_set_issuer_name(cert, name);
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
    // Clients match an IP address against the alternative name. The extensions must be in place
    // before X509_sign, since the signature covers them.
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                              std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
      X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, value);
      X509_add_ext(cert, ext, -1);
      X509_EXTENSION_free(ext);
    }
    X509_sign(cert, key, EVP_sha256());

    std::FILE* out = std::fopen(cert_file_.c_str(), "wb");
    if (out == nullptr) throw std::runtime_error("certificate file");
    PEM_write_X509(out, cert);
    std::fclose(out);

    ctx_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(ctx_, cert);
    SSL_CTX_use_PrivateKey(ctx_, key);
    // The context holds its own references to the certificate and key, so these can go.
    X509_free(cert);
    EVP_PKEY_free(key);
  }

  void serve() {
    while (running_) {
      pollfd p{listen_fd_, POLLIN, 0};
      // Waits at most 20 ms at a time, so the destructor is not held up while no client comes.
      if (::poll(&p, 1, 20) <= 0) continue;
      const int fd = ::accept(listen_fd_, nullptr, nullptr);
      if (fd < 0) continue;
      // Bounds each read and write to 5 seconds, so a silent client cannot block the thread, and
      // with it the destructor, for good.
      timeval timeout{5, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
      ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
      SSL* ssl = SSL_new(ctx_);
      SSL_set_fd(ssl, fd);
      if (SSL_accept(ssl) == 1) answer(ssl);
      SSL_free(ssl);
      ::close(fd);
    }
  }

  void answer(SSL* ssl) {
    std::string request;
    char buffer[4096];
    // One read may bring only part of the request, so reading goes on to the blank line that ends
    // the headers.
    while (request.find("\r\n\r\n") == std::string::npos) {
      const int n = SSL_read(ssl, buffer, sizeof buffer);
      if (n <= 0) return;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    // For "GET /a HTTP/1.1", `start` is 4 and the next space is at 6, which gives "/a".
    const std::size_t start = request.find(' ') + 1;
    const std::string path = request.substr(start, request.find(' ', start) - start);
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(path);
    }
    // Called on the server's thread with the mutex released, so a handler may call requests();
    // state it shares with the test needs its own guard.
    const HttpResponse r = handler_(path);
    std::string out = "HTTP/1.1 " + std::to_string(r.status) + " " + r.reason + "\r\n";
    for (const auto& [k, v] : r.headers) out += k + ": " + v + "\r\n";
    if (r.content_length) out += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n" + r.body;
    std::size_t sent = 0;
    while (sent < out.size()) {
      const int n = SSL_write(ssl, out.data() + sent, static_cast<int>(out.size() - sent));
      if (n <= 0) return;  // the client hung up
      sent += static_cast<std::size_t>(n);
    }
    SSL_shutdown(ssl);
  }

  Handler handler_;
  std::filesystem::path cert_file_;
  SSL_CTX* ctx_ = nullptr;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> running_{true};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
};

}  // namespace vp::storage::testing
