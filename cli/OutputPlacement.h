// Where kdr-align writes each output: beside its input under the usual name, or
// with --output-dir into one folder under that name (so that recordings on
// read-only storage can be converted).
#pragma once

#include <optional>
#include <string>

namespace zentrel::cli {

// Empty when dir is a folder this program may write into; otherwise what is wrong
// with it ("does not exist", "is not a folder", "is not writable (...)").
std::string OutputFolderProblem(const std::string& dir);

// True for an input that is a pipe or a device (or /dev/stdin and its kind),
// whose name says nothing of where its output should go.
bool InputNeedsOutputName(const std::string& input);

// The output of input: its usual name (Converter::AlignedPathFor) beside it, or
// that name's last component inside outputDir.
std::string OutputPathFor(const std::string& input, const std::optional<std::string>& outputDir);

}  // namespace zentrel::cli
