// The report is written into a new file of its own and renamed over the
// report path once it is whole. The temporary folder is shared, so nothing
// that stands there is trusted or written through: the new file is created
// exclusively (which never follows a link), and the rename replaces a link,
// a hard link or a stale report rather than writing into it. In a sticky
// folder another user's report cannot be replaced, and the rename says so.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace platform {

struct ReportFile {
  std::string path;     // the report path it becomes
  std::string newPath;  // where it is written meanwhile
  std::FILE* stream = nullptr;
  char buffer[64 * 1024];  // a report of many destinations runs to megabytes
};

ReportFile* CreateReportFile(const char* path) {
  ReportFile* file = new ReportFile;
  file->path = path;
  file->newPath = file->path + ".XXXXXX";
  // Mode 0600, O_EXCL.
  const int fd = mkostemp(&file->newPath[0], O_CLOEXEC);
  if (fd >= 0) {
    file->stream = fdopen(fd, "w");
    if (!file->stream) {
      close(fd);
      unlink(file->newPath.c_str());
    }
  }
  if (!file->stream) {
    delete file;
    return nullptr;
  }
  std::setvbuf(file->stream, file->buffer, _IOFBF, sizeof file->buffer);
  return file;
}

std::FILE* ReportStream(ReportFile* file) { return file->stream; }

bool CommitReportFile(ReportFile* file) {
  // The error flag keeps any write that failed; fflush and fclose give the
  // last buffer's fate.
  bool whole = std::ferror(file->stream) == 0;
  whole = std::fflush(file->stream) == 0 && whole;
  whole = std::fclose(file->stream) == 0 && whole;
  whole = whole && std::rename(file->newPath.c_str(), file->path.c_str()) == 0;
  if (!whole) unlink(file->newPath.c_str());
  delete file;
  return whole;
}

}  // namespace platform
