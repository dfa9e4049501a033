// The read-ahead keeps a window of the next listed files in flight: each
// file's open and its first read are io_uring requests, so the kernel works
// on many files while the scan parses one. A file passes through its slot
// as: type checked (from the listing), opened, checked again and measured
// (fstat), read up to its size or the slot's buffer, then left for the
// scan. What the buffer could not hold, or a read that came back short, is
// read on by the scan from the descriptor in the ordinary way.
#include "platform/posix/read_ahead_posix.h"

#include <liburing.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <vector>

#include "platform/posix/listed_open_posix.h"
#include "platform/posix/listing_posix.h"

namespace platform {

namespace {

// Enough files in flight to keep a virtual disk busy, handed to the kernel
// in batches: each submission is a system call, and with the page cache
// warm a batch of 32 costs less than 32 calls of one. Command files are
// small (under a kilobyte), so the buffers together stay at half a megabyte.
constexpr unsigned kWindow = 64;
constexpr unsigned kBatch = 32;
constexpr std::size_t kSlotBuffer = 8 * 1024;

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
  int fd = -1;
  std::uint64_t size = 0;
  std::int64_t writeTime = 0;
  std::size_t length = 0;
  char buffer[kSlotBuffer];
};

}  // namespace

struct ReadAhead {
  Listing* listing = nullptr;
  io_uring ring;
  std::vector<Slot> slots;
  std::size_t nextToStart = 0;  // the index the next free slot takes
  unsigned inFlight = 0;        // requests whose completion has not been seen
};

namespace {

// A submission entry, submitting what is queued when the ring is full.
io_uring_sqe* Entry(ReadAhead* ahead) {
  io_uring_sqe* entry = io_uring_get_sqe(&ahead->ring);
  while (!entry) {
    io_uring_submit(&ahead->ring);
    entry = io_uring_get_sqe(&ahead->ring);
  }
  ++ahead->inFlight;
  return entry;
}

// Closes a descriptor without waiting for it; its completion carries no slot.
void CloseLater(ReadAhead* ahead, int fd) {
  io_uring_sqe* entry = Entry(ahead);
  io_uring_prep_close(entry, fd);
  io_uring_sqe_set_data(entry, nullptr);
}

void Finish(Slot* slot, OpenResult result) {
  slot->result = result;
  slot->stage = Stage::Ready;
}

// Puts the next listed file, if any, into a free slot.
void StartNext(ReadAhead* ahead, Slot* slot) {
  slot->stage = Stage::Idle;
  if (ahead->nextToStart == ahead->listing->offsets.size()) return;
  slot->index = ahead->nextToStart++;
  slot->fd = -1;
  slot->size = 0;
  slot->length = 0;
  const char* name = ListedName(ahead->listing, slot->index);
  const OpenResult before = TypeBeforeOpen(ahead->listing, name, ListedType(name));
  if (before != OpenResult::Okay) return Finish(slot, before);
  io_uring_sqe* entry = Entry(ahead);
  io_uring_prep_openat(entry, ahead->listing->directoryFd, name, kListedOpenFlags, 0);
  io_uring_sqe_set_data(entry, slot);
  slot->stage = Stage::Opening;
}

void Opened(ReadAhead* ahead, Slot* slot, int result) {
  if (result < 0) return Finish(slot, ResultOfError(-result));
  slot->fd = result;
  const OpenResult after = CheckOpened(slot->fd, &slot->size, &slot->writeTime);
  if (after != OpenResult::Okay || slot->size == 0) {
    CloseLater(ahead, slot->fd);
    slot->fd = -1;
    return Finish(slot, after);
  }
  io_uring_sqe* entry = Entry(ahead);
  const unsigned want = static_cast<unsigned>(slot->size < kSlotBuffer ? slot->size : kSlotBuffer);
  io_uring_prep_read(entry, slot->fd, slot->buffer, want, 0);
  io_uring_sqe_set_data(entry, slot);
  slot->stage = Stage::Reading;
}

void Read(ReadAhead* ahead, Slot* slot, int result) {
  // A failed read ends the file as its end would, as a failed read() does.
  slot->length = result > 0 ? static_cast<std::size_t>(result) : 0;
  if (result < 0) slot->size = 0;
  if (slot->length == slot->size || result <= 0) {
    CloseLater(ahead, slot->fd);
    slot->fd = -1;
    slot->size = slot->length;
  } else {
    // The scan reads on from here with read(); the request did not move
    // the file position.
    lseek(slot->fd, static_cast<off_t>(slot->length), SEEK_SET);
  }
  Finish(slot, OpenResult::Okay);
}

// Takes every completion there is, moving its slot on.
void Reap(ReadAhead* ahead) {
  io_uring_cqe* completion;
  unsigned head;
  unsigned seen = 0;
  io_uring_for_each_cqe(&ahead->ring, head, completion) {
    ++seen;
    --ahead->inFlight;
    Slot* slot = static_cast<Slot*>(io_uring_cqe_get_data(completion));
    if (!slot) continue;  // a close
    if (slot->stage == Stage::Opening)
      Opened(ahead, slot, completion->res);
    else if (slot->stage == Stage::Reading)
      Read(ahead, slot, completion->res);
  }
  io_uring_cq_advance(&ahead->ring, seen);
}

}  // namespace

