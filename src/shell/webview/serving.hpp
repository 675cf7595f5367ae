#pragma once
// How a request for an interface file is answered, whichever backend asks:
// the custom scheme of the window and the loopback server both serve through
// this one rule.
//
// The query and the fragment are dropped; an empty path means the page; a
// path that names no file is tried with ".html", then "/index.html", and
// otherwise answered with the page itself, so the page's own routes all land
// on it. An HTML answer carries the configured content-security policy with a
// "script-src" directive that lists the page's allowed script hashes.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "shell/webview/embedded_files.hpp"

namespace vp::shell::webview {

struct ServedFile {
  std::string path;  // the table entry that answered
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

struct ServeOptions {
  std::string_view csp;     // empty: no policy header
  std::string_view origin;  // the requesting window's origin, named back to it
  // The client takes brotli: the stored stream is the body as it is, with
  // "Content-Encoding: br", instead of being decoded for every request.
  bool brotli = false;
};

// Whether an Accept-Encoding header value accepts "br" (not with q=0).
bool accepts_brotli(std::string_view accept_encoding);

// The path part of a request target: without query and fragment, percent
// escapes decoded, with a leading "/" ("" and "/" both give "/index.html").
std::string request_file_path(std::string_view target);

// The content type for a file name ("application/octet-stream" when unknown).
std::string_view content_type_for(std::string_view path);

// The policy of an HTML page: the configured one with "script-src 'self'" and
// the hashes added.
std::string page_policy(std::string_view csp, const EmbeddedAssets& assets,
                        std::string_view page_path);

// Answers a request target. Fails only when the table holds no page at all or
// a stored file is damaged.
Result<ServedFile> serve_embedded(const EmbeddedAssets& assets, std::string_view target,
                                  const ServeOptions& options);

}  // namespace vp::shell::webview
