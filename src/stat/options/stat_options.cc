/*
 * Turns twqueuestat's command line into StatOptions in three stages. Declare registers every
 * option with CLI11. Some options write straight into the options; others write raw texts into a
 * Given, whose validators refuse bad words while parsing. After a clean parse, Problem looks
 * across options for empty names, repeated labels and pairs that cannot go together. Only then
 * does Convert turn the checked texts into values, so its parsers never see a text they refuse.
 * Every failure goes through SayUsageError, which guesses the format from the raw words because
 * the parse itself may not have finished.
 */
#include "stat/options/stat_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <vector>

#include "platform/platform.h"
#include "report/console_text.h"

namespace {

// Counts and minutes: digits only, and small enough to compare with any
// count, so that the message names the problem plainly.
const CLI::Validator kWholeNumber(
    [](std::string& text) -> std::string {
      // The || chain stops at the first failing test, and at most 15 digits stays far inside a
      // 64-bit integer. For example, '007' passes, while '', '-3' and '1.5' fail on the character
      // test.
      if (text.empty() || text.size() > 15 || text.find_first_not_of("0123456789") != std::string::npos)
        return "'" + text + "' is not a whole number of 0 or more (at most 15 digits)";
      // CLI11 takes an empty string to mean the text passed.
      return std::string();
    },
    "", "whole number");

// Seconds of a time between scans or a timeout: at least one, at most a
// year. A number past it would overflow the clocks it is added to.
const CLI::Validator kSeconds(
    [](std::string& text) -> std::string {
      // The length and digit tests come before std::stoll, so stoll only ever sees up to 9 digits
      // and cannot go out of range. For example, '0' fails as below 1 and '60' passes.
      if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos ||
          std::stoll(text) < 1 || std::stoll(text) > kLongestSeconds)
        return "'" + text + "' is not a number of seconds from 1 to " + std::to_string(kLongestSeconds) +
               " (a year)";
      return std::string();
    },
    "", "seconds");

// NAME=VALUE, NAME as Prometheus takes a label name and none that the tool
// or Prometheus gives a meaning of its own, VALUE any text.
bool ParseLabel(const std::string& text, Label* label, std::string* problem) {
  // Splits at the first '=', so a value may hold '=' itself: 'site=a=b' gives name 'site' and
  // value 'a=b'. With no '=', substr(0, npos) takes the whole text as the name and the test below
  // refuses it.
  const std::size_t equals = text.find('=');
  label->name = text.substr(0, equals);
  label->value = equals == std::string::npos ? "" : text.substr(equals + 1);
  const std::string& name = label->name;
  // An empty name fails at once. The first character may not be a digit, and every character must
  // be an ASCII letter, a digit or an underscore.
  const bool nameOkay =
      !name.empty() && !(name[0] >= '0' && name[0] <= '9') &&
      name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") ==
          std::string::npos;
  // rfind("__", 0) == 0 is a starts-with test: Prometheus reserves names that begin with two
  // underscores.
  if (equals == std::string::npos || !nameOkay || name.rfind("__", 0) == 0) {
    *problem = "'" + text +
               "' is not NAME=VALUE with a label name of letters, digits and _ (not first a digit, "
               "nor __ first)";
    return false;
  }
  // The comparison is exact and case-sensitive, so 'State' passes where 'state' is refused.
  for (const char* own : {"destination", "destination_hex", "state", "kind", "filters"})
    if (name == own) {
      *problem = "'" + name + "' is a label of the tool's own";
      return false;
    }
  // A histogram's buckets and a summary's quantiles.
  for (const char* reserved : {"le", "quantile"})
    if (name == reserved) {
      *problem = "'" + name + "' is a label Prometheus keeps for itself";
      return false;
    }
  return true;
}

// A value a parser of ours takes, the parser's words saying what is wrong
// with one it does not.
template <typename Value>
CLI::Validator ParsedBy(bool (*parse)(const std::string&, Value*, std::string*), const char* name) {
  // Wraps a parser of the form parse(text, &value, &problem) as a CLI11 validator. The value goes
  // into a throwaway local and only success matters here; Convert later parses the same text again
  // into the real field.
  return CLI::Validator(
      [parse](std::string& text) -> std::string {
        Value value{};
        std::string problem;
        return parse(text, &value, &problem) ? std::string() : problem;
      },
      "", name);
}

// A threshold: a number, or a range in the monitoring-plugins' format.
const CLI::Validator kRange = ParsedBy(ParseThreshold, "range");
// Each validator checks with the very parser Convert later uses, so the check and the conversion
// agree on what is valid.
const CLI::Validator kDuration = ParsedBy(ParseDuration, "duration");
const CLI::Validator kStates = ParsedBy(ParseStateList, "states");
const CLI::Validator kLabel = ParsedBy(ParseLabel, "label");

