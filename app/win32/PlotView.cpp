// Drawing a chart: the frame and texts with GDI, the lines anti-aliased with GDI+.
#include "app/win32/PlotView.h"

#include <gdiplus.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/win32/WideText.h"

namespace zentrel::app::win32 {

namespace {

constexpr const wchar_t* kPlotClass = L"ZentrelPlot";

const COLORREF kBackground = RGB(255, 255, 255);
const COLORREF kFrame = RGB(160, 160, 160);
const COLORREF kGrid = RGB(222, 222, 222);
const COLORREF kMinorGrid = RGB(238, 238, 238);
const COLORREF kText = RGB(40, 40, 40);

SIZE TextSize(HDC dc, const std::wstring& text) {
  SIZE size{};
  ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  return size;
}

void DrawText(HDC dc, const std::wstring& text, int x, int y) {
  ::TextOutW(dc, x, y, text.c_str(), static_cast<int>(text.size()));
}

void Line(HDC dc, int x0, int y0, int x1, int y1) {
  ::MoveToEx(dc, x0, y0, nullptr);
  ::LineTo(dc, x1, y1);
}

// A copy of the font with these changes.
HFONT Variant(HFONT font, bool bold, int escapement) {
  LOGFONTW description{};
  ::GetObjectW(font, sizeof description, &description);
  if (bold) description.lfWeight = FW_BOLD;
  description.lfEscapement = escapement;
  description.lfOrientation = escapement;
  return ::CreateFontIndirectW(&description);
}

}  // namespace

void PlotView::RegisterWindowClass(HINSTANCE instance) {
  WNDCLASSEXW plot{};
  plot.cbSize = sizeof plot;
  plot.style = CS_HREDRAW | CS_VREDRAW;
  plot.lpfnWndProc = &PlotView::Procedure;
  plot.hInstance = instance;
  plot.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  plot.lpszClassName = kPlotClass;
  ::RegisterClassExW(&plot);
}

PlotView::PlotView(HWND parent, int id) {
  hwnd_ = ::CreateWindowExW(0, kPlotClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
  ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

PlotView::~PlotView() {
  if (hwnd_ != nullptr && ::IsWindow(hwnd_)) ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
}

void PlotView::Show(const Chart& chart) {
  chart_ = chart;
  ::InvalidateRect(hwnd_, nullptr, FALSE);
}

LRESULT CALLBACK PlotView::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<PlotView*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // the picture covers everything
    case WM_PAINT:
      if (self != nullptr) {
        self->Paint();
        return 0;
      }
      break;
    case WM_PRINTCLIENT:  // a picture of the window (PrintWindow)
      if (self != nullptr) {
        RECT client{};
        ::GetClientRect(hwnd, &client);
        self->Draw(reinterpret_cast<HDC>(wParam), client);
        return 0;
      }
      break;
    default:
      break;
  }
  return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

void PlotView::Paint() {
  PAINTSTRUCT paint{};
  HDC dc = ::BeginPaint(hwnd_, &paint);
  RECT client{};
  ::GetClientRect(hwnd_, &client);
  // Drawn off screen first, so that a redraw never flickers.
  HDC memory = ::CreateCompatibleDC(dc);
  HBITMAP bitmap = ::CreateCompatibleBitmap(dc, std::max<LONG>(client.right, 1), std::max<LONG>(client.bottom, 1));
  HGDIOBJ previous = ::SelectObject(memory, bitmap);
  Draw(memory, client);
  ::BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
  ::SelectObject(memory, previous);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::EndPaint(hwnd_, &paint);
}

void PlotView::Draw(HDC dc, const RECT& rect) const {
  const UINT dpi = std::max<UINT>(::GetDpiForWindow(hwnd_), USER_DEFAULT_SCREEN_DPI / 2);
  const auto scale = [dpi](double pixels) { return static_cast<int>(std::lround(pixels * dpi / 96.0)); };
  HBRUSH background = ::CreateSolidBrush(kBackground);
  ::FillRect(dc, &rect, background);
  ::DeleteObject(background);

  HFONT font = font_ != nullptr ? font_ : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
  HFONT bold = Variant(font, true, 0);
  HFONT upright = Variant(font, true, 900);  // the vertical axis's title, read upwards
  HGDIOBJ previousFont = ::SelectObject(dc, font);
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, kText);
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc, &metrics);
  const int line = metrics.tmHeight;
  const int margin = scale(8);
  const int gap = scale(4);
  const int tickLength = scale(4);

