#include "interchange/export/export_runner.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/files.hpp"
#include "base/json.hpp"
#include "base/json_parser.hpp"
#include "base/paths.hpp"
#include "base/utf8.hpp"
#include "document/ir_node.hpp"
#include "document/ir_reader.hpp"
#include "interchange/export/exporters.hpp"
#include "interchange/export/text_encoding.hpp"
#include "interchange/ruby/ruby_style.hpp"
#include "logging/log_manager.hpp"
#include "project/asset_records.hpp"
#include "project/bind_lookups.hpp"
#include "project/folder_names.hpp"
#include "project/project_bind.hpp"
#include "project/project_layout.hpp"

namespace vp::interchange {

namespace fs = std::filesystem;
using logging::LogCode;
using logging::LogLevel;

namespace {

constexpr std::string_view kPrefix = "run_export_internal: ";

std::string upper_ascii(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(),
                         [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return out;
}

// "\n" as it is, or every line feed as CR LF.
Result<bool> crlf_wanted(const std::optional<std::string>& line_ending) {
  if (!line_ending) return false;
  const std::string word = upper_ascii(*line_ending);
  if (word == "LF") return false;
  if (word == "CRLF") return true;
  return fail(fmt::format("Unsupported line ending: {} (expected LF or CRLF)", *line_ending));
}

// The notes an Aozora Bunko text opens with: what its symbols mean.
constexpr std::string_view kSymbolsHeading = "【テキスト中に現れる記号について】";
constexpr std::string_view kNotesRule = "-------------------------------------------------------";
constexpr std::string_view kColophonStart = "底本：";

std::string head_notes() {
  return fmt::format(
      "{0}\n{1}\n\n《》：ルビ\n｜：ルビの付く文字列の始まりを特定する記号\n"
      "［＃］：入力者注　主に外字の説明や、傍点の位置の指定\n{0}\n\n",
      kNotesRule, kSymbolsHeading);
}

// The body between the head's notes and the colophon an import kept in
// "endofbook.json". A book imported whole already holds both in its text;
// they are not written twice. A colophon file that cannot be read leaves the
// colophon out: the export itself does not depend on it. The body's bare line
// feeds move with it.
std::string with_aozora_notes(std::string body, const fs::path& root, const ExportLog& log,
                              std::vector<std::size_t>& bare_line_feeds) {
  std::string out;
  if (body.find(kSymbolsHeading) == std::string::npos) {
    out = head_notes();
    for (std::size_t& at : bare_line_feeds) at += out.size();
  }
  out += body;
  if (body.find(kColophonStart) != std::string::npos) return out;
  const fs::path file = root / "endofbook.json";
  std::error_code ec;
  if (!fs::exists(file, ec)) return out;
  auto bytes = read_file(file);
  Result<Json> value = bytes ? json::parse(*bytes) : Result<Json>(fail(bytes.error()));
  if (!value || !value->is_object() || !value->contains("content") ||
      !(*value)["content"].is_string()) {
    log(LogLevel::Warn, LogCode::AppIoError,
        fmt::format("{}endofbook.json unreadable; the colophon is left out", kPrefix));
    return out;
  }
  const std::string& colophon = (*value)["content"].get_ref<const std::string&>();
  if (colophon.empty()) return out;
  if (!out.empty() && !out.ends_with('\n')) out += '\n';
  out += '\n';
  out += colophon;
  if (!out.ends_with('\n')) out += '\n';
  return out;
}

class NodeCollector {
 public:
  NodeCollector(const fs::path& root, const ExportLog& log) : root_(root), log_(log) {}

  // Appends the node's document to `elements`, or records why it cannot.
  void add(const project::ProjectBind& bind, const std::string& id,
           document::ElementList& elements) {
    std::string stem = id;
    if (auto it = bind.nodes.find(id); it != bind.nodes.end()) {
      if (it->second.asset_id) stem = *it->second.asset_id;
    } else {
      log_(LogLevel::Warn, LogCode::AppIoError,
           fmt::format("{}Node {} not found in bind nodes map", kPrefix, id));
    }
    // The stem names one file in "nodes"; a bind edited elsewhere must not
    // lead the export out of it.
    if (project::file_name_fault(stem)) {
      skip(LogLevel::Warn, id, fmt::format("invalid node file name \"{}\"", stem));
      return;
    }
    const fs::path file = root_ / project::kNodesDir / path_from_utf8(stem + ".json");
    std::error_code ec;
    if (!fs::exists(file, ec)) {
      log_(LogLevel::Warn, LogCode::AppIoError,
           fmt::format("{}Node file does not exist (asset_id: {}): {}", kPrefix, stem,
                       path_to_utf8(file)));
      skipped_.push_back({id, "node file does not exist"});
      return;
    }
    auto bytes = read_file(file);
    if (bytes && !is_valid_utf8(*bytes)) bytes = fail("stream did not contain valid UTF-8");
    if (!bytes) {
      skip(LogLevel::Error, id, "failed to read node file: " + bytes.error(),
           fmt::format("Failed to read node file for {}: {}", id, bytes.error()));
      return;
    }
    std::optional<document::KvzIrNode> node = content_of(id, *bytes);
    if (!node) return;
    ++exported_;
    if (node->kind() == document::KvzIrKind::Root) {
      auto& children = std::get<document::ElementList>(node->payload());
      for (auto& child : children) elements.push_back(std::move(child));
    } else {
      elements.push_back(document::KvzIrElement::with_fresh_id(std::move(*node)));
    }
  }

  std::size_t exported() const { return exported_; }
  std::vector<SkippedNode>& skipped() { return skipped_; }

 private:
  // The file's document, read straight from its text: the JSON tree of a
  // whole book's nodes costs many times the export itself. Only a file that
  // fails so is read again through the tree, whose steps tell what is wrong.
  std::optional<document::KvzIrNode> content_of(const std::string& id, const std::string& bytes) {
    if (auto direct = document::parse_node_file_content_text(bytes)) return std::move(*direct);
    auto value = json::parse(bytes);
    if (!value) {
      skip(LogLevel::Error, id, "invalid JSON: " + value.error(),
           fmt::format("Failed to parse JSON for node {}: {}", id, value.error()));
      return std::nullopt;
    }
    if (!value->is_object() || !value->contains("content")) {
      skip(LogLevel::Warn, id, "no 'content' field",
           fmt::format("Node JSON has no 'content' field: {}", id));
      return std::nullopt;
    }
    auto node = document::parse_ir_content(std::move((*value)["content"]));
    if (!node) {
      skip(LogLevel::Error, id, "invalid document: " + node.error(),
           fmt::format("Failed to deserialize KvzIrNode for node {}: {}", id, node.error()));
      return std::nullopt;
    }
    return std::move(*node);
  }

  void skip(LogLevel level, const std::string& id, std::string reason, std::string message = {}) {
    if (message.empty()) message = fmt::format("Node {} skipped: {}", id, reason);
    log_(level, LogCode::AppIoError, std::string(kPrefix) + message);
    skipped_.push_back({id, std::move(reason)});
  }

  fs::path root_;
  const ExportLog& log_;
  std::vector<SkippedNode> skipped_;
  std::size_t exported_ = 0;
};

// Every node of the elements' trees, each once, by a stack of its own: an
// editor's document may be nested deeper than the call stack allows.
template <typename Visit>
void for_each_node(document::ElementList& elements, Visit&& visit) {
  std::vector<document::KvzIrNode*> pending;
  auto push_elements = [&](document::ElementList& list) {
    for (auto& element : list) pending.push_back(&element.node);
  };
  auto push_nodes = [&](document::NodeList& list) {
    for (auto& node : list) pending.push_back(&node);
  };
  auto push_owned = [&](document::Owned<document::KvzIrNode>& owned) {
    if (owned.operator->() != nullptr) pending.push_back(&*owned);
  };
  push_elements(elements);
  while (!pending.empty()) {
    document::KvzIrNode* node = pending.back();
    pending.pop_back();
    visit(*node);
    std::visit(
        [&](auto& p) {
          using P = std::decay_t<decltype(p)>;
          if constexpr (std::is_same_v<P, document::ElementList>) {
            push_elements(p);
          } else if constexpr (std::is_same_v<P, document::NodeList>) {
            push_nodes(p);
          } else if constexpr (std::is_same_v<P, document::Owned<document::KvzIrNode>>) {
            push_owned(p);
          } else if constexpr (std::is_same_v<P, document::RubyData>) {
            // A plain base is text only: nothing in it to visit.
            if (document::NodeList* base = p.base.list()) push_nodes(*base);
          } else if constexpr (std::is_same_v<P, document::BlockData>) {
            push_elements(p.children);
          } else if constexpr (requires { p.content; }) {
            using C = std::decay_t<decltype(p.content)>;
            if constexpr (std::is_same_v<C, document::ElementList>) push_elements(p.content);
            if constexpr (std::is_same_v<C, document::NodeList>) push_nodes(p.content);
            if constexpr (std::is_same_v<C, document::Owned<document::KvzIrNode>>) {
              push_owned(p.content);
            }
          }
        },
        node->payload());
  }
}

struct PictureName {
  std::string file;
  std::string title;
};

// The file a picture's asset record points to: its file name, or the whole
// address of a picture on the web. None when `src` names no readable record.
std::optional<PictureName> picture_of_asset(const fs::path& root, const std::string& src) {
  if (src.empty() || project::file_name_fault(src)) return std::nullopt;
  const fs::path file = root / project::kAssetMetadataDir / path_from_utf8(src + ".json");
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  auto bytes = read_file(file);
  if (!bytes) return std::nullopt;
  auto record = project::parse_asset_metadata(*bytes);
  if (!record || record->path.empty()) return std::nullopt;
  if (record->source == "web") return PictureName{record->path, record->title};
  const std::string_view path = record->path;
  const std::size_t cut = path.find_last_of("/\\");
  const std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
  if (name.empty()) return std::nullopt;
  return PictureName{std::string(name), record->title};
}

// A picture the editor placed names its asset by id, which says nothing to a
// reader of the exported text: the export names the picture's file instead,
// and describes it by its title when the picture has no description.
void name_pictures(document::ElementList& elements, const fs::path& root) {
  std::map<std::string, std::optional<PictureName>> known;
  for_each_node(elements, [&](document::KvzIrNode& node) {
    if (node.kind() != document::KvzIrKind::Image) return;
    auto& data = std::get<document::ImageData>(node.payload());
    auto [it, fresh] = known.try_emplace(data.src);
    if (fresh) it->second = picture_of_asset(root, data.src);
    if (!it->second) return;
    data.src = it->second->file;
    if (data.alt.empty()) data.alt = it->second->title;
  });
}

std::string skipped_list(const std::vector<SkippedNode>& skipped) {
  std::string list;
  for (const auto& s : skipped) {
    if (!list.empty()) list += "; ";
    list += fmt::format("{} ({})", s.id, s.reason);
  }
  return list;
}

}  // namespace

bool names_a_file(const std::optional<std::string>& file_name) {
  return file_name && file_name->find_first_not_of(" \t\r\n") != std::string::npos;
}

ExportLog core_export_log() {
  // Where no log manager was set up (a test, a tool) the entry goes to
  // standard error instead.
  return [](LogLevel level, LogCode code, std::string_view message) {
    if (logging::LogManager* manager = logging::global_log_manager_if_set()) {
      manager->write_log(level, logging::LogOrigin::Core, logging::log_code_number(code),
                         logging::log_code_name(code), message);
    } else {
      std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    }
  };
}

Result<ExportOutcome> run_export_internal(const ExportRun& run, const ExportLog& log) {
  const fs::path root = path_from_utf8(run.project_root);
  std::error_code ec;
  if (!fs::exists(root, ec)) {
    return fail(fmt::format("Project directory does not exist: {}", run.project_root));
  }
  if (run.target == "server") {
    return fail("Export target 'server' is not supported; choose the project or a local folder");
  }
  auto bind_path = project::bind_file_path(root, run.bind_id);
  if (!bind_path) return fail(bind_path.error());
  if (!fs::exists(*bind_path, ec)) return fail(fmt::format("Bind file not found: {}", run.bind_id));
  auto bind_text = read_file(*bind_path);
  if (!bind_text) return fail(fmt::format("Failed to read bind file: {}", bind_text.error()));
  auto bind = project::parse_project_bind(*bind_text);
  if (!bind) return fail(fmt::format("Failed to parse bind JSON: {}", bind.error()));

  // The output name and the options are checked before any node is read, so
  // that a refused export costs nothing.
  const std::string extension = run.format == "rtf" ? "rtf" : "txt";
  const std::string base = names_a_file(run.file_name) ? *run.file_name : run.default_name;
  const std::string file_name = base + "." + extension;
  if (project::file_name_fault(file_name)) {
    return fail(fmt::format(
        "Invalid export file name \"{}\": it must be one file name, without folders", file_name));
  }
  auto crlf = crlf_wanted(run.line_ending);
  if (!crlf) return fail(crlf.error());

  const std::set<std::string> states(run.include_export_states.begin(),
                                     run.include_export_states.end());
  std::vector<std::string> ids;
  project::filter_excluded_nodes(*bind, project::kRootParentId, states, ids);

  NodeCollector collector(root, log);
  document::ElementList elements;
  for (const auto& id : ids) collector.add(*bind, id, elements);
  if (!ids.empty() && collector.exported() == 0) {
    return fail(fmt::format("No node could be exported: {}", skipped_list(collector.skipped())));
  }
  name_pictures(elements, root);
  const document::KvzIrNode doc = document::KvzIrNode::root(std::move(elements));

  std::optional<RubyStyle> style;
  if (run.ruby_style) style = ruby_style_from_name(*run.ruby_style);
  const OutputEncoding encoding = output_encoding_from_word(run.encoding);
  auto exporter = make_exporter(run.format, style, encoding);
  if (!exporter) return fail(fmt::format("Unsupported format for export: {}", run.format));
  // An imported book's bare line feeds stay bare where every other line end
  // becomes CR LF.
  std::vector<std::size_t> bare_line_feeds;
  auto text = exporter->render_with_bare_line_feeds(doc, bare_line_feeds);
  if (!text) return fail(fmt::format("Exporter error: {}", text.error()));
  if (run.format == "aozora" && run.aozora_notes.value_or(false)) {
    *text = with_aozora_notes(std::move(*text), root, log, bare_line_feeds);
  }
  if (*crlf) *text = with_crlf_line_ends(*text, bare_line_feeds);

  fs::path out_path;
  if (run.target == "local") {
    if (!run.local_path) return fail("Local path is not specified for target 'local'");
    out_path = path_from_utf8(*run.local_path) / path_from_utf8(file_name);
  } else {
    const fs::path exports = root / project::kExportsDir;
    if (auto made = create_dirs(exports); !made) {
      return fail(fmt::format("Failed to create exports directory: {}", made.error()));
    }
    out_path = exports / path_from_utf8(file_name);
  }

  // An Aozora text writes a character its encoding lacks as a gaiji note,
  // as the books do; any other text refuses it, naming it.
  auto bytes = encode_output_text(
      *text, encoding, run.format == "aozora" ? Unencodable::GaijiNote : Unencodable::Refuse);
  if (!bytes) {
    log(LogLevel::Error, LogCode::AppIoError,
        fmt::format("{}{} encoding failed", kPrefix, output_encoding_label(encoding)));
    return fail(bytes.error());
  }

  // Written beside and renamed over the target: two exports of the same file
  // at once leave the whole output of one of them.
  const Status written = run.target == "local" ? write_file_atomic(out_path, *bytes)
                                               : write_file_inside(root, out_path, *bytes);
  if (!written) return fail(fmt::format("Failed to write output file: {}", written.error()));

  log(LogLevel::Info, LogCode::AppInfo,
      fmt::format("{}Export successful. File size: {} bytes", kPrefix, bytes->size()));
  return ExportOutcome{path_to_utf8(out_path), std::move(collector.skipped())};
}

std::string export_reply_text(const ExportOutcome& outcome) {
  std::string text = outcome.path;
  for (const auto& s : outcome.skipped) {
    text += fmt::format("\nSkipped node {}: {}", s.id, s.reason);
  }
  return text;
}

}  // namespace vp::interchange
