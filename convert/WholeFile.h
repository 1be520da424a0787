// Small files (profiles, records) written whole or not at all: the bytes go to a
// temporary beside the destination, which is renamed over it once complete.
#pragma once

#include <string>
#include <string_view>

#include "datafile/PairCommit.h"

namespace zentrel {

// False, and error set, when the bytes cannot be written; the temporary is removed
// and an earlier file at path stays as it was. A symbolic link at path is
// replaced, never followed.
bool WriteWholeFile(const std::string& path, std::string_view bytes, std::string& error);

// Writes the bytes into a temporary for path and forces them to the disk, for
// CommitPair to put in place. False, and error set, when they cannot be written.
bool SealWholeFile(const std::string& path, std::string_view bytes, SealedFile& sealed, std::string& error);

// The whole contents of a regular file of at most maxBytes. False, and error set,
// for a missing, unreadable or larger file.
bool ReadSmallFile(const std::string& path, std::size_t maxBytes, std::string& contents, std::string& error);

}  // namespace zentrel
