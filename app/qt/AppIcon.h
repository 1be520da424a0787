// The application icon drawn with Qt: the shapes of app/AppIconShape (a field
// potential trace and its aligned copy on a dark tile) at 16, 32 and 48 pixels for the
// window, in more sizes for the installation and as a scalable SVG picture.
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
