// The Windows icon file (.ico): a directory of pictures of several sizes, each
// stored as a 32-bit bitmap with alpha and its one-bit mask.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/icon/IconRaster.h"

namespace zentrel::icon {

// The bytes of an .ico holding the pictures in the given order (sizes 1 to 256).
std::vector<std::uint8_t> IcoBytes(const std::vector<IconImage>& images);

// What an .ico's directory says about one picture, and the picture itself.
struct IcoEntry {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;
  IconImage image;  // decoded from its bitmap
};

// Reads the bytes of an .ico made by IcoBytes; false with problem set when they
// are not such a file.
bool ReadIco(const std::vector<std::uint8_t>& bytes, std::vector<IcoEntry>& entries, std::string& problem);

}  // namespace zentrel::icon
