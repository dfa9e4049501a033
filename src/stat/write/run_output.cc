#include "stat/write/run_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/ascii.h"
#include "platform/platform.h"

namespace {

// The one output of the run.
struct Output {
  std::FILE* stream = stdout;
  std::string path;     // the file to put in place; empty: standard output
  std::string newPath;  // where it is written until then
  int firstError = 0;   // later writes to a failed stream tell nothing new
};

Output output;

void Keep(int error) {
  if (output.firstError == 0) output.firstError = error != 0 ? error : EIO;
}

}  // namespace

bool OutputToFile(const std::string& path, bool binary) {
  platform::NewFileOptions options;
  options.binary = binary;
  options.ownerOnly = false;
  std::FILE* stream = platform::CreateFileBeside(path.c_str(), &output.newPath, options);
  if (!stream) return false;
  output.stream = stream;
  output.path = path;
  return true;
}

const std::string& PendingOutputFile() { return output.newPath; }

void UseBinaryOutput() {
  if (output.path.empty()) platform::UseBinaryStandardOutput();
}

Out RunOutput() {
  return {[](void*, std::string_view text) {
            errno = 0;
            if (std::fwrite(text.data(), 1, text.size(), output.stream) != text.size()) Keep(errno);
          },
          nullptr};
}

void SayOutputFailure(const std::string& reason) {
  std::fflush(stdout);
  std::fprintf(stderr, "twqueuestat: could not write the output: %s\n", reason.c_str());
}

bool FlushOutput(std::string* reason) {
  errno = 0;
  if (std::fflush(output.stream) != 0 || std::ferror(output.stream)) Keep(errno);
  if (output.firstError == 0) return true;
  *reason = ascii::InSentence(std::strerror(output.firstError));
  return false;
}

void AbandonOutput() {
  if (output.path.empty()) return;
  std::fclose(output.stream);
  platform::RemoveFile(output.newPath.c_str());
  output = Output();
}

bool FinishOutput(std::string* reason) {
  errno = 0;
  if (std::fflush(output.stream) != 0) Keep(errno);
  if (std::ferror(output.stream)) Keep(errno);
  errno = 0;
  if (std::fclose(output.stream) != 0) Keep(errno);
  if (!output.path.empty()) {
    if (output.firstError == 0 && !platform::RenameOver(output.newPath.c_str(), output.path.c_str())) {
      *reason = "cannot put it in place as " + output.path;
      platform::RemoveFile(output.newPath.c_str());
      return false;
    }
    if (output.firstError != 0) platform::RemoveFile(output.newPath.c_str());
  }
  if (output.firstError == 0) return true;
  *reason = ascii::InSentence(std::strerror(output.firstError));
  return false;
}
