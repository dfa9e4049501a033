// The read-ahead keeps a window of the next listed files in flight: each
// file's open and its first read are io_uring requests, so the kernel works
// on many files while the scan parses one. A file passes through its slot
// as: type checked (from the listing), opened, checked again and measured
// (fstat), read up to its size or the slot's buffer, then left for the
// scan. What the buffer could not hold, or a read that came back short, is
// read on by the scan from the descriptor in the ordinary way.
#include "platform/posix/read_ahead_posix.h"

#include <fcntl.h>
#include <liburing.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <vector>

#include "platform/posix/listed_open_posix.h"
#include "platform/posix/retry_after_signal.h"

namespace platform {

// The read-ahead's own parts; named, as the ring holds them.
namespace read_ahead {

// Enough files in flight to keep a virtual disk busy, handed to the kernel
// in batches: each submission is a system call, and with the page cache
// warm a batch of 32 costs less than 32 calls of one. Command files are
// small (under a kilobyte), so the buffers together stay at half a megabyte.
constexpr std::size_t kMostSlots = 64;
constexpr unsigned kBatch = 32;
constexpr std::size_t kSlotBuffer = 8 * 1024;
// Descriptors left to the rest of the run: the file the scan opens itself,
// the report, the hive, an output file, the viewer's start.
constexpr std::size_t kReservedDescriptors = 8;
// Fewer slots than this are not worth a ring.
constexpr std::size_t kFewestSlots = 4;
// Failures of the read-ahead's own in a row after which the kernel is taken
// to refuse for good (no workers, no memory) and the scan goes on without.
constexpr unsigned kGiveUpAfter = 8;

enum class Stage {
  Idle,     // no file
  Opening,  // the open is in flight
  Reading,  // the read is in flight
  Ready,    // left for the scan
  Taken,    // the scan has it
};

struct Slot {
  std::size_t index = 0;
  Stage stage = Stage::Idle;
  OpenResult result = OpenResult::OtherError;
  bool handBack = false;  // the read-ahead failed on its own account: the scan opens the file
  int fd = -1;
  std::uint64_t size = 0;
  FileFacts facts;
  std::size_t length = 0;
  char buffer[kSlotBuffer];
};

}  // namespace read_ahead

using namespace read_ahead;

struct ReadAhead::Ring {
  int directoryFd = -1;
  const ListedNames* names = nullptr;
  std::size_t* filesRead = nullptr;  // the owner's count
  io_uring ring;
  std::vector<Slot> slots;
  std::size_t nextToStart = 0;  // the index the next free slot takes
  unsigned inFlight = 0;        // requests queued whose completion has not been seen
  unsigned refusals = 0;        // failures of the read-ahead's own in a row
  bool stopped = false;         // no new files; what is in flight is handed back
};

namespace {

using Ahead = ReadAhead::Ring;

// Descriptors this process may still open: its limit less those open now.
std::size_t FreeDescriptors() {
  rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  // Far more than the window needs; no point counting past it.
  constexpr rlim_t kEnough = 4096;
  const rlim_t most = limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > kEnough ? kEnough : limit.rlim_cur;
  std::size_t open = 0;
  for (int fd = 0; fd < static_cast<int>(most); ++fd)
    if (fcntl(fd, F_GETFD) != -1) ++open;
  return open < most ? static_cast<std::size_t>(most) - open : 0;
}

// Hands what is queued to the kernel. False when it refuses.
bool Submit(Ahead* ahead) {
  return RetryUringAfterSignal([ahead] { return io_uring_submit(&ahead->ring); }) >= 0;
}

void GiveUp(Ahead* ahead);

// A submission entry, submitting what is queued when the ring is full.
// Null when the ring stays full: the kernel takes nothing more.
io_uring_sqe* Entry(Ahead* ahead) {
  io_uring_sqe* entry = io_uring_get_sqe(&ahead->ring);
  if (!entry && Submit(ahead)) entry = io_uring_get_sqe(&ahead->ring);
  if (!entry) return nullptr;
  ++ahead->inFlight;
  return entry;
}

// Closes a descriptor without waiting for it; its completion carries no slot.
void CloseLater(Ahead* ahead, int fd) {
  io_uring_sqe* entry = Entry(ahead);
  if (!entry) {
    close(fd);
    return;
  }
  io_uring_prep_close(entry, fd);
  io_uring_sqe_set_data(entry, nullptr);
}

void Finish(Ahead* ahead, Slot* slot, OpenResult result) {
  slot->result = result;
  slot->handBack = false;
  slot->stage = Stage::Ready;
  ahead->refusals = 0;
}

// Whether a failed request says the ring or the process is short of
// something (descriptors, workers, memory), rather than that the file is
// (no permission, a loop, a name too long, an I/O error of its own).
bool RingsOwnFailure(int error) {
  switch (error) {
    case EMFILE:
    case ENFILE:
    case EAGAIN:
    case ENOMEM:
    case ECANCELED:
    case EINTR: return true;
    default: return false;
  }
}

// The scan is to open this file itself, which gives it its kind. When the
// read-ahead failed on its own account, and did so many times in a row, it
// stops; a file that cannot be opened tells nothing of the ring.
void HandBack(Ahead* ahead, Slot* slot, bool ringsFailure) {
  if (slot->fd >= 0) CloseLater(ahead, slot->fd);
  slot->fd = -1;
  slot->handBack = true;
  slot->stage = Stage::Ready;
  if (ringsFailure && !ahead->stopped && ++ahead->refusals >= kGiveUpAfter) GiveUp(ahead);
}

// Puts the next listed file, if any, into a free slot.
void StartNext(Ahead* ahead, Slot* slot) {
  slot->stage = Stage::Idle;
  if (ahead->stopped || ahead->nextToStart == ahead->names->Count()) return;
  const std::size_t index = ahead->nextToStart;
  const char* name = ahead->names->Name(index);
  const OpenResult before = TypeBeforeOpen(ahead->directoryFd, name, ahead->names->Type(index));
  io_uring_sqe* entry = nullptr;
  // A slot that gets no entry stays idle, and the scan opens the file.
  if (before == OpenResult::Okay && !(entry = Entry(ahead))) return GiveUp(ahead);
  ++ahead->nextToStart;
  slot->index = index;
  slot->fd = -1;
  slot->size = 0;
  slot->length = 0;
  slot->facts = FileFacts();
  slot->handBack = false;
  if (entry) {
    io_uring_prep_openat(entry, ahead->directoryFd, name, kListedOpenFlags, 0);
    io_uring_sqe_set_data(entry, slot);
    slot->stage = Stage::Opening;
  } else if (before == OpenResult::Gone || before == OpenResult::NotAFile) {
    Finish(ahead, slot, before);
  } else {
    // The look at the name failed (a link into a folder this user may not
    // enter): the scan's own look gives the answer. No refusal of the kernel.
    slot->handBack = true;
    slot->stage = Stage::Ready;
  }
}

void Opened(Ahead* ahead, Slot* slot, int result) {
  if (result < 0) {
    const OpenResult failed = ResultOfError(-result);
    if (failed == OpenResult::Gone) return Finish(ahead, slot, failed);
    return HandBack(ahead, slot, RingsOwnFailure(-result));
  }
  slot->fd = result;
  if (ahead->stopped) return HandBack(ahead, slot, false);
  const OpenResult after = CheckOpened(slot->fd, &slot->size, &slot->facts);
  if (after == OpenResult::NotAFile) {
    CloseLater(ahead, slot->fd);
    slot->fd = -1;
    return Finish(ahead, slot, after);
  }
  if (after != OpenResult::Okay) return HandBack(ahead, slot, false);
  if (slot->size == 0) {
    CloseLater(ahead, slot->fd);
    slot->fd = -1;
    ++*ahead->filesRead;
    return Finish(ahead, slot, OpenResult::Okay);
  }
  io_uring_sqe* entry = Entry(ahead);
  if (!entry) return HandBack(ahead, slot, true);
  const unsigned want = static_cast<unsigned>(slot->size < kSlotBuffer ? slot->size : kSlotBuffer);
  io_uring_prep_read(entry, slot->fd, slot->buffer, want, 0);
  io_uring_sqe_set_data(entry, slot);
  slot->stage = Stage::Reading;
}

void Read(Ahead* ahead, Slot* slot, int result) {
  // A failed or cancelled read is no end of the file: the scan reads it.
  if (result < 0) return HandBack(ahead, slot, RingsOwnFailure(-result));
  slot->length = static_cast<std::size_t>(result);
  if (slot->length == slot->size || result == 0) {
    CloseLater(ahead, slot->fd);
    slot->fd = -1;
    slot->size = slot->length;
  } else if (lseek(slot->fd, static_cast<off_t>(slot->length), SEEK_SET) < 0) {
    // The scan reads on from here with read(); the request did not move
    // the file position.
    return HandBack(ahead, slot, false);
  }
  ++*ahead->filesRead;
  Finish(ahead, slot, OpenResult::Okay);
}

// Takes every completion there is, moving its slot on.
void Reap(Ahead* ahead) {
  io_uring_cqe* completion;
  unsigned head;
  unsigned seen = 0;
  io_uring_for_each_cqe(&ahead->ring, head, completion) {
    ++seen;
    --ahead->inFlight;
    Slot* slot = static_cast<Slot*>(io_uring_cqe_get_data(completion));
    if (!slot) continue;  // a close, a cancel or a stand-in
    if (slot->stage == Stage::Opening)
      Opened(ahead, slot, completion->res);
    else if (slot->stage == Stage::Reading)
      Read(ahead, slot, completion->res);
  }
  io_uring_cq_advance(&ahead->ring, seen);
}

// Waits until a completion is there. False when none can come: the kernel
// refuses what is queued and holds nothing of ours.
bool AwaitCompletion(Ahead* ahead) {
  if (RetryUringAfterSignal([ahead] { return io_uring_submit_and_wait(&ahead->ring, 1); }) >= 0) return true;
  // What the kernel never took never completes; wait only for the rest.
  if (ahead->inFlight <= io_uring_sq_ready(&ahead->ring)) return false;
  io_uring_cqe* completion;
  return RetryUringAfterSignal(
             [ahead, &completion] { return io_uring_wait_cqe(&ahead->ring, &completion); }) == 0;
}

// No more files: the scan opens the rest itself. What is in flight is
// cancelled where the kernel can (a request waiting for a worker that cannot
// be started, say), and handed back as it completes.
void GiveUp(Ahead* ahead) {
  ahead->stopped = true;
  for (Slot& slot : ahead->slots) {
    if (slot.stage != Stage::Opening && slot.stage != Stage::Reading) continue;
    io_uring_sqe* entry = Entry(ahead);
    if (!entry) break;
    io_uring_prep_cancel(entry, &slot, 0);
    io_uring_sqe_set_data(entry, nullptr);
  }
  Submit(ahead);
}

}  // namespace

bool ReadAhead::Start(int directoryFd, const ListedNames* names) {
  Stop();
  // Two descriptors a slot at the most: a file being read and the one
  // before it still being closed; one more for the ring.
  const std::size_t free = FreeDescriptors();
  std::size_t slots = free > kReservedDescriptors + 1 ? (free - kReservedDescriptors - 1) / 2 : 0;
  if (slots < kFewestSlots) return false;
  if (slots > kMostSlots) slots = kMostSlots;
  if (slots > names->Count()) slots = names->Count();
  Ahead* ahead = new (std::nothrow) Ahead;
  if (!ahead) return false;
  // Each slot has at most two requests queued at once (a read and the
  // close of a file before it), and the closes of finished files follow.
  if (io_uring_queue_init(static_cast<unsigned>(slots * 4), &ahead->ring, 0) != 0) {
    delete ahead;
    return false;
  }
  ahead->directoryFd = directoryFd;
  ahead->names = names;
  ahead->filesRead = &filesRead_;
  try {
    ahead->slots.resize(slots);
  } catch (const std::bad_alloc&) {
    io_uring_queue_exit(&ahead->ring);
    delete ahead;
    return false;
  }
  for (Slot& slot : ahead->slots) StartNext(ahead, &slot);
  Submit(ahead);
  ring_ = ahead;
  return true;
}

bool ReadAhead::Take(std::size_t index, Prefetched* taken) {
  Ahead* ahead = ring_;
  if (!ahead) return false;
  Slot& slot = ahead->slots[index % ahead->slots.size()];
  if (slot.index != index || slot.stage == Stage::Idle || slot.stage == Stage::Taken) return false;
  Reap(ahead);
  // What the slots queued goes to the kernel in batches, or at once when
  // the scan has to wait.
  while (slot.stage != Stage::Ready) {
    if (!AwaitCompletion(ahead)) {
      GiveUp(ahead);
      return false;  // the request will never complete: the slot stays out of use
    }
    Reap(ahead);
  }
  if (slot.handBack) {
    StartNext(ahead, &slot);
    return false;
  }
  if (io_uring_sq_ready(&ahead->ring) >= kBatch) Submit(ahead);
  slot.stage = Stage::Taken;
  *taken = Prefetched();
  taken->result = slot.result;
  if (slot.result != OpenResult::Okay) return true;
  taken->fd = slot.fd;
  taken->data = slot.buffer;
  taken->length = slot.length;
  taken->unread = slot.size - slot.length;
  taken->facts = slot.facts;
  slot.fd = -1;  // the taker's now
  return true;
}

void ReadAhead::Release(std::size_t index) {
  if (!ring_) return;
  Slot& slot = ring_->slots[index % ring_->slots.size()];
  if (slot.index == index && slot.stage == Stage::Taken) StartNext(ring_, &slot);
}

void ReadAhead::Stop() {
  Ahead* ahead = ring_;
  if (!ahead) return;
  ring_ = nullptr;
  // The kernel may still be writing into the buffers and reading the names.
  if (!ahead->stopped) GiveUp(ahead);
  while (ahead->inFlight > io_uring_sq_ready(&ahead->ring)) {
    if (!AwaitCompletion(ahead)) {
      // Requests the kernel holds and will not complete: their buffers
      // must outlive them, so the memory is left to the process's end.
      io_uring_queue_exit(&ahead->ring);
      return;
    }
    Reap(ahead);
  }
  for (Slot& slot : ahead->slots)
    if (slot.fd >= 0) close(slot.fd);
  io_uring_queue_exit(&ahead->ring);
  delete ahead;
}

}  // namespace platform