ReadAhead* StartReadAhead(Listing* listing) {
  ReadAhead* ahead = new (std::nothrow) ReadAhead;
  if (!ahead) return nullptr;
  // Each slot has at most two requests queued at once (a read and the
  // close of a file before it), and the closes of finished files follow.
  if (io_uring_queue_init(kWindow * 4, &ahead->ring, 0) != 0) {
    delete ahead;
    return nullptr;
  }
  ahead->listing = listing;
  try {
    ahead->slots.resize(kWindow);
  } catch (const std::bad_alloc&) {
    io_uring_queue_exit(&ahead->ring);
    delete ahead;
    return nullptr;
  }
  for (Slot& slot : ahead->slots) StartNext(ahead, &slot);
  io_uring_submit(&ahead->ring);
  return ahead;
}

bool TakePrefetched(ReadAhead* ahead, std::size_t index, Prefetched* taken) {
  Slot& slot = ahead->slots[index % kWindow];
  if (slot.index != index || slot.stage == Stage::Idle || slot.stage == Stage::Taken) return false;
  Reap(ahead);
  // What the slots queued goes to the kernel in batches, or at once when
  // the scan has to wait.
  while (slot.stage != Stage::Ready) {
    io_uring_submit_and_wait(&ahead->ring, 1);
    Reap(ahead);
  }
  if (io_uring_sq_ready(&ahead->ring) >= kBatch) io_uring_submit(&ahead->ring);
  slot.stage = Stage::Taken;
  *taken = Prefetched();
  taken->result = slot.result;
  if (slot.result != OpenResult::Okay) return true;
  taken->fd = slot.fd;
  taken->data = slot.buffer;
  taken->length = slot.length;
  taken->unread = slot.size - slot.length;
  taken->writeTime = slot.writeTime;
  slot.fd = -1;  // the taker's now
  return true;
}

void ReleasePrefetched(ReadAhead* ahead, std::size_t index) {
  Slot& slot = ahead->slots[index % kWindow];
  if (slot.index == index && slot.stage == Stage::Taken) StartNext(ahead, &slot);
}

void StopReadAhead(ReadAhead* ahead) {
  // The kernel may still be writing into the buffers and reading the names.
  while (ahead->inFlight > 0) {
    io_uring_submit_and_wait(&ahead->ring, 1);
    Reap(ahead);
  }
  for (Slot& slot : ahead->slots)
    if (slot.fd >= 0) close(slot.fd);
  io_uring_queue_exit(&ahead->ring);
  delete ahead;
}

}  // namespace platform
