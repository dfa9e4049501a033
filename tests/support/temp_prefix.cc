/*
 * Builds a throw-away prefix on disk and the registry text it holds. The constructor makes a
 * randomly named root with drive_c, tmp and a relative dosdevices/c: link to drive_c; the
 * destructor gives directories back their owner permissions and deletes everything. HiveText
 * collects registry text key by key, ServerHive uses it to record the connector root, and
 * UseStandardQueue writes that hive and creates the queue directory that AddCommandFile writes
 * into.
 */
#include "support/temp_prefix.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace testing_support {

HiveText::HiveText(bool win64) {
  text_ = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n";
  text_ += win64 ? "#arch=win64\n" : "#arch=win32\n";
}

HiveText& HiveText::Key(const std::string& path) {
  std::string escaped;
  // Each single backslash is written as two, so the path A\B becomes [A\\B].
  for (char c : path) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
  text_ += "\n[" + escaped + "] 1765000000\n#time=1dc6b1f2a3b4c5d\n";
  return *this;
}

HiveText& HiveText::Value(const std::string& name, const std::string& data) {
  // The default value "@" is written bare; any other name goes through Quoted, while data is
  // appended exactly as given.
  text_ += (name == "@" ? std::string("@") : Quoted(name)) + "=" + data + "\n";
  return *this;
}

HiveText& HiveText::Line(const std::string& line) {
  text_ += line + "\n";
  return *this;
}

std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    // A backslash or quote gets a backslash in front, so C:\Q comes out as "C:\\Q", surrounding
    // quotes included.
    if (c == '\\' || c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

std::string ServerHive(const std::string& root) {
  HiveText hive;
  hive.Key("Software\\Wow6432Node\\Tarnwick\\Tarnwick").Value("UseBufferAppendMode", "dword:00000001");
  hive.Key("Software\\Wow6432Node\\Tarnwick\\Tarnwick\\CONNECTORS");
  if (!root.empty()) hive.Value("Connector Root Directory", Quoted(root));
  return hive.Text();
}

TempPrefix::TempPrefix() {
  std::random_device random;
  root_ = fs::temp_directory_path() / ("twq-test-" + std::to_string(random()) + std::to_string(random()));
  fs::create_directories(root_ / "dosdevices");
  fs::create_directories(DriveC());
  fs::create_directories(Temp());
  // The target is relative, so dosdevices/c: resolves to root/drive_c wherever the root lies.
  fs::create_directory_symlink("../drive_c", root_ / "dosdevices" / "c:");
}

TempPrefix::~TempPrefix() {
  std::error_code ignored;
  // A test may have taken permissions away; give them back to clean up.
  for (auto it = fs::recursive_directory_iterator(root_, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored)) {
    // Symlinked directories such as dosdevices/c: are skipped; their targets are visited as
    // entries of their own.
    if (it->is_directory(ignored) && !it->is_symlink(ignored))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  // The root is not among the iterator's entries, so it gets its permissions back here, before
  // remove_all.
  fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(root_, ignored);
}

// As Wine saves a hive: a new file renamed into place.
void TempPrefix::WriteHive(const std::string& text) const {
  WriteFile(root_ / "system.reg.new", text);
  // The rename replaces system.reg in one step, so a reader sees either the old file or the whole
  // new one.
  fs::rename(root_ / "system.reg.new", root_ / "system.reg");
}

fs::path TempPrefix::QueueDirectory() const { return DriveC() / "Tarnwick" / "Queues" / "SMTP" / "Outgoing"; }

fs::path TempPrefix::UseStandardQueue() const {
  // Through the c: link this Windows root is drive_c with the same components, and QueueDirectory
  // adds SMTP/Outgoing below it.
  WriteHive(ServerHive("C:\\Tarnwick\\Queues"));
  fs::create_directories(QueueDirectory());
  return QueueDirectory();
}

void TempPrefix::AddCommandFile(const std::string& name, const std::string& content) const {
  WriteFile(QueueDirectory() / name, content);
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // Only a failure to open throws, for example when the parent directory does not exist.
  if (!out) throw std::runtime_error("cannot write " + path.string());
  out << bytes;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing file gives an empty string, which RunTool relies on for notes a run never wrote.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace testing_support