  // Where everything goes: the title on top, the legend at the bottom with the
  // frequency or time axis's title above it and its labels above that, the
  // vertical axis's title and labels on the left.
  int maxLabel = 0;
  for (const AxisTick& tick : chart_.y.ticks) {
    maxLabel = std::max<int>(maxLabel, TextSize(dc, Widen(tick.label)).cx);
  }
  const int top = rect.top + margin + (chart_.title.empty() ? line / 2 : line + gap);
  const int legendTop = rect.bottom - margin - line;
  const int xTitleTop = legendTop - gap - line;
  const int bottom = xTitleTop - gap - line - tickLength;
  const int left = rect.left + margin + line + gap + maxLabel + gap + tickLength;
  const int right = rect.right - margin - scale(12);
  if (right - left < scale(20) || bottom - top < scale(20)) {
    ::SelectObject(dc, previousFont);
    ::DeleteObject(bold);
    ::DeleteObject(upright);
    return;
  }
  const AxisScale x = chart_.x.logarithmic ? AxisScale::Logarithmic(chart_.x.low, chart_.x.high, left, right)
                                           : AxisScale::Linear(chart_.x.low, chart_.x.high, left, right);
  const AxisScale y = AxisScale::Linear(chart_.y.low, chart_.y.high, bottom, top);

  // The grid, then the frame over it.
  HPEN grid = ::CreatePen(PS_SOLID, 1, kGrid);
  HPEN minorGrid = ::CreatePen(PS_SOLID, 1, kMinorGrid);
  HPEN frame = ::CreatePen(PS_SOLID, 1, kFrame);
  HGDIOBJ previousPen = ::SelectObject(dc, minorGrid);
  for (const AxisTick& tick : chart_.x.ticks) {
    const int at = static_cast<int>(std::lround(x.ToPixel(tick.value)));
    ::SelectObject(dc, tick.label.empty() ? minorGrid : grid);
    Line(dc, at, top, at, bottom);
  }
  ::SelectObject(dc, grid);
  for (const AxisTick& tick : chart_.y.ticks) {
    const int at = static_cast<int>(std::lround(y.ToPixel(tick.value)));
    Line(dc, left, at, right, at);
  }
  ::SelectObject(dc, frame);
  ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
  ::Rectangle(dc, left, top, right + 1, bottom + 1);

  // Ticks and their labels.
  for (const AxisTick& tick : chart_.x.ticks) {
    const int at = static_cast<int>(std::lround(x.ToPixel(tick.value)));
    Line(dc, at, bottom, at, bottom + (tick.label.empty() ? tickLength / 2 : tickLength));
    if (tick.label.empty()) continue;
    const std::wstring label = Widen(tick.label);
    DrawText(dc, label, at - TextSize(dc, label).cx / 2, bottom + tickLength + scale(1));
  }
  for (const AxisTick& tick : chart_.y.ticks) {
    const int at = static_cast<int>(std::lround(y.ToPixel(tick.value)));
    Line(dc, left - tickLength, at, left, at);
    const std::wstring label = Widen(tick.label);
    DrawText(dc, label, left - tickLength - gap - TextSize(dc, label).cx, at - line / 2);
  }

