/*
 * Downloads one HTTPS address into a file, with a limit on size, time and redirects and a way to
 * cancel. libcurl is loaded at run time by curl_api, and its functions are reached through the
 * CurlApi table. download_https runs one request per hop and checks each redirect itself; during a
 * request libcurl calls on_body for data and on_progress for cancellation. The callbacks share a
 * Transfer with download_https, where they note why they stopped, since libcurl's result code
 * alone cannot say. Failures come back as a Status with a message.
 */
#include "storage/https_download.hpp"

#include <curl/curl.h>
#include <dlfcn.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <type_traits>

#include <fmt/format.h>

#include "base/os_error.hpp"

namespace vp::storage {

namespace {

// libcurl and the two dozen libraries below it are loaded when the first
// download starts, not when the program starts: binding them cost every
// command-line run more than its own work.
struct CurlApi {
  // The header supplies only the types here; decltype does not evaluate its operand, so these
  // members create no link-time need for the library.
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_perform) easy_perform = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;
};

// The library, loaded and initialised once; the loader's text when it cannot be.
Result<const CurlApi*> curl_api() {
  // A local static is initialised once, even if several threads arrive together. A failure is kept
  // as well: later calls get the same error without another attempt to load.
  static const Result<CurlApi> loaded = []() -> Result<CurlApi> {
    // RTLD_NOW resolves the library's undefined functions at load, so one that is missing shows up
    // here and not in the middle of a transfer. RTLD_LOCAL keeps its symbols from serving
    // libraries loaded later.
    void* library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      const char* why = ::dlerror();
      return fail(std::string("the HTTP client library could not be loaded: ") +
                  (why != nullptr ? why : "libcurl.so.4"));
    }
    CurlApi api;
    bool complete = true;
    // Looks up one function and casts it to the type of its slot. A missing name clears complete
    // and the lookups go on, so a single test after the last one covers the whole table.
    const auto bind = [&](auto& slot, const char* name) {
      slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(::dlsym(library, name));
      complete = complete && slot != nullptr;
    };
    bind(api.global_init, "curl_global_init");
    bind(api.easy_init, "curl_easy_init");
    bind(api.easy_cleanup, "curl_easy_cleanup");
    bind(api.easy_setopt, "curl_easy_setopt");
    bind(api.easy_getinfo, "curl_easy_getinfo");
    bind(api.easy_perform, "curl_easy_perform");
    bind(api.easy_strerror, "curl_easy_strerror");
    if (!complete) return fail("the HTTP client library lacks a function this program uses");
    // Global set-up has to come before the first easy handle. Doing it inside the static
    // initialiser keeps threads from running it side by side.
    if (api.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      return fail("the HTTP client library could not be initialised");
    }
    return api;  // never unloaded: transfers may still be running at exit
  }();
  if (!loaded) return fail(loaded.error());
  // Points into the static, so it stays valid for the rest of the program.
  return &*loaded;
}

bool is_https(std::string_view url) {
  constexpr std::string_view scheme = "https://";
  if (url.size() < scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    const char c = url[i];
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != scheme[i]) return false;
  }
  return true;
}

// State of one download across its hops. It holds pointers to locals of download_https and owns
// none of them, so those must outlive each easy_perform call.
struct Transfer {
  const CurlApi* curl = nullptr;
  CURL* handle = nullptr;
  std::ofstream* out = nullptr;
  std::uint64_t max_bytes = 0;
  std::uint64_t written = 0;
  const std::stop_token* stop = nullptr;
  bool too_large = false;
  bool cancelled = false;
  int write_errno = 0;  // non-zero when writing the target failed
  bool body_started = false;
};

