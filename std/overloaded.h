#pragma once

// Builds one visitor for std::visit from several lambdas, one per alternative.
namespace penlark {

template <class... F>
struct overloaded : F... {
  using F::operator()...;
};
template <class... F>
overloaded(F...) -> overloaded<F...>;

}  // namespace penlark
