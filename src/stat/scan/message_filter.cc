/*
 * Parses durations and --state lists into a MessageFilter, and judges each message the scan sees
 * against it. Judge tries the domain, age and state tests in that order, and the first test that
 * rules a message out ends with LeaveOut. A message that was unreadable or busy gets CannotTell
 * where only its unknown destination or status code would decide. FilteredBy wraps Judge as the
 * scan's keep hook, and FiltersInWords describes the same filter for people.
 */
#include "stat/scan/message_filter.h"

#include <algorithm>

#include "common/ascii.h"
#include "queue/queue_message.h"

namespace {

// Whole numbers of at most 9 digits: a duration or a code is never near
// the limits of the arithmetic done with it.
bool SmallNumber(std::string_view digits, std::int64_t* value) {
  // At most 999,999,999: even multiplied by a day's 86400 seconds, that stays far inside int64.
  if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos)
    return false;
  *value = 0;
  for (const char c : digits) *value = *value * 10 + (c - '0');
  return true;
}

std::int64_t UnitSeconds(char unit) {
  switch (unit) {
    case 's': return 1;
    case 'm': return 60;
    case 'h': return 3600;
    case 'd': return 86400;
    default: return 0;
  }
}

}  // namespace

bool ParseDuration(const std::string& text, std::int64_t* seconds, std::string* problem) {
  *seconds = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    // Each part is digits followed by one unit letter. For "1h30m", the first pass finds 'h' at 1
    // and adds 1 × 3600. The next starts at 2, finds 'm' at 4 and adds 30 × 60, for 5400 seconds.
    const std::size_t unit = text.find_first_not_of("0123456789", at);
    std::int64_t count = 0;
    const std::int64_t each = unit == std::string::npos ? 0 : UnitSeconds(text[unit]);
    // unit == at means a letter with no digits before it. each == 0 means the digits run to the
    // end with no unit, or the letter is not s, m, h or d.
    if (unit == at || each == 0 || !SmallNumber(std::string_view(text).substr(at, unit - at), &count)) {
      *problem = "'" + text + "' is not a duration such as 90s, 45m, 6h or 2d";
      return false;
    }
    *seconds += count * each;
    at = unit + 1;
    // The total is checked after every part, so it never gets near overflow however many parts
    // follow.
    if (*seconds > kLongestSeconds) {
      *problem = "'" + text + "' is longer than a year (366d)";
      return false;
    }
  }
  // An empty text skips the loop, and would otherwise pass as zero seconds.
  if (text.empty()) {
    *problem = "the duration is empty (90s, 45m, 6h, 2d)";
    return false;
  }
  return true;
}

bool ParseStateList(const std::string& text, MessageFilter* filter, std::string* problem) {
  std::size_t at = 0;
  // A do loop parses an empty text, or the empty item after a trailing comma, once, and rejects it
  // as no state. A continue below still tests the loop's condition.
  do {
    const std::size_t comma = text.find(',', at);
    const std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    // With no comma left, at moves past the end, so this item is the last.
    at = comma == std::string::npos ? text.size() + 1 : comma + 1;
    const std::size_t dash = item.find('-');
    StateRange range;
    if (ascii::EqualNoCase(item, "unprocessed")) {
      // "unprocessed" turns on every kind at once.
      for (bool& kind : filter->kinds) kind = true;
      continue;
    }
    bool known = false;
    for (int kind = 0; kind < kUnprocessedKinds; ++kind)
      if (ascii::EqualNoCase(item, kUnprocessedKindKeys[kind])) known = filter->kinds[kind] = true;
    if (known) continue;
    // A lone number is a range of one code: "3" gives 3-3. With a dash, both sides must be numbers
    // and in order, so "5-3" and "-3" fail.
    if (dash == std::string::npos ? SmallNumber(item, &range.first) && SmallNumber(item, &range.last)
                                  : SmallNumber(std::string_view(item).substr(0, dash), &range.first) &&
                                        SmallNumber(std::string_view(item).substr(dash + 1), &range.last) &&
                                        range.first <= range.last) {
      filter->codes.push_back(range);
      continue;
    }
    std::string kinds;
    for (const char* key : kUnprocessedKindKeys) kinds += std::string(", ") + key;
    *problem = "'" + item + "' in '" + text +
               "' is no state: a status code (3), a range of them (3-5), unprocessed" + kinds;
    return false;
  } while (at <= text.size());
  // Only a list accepted whole is kept for the words and turns state filtering on.
  filter->stateTexts.push_back(text);
  filter->byState = true;
  return true;
}

