// Writing a small file through a temporary and a rename, and reading one back.
#include "convert/WholeFile.h"

#include "platform/Platform.h"

namespace zentrel {

bool SealWholeFile(const std::string& path, std::string_view bytes, SealedFile& sealed, std::string& error) {
  sealed.Discard();
  if (platform::ClassifyName(path) == platform::NameKind::kFolder) {
    error = path + " is a folder";
    return false;
  }
  SweepStaleTemporariesOnce(path);
  if (!platform::CreateTemporaryBeside(path, sealed.file, sealed.temporaryPath)) {
    error = "can't create " + path + ": " + platform::LastErrorText();
    return false;
  }
  sealed.target = path;
  if (!sealed.file.WriteAt(0, bytes.data(), bytes.size()) || !sealed.file.SyncToDisk()) {
    // The error text is built before Discard, whose own system calls could replace the last error.
    error = "can't write " + path + ": " + platform::LastErrorText();
    sealed.Discard();
    return false;
  }
  return true;
}

bool WriteWholeFile(const std::string& path, std::string_view bytes, std::string& error) {
  SealedFile sealed;
  if (!SealWholeFile(path, bytes, sealed, error)) return false;
  std::string why;
  // The null stands where a second file of a pair would go: this one is committed alone. The
  // reason comes back in why, so that the path can be put before it.
  if (!CommitPair(sealed, nullptr, std::string(), why)) {
    error = "can't write " + path + ": " + why;
    return false;
  }
  return true;
}

bool ReadSmallFile(const std::string& path, std::size_t maxBytes, std::string& contents, std::string& error) {
  platform::File file;
  bool notAFile = false;
  if (!file.OpenForReading(path, &notAFile)) {
    error = notAFile ? path + " is not a file" : "can't open " + path + ": " + platform::LastErrorText();
    return false;
  }
  // The size of contents is also the next read offset, so it must start empty.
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
    // Tested after each append, so contents can pass the limit by up to one buffer and keeps those
    // bytes on failure. With maxBytes 100000 and full reads, 65536 passes and 131072 is refused;
    // exactly 100000 is accepted.
    if (contents.size() > maxBytes) {
      error = path + " is larger than " + std::to_string(maxBytes) + " bytes";
      return false;
    }
  }
  return true;
}

}  // namespace zentrel
