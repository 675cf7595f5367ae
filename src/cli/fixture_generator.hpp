#pragma once
// A small, complete project with fixed ids and contents, written as test
// input. Only the format version and the time stamps vary between runs. The
// files are written exactly as given here, also where they differ from what
// the application itself writes (the node file "node1.json" has no
// envelope, the bind no edge from "root"), since old and odd projects are
// what tests need. The text asset itself is one the editor opens: its path
// names its node file, written in the application's own form.

#include <filesystem>
#include <string>

#include "base/result.hpp"
#include "cli/cli_reports.hpp"
#include "cli/cli_result.hpp"

namespace vp::platform {
class Clock;
}

namespace vp::cli {

inline constexpr const char* kFixtureDoneMessage = "Fixture project generated successfully.";

// Refuses an `out` where anything exists, and takes no lock.
Result<CliResult<FixtureReport>> cli_generate_fixture(const std::string& out,
                                                      const std::string& version);
Result<CliResult<FixtureReport>> cli_generate_fixture(const std::string& out,
                                                      const std::string& version,
                                                      const platform::Clock& clock);

// Writes the 18 bytes "Mock asset content" to `path`.
Status write_fixture_mock_asset(const std::filesystem::path& path);

}  // namespace vp::cli
