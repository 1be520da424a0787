// Drawing the application icon's shapes with Qt's painter, and as SVG.
#include "app/qt/AppIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <QString>
#include <vector>

#include "app/AppIconShape.h"

namespace zentrel::app {

namespace {

// Draws the same icon in two forms, as pixels with QPainter and as SVG text. Both take their
// geometry from LayOutAppIcon and their colours from the same constants, and both paint tile,
// mark, recorded trace and aligned trace in that order, so later shapes lie over earlier ones. A
// change of order, width or line ending in one form has to be repeated in the other to keep them
// alike.
QColor ToQt(const IconColour& colour) { return QColor(colour.red, colour.green, colour.blue, colour.alpha); }

QPointF ToQt(const IconPoint& point) { return QPointF(point.x, point.y); }

// The path stays open unless the last point equals the first, so a trace is stroked as a line
// without a closing edge.
QPainterPath PathThrough(const std::vector<IconPoint>& points) {
  QPolygonF polygon;
  for (const IconPoint& point : points) {
    polygon << ToQt(point);
  }
  QPainterPath path;
  path.addPolygon(polygon);
  return path;
}

std::string Number(double value) { return QString::number(value, 'f', 3).toStdString(); }

std::string SvgPolyline(const std::vector<IconPoint>& points, const IconColour& colour, double width) {
  std::string text = "  <polyline fill=\"none\" stroke=\"" + ToQt(colour).name().toStdString() + "\" stroke-width=\"" +
                     Number(width) + "\" stroke-linecap=\"round\" stroke-linejoin=\"round\" points=\"";
  for (std::size_t i = 0; i < points.size(); ++i) {
    text += (i == 0 ? "" : " ") + Number(points[i].x) + "," + Number(points[i].y);
  }
  return text + "\"/>\n";
}

}  // namespace

QImage DrawAppIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels. Clearing it first leaves the corners outside the rounded
  // tile transparent.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const IconShape shape = LayOutAppIcon(size);
  const double s = shape.size;

  painter.setPen(Qt::NoPen);
  painter.setBrush(ToQt(kIconTile));
  // The half-pixel inset matches the SVG rectangle: at size 16 the tile runs from 0.5 to 15.5.
  painter.drawRoundedRect(QRectF(0.5, 0.5, s - 1.0, s - 1.0), shape.radius, shape.radius);
  painter.setPen(QPen(ToQt(kIconMark), shape.markWidth));
  painter.drawLine(ToQt(shape.markTop), ToQt(shape.markBottom));
  // The tile's brush is still set here; without this, drawPath would also fill the area enclosed
  // by each trace.
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(ToQt(kIconRecorded), shape.recordedWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPath(PathThrough(shape.recorded));
  painter.setPen(QPen(ToQt(kIconAligned), shape.alignedWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPath(PathThrough(shape.aligned));
  return image;
}

std::string AppIconSvg(int size) {
  const IconShape shape = LayOutAppIcon(size);
  const std::string s = std::to_string(size);
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + s + "\" height=\"" + s +
                    "\" viewBox=\"0 0 " + s + " " + s + "\">\n";
  svg += "  <rect x=\"0.5\" y=\"0.5\" width=\"" + Number(size - 1.0) + "\" height=\"" + Number(size - 1.0) +
         "\" rx=\"" + Number(shape.radius) + "\" fill=\"" + ToQt(kIconTile).name().toStdString() + "\"/>\n";
  // name() gives #rrggbb without the alpha part, so the mark's transparency is written separately
  // as stroke-opacity.
  svg += "  <line x1=\"" + Number(shape.markTop.x) + "\" y1=\"" + Number(shape.markTop.y) + "\" x2=\"" +
         Number(shape.markBottom.x) + "\" y2=\"" + Number(shape.markBottom.y) + "\" stroke=\"" +
         ToQt(kIconMark).name().toStdString() + "\" stroke-opacity=\"" + Number(ToQt(kIconMark).alphaF()) +
         "\" stroke-width=\"" + Number(shape.markWidth) + "\"/>\n";
  svg += SvgPolyline(shape.recorded, kIconRecorded, shape.recordedWidth);
  svg += SvgPolyline(shape.aligned, kIconAligned, shape.alignedWidth);
  return svg + "</svg>\n";
}

// Each size is drawn afresh instead of being scaled from another. QPixmap needs a running
// QGuiApplication, so call this after the application object exists.
QIcon AppIcon() {
  QIcon icon;
  for (int size : kWindowIconSizes) {
    icon.addPixmap(QPixmap::fromImage(DrawAppIcon(size)));
  }
  return icon;
}

}  // namespace zentrel::app
