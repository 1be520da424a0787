// The system calls behind whole outputs: a new file created beside its final name,
// forced to the disk, then renamed over that name in one step, or removed.
#pragma once

#include <string>

namespace zentrel {

// Where an output for path really lands: the file a symbolic link leads to, or
// path itself. resolved gets that path; regularOrAbsent is true when it names a
// regular file or nothing yet (false for a pipe, a device or a folder).
void ResolveOutputTarget(const std::string& path, std::string& resolved, bool& regularOrAbsent);

// Creates a new, empty file for writing in the folder of target, named after it
// with a ".part-" ending (never ending in ".kdr"), readable and writable as the
// user's file mask allows. Returns its descriptor (closed on exec) and its path
// in temporaryPath, or -1.
int CreateTemporaryBeside(const std::string& target, std::string& temporaryPath);

// Forces everything written through fd to the disk.
bool SyncToDisk(int fd);

// Renames temporaryPath over target in one step and makes the rename itself
// durable (the folder is synced too).
bool MoveIntoPlace(const std::string& temporaryPath, const std::string& target);

// Removes the file at path; nothing happens when it is gone already.
void RemoveFile(const std::string& path);

}  // namespace zentrel
