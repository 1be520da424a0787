// kdr-align --files-from: the recordings to convert, read from a list file or
// from standard input, one path a line or, with --null, separated by NUL bytes
// the way `find -print0` writes them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zentrel::cli {

// The paths of a list's text. Empty entries are skipped; everything else of an
// entry (spaces included) is part of its path. A newline-separated list that holds
// a NUL byte is refused (it was meant for --null): nothing, and error set.
std::optional<std::vector<std::string>> SplitFileList(std::string_view text, bool nulSeparated, std::string& error);

// Reads the list at path ("-" for standard input) and splits it. Nothing, and
// error set, when it cannot be read (missing, a folder, no permission) or is
// refused by SplitFileList.
std::optional<std::vector<std::string>> ReadFileList(const std::string& path, bool nulSeparated, std::string& error);

}  // namespace zentrel::cli
