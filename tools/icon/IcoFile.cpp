// Writing and reading .ico files of 32-bit bitmaps.
#include "tools/icon/IcoFile.h"

namespace zentrel::icon {

namespace {

// Picture data begins right after the directory and its entries, so with two pictures the first
// bitmap starts at byte 6 + 2 * 16 = 38.
constexpr std::size_t kDirectoryBytes = 6;
constexpr std::size_t kEntryBytes = 16;
constexpr std::size_t kBitmapHeaderBytes = 40;

// Writes the low byte first, as the .ico format wants; bits above the lowest 16 are dropped.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xff));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xff));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  Put16(out, value & 0xffff);
  Put16(out, value >> 16);
}

// There is no bounds check here: the caller must have made sure that at and at + 1 lie inside the
// bytes.
std::uint32_t Get16(const std::vector<std::uint8_t>& in, std::size_t at) {
  return static_cast<std::uint32_t>(in[at]) | static_cast<std::uint32_t>(in[at + 1]) << 8;
}

std::uint32_t Get32(const std::vector<std::uint8_t>& in, std::size_t at) { return Get16(in, at) | Get16(in, at + 2) << 16; }

// Rows of the one-bit mask are padded to 32 bits.
std::size_t MaskRowBytes(int size) { return (static_cast<std::size_t>(size) + 31) / 32 * 4; }

// Header, four bytes per pixel, then the padded mask rows: size 16 gives 40 + 1024 + 4 * 16 = 1128
// bytes. Both the directory written by IcoBytes and the length check in ReadIco rest on this sum,
// so it has to change together with PutPicture.
std::size_t PictureBytes(int size) {
  return kBitmapHeaderBytes + 4 * static_cast<std::size_t>(size) * size + MaskRowBytes(size) * size;
}

// The bitmap of one picture: its header (twice the height: colours and mask),
// the colours bottom row first in blue, green, red, alpha, then the mask, where
// a set bit is a transparent pixel.
void PutPicture(std::vector<std::uint8_t>& out, const IconImage& image) {
  const int size = image.size;
  Put32(out, kBitmapHeaderBytes);
  Put32(out, static_cast<std::uint32_t>(size));
  Put32(out, static_cast<std::uint32_t>(2 * size));
  Put16(out, 1);   // planes
  Put16(out, 32);  // bits per pixel
  Put32(out, 0);   // no compression
  // The size field covers colours and mask but not the header, 1088 for size 16.
  Put32(out, static_cast<std::uint32_t>(PictureBytes(size) - kBitmapHeaderBytes));
  // Resolution and palette counts, which a 32-bit icon picture leaves at zero.
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 0);
  for (int y = size - 1; y >= 0; --y) {
    for (int x = 0; x < size; ++x) {
      const std::uint8_t* p = image.Pixel(x, y);
      out.insert(out.end(), {p[2], p[1], p[0], p[3]});
    }
  }
  for (int y = size - 1; y >= 0; --y) {
    // A fresh row of zeros each time, so the padding bits stay clear.
    std::vector<std::uint8_t> row(MaskRowBytes(size), 0);
    for (int x = 0; x < size; ++x) {
      if (image.Pixel(x, y)[3] == 0) {
        // The leftmost pixel is the highest bit of its byte: x = 10 sets bit 0x20 of byte 1.
        row[static_cast<std::size_t>(x) / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
}

}  // namespace

std::vector<std::uint8_t> IcoBytes(const std::vector<IconImage>& images) {
  std::vector<std::uint8_t> out;
  Put16(out, 0);  // reserved
  Put16(out, 1);  // an icon, not a cursor
  Put16(out, static_cast<std::uint32_t>(images.size()));
  // Entries come before the pictures they point to, so the offsets are worked out in advance. With
  // sizes 16 and 32 they are 38 and 38 + 1128 = 1166, and the second loop must append the pictures
  // in the same order.
  std::size_t offset = kDirectoryBytes + kEntryBytes * images.size();
  for (const IconImage& image : images) {
    // 256 is written as 0.
    out.push_back(static_cast<std::uint8_t>(image.size & 0xff));
    out.push_back(static_cast<std::uint8_t>(image.size & 0xff));
    out.push_back(0);  // no palette
    out.push_back(0);
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, static_cast<std::uint32_t>(PictureBytes(image.size)));
    Put32(out, static_cast<std::uint32_t>(offset));
    offset += PictureBytes(image.size);
  }
  for (const IconImage& image : images) {
    PutPicture(out, image);
  }
  return out;
}

// Stops at the first picture that does not fit. The entries before it stay in the list, and
// problem is left alone on success.
bool ReadIco(const std::vector<std::uint8_t>& bytes, std::vector<IcoEntry>& entries, std::string& problem) {
  entries.clear();
  // The length is tested first, because the reads after it need those six bytes.
  if (bytes.size() < kDirectoryBytes || Get16(bytes, 0) != 0 || Get16(bytes, 2) != 1) {
    problem = "no icon directory";
    return false;
  }
  const std::size_t count = Get16(bytes, 4);
  if (bytes.size() < kDirectoryBytes + kEntryBytes * count) {
    problem = "the directory is cut short";
    return false;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = kDirectoryBytes + kEntryBytes * i;
    IcoEntry entry;
    entry.width = bytes[at] == 0 ? 256 : bytes[at];
    entry.height = bytes[at + 1] == 0 ? 256 : bytes[at + 1];
    entry.bitsPerPixel = static_cast<int>(Get16(bytes, at + 6));
    const std::size_t length = Get32(bytes, at + 8);
    const std::size_t offset = Get32(bytes, at + 12);
    const int size = entry.width;
    // offset is compared with the file size before the subtraction, which would otherwise wrap
    // around. Once length equals PictureBytes and fits, the header, colour and mask reads below
    // stay inside the bytes.
    if (entry.width != entry.height || entry.bitsPerPixel != 32 || offset > bytes.size() ||
        length != PictureBytes(size) || bytes.size() - offset < length) {
      problem = "picture " + std::to_string(i) + " is not a square 32-bit bitmap inside the file";
      return false;
    }
    if (Get32(bytes, offset) != kBitmapHeaderBytes || Get32(bytes, offset + 4) != static_cast<std::uint32_t>(size) ||
        Get32(bytes, offset + 8) != static_cast<std::uint32_t>(2 * size) || Get16(bytes, offset + 14) != 32) {
      problem = "picture " + std::to_string(i) + " has a bitmap header that does not match its directory entry";
      return false;
    }
    entry.image.size = size;
    entry.image.rgba.resize(4 * static_cast<std::size_t>(size) * size);
    std::size_t p = offset + kBitmapHeaderBytes;
    for (int y = size - 1; y >= 0; --y) {
      for (int x = 0; x < size; ++x, p += 4) {
        // p walks the file from the bottom row up, while the index puts each row at its place
        // counted from the top.
        std::uint8_t* out = &entry.image.rgba[4 * (static_cast<std::size_t>(y) * size + x)];
        out[0] = bytes[p + 2];
        out[1] = bytes[p + 1];
        out[2] = bytes[p];
        out[3] = bytes[p + 3];
      }
    }
    // The mask must say transparent exactly where alpha is 0.
    for (int y = size - 1; y >= 0; --y, p += MaskRowBytes(size)) {
      for (int x = 0; x < size; ++x) {
        const bool masked = (bytes[p + static_cast<std::size_t>(x) / 8] & (0x80u >> (x % 8))) != 0;
        if (masked != (entry.image.Pixel(x, y)[3] == 0)) {
          problem = "the mask of picture " + std::to_string(i) + " disagrees with its alpha";
          return false;
        }
      }
    }
    // Added last, so the list holds checked pictures only.
    entries.push_back(std::move(entry));
  }
  return true;
}

}  // namespace zentrel::icon
