#include "stat/write/run_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "report/console_text.h"

namespace {

// The one output of the run.
struct Output {
  std::FILE* stream = stdout;
  std::string path;          // the file to put in place; empty: standard output or a stream
  std::string newPath;       // where it is written until then
  bool ownStream = false;    // a device or pipe opened for the run, closed at the end
  int firstError = 0;        // later writes to a failed stream tell nothing new
  std::string firstFailure;  // the first failure in words, as the system told it then
};

Output output;

// `closed`: the stream is closed already, and tells no more.
void Keep(int error, bool closed = false) {
  if (output.firstError != 0) return;
  output.firstError = error != 0 ? error : EIO;
  output.firstFailure = platform::WriteFailureText(closed ? nullptr : output.stream, output.firstError);
}

}  // namespace

bool OutputToFile(const std::string& path, bool binary, std::string* problem) {
  std::string what;
  switch (platform::OutputTargetOf(path.c_str(), &what)) {
    case platform::OutputTarget::Refused:
      *problem = "cannot write to " + path + ": it is " + what;
      return false;
    case platform::OutputTarget::Stream:
      output.stream = platform::OpenOutputStream(path.c_str(), binary);
      if (!output.stream) {
        *problem = "cannot open " + path + ": " + platform::LastFailure();
        output.stream = stdout;
        return false;
      }
      output.ownStream = true;
      return true;
    case platform::OutputTarget::Replaceable: break;
  }
  platform::NewFileOptions options;
  options.binary = binary;
  options.ownerOnly = false;
  options.shared = true;  // a deadline may put the failed scan's text in place over it
  std::FILE* stream = platform::CreateFileBeside(path.c_str(), &output.newPath, options);
  if (!stream) {
    *problem = "cannot create a new file beside " + path + ": " + platform::LastFailure();
    return false;
  }
  output.stream = stream;
  output.path = path;
  return true;
}

const std::string& PendingOutputFile() { return output.newPath; }

const std::string& OutputPath() { return output.path; }

std::FILE* OutputStream() { return output.stream; }

void UseBinaryOutput() {
  if (output.path.empty()) platform::UseBinaryStandardOutput();
}

Out RunOutput() {
  return {[](void*, std::string_view text) {
            if (!platform::WriteText(output.stream, text)) Keep(errno);
          },
          nullptr};
}

void SayOutputFailure(const std::string& reason) {
  std::fflush(stdout);
  PrintText(stderr, "twqueuestat: could not write the output: %s\n", reason.c_str());
}

bool FlushOutput(std::string* reason) {
  errno = 0;
  if (std::fflush(output.stream) != 0 || std::ferror(output.stream)) Keep(errno);
  if (output.firstError == 0) return true;
  *reason = output.firstFailure;
  return false;
}

void AbandonOutput() {
  if (output.ownStream) std::fclose(output.stream);
  if (!output.path.empty()) {
    std::fclose(output.stream);
    platform::RemoveFile(output.newPath.c_str());
  }
  output = Output();
}

bool FinishOutput(std::string* reason, bool (*mayPutInPlace)()) {
  errno = 0;
  if (std::fflush(output.stream) != 0) Keep(errno);
  if (std::ferror(output.stream)) Keep(errno);
  errno = 0;
  if (std::fclose(output.stream) != 0) Keep(errno, true);
  if (mayPutInPlace && !mayPutInPlace()) {
    reason->clear();
    return false;
  }
  if (!output.path.empty()) {
    if (output.firstError == 0 &&
        !platform::RenameOverWhenFree(output.newPath.c_str(), output.path.c_str())) {
      *reason = "cannot put it in place as " + output.path + ": " + platform::LastFailure();
      platform::RemoveFile(output.newPath.c_str());
      return false;
    }
    if (output.firstError != 0) platform::RemoveFile(output.newPath.c_str());
  }
  if (output.firstError == 0) return true;
  *reason = output.firstFailure;
  return false;
}
