// Writing a small file through a temporary and a rename, and reading one back.
#include "convert/WholeFile.h"

#include "platform/Platform.h"

namespace zentrel {

bool WriteWholeFile(const std::string& path, std::string_view bytes, std::string& error) {
  platform::File file;
  std::string temporary;
  if (!platform::CreateTemporaryBeside(path, file, temporary)) {
    error = "can't create " + path + ": " + platform::LastErrorText();
    return false;
  }
  bool ok = file.WriteAt(0, bytes.data(), bytes.size()) && file.SyncToDisk();
  std::string cause = ok ? std::string{} : platform::LastErrorText();
  if (!file.Close() && ok) {
    ok = false;
    cause = platform::LastErrorText();
  }
  if (ok && !platform::MoveIntoPlace(temporary, path)) {
    ok = false;
    cause = platform::LastErrorText();
  }
  if (!ok) {
    platform::RemoveFile(temporary);
    error = "can't write " + path + ": " + cause;
  }
  return ok;
}

bool ReadSmallFile(const std::string& path, std::size_t maxBytes, std::string& contents, std::string& error) {
  platform::File file;
  bool notAFile = false;
  if (!file.OpenForReading(path, &notAFile)) {
    error = notAFile ? path + " is not a file" : "can't open " + path + ": " + platform::LastErrorText();
    return false;
  }
  contents.clear();
  char buffer[65536];
  for (;;) {
    const std::int64_t n = file.ReadAt(contents.size(), buffer, sizeof buffer);
    if (n < 0) {
      error = "can't read " + path + ": " + platform::LastErrorText();
      return false;
    }
    if (n == 0) break;
    contents.append(buffer, static_cast<std::size_t>(n));
    if (contents.size() > maxBytes) {
      error = path + " is larger than " + std::to_string(maxBytes) + " bytes";
      return false;
    }
  }
  return true;
}

}  // namespace zentrel
