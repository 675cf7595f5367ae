#pragma once
// Helpers shared by the tests of this module: the common temporary folder and
// file helpers under this module's own prefix.

#include "base/testing/temp_dir.hpp"

namespace vp::project::testing {

class TempDir : public vp::testing::TempDir {
 public:
  TempDir() : vp::testing::TempDir("vp_project_test") {}
};

using vp::testing::slurp;
using vp::testing::spit;

}  // namespace vp::project::testing
