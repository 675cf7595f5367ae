#pragma once
// The one result every command-line tool ends with, and its printer: a
// pretty JSON object {"success", "message", "data", "error"} on standard
// output, or a text report on standard output with a failure on standard
// error as "Error: " and the text. Texts in the text form go through
// `terminal_line`; the JSON form escapes them as JSON does.
//
// A data record D takes part by providing, found by argument lookup:
//   Json cli_data_to_json(const D&);                 its JSON form
//   void print_cli_data(const D&, std::ostream&);    its text form

#include <iostream>
#include <optional>
#include <ostream>
#include <string>

#include "base/json.hpp"
#include "base/json_writer.hpp"
#include "cli/terminal_text.hpp"

namespace vp::cli {

template <class D>
struct CliResult {
  bool success = false;
  std::optional<std::string> message;
  std::optional<D> data;
  std::optional<std::string> error;
};

template <class D>
CliResult<D> cli_success(std::optional<std::string> message, D data) {
  return CliResult<D>{true, std::move(message), std::move(data), std::nullopt};
}

// What the entry point makes of a tool's error text.
template <class D>
CliResult<D> cli_failure(std::string error) {
  return CliResult<D>{false, std::nullopt, std::nullopt, std::move(error)};
}

template <class D>
Json cli_result_to_json(const CliResult<D>& result) {
  Json object = Json::object();
  object["success"] = result.success;
  object["message"] = result.message ? Json(*result.message) : Json(nullptr);
  object["data"] = result.data ? cli_data_to_json(*result.data) : Json(nullptr);
  object["error"] = result.error ? Json(*result.error) : Json(nullptr);
  return object;
}

template <class D>
void print_cli_result(const CliResult<D>& result, bool json, std::ostream& out, std::ostream& err) {
  if (json) {
    out << json::to_pretty(cli_result_to_json(result)) << '\n';
    out.flush();
    return;
  }
  if (result.message) out << terminal_line(*result.message) << '\n';
  if (result.data) print_cli_data(*result.data, out);
  out.flush();
  if (result.error) {
    err << "Error: " << terminal_line(*result.error) << '\n';
    err.flush();
  }
}

template <class D>
void print_cli_result(const CliResult<D>& result, bool json) {
  print_cli_result(result, json, std::cout, std::cerr);
}

}  // namespace vp::cli
