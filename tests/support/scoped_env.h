// Sets or clears an environment variable for one scope and puts back what
// was there when the scope ends, a failed assertion included.
#pragma once

#include <optional>
#include <string>

namespace testing_support {

class ScopedEnv {
 public:
  // Sets `name` to `value`; with no value, removes it.
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  void Set(const std::optional<std::string>& value);

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

}  // namespace testing_support
