// Why a destination's mail waits, in one number: the delivery state most of
// its messages are in.
#pragma once

#include <cstdint>

#include "stat/scan/queue_stats.h"

// Status codes outside 0 to 10 count together, after every known code.
constexpr int kOtherState = kStatusCategories;

struct MainState {
  int code = -1;            // 0 to 10, kOtherState; -1: no message has a state
  std::uint32_t count = 0;  // messages in it
};

// The state most messages of the row are in; of states with as many, the
// lower code (waiting before any failure, failures in the catalogue's
// order, other last).
MainState MainStateOf(const DestinationStats& row);
