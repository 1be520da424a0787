// Writes the application icon as PNG files for installation: zentrel-16.png,
// zentrel-32.png and zentrel-48.png in the given folder.
#include <QImage>
#include <QString>
#include <cstdio>

#include "app/qt/AppIcon.h"

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zentrel-render-icon FOLDER\n");
    return 2;
  }
  // Shapes only: drawing into an image needs no application object or display.
  const QString folder = QString::fromLocal8Bit(argv[1]);
  for (int size : {16, 32, 48}) {
    const QString path = QStringLiteral("%1/zentrel-%2.png").arg(folder).arg(size);
    if (!zentrel::app::DrawAppIcon(size).save(path, "PNG")) {
      std::fprintf(stderr, "zentrel-render-icon: can't write %s\n", path.toLocal8Bit().constData());
      return 1;
    }
  }
  return 0;
}
