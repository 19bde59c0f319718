#pragma once

#include <utility>

namespace spoolhub {

/// Runs a step of the clean-up when it goes out of scope, on every way out.
/// A step that throws is dropped, so the steps after it still run.
template <typename F>
class TAoSair {
 public:
  explicit TAoSair(F AAcao) : FAcao(std::move(AAcao)) {}
  ~TAoSair() {
    try {
      FAcao();
    } catch (...) {
      // Clean-up goes on; a log line that could not be made is lost.
    }
  }
  TAoSair(const TAoSair&) = delete;
  TAoSair& operator=(const TAoSair&) = delete;

 private:
  F FAcao;
};

}  // namespace spoolhub
