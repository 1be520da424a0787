// Comparison of an output path with the input by file identity or by path.
#include "convert/OutputGuard.h"

#include <filesystem>
#include <system_error>

#include "platform/Platform.h"

namespace zentrel {

namespace {

std::filesystem::path Normalized(const std::string& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(platform::PathFromUtf8(path), error);
  if (error) {
    absolute = platform::PathFromUtf8(path);
  }
  return absolute.lexically_normal();
}

// The path with every link of its existing part resolved; the plain normalised
// path when that fails.
std::filesystem::path Resolved(const std::string& path) {
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(Normalized(path), error);
  if (error) {
    return Normalized(path);
  }
  return resolved;
}

}  // namespace

FileKeys KeysOf(const std::string& path) {
  FileKeys keys{platform::Utf8FromPath(Resolved(path)), {}};
  platform::FileIdentity identity;
  if (platform::IdentifyFile(path, identity)) {
    keys.identity = std::to_string(identity.device) + " " + std::to_string(identity.number);
  }
  return keys;
}

bool SameFile(const FileKeys& a, const FileKeys& b) {
  return a.path == b.path || (!a.identity.empty() && a.identity == b.identity);
}

bool SameFilePath(const std::string& a, const std::string& b) { return SameFile(KeysOf(a), KeysOf(b)); }

bool OutputWouldReplaceInput(const std::string& output, const std::string& input) {
  std::error_code error;
  if (std::filesystem::exists(platform::PathFromUtf8(output), error)) {
    // equivalent() compares device and inode; it fails only when input is missing.
    const bool same =
        std::filesystem::equivalent(platform::PathFromUtf8(output), platform::PathFromUtf8(input), error);
    return !error && same;
  }
  return Normalized(output) == Normalized(input);
}

}  // namespace zentrel
