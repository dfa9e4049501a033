// A threshold of a monitoring check in the monitoring-plugins' range
// format, "[@][start:][end]": "10" alerts above 10 (or below 0), "10:" below
// 10, "~:10" above 10, "10:20" outside 10 to 20, "@10:20" inside it. "~"
// stands for minus infinity; an end left out is plus infinity.
#pragma once

#include <string>

struct Threshold {
  bool given = false;
  std::string text;  // as given, for the performance data
  bool alertInside = false;
  bool startInfinite = false;
  bool endInfinite = true;
  double start = 0;
  double end = 0;

  // Whether `value` raises the alert.
  bool Alerts(double value) const;

  // The range with its numbers multiplied by `scale`, in the same form
  // (minutes given, seconds in the performance data).
  std::string Scaled(double scale) const;

  // The range in words for a status line: "above 10", "below 10",
  // "outside 10:20", "inside 10:20"; `unit` follows each number.
  std::string InWords(const std::string& unit) const;
};

// Parses `text` as the monitoring-plugins parse a range. False when it is
// none, with *problem saying why.
bool ParseThreshold(const std::string& text, Threshold* threshold, std::string* problem);
