#include "runtime/cancellation.hpp"

#include <optional>
#include <utility>

namespace vp::runtime {

namespace {

// Carried by the parent's stop callback; copies of a stop_source share its state.
struct Forward {
  std::stop_source target;
  void operator()() const noexcept { target.request_stop(); }
};

}  // namespace

struct CancellationToken::State {
  std::stop_source source;
  // A parent that nobody else holds must still pass cancellation down from its
  // own parent; its link upward lives in its state, so a child keeps that
  // state (and through it the whole chain) alive.
  std::shared_ptr<State> parent;
  // The token followed by a child of a plain std::stop_token.
  std::stop_token upstream;
  // Registered on the parent while this token lives; its destruction unregisters,
  // so short-lived children do not pile up in a long-lived parent.
  std::optional<std::stop_callback<Forward>> link;
};

CancellationToken::CancellationToken() : state_(std::make_shared<State>()) {}

CancellationToken::CancellationToken(std::shared_ptr<State> state) : state_(std::move(state)) {}

CancellationToken CancellationToken::child_of(const std::stop_token& parent) {
  auto state = std::make_shared<State>();
  state->upstream = parent;
  // Runs Forward at once when the parent is already stopped.
  state->link.emplace(parent, Forward{state->source});
  return CancellationToken(std::move(state));
}

void CancellationToken::cancel() const noexcept { state_->source.request_stop(); }

bool CancellationToken::is_cancelled() const noexcept {
  // Asking up the chain, not only this token's own flag: when two threads
  // cancel at once, the second one's cancel returns while the first is still
  // running the links down the tree, and "I cancelled it" must already read
  // as cancelled for every descendant.
  for (const State* state = state_.get(); state != nullptr; state = state->parent.get()) {
    if (state->source.stop_requested() || state->upstream.stop_requested()) {
      return true;
    }
  }
  return false;
}

CancellationToken CancellationToken::child() const {
  CancellationToken token = child_of(stop_token());
  token.state_->parent = state_;
  return token;
}

std::stop_token CancellationToken::stop_token() const noexcept {
  return state_->source.get_token();
}

}  // namespace vp::runtime
