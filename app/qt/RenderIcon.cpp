// Writes the application icon for installation into the given folder: zentrel-SIZE.png
// for each SIZE, and the scalable zentrel.svg.
#include <QImage>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/qt/AppIcon.h"

int main(int argc, char* argv[]) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: zentrel-render-icon FOLDER SIZE...\n");
    return 2;
  }
  // Shapes only: drawing into an image needs no application object or display.
  const QString folder = QString::fromLocal8Bit(argv[1]);
  for (int i = 2; i < argc; ++i) {
    char* end = nullptr;
    const long size = std::strtol(argv[i], &end, 10);
    if (end == argv[i] || *end != '\0' || size < 16 || size > 1024) {
      std::fprintf(stderr, "zentrel-render-icon: %s is not a size from 16 to 1024\n", argv[i]);
      return 2;
    }
    const QString path = QStringLiteral("%1/zentrel-%2.png").arg(folder).arg(size);
    if (!zentrel::app::DrawAppIcon(static_cast<int>(size)).save(path, "PNG")) {
      std::fprintf(stderr, "zentrel-render-icon: can't write %s\n", path.toLocal8Bit().constData());
      return 1;
    }
  }
  const std::string svgPath = std::string(argv[1]) + "/zentrel.svg";
  std::FILE* svg = std::fopen(svgPath.c_str(), "wb");
  const std::string text = zentrel::app::AppIconSvg(48);
  const bool written = svg != nullptr && std::fwrite(text.data(), 1, text.size(), svg) == text.size();
  if (svg == nullptr || std::fclose(svg) != 0 || !written) {
    std::fprintf(stderr, "zentrel-render-icon: can't write %s\n", svgPath.c_str());
    return 1;
  }
  return 0;
}
