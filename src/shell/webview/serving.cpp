/*
 * Turns a request target into an answer from the embedded interface files. serve_embedded() drives
 * the rest: request_file_path() normalises the target, a chain of lookups picks the file, and the
 * type and the policy are then derived from the file found, not from the target asked for.
 * accepts_brotli() is separate: a caller can use it to read the client's header and set the
 * `brotli` option before serving. Nothing here keeps state between requests.
 */
#include "shell/webview/serving.hpp"

#include <fmt/format.h>

namespace vp::shell::webview {

namespace {

// The -1 for anything that is no hex digit lets request_file_path() keep a malformed escape as
// plain text.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

std::string request_file_path(std::string_view target) {
  // The cut comes before decoding, so an escaped `%3F` becomes a `?` inside the path and does not
  // start a query.
  const std::size_t cut = target.find_first_of("?#");
  if (cut != std::string_view::npos) target = target.substr(0, cut);
  std::string path;
  path.reserve(target.size() + 1);
  if (target.empty() || target.front() != '/') path.push_back('/');
  for (std::size_t i = 0; i < target.size(); ++i) {
    // An escape needs two hex digits after the `%`; a cut-off `%2` at the end is copied as it
    // stands. In `/app%2Dicon.svg` the digits 2 and 13 give 2 * 16 + 13 = 45, which is `-`.
    // Decoding runs once, so `%2525` becomes `%25`.
    if (target[i] == '%' && i + 2 < target.size() && hex_value(target[i + 1]) >= 0 &&
        hex_value(target[i + 2]) >= 0) {
      path.push_back(static_cast<char>(hex_value(target[i + 1]) * 16 + hex_value(target[i + 2])));
      i += 2;
    } else {
      path.push_back(target[i]);
    }
  }
  if (path == "/") path = "/index.html";
  return path;
}

// The comparison is by exact suffix and case matters, so `.PNG` falls through to the general type.
std::string_view content_type_for(std::string_view path) {
  static constexpr std::pair<std::string_view, std::string_view> types[] = {
      {".html", "text/html"},    {".js", "text/javascript"},    {".css", "text/css"},
      {".svg", "image/svg+xml"}, {".json", "application/json"}, {".png", "image/png"},
      {".ico", "image/x-icon"},  {".woff2", "font/woff2"},      {".txt", "text/plain"},
      {".webp", "image/webp"},   {".jpg", "image/jpeg"},        {".wasm", "application/wasm"},
      {".jpeg", "image/jpeg"},   {".gif", "image/gif"},         {".mp4", "video/mp4"},
      {".webm", "video/webm"},   {".mov", "video/quicktime"},   {".m4v", "video/x-m4v"}};
  for (const auto& [extension, type] : types) {
    if (ends_with(path, extension)) return type;
  }
  return "application/octet-stream";
}

// The script hashes that hold for all pages come first, then those of the one page. The configured
// policy should have no `script-src` of its own: browsers keep the first of two equal directives
// and would ignore the one added here.
std::string page_policy(std::string_view csp, const EmbeddedAssets& assets,
                        std::string_view page_path) {
  std::string sources = "'self'";
  for (std::string_view hash : assets.script_hashes)
    fmt::format_to(std::back_inserter(sources), " {}", hash);
  for (std::string_view hash : assets.hashes_of_page(page_path)) {
    fmt::format_to(std::back_inserter(sources), " {}", hash);
  }
  std::string policy(csp);
  while (!policy.empty() && policy.back() == ' ') policy.pop_back();
  // Joins the parts with exactly one `;`. `default-src 'self'` and `default-src 'self'; ` both end
  // up as `default-src 'self'; script-src ...`, and an empty policy gives the `script-src`
  // directive alone.
  if (!policy.empty() && policy.back() != ';') policy.push_back(';');
  if (!policy.empty()) policy.push_back(' ');
  policy += "script-src " + sources + ";";
  return policy;
}

bool accepts_brotli(std::string_view accept_encoding) {
  const auto trim = [](std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    return t;
  };
  // Takes one comma-separated item per round, and the first `br` item decides. For `gzip,
  // br;q=0.5` the first round skips `gzip`; the second finds the weight `0.5`, whose 5 is neither
  // `0` nor `.`, and accepts.
  while (!accept_encoding.empty()) {
    const std::size_t comma = accept_encoding.find(',');
    std::string_view item = accept_encoding.substr(0, comma);
    accept_encoding =
        comma == std::string_view::npos ? std::string_view() : accept_encoding.substr(comma + 1);
    const std::size_t semi = item.find(';');
    const std::string_view coding = trim(item.substr(0, semi));
    if (coding != "br" && coding != "BR" && coding != "Br") continue;
    if (semi == std::string_view::npos) return true;
    std::string_view weight = trim(item.substr(semi + 1));
    // A parameter other than a weight does not refuse the coding.
    if (!weight.starts_with("q=") && !weight.starts_with("Q=")) return true;
    weight.remove_prefix(2);
    // "0", "0.", "0.0", "0.00", "0.000": refused; any other weight accepts.
    return weight.find_first_not_of("0.") != std::string_view::npos || weight.empty();
  }
  return false;
}

Result<ServedFile> serve_embedded(const EmbeddedAssets& assets, std::string_view target,
                                  const ServeOptions& options) {
  const std::string path = request_file_path(target);
  // The lookups with an added ending need the path without its closing slashes: `/guide/` becomes
  // `/guide` and then finds `/guide/index.html`. The first slash is kept, so `//` ends as `/`, the
  // case handled apart below.
  std::string base = path;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const EmbeddedFile* file = assets.find(path);
  if (file == nullptr) file = assets.find(base + ".html");
  if (file == nullptr) file = assets.find(base == "/" ? "/index.html" : base + "/index.html");
  if (file == nullptr) file = assets.find("/index.html");
  if (file == nullptr) return fail("The interface files hold no page");

  ServedFile served;
  if (options.brotli) {
    served.body.assign(reinterpret_cast<const char*>(file->stored.data()), file->stored.size());
    served.headers.emplace_back("Content-Encoding", "br");
  } else {
    auto body = decompress(*file);
    if (!body) return fail(body.error());
    served.body = std::move(*body);
  }
  served.path = std::string(file->path);
  // Taken from the file that answered: `/docs` has no extension, and an unknown `/no/such/file.js`
  // is answered with the HTML page and must be labelled as HTML.
  served.content_type = std::string(content_type_for(file->path));
  if (served.content_type == "text/html" && !options.csp.empty()) {
    served.headers.emplace_back("Content-Security-Policy",
                                page_policy(options.csp, assets, file->path));
  }
  if (!options.origin.empty()) {
    served.headers.emplace_back("Access-Control-Allow-Origin", std::string(options.origin));
  }
  return served;
}

}  // namespace vp::shell::webview
