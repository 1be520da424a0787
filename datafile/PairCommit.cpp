// The pair's commit: the earlier record moved aside, the output renamed over its
// name, the record renamed over its own; each step undone when a later one fails.
#include "datafile/PairCommit.h"

#include <mutex>
#include <set>

namespace zentrel {

namespace {

std::string FolderOf(const std::string& path) {
  const std::string folder = platform::Utf8FromPath(platform::PathFromUtf8(path).parent_path());
  return folder.empty() ? std::string(".") : folder;
}

// Gives both temporaries names of their own and closes them (their bytes are on
// the disk already).
bool NameAndClose(SealedFile& sealed, std::string& why) {
  if (!platform::NameTemporary(sealed.file, sealed.target, sealed.temporaryPath) || !sealed.file.Close()) {
    why = platform::LastErrorText();
    return false;
  }
  return true;
}

}  // namespace

void SealedFile::Discard() {
  file.Close();
  platform::RemoveFile(temporaryPath);
  temporaryPath.clear();
}

bool CommitPair(SealedFile& output, SealedFile* record, const std::string& recordPath, std::string& why) {
  const auto fail = [&](const std::string& reason) {
    why = reason;
    output.Discard();
    if (record != nullptr) record->Discard();
    return false;
  };
  if (!NameAndClose(output, why) || (record != nullptr && !NameAndClose(*record, why))) return fail(why);

  platform::NameLock lock;
  if (!lock.Lock(output.target + ".lock")) return fail("can't lock " + output.target + ".lock: " + platform::LastErrorText());

  // The earlier record leaves first, so that it never stands beside the new output.
  std::string recordAside;
  if (!recordPath.empty()) {
    const platform::NameKind kind = platform::ClassifyName(recordPath);
    if (kind == platform::NameKind::kFolder) return fail(recordPath + " is a folder");
    if (kind != platform::NameKind::kAbsent) {
      recordAside = platform::TemporaryNameFor(recordPath);
      if (!platform::RenameFile(recordPath, recordAside)) {
        return fail("can't replace " + recordPath + ": " + platform::LastErrorText());
      }
    }
  }
  const auto restoreRecord = [&] {
    if (!recordAside.empty()) (void)platform::RenameFile(recordAside, recordPath);
  };
  // A second name for the earlier output, to give it back should the record fail.
  const bool outputThere = platform::ClassifyName(output.target) != platform::NameKind::kAbsent;
  std::string outputKept;
  if (record != nullptr && platform::ClassifyName(output.target) == platform::NameKind::kFile) {
    outputKept = platform::TemporaryNameFor(output.target);
    if (!platform::LinkFile(output.target, outputKept)) outputKept.clear();
  }

  if (!platform::MoveIntoPlace(output.temporaryPath, output.target)) {
    const std::string reason = "can't replace " + output.target + ": " + platform::LastErrorText();
    platform::RemoveFile(outputKept);
    restoreRecord();
    return fail(reason);
  }
  output.temporaryPath.clear();
  if (record != nullptr) {
    if (!platform::MoveIntoPlace(record->temporaryPath, recordPath)) {
      std::string reason = "can't replace " + recordPath + ": " + platform::LastErrorText();
      if (!outputKept.empty() && platform::MoveIntoPlace(outputKept, output.target)) {
        restoreRecord();
      } else if (!outputThere) {
        platform::RemoveFile(output.target);
        restoreRecord();
      } else {
        // The earlier output could not be kept (no second name on this file
        // system): the new one stays, without any record.
        platform::RemoveFile(outputKept);
        platform::RemoveFile(recordAside);
        reason += kNewOutputStays;
      }
      return fail(reason);
    }
    record->temporaryPath.clear();
  }
  platform::RemoveFile(recordAside);
  platform::RemoveFile(outputKept);
  return true;
}

void SweepStaleTemporariesOnce(const std::string& target) {
  static std::mutex mutex;
  static std::set<std::string> swept;
  const std::string folder = FolderOf(target);
  {
    const std::lock_guard<std::mutex> hold(mutex);
    if (!swept.insert(folder).second) return;
  }
  platform::RemoveStaleTemporaries(folder);
}

}  // namespace zentrel
