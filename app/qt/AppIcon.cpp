// Drawing the application icon.
#include "app/qt/AppIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <QString>
#include <algorithm>
#include <cmath>
#include <vector>

namespace zentrel::app {

namespace {

// A field potential: a sharp negative deflection with a slow positive rebound,
// over x in 0..1, centred at centre.
double Potential(double x, double centre) {
  // The factor 9 sets how narrow the dip is. At x = centre, t is 0 and the result is -0.9 + 0.35 *
  // exp(-1.024), about -0.77. The positive hump is centred at t = 1.6, about 0.18 to the right of
  // centre, where the result is about +0.28.
  const double t = (x - centre) * 9.0;
  return -std::exp(-t * t) * 0.9 + 0.35 * std::exp(-(t - 1.6) * (t - 1.6) / 2.5);
}

// Samples Potential at evenly spaced x and maps it to canvas points. Canvas y grows downwards, so
// subtracting the amplitude puts the negative dip below the baseline and the rebound above it.
std::vector<QPointF> Trace(double size, double margin, double centre, double baseline, double amplitude) {
  std::vector<QPointF> points;
  const int steps = 48;
  // Both ends are included, so 48 steps give 49 points and the trace reaches both margins.
  for (int i = 0; i <= steps; ++i) {
    const double x = static_cast<double>(i) / steps;
    points.emplace_back(margin + x * (size - 2 * margin), baseline - amplitude * Potential(x, centre));
  }
  return points;
}

// The path stays open because addPolygon does not join the last point to the first.
QPainterPath PathThrough(const std::vector<QPointF>& points) {
  QPainterPath path;
  path.addPolygon(QPolygonF(QList<QPointF>(points.begin(), points.end())));
  return path;
}

// Where everything of the icon lies on a size x size canvas.
struct IconLayout {
  double size, radius, line;
  QPointF markTop, markBottom;
  double markWidth;
  // Both traces hold finished canvas coordinates, so the raster and the SVG drawing use them
  // unchanged.
  std::vector<QPointF> recorded, aligned;
};

const QColor kTile(0x1d, 0x3b, 0x5c);
// The alpha of 150 lets the tile show through the mark.
const QColor kMark(0x8f, 0xb8, 0xde, 150);
const QColor kRecorded(0xf2, 0xa5, 0x3a);
const QColor kAligned(0xff, 0xff, 0xff);

IconLayout LayOut(double s) {
  IconLayout layout;
  layout.size = s;
  layout.radius = s * 0.18;
  const double margin = s * 0.12;
  const double baseline = s * 0.42;
  const double amplitude = s * 0.36;
  // Strokes never get thinner than one pixel, so small icons stay readable: s = 16 gives exactly
  // 1.
  layout.line = std::max(1.0, s / 16.0);
  // The alignment mark where the aligned trace has its peak.
  const double markX = margin + 0.42 * (s - 2 * margin);
  layout.markTop = QPointF(markX, s * 0.14);
  layout.markBottom = QPointF(markX, s * 0.86);
  layout.markWidth = std::max(1.0, layout.line * 0.75);
  // The recorded trace, delayed by the analog filters, and the aligned one.
  layout.recorded = Trace(s, margin, 0.62, baseline, amplitude);
  // The centre 0.42 must stay equal to the factor in markX, or the mark no longer runs through the
  // dip of this trace.
  layout.aligned = Trace(s, margin, 0.42, baseline, amplitude);
  return layout;
}

// QString::number writes a decimal point whatever the locale, which SVG needs, since a comma
// separates coordinates there.
std::string Number(double value) { return QString::number(value, 'f', 3).toStdString(); }

std::string SvgPolyline(const std::vector<QPointF>& points, const QColor& colour, double width) {
  std::string text = "  <polyline fill=\"none\" stroke=\"" + colour.name().toStdString() + "\" stroke-width=\"" +
                     Number(width) + "\" stroke-linecap=\"round\" stroke-linejoin=\"round\" points=\"";
  for (std::size_t i = 0; i < points.size(); ++i) {
    text += (i == 0 ? "" : " ") + Number(points[i].x()) + "," + Number(points[i].y());
  }
  return text + "\"/>\n";
}

}  // namespace

QImage DrawAppIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels, so the corners outside the rounded tile must be cleared
  // first.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const IconLayout layout = LayOut(size);
  const double s = layout.size;

  painter.setPen(Qt::NoPen);
  painter.setBrush(kTile);
  painter.drawRoundedRect(QRectF(0.5, 0.5, s - 1.0, s - 1.0), layout.radius, layout.radius);
  painter.setPen(QPen(kMark, layout.markWidth));
  painter.drawLine(layout.markTop, layout.markBottom);
  // The recorded trace in amber, the aligned one in white on top.
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(kRecorded, layout.line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPath(PathThrough(layout.recorded));
  painter.setPen(QPen(kAligned, layout.line * 1.15, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPath(PathThrough(layout.aligned));
  return image;
}

std::string AppIconSvg(int size) {
  const IconLayout layout = LayOut(size);
  const std::string s = std::to_string(size);
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + s + "\" height=\"" + s +
                    "\" viewBox=\"0 0 " + s + " " + s + "\">\n";
  // Without ry, SVG uses rx for both radii, which matches the two equal radii in DrawAppIcon.
  svg += "  <rect x=\"0.5\" y=\"0.5\" width=\"" + Number(size - 1.0) + "\" height=\"" + Number(size - 1.0) +
         "\" rx=\"" + Number(layout.radius) + "\" fill=\"" + kTile.name().toStdString() + "\"/>\n";
  // QColor::name() leaves out the alpha, so the mark's transparency is written separately as
  // stroke-opacity, 150 / 255 or 0.588.
  svg += "  <line x1=\"" + Number(layout.markTop.x()) + "\" y1=\"" + Number(layout.markTop.y()) + "\" x2=\"" +
         Number(layout.markBottom.x()) + "\" y2=\"" + Number(layout.markBottom.y()) + "\" stroke=\"" +
         kMark.name().toStdString() + "\" stroke-opacity=\"" + Number(kMark.alphaF()) + "\" stroke-width=\"" +
         Number(layout.markWidth) + "\"/>\n";
  svg += SvgPolyline(layout.recorded, kRecorded, layout.line);
  svg += SvgPolyline(layout.aligned, kAligned, layout.line * 1.15);
  return svg + "</svg>\n";
}

// Each size is drawn afresh, so the minimum line widths apply to it. QPixmap needs the Qt
// application object to exist already.
QIcon AppIcon() {
  QIcon icon;
  for (int size : {16, 32, 48}) {
    icon.addPixmap(QPixmap::fromImage(DrawAppIcon(size)));
  }
  return icon;
}

}  // namespace zentrel::app