  // The series, anti-aliased and cut off at the frame.
  {
    Gdiplus::Graphics graphics(dc);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    for (const ChartSeries& series : chart_.series) {
      std::vector<PlotPixel> pixels;
      pixels.reserve(series.points.size());
      for (const PlotPoint& point : series.points) {
        pixels.push_back({x.ToPixel(point.x), y.ToPixel(point.y)});
      }
      Gdiplus::Pen pen(Gdiplus::Color(255, series.colour.red, series.colour.green, series.colour.blue),
                       static_cast<Gdiplus::REAL>(series.width * dpi / 96.0));
      pen.SetLineJoin(Gdiplus::LineJoinRound);
      if (series.dashed) pen.SetDashStyle(Gdiplus::DashStyleDash);
      for (const std::vector<PlotPixel>& part : ClipPolyline(pixels, left, top, right, bottom)) {
        std::vector<Gdiplus::PointF> points;
        points.reserve(part.size());
        for (const PlotPixel& p : part) {
          points.emplace_back(static_cast<Gdiplus::REAL>(p.x), static_cast<Gdiplus::REAL>(p.y));
        }
        graphics.DrawLines(&pen, points.data(), static_cast<INT>(points.size()));
      }
    }
    // The marked points over the lines, each with a white rim.
    const auto size = static_cast<Gdiplus::REAL>(scale(11));
    Gdiplus::Pen rim(Gdiplus::Color(255, 255, 255, 255), static_cast<Gdiplus::REAL>(scale(1)));
    for (const ChartMarker& marker : chart_.markers) {
      const double px = x.ToPixel(marker.at.x);
      const double py = y.ToPixel(marker.at.y);
      if (px < left || px > right || py < top || py > bottom) continue;
      Gdiplus::SolidBrush fill(Gdiplus::Color(255, marker.colour.red, marker.colour.green, marker.colour.blue));
      const Gdiplus::RectF box(static_cast<Gdiplus::REAL>(px) - size / 2, static_cast<Gdiplus::REAL>(py) - size / 2,
                               size, size);
      if (marker.shape == ChartMarker::Shape::Square) {
        graphics.FillRectangle(&fill, box);
        graphics.DrawRectangle(&rim, box);
      } else {
        graphics.FillEllipse(&fill, box);
        graphics.DrawEllipse(&rim, box);
      }
    }
  }

  // The titles and the legend.
  ::SelectObject(dc, bold);
  if (!chart_.title.empty()) {
    const std::wstring title = Widen(chart_.title);
    DrawText(dc, title, (left + right - TextSize(dc, title).cx) / 2, rect.top + margin);
  }
  const std::wstring xTitle = Widen(chart_.x.title);
  DrawText(dc, xTitle, (left + right - TextSize(dc, xTitle).cx) / 2, xTitleTop);
  ::SelectObject(dc, upright);
  const std::wstring yTitle = Widen(chart_.y.title);
  DrawText(dc, yTitle, rect.left + margin, (top + bottom + TextSize(dc, yTitle).cx) / 2);
  ::SelectObject(dc, font);
  // The legend: a swatch and the name of each series (as it is drawn), then of
  // each marked point (in its shape).
  struct Entry {
    std::wstring name;
    ChartColour colour;
    bool round;
  };
  std::vector<Entry> entries;
  for (const ChartSeries& series : chart_.series) {
    if (series.inLegend) entries.push_back({Widen(series.name), series.colour, false});
  }
  for (const ChartMarker& marker : chart_.markers) {
    entries.push_back({Widen(marker.name), marker.colour, marker.shape == ChartMarker::Shape::Circle});
  }
  const int swatch = line * 2 / 3;
  int legendWidth = 0;
  for (const Entry& entry : entries) {
    legendWidth += swatch + gap + TextSize(dc, entry.name).cx + 3 * gap;
  }
  int legendX = (left + right - legendWidth) / 2;
  for (const Entry& entry : entries) {
    HBRUSH colour = ::CreateSolidBrush(RGB(entry.colour.red, entry.colour.green, entry.colour.blue));
    const RECT box{legendX, legendTop + (line - swatch) / 2, legendX + swatch, legendTop + (line - swatch) / 2 + swatch};
    if (entry.round) {
      HGDIOBJ previousBrush = ::SelectObject(dc, colour);
      HGDIOBJ outline = ::SelectObject(dc, ::GetStockObject(NULL_PEN));
      ::Ellipse(dc, box.left, box.top, box.right + 1, box.bottom + 1);
      ::SelectObject(dc, outline);
      ::SelectObject(dc, previousBrush);
    } else {
      ::FillRect(dc, &box, colour);
    }
    ::DeleteObject(colour);
    DrawText(dc, entry.name, legendX + swatch + gap, legendTop);
    legendX += swatch + gap + TextSize(dc, entry.name).cx + 3 * gap;
  }

  ::SelectObject(dc, previousPen);
  ::SelectObject(dc, previousFont);
  ::DeleteObject(grid);
  ::DeleteObject(minorGrid);
  ::DeleteObject(frame);
  ::DeleteObject(bold);
  ::DeleteObject(upright);
}

}  // namespace zentrel::app::win32
