// Where a writer's text goes: the run's output (standard output or a file
// put in place once whole) for the program, a string for a test. A writer
// is handed one and never learns which.
#pragma once

#include <string>
#include <string_view>

struct Out {
  void (*put)(void* target, std::string_view text) = nullptr;
  void* target = nullptr;

  Out& operator<<(std::string_view text) {
    if (!text.empty()) put(target, text);
    return *this;
  }
};

// An Out that appends to `text`.
inline Out StringOut(std::string* text) {
  return {[](void* target, std::string_view part) { static_cast<std::string*>(target)->append(part); }, text};
}
