// The application icon drawn without a drawing library, and the .ico file the
// Windows build makes of it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/AppIconShape.h"
#include "tools/icon/IcoFile.h"
#include "tools/icon/IconRaster.h"

namespace zentrel::icon {
namespace {

TEST(IconRaster, DrawsTheTileWithItsRoundCornersAndBothTraces) {
  for (int size : {16, 32, 48, 256}) {
    SCOPED_TRACE(size);
    const IconImage image = RasterizeAppIcon(size);
    ASSERT_EQ(image.rgba.size(), 4u * size * size);
    EXPECT_EQ(image.Pixel(0, 0)[3], 0);                // rounded corner
    EXPECT_EQ(image.Pixel(size - 1, size - 1)[3], 0);  // and the opposite one
    // Low in the middle only the tile shows, opaque in its colour.
    const std::uint8_t* tile = image.Pixel(size / 2 + size / 5, size - 2);
    EXPECT_EQ(tile[3], 255);
    EXPECT_NEAR(tile[0], app::kIconTile.red, 2);
    EXPECT_NEAR(tile[1], app::kIconTile.green, 2);
    EXPECT_NEAR(tile[2], app::kIconTile.blue, 2);
    // Where the aligned trace is drawn (a point of it), white.
    const app::IconShape shape = app::LayOutAppIcon(size);
    const app::IconPoint on = shape.aligned[shape.aligned.size() / 2];
    const std::uint8_t* trace = image.Pixel(static_cast<int>(on.x), static_cast<int>(on.y));
    EXPECT_GT(static_cast<int>(trace[0]) + trace[1] + trace[2], 3 * 150);
    // The recorded trace at its deepest point, where the aligned one is far away: amber.
    const app::IconPoint deepest = shape.recorded[30];
    const std::uint8_t* amber = image.Pixel(static_cast<int>(deepest.x), static_cast<int>(deepest.y));
    EXPECT_GT(static_cast<int>(amber[0]), static_cast<int>(amber[2]) + 60);
  }
}

TEST(IcoFile, HoldsEachSizeAsA32BitBitmapWithItsMask) {
  std::vector<IconImage> images;
  for (int size : {16, 32, 256}) images.push_back(RasterizeAppIcon(size, 2));
  const std::vector<std::uint8_t> bytes = IcoBytes(images);
  std::vector<IcoEntry> entries;
  std::string problem;
  ASSERT_TRUE(ReadIco(bytes, entries, problem)) << problem;
  ASSERT_EQ(entries.size(), 3u);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(images[i].size);
    EXPECT_EQ(entries[i].width, images[i].size);
    EXPECT_EQ(entries[i].height, images[i].size);
    EXPECT_EQ(entries[i].bitsPerPixel, 32);
    EXPECT_EQ(entries[i].image.rgba, images[i].rgba);
  }
  // The directory starts with reserved 0, type 1 (an icon), and the count.
  EXPECT_EQ((std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 6)),
            (std::vector<std::uint8_t>{0, 0, 1, 0, 3, 0}));
  // 256 is written as 0 in the directory.
  EXPECT_EQ(bytes[6 + 2 * 16], 0);

  std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2));
  EXPECT_FALSE(ReadIco(cut, entries, problem));
  EXPECT_FALSE(problem.empty());
}

}  // namespace
}  // namespace zentrel::icon
