// Test support: the colour state set for one test.
#pragma once
#include <optional>
#include <string>

#include "common/testing/scoped_env.hpp"
#include "terminal/color.hpp"

namespace terminal {

/// Sets the colour state for one test and puts the previous state back afterwards.
class ColorState {
 public:
  ColorState(const char* nimbra_color, std::string user_asked, bool terminal_supports)
      : saved_user_(UserAskedForColors), saved_terminal_(TerminalSupportsColors) {
    env_.emplace("NIMBRA_COLOR",
                 nimbra_color ? std::optional<std::string>(nimbra_color) : std::nullopt);
    UserAskedForColors = std::move(user_asked);
    TerminalSupportsColors = terminal_supports;
    InitColorSupport();
  }
  /// Colours on or off regardless of the environment.
  explicit ColorState(bool on) : ColorState(on ? "true" : "false", "", false) {}
  ~ColorState() {
    env_.reset();  // the old variable must be back before the state is worked out again
    UserAskedForColors = saved_user_;
    TerminalSupportsColors = saved_terminal_;
    InitColorSupport();
  }
  ColorState(const ColorState&) = delete;
  ColorState& operator=(const ColorState&) = delete;

 private:
  std::optional<common::testing::ScopedEnv> env_;
  std::string saved_user_;
  bool saved_terminal_;
};

}  // namespace terminal
