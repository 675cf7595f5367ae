#pragma once
// The broker as its tests and the command tests run it: on its own thread over
// a fresh queue, with the storage test helpers (storage/test_support.hpp).

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/clock.hpp"
#include "storage/broker/broker.hpp"
#include "storage/broker/broker_state.hpp"
#include "storage/test_support.hpp"

namespace vp::storage::testing {

// A broker on its own thread over a fresh queue, with a clock that stands
// still and ids that count up.
class RunningBroker {
 public:
  explicit RunningBroker(BrokerOptions options = default_options()) {
    BrokerQueue queue = make_broker_queue();
    state_ = queue.state;
    task_ = std::make_unique<BrokerTask>(std::move(queue.receiver), create_project_stores(),
                                         std::move(options));
  }

  static std::shared_ptr<platform::ManualClock> fixed_clock() {
    static auto clock =
        std::make_shared<platform::ManualClock>(SysTime{std::chrono::milliseconds{1741338301042}});
    return clock;
  }

  static BrokerOptions default_options() {
    BrokerOptions options;
    auto counter = std::make_shared<int>(0);
    options.ids.new_id = [counter] {
      char text[40];
      std::snprintf(text, sizeof text, "0195726d-0000-7000-8000-%012d", ++*counter);
      return std::string(text);
    };
    options.ids.clock = fixed_clock();
    options.asset_records = std::make_shared<FolderAssetRecords>();
    return options;
  }

  const BrokerState& state() const { return state_; }
  void stop() { task_->stop(); }

 private:
  BrokerState state_;
  std::unique_ptr<BrokerTask> task_;
};

}  // namespace vp::storage::testing
