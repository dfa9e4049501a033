// The delivery states and the kinds of what names no destination, in the
// words every output uses.
#pragma once

#include <cstdint>
#include <string>

#include "stat/scan/queue_stats.h"
#include "stat/view/main_state.h"

// A status code's text as the report gives it (0 to 10), or that the code
// is outside the known states.
std::string StatusText(std::int64_t code);

// A state's short phrase for a table cell, "host unreachable": a status
// code 0 to 10, or kOtherState for the codes outside them.
const char* ShortStatusText(int code);

// Why a row's mail waits: its main state's phrase, and the share of the
// row's messages in it when not all are ("host unreachable 33%"); "-"
// when none of them has a state.
std::string WhyText(const DestinationStats& row);

// The label of the row of what --top left out: "(12 more destinations)".
std::string LeftOutLabel(std::size_t destinations);

// Why an entry names no destination, in words: "could not be read".
extern const char* const kUnprocessedKindTexts[kUnprocessedKinds];
