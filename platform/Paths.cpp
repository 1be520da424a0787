// UTF-8 paths and the standard library's paths: the same on every system.
#include "platform/Platform.h"

namespace zentrel::platform {

std::filesystem::path PathFromUtf8(const std::string& path) {
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

std::string Utf8FromPath(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace zentrel::platform