bool success_status(long code) { return code >= 200 && code <= 299; }

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t len = size * count;
  long code = 0;
  t->curl->easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &code);
  // The body of a redirect or of an error page is not the asset.
  if (!success_status(code)) return len;
  // Stays at -1 when the server announces no length; then only the count of bytes received
  // enforces the limit.
  curl_off_t announced = -1;
  t->curl->easy_getinfo(t->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
  // written never exceeds max_bytes, so the subtraction cannot wrap. With a limit of 100 and 90
  // written, a chunk of 10 fits and one of 11 is refused. The test comes before the write, so the
  // file does not grow past the limit.
  if ((announced > 0 && static_cast<std::uint64_t>(announced) > t->max_bytes) ||
      len > t->max_bytes - t->written) {
    t->too_large = true;
    return 0;  // ends the transfer
  }
  // Cleared so that a stale value is not taken for the cause of this write. If the stream fails
  // without setting errno, EIO is reported.
  errno = 0;
  t->out->write(data, static_cast<std::streamsize>(len));
  if (!*t->out) {
    t->write_errno = errno != 0 ? errno : EIO;
    // A count other than len makes libcurl end the transfer with an error.
    return 0;
  }
  t->written += len;
  t->body_started = true;
  return len;
}

// libcurl also calls this while no data arrives, so a stalled transfer can be cancelled. A
// non-zero return aborts it.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (t->stop != nullptr && t->stop->stop_requested()) {
    t->cancelled = true;
    return 1;
  }
  return 0;
}

std::string curl_cause(const CurlApi& curl, CURLcode rc, const char* errbuf) {
  // The error buffer holds the more detailed text but may be left empty; the general text for the
  // code is the fallback.
  if (errbuf[0] != '\0') return errbuf;
  return curl.easy_strerror(rc);
}

}  // namespace

std::optional<std::filesystem::path> trusted_ca_from_environment() {
  const char* file = std::getenv(kTrustedCaVariable);
  // A variable that is set but empty counts as unset.
  if (file == nullptr || *file == '\0') return std::nullopt;
  return std::filesystem::path(file);
}

// Gives the words that follow the number in a message, as in "HTTP 404 Not Found". Codes without a
// case, such as 306 or 599, get the placeholder at the end.
std::string http_reason_phrase(long status) {
  switch (status) {
    case 100:
      return "Continue";
    case 101:
      return "Switching Protocols";
    case 102:
      return "Processing";
    case 103:
      return "Early Hints";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 203:
      return "Non Authoritative Information";
    case 204:
      return "No Content";
    case 205:
      return "Reset Content";
    case 206:
      return "Partial Content";
    case 207:
      return "Multi-Status";
    case 208:
      return "Already Reported";
    case 226:
      return "IM Used";
    case 300:
      return "Multiple Choices";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 305:
      return "Use Proxy";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 407:
      return "Proxy Authentication Required";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    case 417:
      return "Expectation Failed";
    case 418:
      return "I'm a teapot";
    case 421:
      return "Misdirected Request";
    case 422:
      return "Unprocessable Entity";
    case 423:
      return "Locked";
    case 424:
      return "Failed Dependency";
    case 426:
      return "Upgrade Required";
    case 428:
      return "Precondition Required";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 451:
      return "Unavailable For Legal Reasons";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    case 506:
      return "Variant Also Negotiates";
    case 507:
      return "Insufficient Storage";
    case 508:
      return "Loop Detected";
    case 510:
      return "Not Extended";
    case 511:
      return "Network Authentication Required";
    default:
      return "<unknown status code>";
  }
}

