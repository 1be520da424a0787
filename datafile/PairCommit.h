// An output and its record are one result: both are written and forced to the
// disk as temporaries, then put in place together under a lock on the output's
// name, so that an output never stands beside a record of other bytes. Whatever
// fails before both are in place leaves the earlier pair as it was.
#pragma once

#include <string>

#include "platform/Platform.h"

namespace zentrel {

// A complete file waiting for its name: forced to the disk and still open (a
// temporary without a name needs its handle to get one).
struct SealedFile {
  platform::File file;
  std::string temporaryPath;  // empty for a temporary without a name
  std::string target;         // the name it is to have

  SealedFile() = default;
  ~SealedFile() { Discard(); }
  SealedFile(const SealedFile&) = delete;
  SealedFile& operator=(const SealedFile&) = delete;

  // Closes it and removes a named temporary; the file at target stays.
  void Discard();
};

// Puts output in place, and beside it record at recordPath. Without a record
// (null) an earlier file at recordPath is removed before the output takes its
// name; an empty recordPath leaves records alone. Symbolic links at either name
// are replaced, never followed. False, with why set (the system's reason), when
// the pair could not be put in place: then both temporaries are gone and the
// earlier output and record stay byte for byte (unless the earlier output had
// to give way before its record failed, on a file system where it cannot keep a
// second name, which why then says).
bool CommitPair(SealedFile& output, SealedFile* record, const std::string& recordPath, std::string& why);
// How why ends in that one case.
inline constexpr const char* kNewOutputStays = "; the new output stays there without a record";

// Removes, once per folder and process, the temporaries that ended runs of this
// host left in the folder of target.
void SweepStaleTemporariesOnce(const std::string& target);

}  // namespace zentrel
