// The application icon: a field potential trace and its time-aligned copy on a
// dark tile, drawn in code at 16, 32 and 48 pixels.
#pragma once

#include <QIcon>
#include <QImage>

namespace zentrel::app {

QImage DrawAppIcon(int size);
QIcon AppIcon();

}  // namespace zentrel::app
