#pragma once
// One call object made of several lambdas, for std::visit over a variant:
//
//   std::visit(vp::Overloaded{[](const A& a) { ... }, [](const B& b) { ... }}, value);

namespace vp {

template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

}  // namespace vp
