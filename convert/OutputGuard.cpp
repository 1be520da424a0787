// Comparison of an output path with the input by file identity or by path.
#include "convert/OutputGuard.h"

#include <filesystem>
#include <system_error>

namespace zentrel {

namespace {

std::filesystem::path Normalized(const std::string& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) {
    absolute = path;
  }
  return absolute.lexically_normal();
}

}  // namespace

bool OutputWouldReplaceInput(const std::string& output, const std::string& input) {
  std::error_code error;
  if (std::filesystem::exists(output, error)) {
    // equivalent() compares device and inode; it fails only when input is missing.
    const bool same = std::filesystem::equivalent(output, input, error);
    return !error && same;
  }
  return Normalized(output) == Normalized(input);
}

}  // namespace zentrel
