// zentrel-make-ico FILE.ico SIZE...: the application icon as a Windows icon file,
// with one picture per size. It runs on the build machine, also when the program
// itself is built for Windows there.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tools/icon/IcoFile.h"
#include "tools/icon/IconRaster.h"

int main(int argc, char* argv[]) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: zentrel-make-ico FILE.ico SIZE...\n");
    return 2;
  }
  std::vector<zentrel::icon::IconImage> images;
  for (int i = 2; i < argc; ++i) {
    char* end = nullptr;
    const long size = std::strtol(argv[i], &end, 10);
    if (end == argv[i] || *end != '\0' || size < 16 || size > 256) {
      std::fprintf(stderr, "zentrel-make-ico: %s is not a size from 16 to 256\n", argv[i]);
      return 2;
    }
    images.push_back(zentrel::icon::RasterizeAppIcon(static_cast<int>(size)));
  }
  const std::vector<std::uint8_t> bytes = zentrel::icon::IcoBytes(images);
  std::FILE* file = std::fopen(argv[1], "wb");
  const bool written = file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (file == nullptr || std::fclose(file) != 0 || !written) {
    std::fprintf(stderr, "zentrel-make-ico: can't write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
