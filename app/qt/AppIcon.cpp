// Drawing the application icon.
#include "app/qt/AppIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>

namespace zentrel::app {

namespace {

// A field potential: a sharp negative deflection with a slow positive rebound,
// over x in 0..1, centred at centre.
double Potential(double x, double centre) {
  const double t = (x - centre) * 9.0;
  return -std::exp(-t * t) * 0.9 + 0.35 * std::exp(-(t - 1.6) * (t - 1.6) / 2.5);
}

QPainterPath Trace(double size, double margin, double centre, double baseline, double amplitude) {
  QPainterPath path;
  const int steps = 48;
  for (int i = 0; i <= steps; ++i) {
    const double x = static_cast<double>(i) / steps;
    const QPointF point(margin + x * (size - 2 * margin), baseline - amplitude * Potential(x, centre));
    if (i == 0) {
      path.moveTo(point);
    } else {
      path.lineTo(point);
    }
  }
  return path;
}

}  // namespace

QImage DrawAppIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const double s = size;
  const double radius = s * 0.18;

  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x1d, 0x3b, 0x5c));
  painter.drawRoundedRect(QRectF(0.5, 0.5, s - 1.0, s - 1.0), radius, radius);

  const double margin = s * 0.12;
  const double baseline = s * 0.42;
  const double amplitude = s * 0.36;
  const double line = std::max(1.0, s / 16.0);

  // The alignment mark where the aligned trace has its peak.
  const double markX = margin + 0.42 * (s - 2 * margin);
  painter.setPen(QPen(QColor(0x8f, 0xb8, 0xde, 150), std::max(1.0, line * 0.75)));
  painter.drawLine(QPointF(markX, s * 0.14), QPointF(markX, s * 0.86));

  // The recorded trace, delayed by the analog filters, in amber.
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(QColor(0xf2, 0xa5, 0x3a), line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPath(Trace(s, margin, 0.62, baseline, amplitude));
  // The aligned trace in white, on top.
  painter.setPen(QPen(QColor(0xff, 0xff, 0xff), line * 1.15, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPath(Trace(s, margin, 0.42, baseline, amplitude));
  return image;
}

QIcon AppIcon() {
  QIcon icon;
  for (int size : {16, 32, 48}) {
    icon.addPixmap(QPixmap::fromImage(DrawAppIcon(size)));
  }
  return icon;
}

}  // namespace zentrel::app
