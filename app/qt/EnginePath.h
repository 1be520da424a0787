// A file name from Qt as the engine takes it: the system's own bytes on POSIX
// systems, UTF-8 on Windows (where the engine turns it into UTF-16 itself).
#pragma once

#include <QFile>
#include <QString>
#include <string>

namespace zentrel::app {

inline std::string EnginePath(const QString& path) {
#ifdef _WIN32
  return path.toUtf8().toStdString();
#else
  return QFile::encodeName(path).toStdString();
#endif
}

}  // namespace zentrel::app