bool DomainMatches(std::string_view pattern, std::string_view name) {
  return ascii::MatchesWildcard(name, pattern);
}

Verdict Judge(const MessageFilter& filter, const SeenMessage& message) {
  // Each filter says yes, no, or that it cannot tell; any no leaves the
  // message out.
  const bool contentUnknown = !message.named && (message.kind == UnprocessedKind::Unreadable ||
                                                 message.kind == UnprocessedKind::Busy);
  // Collects CannotTell from the domain and state tests. It counts only if no later test leaves
  // the message out.
  bool unknown = false;
  if (!filter.domains.empty()) {
    if (message.named) {
      const std::string& name = message.file.destinationDomain;
      if (std::none_of(filter.domains.begin(), filter.domains.end(),
                       [&name](const std::string& pattern) { return DomainMatches(pattern, name); }))
        return Verdict::LeaveOut;
    } else if (contentUnknown) {
      // Its destination is not known, so no pattern can be said to fail.
      unknown = true;
    } else {
      return Verdict::LeaveOut;
    }
  }
  if (filter.ByAge()) {
    // An age filter needs a queued time: a message without one is left out, never undecided.
    if (!message.queued.known) return Verdict::LeaveOut;
    // olderThan includes an equal age and newerThan excludes it. With both at 3600, a message of
    // exactly 3600 s is older, not newer.
    if (filter.olderThan >= 0 && message.age < filter.olderThan) return Verdict::LeaveOut;
    if (filter.newerThan >= 0 && message.age >= filter.newerThan) return Verdict::LeaveOut;
  }
  if (filter.byState) {
    if (message.named) {
      const std::int64_t code = message.file.statusCode;
      if (std::none_of(filter.codes.begin(), filter.codes.end(),
                       [code](const StateRange& range) { return code >= range.first && code <= range.last; }))
        return Verdict::LeaveOut;
    } else if (!filter.kinds[static_cast<int>(message.kind)]) {
      // A message of a kind not listed may still hold a listed status code if its content is
      // unknown. That makes it CannotTell only when codes were given.
      if (!contentUnknown || filter.codes.empty()) return Verdict::LeaveOut;
      unknown = true;
    }
  }
  // CannotTell only when no test said no.
  return unknown ? Verdict::CannotTell : Verdict::Count;
}

std::string FiltersInWords(const MessageFilter& filter, std::string (*shown)(std::string_view)) {
  // A lambda without captures converts to a function pointer; it shows every text unchanged.
  if (!shown) shown = [](std::string_view text) { return std::string(text); };
  std::string words;
  // Joins the parts with "; ", with none before the first.
  auto add = [&words](const std::string& part) { words += (words.empty() ? "" : "; ") + part; };
  if (!filter.domains.empty()) {
    std::string domains = "domain ";
    for (std::size_t i = 0; i < filter.domains.size(); ++i)
      domains += (i ? " or " : "") + shown(filter.domains[i]);
    add(domains);
  }
  if (filter.olderThan >= 0) add("older than " + filter.olderText);
  if (filter.newerThan >= 0) add("newer than " + filter.newerText);
  if (filter.byState) {
    std::string states = "state ";
    for (std::size_t i = 0; i < filter.stateTexts.size(); ++i)
      states += (i ? "," : "") + shown(filter.stateTexts[i]);
    add(states);
  }
  return words;
}

ScanHooks FilteredBy(const MessageFilter& filter) {
  ScanHooks hooks;
  // With no filter, keep stays empty and the scan counts every file. The lambda holds the filter
  // by reference.
  if (filter.Any()) hooks.keep = [&filter](const SeenMessage& message) { return Judge(filter, message); };
  return hooks;
}
