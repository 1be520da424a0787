// The application icon: a field potential trace and its time-aligned copy on a
// dark tile, drawn in code: the window offers it at 16, 32 and 48 pixels, the
// installation in more sizes and as a scalable SVG picture of the same drawing.
#pragma once

#include <QIcon>
#include <QImage>
#include <string>

namespace zentrel::app {

QImage DrawAppIcon(int size);
QIcon AppIcon();
// The same drawing as an SVG document on a size x size canvas.
std::string AppIconSvg(int size);

}  // namespace zentrel::app
