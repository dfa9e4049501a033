/*
 * Parses monitoring-plugin range thresholds and turns them back into text. ParseThreshold fills
 * the fields, Alerts tests a value against them, Scaled rewrites the range for performance data
 * and InWords describes it for a status line. Each of the other methods treats a Threshold whose
 * given is false as absent.
 */
#include "stat/view/threshold.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>

namespace {

// A number as the monitoring plugins write one: sign, digits and dots, an
// exponent.
const char kValue[] = "[-+]?[0-9.]+(?:e[-+]?[0-9.]+)?";

// True only when strtod used up the whole text and the result is finite, so forms the regex lets
// through, such as "1.2.3", are refused here.
bool ToNumber(const std::string& text, double* number) {
  char* end = nullptr;
  *number = std::strtod(text.c_str(), &end);
  return end && *end == '\0' && std::isfinite(*number);
}

std::string Number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.15g", value);
  return text;
}

}  // namespace

bool ParseThreshold(const std::string& given, Threshold* threshold, std::string* problem) {
  *threshold = Threshold();
  threshold->text = given;
  std::string text;
  // Spaces and tabs are dropped before matching, so "10 : 20" reads as "10:20".
  for (const char c : given)
    if (c != ' ' && c != '\t') text += c;
  static const std::regex form(std::string("^@?(") + kValue + "|~)?(:(" + kValue + ")?)?$");
  // The regex alone would take "@" or ":" with no number at all, so a digit or ~ is required too.
  const bool anyNumber = text.find_first_of("0123456789~") != std::string::npos;
  if (!anyNumber || !std::regex_match(text, form)) {
    *problem =
        "'" + given + "' is not a threshold: a number, or a range [@][start:][end] with ~ for minus infinity";
    return false;
  }
  std::size_t at = 0;
  if (text[at] == '@') {
    threshold->alertInside = true;
    ++at;
  }
  if (at < text.size() && text[at] == '~') {
    threshold->startInfinite = true;
    ++at;
  }
  bool valid = false;
  // After a colon the end is plus infinity unless a number follows, and an empty start stays 0:
  // "10:" alerts below 10.
  const std::size_t colon = text.find(':', at);
  if (colon != std::string::npos) {
    if (colon > at && !ToNumber(text.substr(at, colon - at), &threshold->start)) {
      *problem = "'" + given + "' has a start that is no number";
      return false;
    }
    threshold->endInfinite = true;
    at = colon + 1;
    valid = true;
  }
  // With no colon the rest is the end and the start stays 0, so "10" alerts outside 0 to 10.
  if (at < text.size()) {
    if (!ToNumber(text.substr(at), &threshold->end)) {
      *problem = "'" + given + "' has an end that is no number";
      return false;
    }
    threshold->endInfinite = false;
    valid = true;
  }
  if (!valid || (!threshold->startInfinite && !threshold->endInfinite && threshold->start > threshold->end)) {
    *problem = "'" + given + "' is not a threshold: its start lies above its end";
    return false;
  }
  threshold->given = true;
  return true;
}

bool Threshold::Alerts(double value) const {
  if (!given) return false;
  bool within = true;
  if (!startInfinite && value < start) within = false;
  if (!endInfinite && value > end) within = false;
  // For example, 25 against "10:20" lies outside, so it alerts, but against "@10:20" it does not.
  return alertInside ? within : !within;
}

std::string Threshold::Scaled(double scale) const {
  if (!given) return std::string();
  std::string text = alertInside ? "@" : "";
  if (startInfinite)
    text += "~:";
  else if (start != 0 || endInfinite)
    text += Number(start * scale) + ":";
  if (!endInfinite) text += Number(end * scale);
  return text;
}

std::string Threshold::InWords(const std::string& unit) const {
  const std::string from = Number(start) + unit;
  const std::string to = Number(end) + unit;
  if (alertInside) {
    if (startInfinite && endInfinite) return "always";
    if (startInfinite) return "at or below " + to;
    if (endInfinite) return "at or above " + from;
    return "inside " + from + " to " + to;
  }
  if (startInfinite) return endInfinite ? "never" : "above " + to;
  if (endInfinite) return "below " + from;
  if (start == 0) return "above " + to;  // a count is never below 0
  return "outside " + from + " to " + to;
}
