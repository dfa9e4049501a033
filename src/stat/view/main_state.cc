/*
 * Scans codes upward and replaces only on a strictly larger count, so a tie keeps the lower code.
 */
#include "stat/view/main_state.h"

MainState MainStateOf(const DestinationStats& row) {
  MainState main;
  for (int code = 0; code <= kOtherState; ++code) {
    const std::uint32_t count = code == kOtherState ? row.otherStates : row.states[code];
    if (count > main.count) main = {code, count};
  }
  return main;
}
