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

// What SameFilePath compares, for one path: two paths name the same file exactly
// when their keys are equal. It looks at the disk once per path, so a batch of n
// files is compared in n looks instead of n x n.
std::string FileKey(const std::string& path);

}  // namespace zentrel
