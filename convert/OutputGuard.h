// Keeps a conversion from ever writing over its own input file.
#pragma once

#include <string>

namespace zentrel {

// True when output names the same file as input: the same file on disk when the
// output exists (so symbolic and hard links count), the same path otherwise.
bool OutputWouldReplaceInput(const std::string& output, const std::string& input);

// True when a and b name the same file: the same file on disk when both exist
// (links count), else the same path once made absolute, normalised and resolved
// through the links of the folders that exist.
bool SameFilePath(const std::string& a, const std::string& b);

// What SameFilePath compares, for one path, so that a batch of n files looks at
// the disk n times instead of n x n: the resolved path, and the identity of the
// file there when one exists. Two paths name the same file when either matches (a
// file written after its path was keyed still matches by path).
struct FileKeys {
  std::string path;
  std::string identity;  // empty while nothing exists there
};
FileKeys KeysOf(const std::string& path);
bool SameFile(const FileKeys& a, const FileKeys& b);

}  // namespace zentrel
