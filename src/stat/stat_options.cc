/*
 * Turns twqueuestat's command line into a StatOptions using CLI11, and reports bad input in a form
 * a monitoring system can read. Most options bind straight into StatOptions fields. Format and
 * sort are checked strings that are mapped to enums after parsing. The six thresholds are held as
 * text and parsed into their fields only once the whole line has parsed. Every failure ends with
 * kCheckUnknown and the usage on standard error; when a threshold option appears among the
 * arguments, a QUEUE UNKNOWN line goes to standard output too.
 */
#include "stat/stat_options.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstring>
#include <map>

namespace {

// Counts and minutes: digits only, and small enough to compare with any
// count, so that the message names the problem plainly.
const CLI::Validator kWholeNumber(
    [](std::string& text) -> std::string {
      // Fifteen digits stay below 10^15, far inside long long, so the conversion that follows
      // cannot overflow; a sign fails as a non-digit, so -1, the fields' "not given" value, cannot
      // be typed.
      if (text.empty() || text.size() > 15 || text.find_first_not_of("0123456789") != std::string::npos)
        return "'" + text + "' is not a whole number of 0 or more (at most 15 digits)";
      return std::string();
    },
    "", "whole number");

// A threshold: a number, or a range in the monitoring-plugins' format.
const CLI::Validator kRange(
    [](std::string& text) -> std::string {
      Threshold threshold;
      std::string problem;
      // The Threshold here is thrown away: this only tests the text, so a bad range fails inside
      // CLI11's parse with ParseThreshold's own message.
      return ParseThreshold(text, &threshold, &problem) ? std::string() : problem;
    },
    "", "range");

}  // namespace