// Options that make no sense together, each pair with the reason said.
// An option as a conflict names it, and whether the command line has it.
struct Asked {
  std::string name;
  bool given;
};
struct Conflict {
  // A pair is refused only when both of its sides are given.
  Asked first, second;
  // Appended to the message after the two names.
  const char* why;
};

// The thresholds, each with its option's names and help.
struct ThresholdOption {
  // CLI11's comma-separated form, short name first; GivesThreshold splits the same text.
  const char* names;
  // Points into the CheckRules handed to ThresholdOptions, so the table is usable only while that
  // object lives.
  Threshold* value;
  const char* help;
};
// Must equal the number of entries ThresholdOptions returns; it also sizes Given's two threshold
// arrays.
constexpr std::size_t kThresholds = 6;

// Builds the table fresh for the rules it gets: Convert's real ones, or a throwaway in
// GivesThreshold that only the names are read from.
std::array<ThresholdOption, kThresholds> ThresholdOptions(CheckRules* check) {
  return {{
      {"-w,--warning", &check->warning, "Check, PRTG: WARNING when the queue's messages are outside RANGE"},
      {"-c,--critical", &check->critical,
       "Check, PRTG: CRITICAL when the queue's messages are outside RANGE"},
      {"-W,--domain-warning", &check->domainWarning,
       "Check, PRTG: WARNING when the largest destination's messages are outside RANGE"},
      {"-C,--domain-critical", &check->domainCritical,
       "Check, PRTG: CRITICAL when the largest destination's messages are outside RANGE"},
      {"--age-warning", &check->ageWarning,
       "Check, PRTG: WARNING when the oldest message's minutes of waiting are outside RANGE"},
      {"--age-critical", &check->ageCritical,
       "Check, PRTG: CRITICAL when the oldest message's minutes of waiting are outside RANGE"},
  }};
}

// Declare offers these words as the only values --sort accepts, and Convert maps the chosen word
// back, so Given's default "count" must be among them.
const std::pair<const char*, SortKey> kSortKeys[] = {
    {"count", SortKey::Count}, {"oldest", SortKey::Oldest}, {"name", SortKey::Name}};

// What the command line gave as text, before it is converted.
struct Given {
  // These defaults stand when the option is absent: the text format and count order.
  std::string formatName = "text";
  // Kept so that Problem and Convert can tell whether --format was given at all, which formatName
  // cannot show when "text" is written out.
  CLI::Option* format = nullptr;
  std::string sort = "count";
  std::vector<std::string> states;
  std::string olderThan, newerThan;
  std::vector<std::string> labels;
  std::array<std::string, kThresholds> thresholds;
  // Index-aligned with thresholds and with ThresholdOptions' table; Convert parses an entry only
  // when its option was counted.
  std::array<CLI::Option*, kThresholds> thresholdOptions = {};
  // --watch may come without a value, so the option itself is needed to tell a bare --watch from
  // --watch 30.
  CLI::Option* watch = nullptr;
};

