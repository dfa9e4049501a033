/*
 * Remembers the variable's value at construction and puts it back in the destructor through Set,
 * which unsets the variable when it had none.
 */
#include "support/scoped_env.h"

#include <cstdlib>

namespace testing_support {

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
  if (const char* saved = std::getenv(name_.c_str())) saved_ = saved;
  Set(value);
}

ScopedEnv::~ScopedEnv() { Set(saved_); }

void ScopedEnv::Set(const std::optional<std::string>& value) {
  if (value) {
    setenv(name_.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

}  // namespace testing_support
