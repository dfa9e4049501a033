// --list: a line per matching message, for the administrator who moves or
// resends them. Written as the scan meets them, so that a list of a
// million messages is never held.
#include <nlohmann/json.hpp>
#include <string>

#include "queue/queue_message.h"
#include "stat/write/name_text.h"
#include "stat/write/state_text.h"
#include "stat/write/time_text.h"
#include "stat/write/writers.h"

namespace {

using json = nlohmann::ordered_json;

std::string StateText(const SeenMessage& message) {
  if (message.named) return StatusText(message.file.statusCode);
  const std::string text = kUnprocessedKindTexts[static_cast<int>(message.kind)];
  switch (message.file.fileState) {
    case CommandFileState::Denied: return text + ": permission denied";
    case CommandFileState::ReadFailed: return text + ": read error";
    default: return text;
  }
}

// The state as --state takes it: the code, or the kind's name.
std::string StateKey(const SeenMessage& message) {
  return message.named ? std::to_string(message.file.statusCode)
                       : kUnprocessedKindKeys[static_cast<int>(message.kind)];
}

std::string Time(const platform::FileTime& time) { return time.known ? IsoTime(time.seconds) : ""; }

std::string Size(const platform::FileFacts& facts) {
  return facts.size >= 0 ? std::to_string(facts.size) : "";
}

const char* const kColumns[] = {"path",       "destination", "state",        "why",
                                "state_text", "queued",      "last_written", "size"};

// A state's short phrase; "-" for what names no destination, whose state
// column gives its kind.
std::string Why(const SeenMessage& message) {
  if (!message.named) return "-";
  const std::int32_t code = message.file.statusCode;
  return ShortStatusText(code >= 0 && code < kStatusCategories ? code : kOtherState);
}

// One line of the text or CSV list: the cells between separators.
template <typename Cells>
void Line(Out& out, const Cells& cells, const char* separator, const char* end) {
  bool first = true;
  for (const auto& cell : cells) {
    if (!first) out << separator;
    out << cell;
    first = false;
  }
  out << end;
}

}  // namespace

void WriteTextListHead(Out& out) { Line(out, kColumns, "\t", "\n"); }

// Tab-separated for people and for cut and awk: a tab or a line break in a
// name shows as '?', so that the lines stay lines. The exact path is in
// JSON Lines and CSV (path_hex where it is not UTF-8) and --print0.
void WriteTextListLine(const SeenMessage& message, const std::string& folder, Out& out) {
  const std::string cells[] = {ShownName(folder + message.file.fileName),
                               ShownName(message.file.destinationDomain),
                               StateKey(message),
                               Why(message),
                               StateText(message),
                               Time(message.queued),
                               Time(message.file.facts.written),
                               Size(message.file.facts)};
  Line(out, cells, "\t", "\n");
}

void WriteJsonListLine(const SeenMessage& message, const std::string& folder, Out& out) {
  const std::string path = folder + message.file.fileName;
  const std::string_view destination = message.file.destinationDomain;
  json line = json::object();
  line["path"] = path;
  if (!IsUtf8(path)) line["path_hex"] = Hex(path);
  line["destination"] = message.named ? json(std::string(destination)) : json(nullptr);
  if (!IsUtf8(destination)) line["destination_hex"] = Hex(destination);
  line["state"] = message.named ? json(message.file.statusCode) : json(nullptr);
  line["why"] = message.named ? json(Why(message)) : json(nullptr);
  line["unprocessed"] =
      message.named ? json(nullptr) : json(kUnprocessedKindKeys[static_cast<int>(message.kind)]);
  line["state_text"] = StateText(message);
  line["queued"] = message.queued.known ? json(Time(message.queued)) : json(nullptr);
  line["queued_age_seconds"] = message.queued.known ? json(message.age) : json(nullptr);
  line["last_written"] =
      message.file.facts.written.known ? json(Time(message.file.facts.written)) : json(nullptr);
  line["size"] = message.file.facts.size >= 0 ? json(message.file.facts.size) : json(nullptr);
  out << line.dump(-1, ' ', false, json::error_handler_t::replace) << "\n";
}

// The CSV list ends in path_hex: the exact bytes of a path that is not
// UTF-8 (empty otherwise), since its path column has U+FFFD there.
void WriteCsvListHead(Out& out) {
  Line(out, kColumns, ",", ",");
  out << "path_hex\r\n";
}

void WriteCsvListLine(const SeenMessage& message, const std::string& folder, Out& out) {
  const std::string path = folder + message.file.fileName;
  const std::string cells[] = {CsvField(path),
                               CsvField(message.file.destinationDomain),
                               StateKey(message),
                               Why(message),
                               CsvField(StateText(message)),
                               Time(message.queued),
                               Time(message.file.facts.written),
                               Size(message.file.facts),
                               IsUtf8(path) ? std::string() : Hex(path)};
  Line(out, cells, ",", "\r\n");
}

// The exact bytes, whatever they are: xargs -0 takes any name.
void WritePathListLine(const SeenMessage& message, const std::string& folder, Out& out) {
  out << folder << message.file.fileName << std::string_view("\0", 1);
}