void Declare(CLI::App& app, StatOptions* options, Given* given) {
  app.set_version_flag("-V,--version", "twqueuestat " TWQ_VERSION);
  app.add_option("--queue", options->queue,
                 "Read the command files (*.MAI) of this folder instead of the server's outbound queue")
      ->type_name("DIR");
  std::vector<std::string> formats;
  // The accepted --format words come from the format table, so a new format becomes a valid choice
  // here with no other change.
  for (const Format& format : Formats()) formats.push_back(format.name);
  given->format = app.add_option("--format", given->formatName, FormatsHelp())
                      ->check(CLI::IsMember(formats))
                      ->type_name("FORMAT");
  std::vector<std::string> sorts;
  for (const auto& sort : kSortKeys) sorts.push_back(sort.first);
  app.add_option("--sort", given->sort, "Order of the destinations: count (the default), oldest or name")
      ->check(CLI::IsMember(sorts))
      ->type_name("KEY");
  app.add_option("--top", options->top,
                 "Show the N largest and the N oldest destinations, and the rest as one row")
      ->check(kWholeNumber)
      ->type_name("N");
  app.add_option("--output", options->output,
                 "Write to FILE instead of standard output: a new file put in place once it is whole")
      ->type_name("FILE");
  app.add_option("-t,--timeout", options->timeout,
                 "End the run after SECONDS, the output's opening and writing included, with what it could "
                 "read said (default for check and prtg: 30)")
      ->check(kSeconds)
      ->type_name("SECONDS");
  app.add_option("--perfdata-destinations", options->check.perfdataDestinations,
                 "Check: performance data for each of the N largest destinations too")
      ->check(kWholeNumber)
      ->type_name("N");
  // With allow_extra_args(false) each --domain takes one pattern, and several are given by
  // repeating the option.
  app.add_option("--domain", options->filter.domains,
                 "Only messages for destinations that match PATTERN (* and ? wildcards, letter case "
                 "ignored); repeat it for more")
      ->type_name("PATTERN")
      ->allow_extra_args(false);
  app.add_option("--older-than", given->olderThan,
                 "Only messages that have waited DURATION or longer (90s, 45m, 6h, 2d)")
      ->check(kDuration)
      ->type_name("DURATION");
  app.add_option("--newer-than", given->newerThan, "Only messages that have waited less than DURATION")
      ->check(kDuration)
      ->type_name("DURATION");
  app.add_option("--state", given->states,
                 "Only messages in these states: status codes and ranges (0,3-5), and unprocessed or "
                 "its kinds (no_destination, unreadable, busy, not_a_file, vanished)")
      ->check(kStates)
      ->type_name("LIST")
      ->allow_extra_args(false);
  app.add_flag("--list", options->list,
               "A line per matching message: its command file's path, destination, state, times and size");
  app.add_option(
         "--label", given->labels,
         "Add NAME=VALUE to every Prometheus series, the JSON and a check's line, to tell queues apart; "
         "repeat it for more")
      ->check(kLabel)
      ->type_name("NAME=VALUE")
      ->allow_extra_args(false);
  app.add_flag(
      "--states", options->states,
      "The table shows a column per delivery state (status code 0 to 10, other) instead of the ages");
  app.add_flag("--event-log", options->eventLog,
               "Leave an event in the system's log (Windows: the Application log, source twqueuestat; Linux: "
               "syslog): a check's verdict every time, any other run's failure");
  app.add_flag("--print0", options->print0,
               "A list of the matching messages' paths alone, each ended by a zero byte (for xargs -0)");
  // expected(0, 1) lets --watch stand alone; Convert then supplies 10 seconds when no value came
  // with it.
  given->watch = app.add_option("--watch", options->watch,
                                "Scan again every SECONDS (default 10) until interrupted, showing "
                                "each destination's change and drain rate")
                     ->check(kSeconds)
                     ->type_name("[SECONDS]")
                     ->expected(0, 1);
  // The threshold texts go into given, not into CheckRules; Convert parses them after Problem has
  // passed the command line.
  const auto thresholds = ThresholdOptions(&options->check);
  for (std::size_t i = 0; i < kThresholds; ++i)
    given->thresholdOptions[i] = app.add_option(thresholds[i].names, given->thresholds[i], thresholds[i].help)
                                     ->type_name("RANGE")
                                     ->check(kRange);
}

// Whether the words give a threshold, for a command line that cannot be
// parsed whole.
bool GivesThreshold(int argc, char** argv) {
  // Throwaway rules: only the option names of the table are read.
  CheckRules rules;
  for (int i = 1; i < argc; ++i)
    for (const ThresholdOption& threshold : ThresholdOptions(&rules)) {
      const std::string names = threshold.names;
      // Walks the comma-separated names: '-w,--warning' yields '-w', then '--warning', and the
      // break ends the walk after the last name.
      for (std::size_t at = 0; at < names.size();) {
        const std::size_t comma = names.find(',', at);
        const std::string name =
            names.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        // The match is by prefix, so words with attached values, such as '-w5' or '--warning=10',
        // count as well.
        if (std::strncmp(argv[i], name.c_str(), name.size()) == 0) return true;
        if (comma == std::string::npos) break;
        at = comma + 1;
      }
    }
  return false;
}

// The format the words ask for, for a command line that cannot be parsed
// whole: --format's, else the check's where a threshold is given.
const Format& AskedFormat(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    const Format* format = nullptr;
    // Both '--format NAME' and '--format=NAME' are recognised. The first word that names a known
    // format wins, and an unknown name is passed over.
    if (word == "--format" && i + 1 < argc) format = FindFormat(argv[i + 1]);
    if (word.rfind("--format=", 0) == 0) format = FindFormat(word.substr(9));
    if (format) return *format;
  }
  // Without a usable --format, any threshold word picks the check format so that it can give its
  // own answer. Otherwise the first format is used, the same default StatOptions starts with.
  return GivesThreshold(argc, argv) ? CheckFormat() : Formats()[0];
}