bool ParseStatOptions(int argc, char** argv, StatOptions* options, int* exitStatus) {
  CLI::App app(
      "The outbound queue of a Tarnwick mail server in numbers: messages, delivery states and ages "
      "per destination.",
      "twqueuestat");
  app.set_version_flag("-V,--version", "twqueuestat " TWQ_VERSION);
  app.add_option("--queue", options->queue,
                 "Read the command files (*.MAI) of this folder instead of the server's outbound queue")
      ->type_name("DIR");
  std::string format = "text";
  app.add_option("--format", format,
                 "Output: text (a table, the default), json, csv, or prometheus (the text exposition format)")
      ->check(CLI::IsMember({"text", "json", "csv", "prometheus"}))
      ->type_name("FORMAT");
  std::string sort = "count";
  app.add_option("--sort", sort, "Order of the destinations: count (the default), oldest or name")
      ->check(CLI::IsMember({"count", "oldest", "name"}))
      ->type_name("KEY");
  app.add_option("--top", options->top, "Show only the first N destinations")
      ->check(kWholeNumber)
      ->type_name("N");
  app.add_option("--output", options->output,
                 "Write to FILE instead of standard output: a new file put in place once it is whole")
      ->type_name("FILE");
  app.add_option("-t,--timeout", options->timeout,
                 "End the run after SECONDS with what it could read said (default in a check: 30)")
      ->check(kWholeNumber)
      ->type_name("SECONDS");
  app.add_option("--perfdata-destinations", options->perfdataDestinations,
                 "Check: performance data for each of the N largest destinations too")
      ->check(kWholeNumber)
      ->type_name("N");
  // One table serves both the option registration below and asksForCheck, so a threshold option
  // added here also counts as asking for a check.
  const struct {
    const char* names;
    Threshold* value;
    const char* help;
  } thresholds[] = {
      {"-w,--warning", &options->warning, "Check: WARNING when the queue's messages are outside RANGE"},
      {"-c,--critical", &options->critical, "Check: CRITICAL when the queue's messages are outside RANGE"},
      {"-W,--domain-warning", &options->domainWarning,
       "Check: WARNING when the largest destination's messages are outside RANGE"},
      {"-C,--domain-critical", &options->domainCritical,
       "Check: CRITICAL when the largest destination's messages are outside RANGE"},
      {"--age-warning", &options->ageWarning,
       "Check: WARNING when the oldest message's minutes of waiting are outside RANGE"},
      {"--age-critical", &options->ageCritical,
       "Check: CRITICAL when the oldest message's minutes of waiting are outside RANGE"},
  };
  constexpr std::size_t kThresholds = sizeof thresholds / sizeof thresholds[0];
  // The texts are kept until the parse has finished; each Threshold is filled only then, in the
  // loop near the end.
  std::string thresholdTexts[kThresholds];
  CLI::Option* thresholdOptions[kThresholds];
  for (std::size_t i = 0; i < kThresholds; ++i)
    thresholdOptions[i] = app.add_option(thresholds[i].names, thresholdTexts[i], thresholds[i].help)
                              ->type_name("RANGE")
                              ->check(kRange);
  // Whether the words ask for a check, when they cannot be parsed whole.
  auto asksForCheck = [&] {
    // argv is read raw because a failed parse leaves no option counts; index 0, the program's
    // name, is skipped.
    for (int i = 1; i < argc; ++i)
      for (const auto& threshold : thresholds) {
        std::string names = threshold.names;
        for (std::size_t at = 0; at < names.size();) {
          const std::size_t comma = names.find(',', at);
          const std::string name =
              names.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
          // A prefix match, so attached values count: "--age-warning=30" matches "--age-warning",
          // and "-w5" matches "-w".
          if (std::strncmp(argv[i], name.c_str(), name.size()) == 0) return true;
          if (comma == std::string::npos) break;
          at = comma + 1;
        }
      }
    return false;
  };
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // CLI11 signals --help and --version as parse errors with exit code 0; app.exit prints them
    // and returns that 0.
    if (error.get_exit_code() == 0) {  // --help, --version
      *exitStatus = app.exit(error);
      return false;
    }
    std::fprintf(stderr, "twqueuestat: %s\n\n%s", error.what(), app.help().c_str());
    // A monitoring system reads the first line of standard output, and
    // takes 3 for UNKNOWN.
    if (asksForCheck()) std::printf("QUEUE UNKNOWN - %s\n", error.what());
    *exitStatus = kCheckUnknown;
    return false;
  }
  // Given but empty, as in --output "": the empty default would otherwise quietly mean standard
  // output.
  if (app.count("--output") > 0 && options->output.empty()) {
    std::fprintf(stderr, "twqueuestat: --output: the file name is empty\n\n%s", app.help().c_str());
    if (asksForCheck()) std::printf("QUEUE UNKNOWN - --output: the file name is empty\n");
    *exitStatus = kCheckUnknown;
    return false;
  }
  if (app.count("--queue") > 0 && options->queue.empty()) {
    // An empty folder name would read as "the server's queue": never
    // what was asked.
    std::fprintf(stderr, "twqueuestat: --queue: the folder name is empty\n\n%s", app.help().c_str());
    if (asksForCheck()) std::printf("QUEUE UNKNOWN - --queue: the folder name is empty\n");
    *exitStatus = kCheckUnknown;
    return false;
  }
  const std::map<std::string, OutputFormat> formats = {{"text", OutputFormat::Text},
                                                       {"json", OutputFormat::Json},
                                                       {"csv", OutputFormat::Csv},
                                                       {"prometheus", OutputFormat::Prometheus}};
  const std::map<std::string, SortKey> sorts = {
      {"count", SortKey::Count}, {"oldest", SortKey::Oldest}, {"name", SortKey::Name}};
  for (std::size_t i = 0; i < kThresholds; ++i) {
    std::string problem;  // none: the option's check has passed it
    // Only options that were given are parsed, so the others keep their default, not-given
    // Threshold; the option's check has already accepted the text.
    if (thresholdOptions[i]->count() > 0) ParseThreshold(thresholdTexts[i], thresholds[i].value, &problem);
  }
  // IsMember limited both strings to the maps' keys, so at() always finds them.
  options->format = formats.at(format);
  options->sort = sorts.at(sort);
  return true;
}
