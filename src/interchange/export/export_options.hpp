#pragma once
// The export plans of a project ("config/convert.json", camelCase keys) and the
// output options of the export command (snake_case keys), with their readers.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/json_record.hpp"
#include "base/result.hpp"

namespace vp::interchange {

struct ConvertCardOptions {
  std::optional<std::string> lineEnding;
  std::optional<std::string> rubyStyle;
  std::optional<std::string> encoding;
  std::optional<std::string> fileName;
  std::optional<std::string> localPath;
  std::optional<bool> aozoraNotes;
};

struct ConvertCardConfig {
  std::string id;
  std::string name;
  std::string format;
  std::string target;
  std::optional<std::string> trigger;
  std::optional<std::uint32_t> autoExportIntervalMin;
  std::optional<std::string> targetBindId;
  std::optional<std::vector<std::string>> includeExportStates;
  ConvertCardOptions options;
};

struct ConvertSettings {
  std::vector<ConvertCardConfig> cards;
};

struct ExportOptions {
  std::optional<std::string> line_ending;
  std::optional<std::string> ruby_style;
  std::optional<std::string> encoding;
  std::optional<std::string> file_name;
  std::optional<std::string> local_path;
  std::optional<bool> aozora_notes;
};

// The plans of the project folder in file order; none when the file is absent.
// Fails with "Failed to read convert.json: …" or "Failed to parse convert.json:
// …" (the reader's message with its position).
Result<std::vector<ConvertCardConfig>> read_convert_settings_file(
    const std::filesystem::path& project_root);

// The `options` argument of the export command, read from the parsed value.
Result<ExportOptions> read_export_options(const Json& value);

}  // namespace vp::interchange

template <>
struct vp::json::Record<vp::interchange::ConvertCardOptions> {
  using T = vp::interchange::ConvertCardOptions;
  static constexpr std::string_view name = "ConvertCardOptions";
  static constexpr auto fields =
      std::tuple{field("lineEnding", &T::lineEnding), field("rubyStyle", &T::rubyStyle),
                 field("encoding", &T::encoding),     field("fileName", &T::fileName),
                 field("localPath", &T::localPath),   field("aozoraNotes", &T::aozoraNotes)};
};

template <>
struct vp::json::Record<vp::interchange::ConvertCardConfig> {
  using T = vp::interchange::ConvertCardConfig;
  static constexpr std::string_view name = "ConvertCardConfig";
  static constexpr auto fields =
      std::tuple{field("id", &T::id),
                 field("name", &T::name),
                 field("format", &T::format),
                 field("target", &T::target),
                 field("trigger", &T::trigger),
                 field("autoExportIntervalMin", &T::autoExportIntervalMin),
                 field("targetBindId", &T::targetBindId),
                 field("includeExportStates", &T::includeExportStates),
                 field("options", &T::options)};
};

template <>
struct vp::json::Record<vp::interchange::ConvertSettings> {
  using T = vp::interchange::ConvertSettings;
  static constexpr std::string_view name = "ConvertSettings";
  static constexpr auto fields = std::tuple{field("cards", &T::cards)};
};

template <>
struct vp::json::Record<vp::interchange::ExportOptions> {
  using T = vp::interchange::ExportOptions;
  static constexpr std::string_view name = "ExportOptions";
  static constexpr auto fields =
      std::tuple{field("line_ending", &T::line_ending), field("ruby_style", &T::ruby_style),
                 field("encoding", &T::encoding),       field("file_name", &T::file_name),
                 field("local_path", &T::local_path),   field("aozora_notes", &T::aozora_notes)};
};