// What a command line that parses asks for that cannot be done, in words;
// empty when nothing.
std::string Problem(const CLI::App& app, const StatOptions& options, const Given& given) {
  // A check is asked for when any threshold option appeared, whatever format is named.
  const bool check = std::any_of(given.thresholdOptions.begin(), given.thresholdOptions.end(),
                                 [](const CLI::Option* option) { return option->count() > 0; });
  // The count tells an explicit empty value, such as --output "", apart from an absent option,
  // which also leaves the name empty.
  if (app.count("--output") > 0 && options.output.empty()) return "--output: the file name is empty";
  // An empty folder name would read as "the server's queue": never what
  // was asked.
  if (app.count("--queue") > 0 && options.queue.empty()) return "--queue: the folder name is empty";
  const bool watchGiven = given.watch->count() > 0;
  if (std::any_of(options.filter.domains.begin(), options.filter.domains.end(),
                  [](const std::string& pattern) { return pattern.empty(); }))
    return "--domain: the pattern is empty (* takes every destination)";
  // Two values of one label: a collector would refuse every series.
  std::vector<std::string> labelNames;
  // Names are cut at the first '=', as ParseLabel cuts them. So 'a=1' and 'a=2' clash, but 'a' and
  // 'A' do not.
  for (const std::string& text : given.labels) {
    const std::string name = text.substr(0, text.find('='));
    if (std::find(labelNames.begin(), labelNames.end(), name) != labelNames.end())
      return "--label: '" + name + "' is given twice";
    labelNames.push_back(name);
  }
  const bool formatGiven = given.format->count() > 0;
  const Format* format = FindFormat(given.formatName);
  const std::string named = "--format " + given.formatName;
  // list counts --print0 too, so every --list conflict also catches --print0. judging and
  // notJudging count only an explicit --format, so the default format sets off neither; each
  // Asked's name is the text shown in the message.
  const Asked list{"--list", options.list || options.print0}, print0{"--print0", options.print0},
      watching{"--watch", watchGiven}, threshold{"a threshold", check}, anyFormat{"--format", formatGiven},
      numbersOnly{named, format && !format->listLine},
      judging{named, formatGiven && format && format->answering.judges},
      notJudging{named, formatGiven && format && !format->answering.judges},
      anySort{"--sort", app.count("--sort") > 0}, oldest{"--sort oldest", given.sort == "oldest"},
      top{"--top", app.count("--top") > 0}, output{"--output", app.count("--output") > 0},
      timeout{"--timeout", app.count("--timeout") > 0}, states{"--states", options.states},
      notText{named, given.formatName != "text"};
  // The pairs are checked in this order and only the first clash is reported. For example, '--list
  // -w 10' gives "--list and a threshold cannot go together: a check judges counts, not a list".
  const Conflict conflicts[] = {
      {list, threshold, "a check judges counts, not a list"},
      {list, watching, "a list is of one scan"},
      {list, anySort, "a list follows the queue folder's order"},
      {list, top, "a list shows every matching message"},
      {print0, anyFormat, "the paths ended by zero bytes are a format of their own"},
      {list, numbersOnly, "that format holds numbers, not messages"},
      {watching, threshold, "a check answers once"},
      {threshold, notJudging, "that format takes no thresholds"},
      {watching, anyFormat, "the watch is a table for people"},
      {judging, watching, "a monitoring system's answer is of one scan"},
      {watching, output, "the watch writes to a terminal or a log as it goes"},
      {watching, oldest, "the watch orders by count or by name"},
      {watching, timeout, "a watch runs until it is interrupted"},
      {states, notText, "the states are columns of the text table; the other formats carry every state"},
      {states, threshold, "a check answers in a line, not a table"},
      {states, list, "a list gives each message's own state"},
      {states, watching, "the watch shows how counts change"},
  };
  for (const Conflict& conflict : conflicts)
    if (conflict.first.given && conflict.second.given)
      return conflict.first.name + " and " + conflict.second.name + " cannot go together: " + conflict.why;
  return "";
}

