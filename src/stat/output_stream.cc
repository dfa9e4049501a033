/*
 * Checks standard output so that a failed write is kept rather than lost. Emit records the first
 * error in a file-wide variable, and FinishOutput, called once at the end, flushes and closes
 * stdout and reports that first error in words.
 */
#include "stat/output_stream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/ascii.h"

namespace {

// The first failure's reason; later writes to a failed stream tell nothing new.
int firstError = 0;

void Keep(int error) {
  if (firstError == 0) firstError = error != 0 ? error : EIO;
}

}  // namespace

void Emit(std::string_view text) {
  if (text.empty()) return;
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) Keep(errno);
}

bool FinishOutput(std::string* reason) {
  errno = 0;
  if (std::fflush(stdout) != 0) Keep(errno);
  if (std::ferror(stdout)) Keep(errno);
  errno = 0;
  if (std::fclose(stdout) != 0) Keep(errno);
  if (firstError == 0) return true;
  *reason = ascii::InSentence(std::strerror(firstError));
  return false;
}
