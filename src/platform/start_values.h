#pragma once
// Program-wide variables of a subsystem and the values they had when the program started, so that they
// can be put back (between the cases of a test run, which share one process).
#include <functional>
#include <type_traits>
#include <vector>

class TStartValues {
 public:
  // Remembers the variable's present value as its start value; a value that cannot be copied (it owns
  // objects) starts as a new default value.
  template <class T>
  TStartValues& Keep(T& variable) {
    if constexpr (std::is_copy_assignable_v<T>)
      restores_.push_back([&variable, start = variable] { variable = start; });
    else
      restores_.push_back([&variable] { variable = T{}; });
    return *this;
  }
  // Something else put back by a routine of its own (an installed interface put back to its stand-in).
  TStartValues& Then(std::function<void()> restore) {
    restores_.push_back(std::move(restore));
    return *this;
  }
  void Restore() const {
    for (const auto& restore : restores_) restore();
  }

 private:
  std::vector<std::function<void()>> restores_;
};