// The address is checked and the library made ready before the target is opened, so a failure in
// those steps leaves an existing file untouched. Opening truncates it, and later failures do not
// remove what has been written.
Status download_https(const std::string& url, const std::filesystem::path& target,
                      const DownloadSettings& settings, const std::stop_token& stop) {
  if (!is_https(url)) {
    return fail("Failed to download asset: only HTTPS addresses are fetched: " + url);
  }
  auto api = curl_api();
  if (!api) return fail("Failed to set up the HTTP client: " + api.error());
  const CurlApi& curl = **api;
  // The deleter is the cleanup function from the loaded table; curl_easy_cleanup itself is named
  // only for its type.
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl.easy_init(), curl.easy_cleanup);
  if (!handle) return fail("Failed to set up the HTTP client");

  errno = 0;
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  if (!out) return fail(os_error_text(errno != 0 ? errno : EIO));

  Transfer transfer;
  transfer.curl = &curl;
  transfer.handle = handle.get();
  transfer.out = &out;
  transfer.max_bytes = settings.max_bytes;
  transfer.stop = &stop;

  char errbuf[CURL_ERROR_SIZE];
  CURL* h = handle.get();
  curl.easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  // easy_setopt is variadic and called through a pointer, so nothing converts the arguments:
  // numeric options must be passed as long, hence the L suffixes and the cast for the timeout.
  curl.easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);  // redirects are checked one by one below
  curl.easy_setopt(h, CURLOPT_HTTPGET, 1L);
  // Keeps libcurl from using signals for its timeouts, which would be unsuitable in a program with
  // several threads.
  curl.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl.easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
  curl.easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  // Progress reports are off by default, and without this line on_progress would not be called and
  // a stop request would go unseen.
  curl.easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl.easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
  curl.easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
  curl.easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  // Without a ca_file libcurl keeps its default certificate authorities.
  if (settings.ca_file) {
    const std::string ca = settings.ca_file->string();
    curl.easy_setopt(h, CURLOPT_CAINFO, ca.c_str());  // copied by libcurl
  }

  // One deadline covers all hops. With a timeout of 30 seconds and a first hop that took 12, the
  // second gets about 18000 milliseconds.
  const auto deadline = std::chrono::steady_clock::now() + settings.timeout;
  std::string current = url;
  for (int hop = 0;; ++hop) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Zero must not reach CURLOPT_TIMEOUT_MS, where it means no time limit. Less than a full
    // millisecond rounds down to zero and counts as expired.
    if (left.count() <= 0) return fail("Failed to download asset: the request timed out");
    // The buffer is reused for each hop, so text from an earlier one must not be quoted for a
    // later failure.
    errbuf[0] = '\0';
    curl.easy_setopt(h, CURLOPT_URL, current.c_str());
    curl.easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));

    const CURLcode rc = curl.easy_perform(h);
    long code = 0;
    curl.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
    if (rc != CURLE_OK) {
      // The reasons noted by the callbacks are tested first, because libcurl would describe them
      // only as a failed write or an aborted callback.
      if (transfer.too_large) {
        return fail(fmt::format(
            "Failed to download asset: the download is larger than the limit of {} bytes",
            settings.max_bytes));
      }
      if (transfer.cancelled) return fail("Failed to download asset: the download was cancelled");
      if (transfer.write_errno != 0) return fail(os_error_text(transfer.write_errno));
      // Once part of the body has been stored, the failure is worded as one of reading the body
      // and not of making the request.
      if (transfer.body_started)
        return fail("Failed to read download body: " + curl_cause(curl, rc, errbuf));
      return fail("Failed to download asset: " + curl_cause(curl, rc, errbuf));
    }
    if (code >= 300 && code <= 399) {
      char* location = nullptr;
      // With following switched off, libcurl gives the address it would have gone to, already made
      // absolute. It stays null without a Location header, as is usual for a 304, and the response
      // then fails the status test below.
      curl.easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
      if (location != nullptr) {
        if (!is_https(location)) {
          return fail(
              fmt::format("Failed to download asset: refused a redirect to {}: only HTTPS "
                          "addresses are fetched",
                          location));
        }
        // hop counts the redirects already followed. With max_redirects at 2, those met at hops 0
        // and 1 are followed and a third, at hop 2, is refused.
        if (hop >= settings.max_redirects) {
          return fail("Failed to download asset: too many redirects");
        }
        // The text belongs to libcurl, so it is copied before the handle is used for the next
        // request.
        current = location;
        continue;
      }
    }
    if (!success_status(code)) {
      return fail(
          fmt::format("Failed to download asset: HTTP {} {}", code, http_reason_phrase(code)));
    }
    // The stream buffers, so the last bytes may reach the disk only now. A full disk can first
    // show here, which is why success waits for flush and close. A successful response with an
    // empty body leaves an empty file and still succeeds.
    errno = 0;
    out.flush();
    out.close();
    if (!out) return fail(os_error_text(errno != 0 ? errno : EIO));
    return {};
  }
}

}  // namespace vp::storage
