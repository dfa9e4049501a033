// --list: a line per matching message, for the administrator who moves or
// resends them. Written as the scan meets them, so that a list of a
// million messages is never held.
#include <nlohmann/json.hpp>
#include <string>

#include "queue/queue_message.h"
#include "report/status_messages.h"
#include "stat/name_text.h"
#include "stat/output_stream.h"
#include "stat/stat_format.h"
#include "stat/stat_output.h"

namespace {

using json = nlohmann::ordered_json;

// Why a file names no destination, for the state column.
const char* const kKindTexts[kUnprocessedKinds] = {"names no destination", "could not be read",
                                                   "held open by another program", "not a file",
                                                   "gone since the listing"};

std::string StateText(const SeenMessage& message) {
  if (!message.named) {
    std::string text = kKindTexts[static_cast<int>(message.kind)];
    switch (message.file.fileState) {
      case CommandFileState::Denied: return text + ": permission denied";
      case CommandFileState::ReadFailed: return text + ": read error";
      default: return text;
    }
  }
  const std::uint32_t code = static_cast<std::uint32_t>(message.file.statusCode);
  if (code >= kStatusCategories) return "status code outside the known states";
  char buffer[kStatusMessageSize];
  return code == 0 ? StatusMessageCatalogue[0] : GetStatusMessage(static_cast<int>(code), buffer);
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

const char* const kColumns[] = {"path",   "destination",  "state", "state_text",
                                "queued", "last_written", "size"};

// One line of the text or CSV list: the cells between separators.
template <typename Cells>
void EmitLine(const Cells& cells, const char* separator, const char* end) {
  std::string line;
  bool first = true;
  for (const auto& cell : cells) {
    if (!first) line += separator;
    line += cell;
    first = false;
  }
  Emit(line + end);
}

}  // namespace

void WriteListHead(const StatOptions& options) {
  if (options.print0) {
    UseBinaryOutput();
    return;
  }
  if (options.format == OutputFormat::Json) return;  // JSON Lines: objects only
  const bool csv = options.format == OutputFormat::Csv;
  if (csv) UseBinaryOutput();
  EmitLine(kColumns, csv ? "," : "\t", csv ? "\r\n" : "\n");
}

void WriteListLine(const SeenMessage& message, const std::string& folder, const StatOptions& options) {
  const std::string path = folder + message.file.fileName;
  if (options.print0) {
    // The exact bytes, whatever they are: xargs -0 takes any name.
    Emit(path);
    Emit(std::string_view("\0", 1));
    return;
  }
  const std::string_view destination = message.file.destinationDomain;
  const std::string written = Time(message.file.facts.written);
  const std::string queued = Time(message.queued);
  switch (options.format) {
    case OutputFormat::Json: {
      json line = json::object();
      line["path"] = path;
      if (!IsUtf8(path)) line["path_hex"] = Hex(path);
      line["destination"] = message.named ? json(std::string(destination)) : json(nullptr);
      if (!IsUtf8(destination)) line["destination_hex"] = Hex(destination);
      line["state"] = message.named ? json(message.file.statusCode) : json(nullptr);
      line["unprocessed"] =
          message.named ? json(nullptr) : json(kUnprocessedKindKeys[static_cast<int>(message.kind)]);
      line["state_text"] = StateText(message);
      line["queued"] = message.queued.known ? json(queued) : json(nullptr);
      line["queued_age_seconds"] = message.queued.known ? json(message.age) : json(nullptr);
      line["last_written"] = message.file.facts.written.known ? json(written) : json(nullptr);
      line["size"] = message.file.facts.size >= 0 ? json(message.file.facts.size) : json(nullptr);
      Emit(line.dump(-1, ' ', false, json::error_handler_t::replace) + "\n");
      return;
    }
    case OutputFormat::Csv: {
      const std::string cells[] = {
          CsvField(path), CsvField(destination),   StateKey(message), CsvField(StateText(message)), queued,
          written,        Size(message.file.facts)};
      EmitLine(cells, ",", "\r\n");
      return;
    }
    default: {
      // Tab-separated for people and for cut and awk: a tab or a line
      // break in a name shows as '?', so the lines stay lines. The exact
      // path is in JSON, CSV and --print0.
      const std::string cells[] = {
          ShownName(path), ShownName(destination),  StateKey(message), StateText(message), queued,
          written,         Size(message.file.facts)};
      EmitLine(cells, "\t", "\n");
      return;
    }
  }
}