// The texts into values; each has passed its option's check.
void Convert(const CLI::App& app, const Given& given, StatOptions* options) {
  // The validators have already accepted every text parsed below, so problem is filled for nothing
  // and never read.
  std::string problem;
  if (app.count("--older-than") > 0) {
    ParseDuration(given.olderThan, &options->filter.olderThan, &problem);
    options->filter.olderText = given.olderThan;
  }
  if (app.count("--newer-than") > 0) {
    ParseDuration(given.newerThan, &options->filter.newerThan, &problem);
    options->filter.newerText = given.newerThan;
  }
  // Every --state word is parsed into the one filter, in the order given.
  for (const std::string& list : given.states) ParseStateList(list, &options->filter, &problem);
  for (const std::string& text : given.labels) {
    Label label;
    ParseLabel(text, &label, &problem);
    options->labels.push_back(label);
  }
  const auto thresholds = ThresholdOptions(&options->check);
  for (std::size_t i = 0; i < kThresholds; ++i)
    if (given.thresholdOptions[i]->count() > 0)
      ParseThreshold(given.thresholds[i], thresholds[i].value, &problem);
  // --print0 implies the list, the same rule Problem applied when it counted --print0 as --list.
  options->list = options->list || options->print0;
  // A bare --watch leaves no result, or an empty one, and then 10 seconds is used; --watch 30
  // keeps 30.
  const bool watchValue = !given.watch->results().empty() && !given.watch->results().front().empty();
  if (given.watch->count() > 0 && !watchValue) options->watch = 10;
  options->format = FindFormat(given.formatName);
  // A threshold without --format asks for the monitoring plugin's check.
  if (given.format->count() == 0 && options->check.Given()) options->format = &CheckFormat();
  // given.sort has passed IsMember, so exactly one entry matches and options->sort is always set.
  for (const auto& sort : kSortKeys)
    if (given.sort == sort.first) options->sort = sort.second;
}

// A usage error: its one line, with where the options are told, on
// standard error; a format that answers a monitoring system answers it in
// its output too (the check's UNKNOWN line, PRTG's error), with its own
// status. The status otherwise: 3.
int SayUsageError(const std::string& problem, const Format& format) {
  // The line goes to standard error whatever the format.
  PrintText(stderr, "twqueuestat: %s (twqueuestat --help lists the options)\n", problem.c_str());
  // A format that reports no failure in its output, or has no writer for one, ends with
  // kCheckUnknown.
  if (!format.answering.failureInOutput || !format.writeFailed) return kCheckUnknown;
  platform::WriteText(
      stdout, FailedTextOf(format, {problem, static_cast<std::int64_t>(std::time(nullptr)), nullptr}));
  return format.answering.failureStatus;
}

}  // namespace

const Format& StatOptions::Writes() const {
  // --print0 overrides --format; Problem already refuses the two together.
  if (print0) return kPathsFormat;
  return *format;
}

ViewShape StatOptions::Shape() const {
  ViewShape shape;
  shape.sort = sort;
  // A negative top means the option was not given, so the format's default applies; an explicit 0
  // is kept.
  shape.top = top >= 0 ? top : Writes().defaultTop;
  shape.filter = &filter;
  // Thresholds reach the view only when the format judges, so with any other format they have no
  // effect.
  shape.check = Answers().judges ? &check : nullptr;
  shape.stateColumns = states;
  shape.labels = &labels;
  return shape;
}

bool ParseStatOptions(int argc, char** argv, StatOptions* options, int* exitStatus) {
  CLI::App app(
      "The outbound queue of a Tarnwick mail server in numbers: messages, delivery states and ages "
      "per destination.",
      "twqueuestat");
  app.footer(
      "The queue: the server's outbound queue, found through the registry of the Wine prefix in WINEPREFIX "
      "(else ~/.wine) on Linux, of this machine on Windows; or the folder --queue names.\n"
      "RANGE: a number or [@][start:][end], as the monitoring plugins take it: 10 alerts above 10, 10: below "
      "10, ~:10 above 10 (~ is minus infinity), 10:20 outside 10 to 20, @10:20 inside it.\n"
      "Exit status: 0 done; 1 the queue could not be read, the counts are incomplete or the output could not "
      "be written; 3 a bad command line. --format check: 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN (every "
      "failure of its own). --format prtg: 0 whenever it wrote its document, the OK and the error form "
      "alike.");
  Given given;
  Declare(app, options, &given);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // CLI11 reports --help and --version as parse errors with exit code 0; app.exit prints their
    // text and returns that code.
    if (error.get_exit_code() == 0) {  // --help, --version
      *exitStatus = app.exit(error);
      return false;
    }
    *exitStatus = SayUsageError(error.what(), AskedFormat(argc, argv));
    return false;
  }
  // The cross-option checks run only after a clean parse, and Convert only after they pass, so
  // Convert can count on valid texts.
  const std::string problem = Problem(app, *options, given);
  if (!problem.empty()) {
    *exitStatus = SayUsageError(problem, AskedFormat(argc, argv));
    return false;
  }
  Convert(app, given, options);
  return true;
}
