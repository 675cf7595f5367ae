#include "shell/webview/serving.hpp"

#include <fmt/format.h>

namespace vp::shell::webview {

namespace {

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
  const std::size_t cut = target.find_first_of("?#");
  if (cut != std::string_view::npos) target = target.substr(0, cut);
  std::string path;
  path.reserve(target.size() + 1);
  if (target.empty() || target.front() != '/') path.push_back('/');
  for (std::size_t i = 0; i < target.size(); ++i) {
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
  if (!policy.empty() && policy.back() != ';') policy.push_back(';');
  if (!policy.empty()) policy.push_back(' ');
  policy += "script-src " + sources + ";";
  return policy;
}

Result<ServedFile> serve_embedded(const EmbeddedAssets& assets, std::string_view target,
                                  const ServeOptions& options) {
  const std::string path = request_file_path(target);
  std::string base = path;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const EmbeddedFile* file = assets.find(path);
  if (file == nullptr) file = assets.find(base + ".html");
  if (file == nullptr) file = assets.find(base == "/" ? "/index.html" : base + "/index.html");
  if (file == nullptr) file = assets.find("/index.html");
  if (file == nullptr) return fail("The interface files hold no page");

  auto body = decompress(*file);
  if (!body) return fail(body.error());
  ServedFile served;
  served.path = std::string(file->path);
  served.content_type = std::string(content_type_for(file->path));
  served.body = std::move(*body);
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
