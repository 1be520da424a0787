// Draws the response plots, the delay table, the preview and the triggered
// averages with Qt Charts.
#include "app/qt/QtResponseWindow.h"

#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QLegendMarker>
#include <QList>
#include <QLogValueAxis>
#include <QPen>
#include <QPointF>
#include <QScatterSeries>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QValueAxis>
#include <QVBoxLayout>
#include <cmath>

#include "app/ResponseCharts.h"
#include "app/WindowPlacement.h"

namespace zentrel::app {

namespace {

namespace rt = response_text;

// The result is opaque, as QColor fills in full alpha when it gets three channels.
QColor ToQt(const ChartColour& colour) { return QColor(colour.red, colour.green, colour.blue); }

// The tab at index, and back.
ResponseTab TabAt(int index) {
  // The numbers follow the order of the addTab calls in the constructor, so moving a tab there
  // means changing them here. An index other than 1 or 2 falls through to Response, including the
  // -1 that QTabWidget gives when it has no current tab.
  return index == 1 ? ResponseTab::Preview : index == 2 ? ResponseTab::Average : ResponseTab::Response;
}

// A marked point; the legend names it with its latency. (Labels beside the points
// would cover each other: the two peaks lie a few ms apart.)
QScatterSeries* AddPeak(QChart* chart, const ChartColour& colour, QScatterSeries::MarkerShape shape) {
  // The series goes into the chart without axes or points. BuildAverageTab attaches the axes, and
  // ShowAverage supplies the single point and the legend name.
  auto* series = new QScatterSeries(chart);
  series->setMarkerShape(shape);
  series->setMarkerSize(11.0);
  series->setColor(ToQt(colour));
  series->setBorderColor(Qt::white);
  chart->addSeries(series);
  return series;
}


// The length is passed along, so the text does not have to end at a zero byte. The bytes are read
// as UTF-8, whatever the system's locale.
QString ToQt(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QString ToQt(const char* text) { return QString::fromUtf8(text); }

// Builds the whole list first, so that callers can hand it to replace() and the series changes in
// one step instead of redrawing point by point.
QList<QPointF> Points(const std::vector<PlotPoint>& points) {
  QList<QPointF> list;
  list.reserve(static_cast<qsizetype>(points.size()));
  for (const PlotPoint& p : points) {
    list.append(QPointF(p.x, p.y));
  }
  return list;
}

// Adds an empty named line to the chart, which then owns it. The chart must hold the series before
// Attach is called, because attachAxis works only when series and axis are already in the same
// chart.
QLineSeries* AddSeries(QChart* chart, const char* name, const ChartColour& colour, qreal width) {
  auto* series = new QLineSeries(chart);
  series->setName(ToQt(name));
  QPen pen(ToQt(colour));
  pen.setWidthF(width);
  series->setPen(pen);
  chart->addSeries(series);
  return series;
}

// The chart has no parent at this point. NewView hands it to a QChartView, which takes ownership,
// so a chart that is made here but never given a view would leak.
QChart* NewChart(const QString& title) {
  auto* chart = new QChart();
  chart->setTitle(title);
  chart->setAnimationOptions(QChart::NoAnimation);
  chart->legend()->setAlignment(Qt::AlignBottom);
  chart->setMargins(QMargins(4, 4, 4, 4));
  return chart;
}

QChartView* NewView(QChart* chart, QWidget* parent) {
  auto* view = new QChartView(chart, parent);
  view->setRenderHint(QPainter::Antialiasing);
  view->setMinimumHeight(220);
  return view;
}

// A logarithmic axis accepts only positive limits, which is why ShowResponse sets its range only
// when there is a response to draw.
QLogValueAxis* FrequencyAxis(QChart* chart) {
  auto* axis = new QLogValueAxis(chart);
  axis->setBase(10.0);
  axis->setLabelFormat(QStringLiteral("%g"));
  // With -1 Qt works out the number of minor grid lines from the base.
  axis->setMinorTickCount(-1);
  axis->setTitleText(ToQt(rt::kFrequencyAxis));
  chart->addAxis(axis, Qt::AlignBottom);
  return axis;
}

// The side also decides the direction: Qt::AlignBottom makes a horizontal axis, as for the time
// axes, and Qt::AlignLeft a vertical one.
QValueAxis* ValueAxis(QChart* chart, const QString& title, Qt::Alignment side) {
  auto* axis = new QValueAxis(chart);
  axis->setTitleText(title);
  axis->setLabelFormat(QStringLiteral("%g"));
  chart->addAxis(axis, side);
  return axis;
}

// The range, with labelled ticks on the multiples of its step.
void ShowRange(QValueAxis* axis, const AxisRange& range) {
  axis->setRange(range.low, range.high);
  // The step is a divisor below, so a step of zero must not get there. Such a range gets Qt's
  // fixed ticks, spread evenly between its ends.
  if (range.step > 0.0) {
    axis->setTickType(QValueAxis::TicksDynamic);
    // The anchor is the first multiple of the step at or above the low end. For low = -23 and step
    // = 10, ceil(-2.3) is -2, so the anchor is -20 and the ticks fall on -20, -10, 0 and so on,
    // not on -23, -13, -3.
    axis->setTickAnchor(range.step * std::ceil(range.low / range.step));
    axis->setTickInterval(range.step);
  } else {
    axis->setTickType(QValueAxis::TicksFixed);
  }
}

void Attach(QLineSeries* series, QAbstractAxis* x, QAbstractAxis* y) {
  series->attachAxis(x);
  series->attachAxis(y);
}

// Refills a list when its texts changed, then selects position, without telling
// the logic (it chose them).
void ShowList(QComboBox* list, const std::vector<std::string>& texts, int position) {
  const QSignalBlocker blocker(list);
  // The loop ends at the first text that differs. When the count and the texts all match, the
  // entries stay as they are and only the selection is set again.
  bool same = list->count() == static_cast<int>(texts.size());
  for (int i = 0; same && i < list->count(); ++i) {
    same = list->itemText(i) == ToQt(texts[static_cast<std::size_t>(i)]);
  }
  if (!same) {
    list->clear();
    for (const std::string& text : texts) {
      list->addItem(ToQt(text));
    }
  }
  // A position outside the list selects nothing: with three entries, 3 or a negative position
  // becomes -1, which leaves the box without a current entry.
  list->setCurrentIndex(position >= 0 && position < list->count() ? position : -1);
}

// "Original: peak at +22 ms" in the colour of its series.
QString Coloured(const std::string& text, const ChartColour& colour) {
  // The text is escaped because the label shows rich text, where a "<" or "&" would be taken as
  // markup. Both values go into one arg() call, so a "%1" or "%2" inside the text is not replaced
  // in turn.
  return QStringLiteral("<b><span style=\"color:%1\">%2</span></b>").arg(ToQt(colour).name(), ToQt(text).toHtmlEscaped());
}

}  // namespace

// Qt::Window makes this a window of its own even with an owner, which as its parent still deletes
// it. The events object is kept by reference and is called as late as the destructor, so it must
// outlive the window.
QtResponseWindow::QtResponseWindow(ResponseViewEvents& events, QWidget* owner)
    : QWidget(owner, Qt::Window), events_(events) {
  setWindowTitle(ToQt(rt::kWindowTitle));
  setObjectName(QStringLiteral("filterResponse"));
  tabs_ = new QTabWidget(this);
  tabs_->addTab(BuildResponseTab(), ToQt(rt::kResponseTab));
  tabs_->addTab(BuildPreviewTab(), ToQt(rt::kPreviewTab));
  tabs_->addTab(BuildAverageTab(), ToQt(rt::kAverageTab));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(tabs_);
  // Connected only after the tabs are in place: adding the first tab to an empty QTabWidget
  // already emits currentChanged, and the logic would be called while the window is still being
  // built.
  connect(tabs_, &QTabWidget::currentChanged, this,
          [this](int index) { events_.OnTabChosen(TabAt(index)); });
  resize(780, 760);
}

// Runs before the child widgets are deleted, since ~QWidget does that afterwards. The logic must
// drop its pointer to the view here.
QtResponseWindow::~QtResponseWindow() { events_.OnViewDestroyed(); }

// Builds the page with empty series and an empty table; ShowResponse fills them. The message and
// the plots share the page, and ShowResponse shows either the one or the others.
QWidget* QtResponseWindow::BuildResponseTab() {
  auto* page = new QWidget(this);
  auto* layout = new QVBoxLayout(page);
  note_ = new QLabel(page);
  responseMessage_ = new QLabel(page);
  responseMessage_->setWordWrap(true);
  responseMessage_->setAlignment(Qt::AlignCenter);
  responseMessage_->hide();

  QChart* gain = NewChart(ToQt(rt::kGainTitle));
  chainGain_ = AddSeries(gain, rt::kChainSeries, kChainColour, kResponseLineWidth);
  netGain_ = AddSeries(gain, rt::kNetSeries, kNetColour, kResponseLineWidth);
  // An axis belongs to one chart, so the gain and delay charts each have their own frequency axis.
  // ShowResponse gives both the same range to keep the plots aligned.
  gainFrequency_ = FrequencyAxis(gain);
  gainAxis_ = ValueAxis(gain, ToQt(rt::kGainAxis), Qt::AlignLeft);
  Attach(chainGain_, gainFrequency_, gainAxis_);
  Attach(netGain_, gainFrequency_, gainAxis_);
  gainView_ = NewView(gain, page);

  QChart* delay = NewChart(ToQt(rt::kDelayTitle));
  chainDelay_ = AddSeries(delay, rt::kChainSeries, kChainColour, kResponseLineWidth);
  netDelay_ = AddSeries(delay, rt::kNetSeries, kNetColour, kResponseLineWidth);
  delayFrequency_ = FrequencyAxis(delay);
  delayAxis_ = ValueAxis(delay, ToQt(rt::kDelayAxis), Qt::AlignLeft);
  Attach(chainDelay_, delayFrequency_, delayAxis_);
  Attach(netDelay_, delayFrequency_, delayAxis_);
  delayView_ = NewView(delay, page);

  tableTitle_ = new QLabel(ToQt(rt::kTableTitle), page);
  // Two rows, gain above delay, and no columns yet: ShowResponse makes one column for each
  // frequency in the plot's table.
  table_ = new QTableWidget(2, 0, page);
  table_->setVerticalHeaderLabels({ToQt(rt::kGainRow), ToQt(rt::kDelayRow)});
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  table_->setFocusPolicy(Qt::NoFocus);
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  // Without scroll bars, rows that do not fit would be out of reach. ShowResponse therefore fixes
  // the table's height to its content, and the stretched columns share the width.
  table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  layout->addWidget(note_);
  // The message has the same stretch as the charts, so it fills their space when they are hidden.
  layout->addWidget(responseMessage_, 1);
  layout->addWidget(gainView_, 1);
  layout->addWidget(delayView_, 1);
  layout->addWidget(tableTitle_);
  layout->addWidget(table_);
  return page;
}

QWidget* QtResponseWindow::BuildPreviewTab() {
  auto* page = new QWidget(this);
  auto* layout = new QVBoxLayout(page);
  auto* choices = new QHBoxLayout();
  channelList_ = new QComboBox(page);
  spanList_ = new QComboBox(page);
  choices->addWidget(new QLabel(ToQt(rt::kChannelLabel), page));
  choices->addWidget(channelList_, 1);
  choices->addSpacing(16);
  choices->addWidget(new QLabel(ToQt(rt::kSpanLabel), page));
  choices->addWidget(spanList_);
  choices->addStretch(1);
  // The activated signal comes only from a choice by the user, not from setCurrentIndex, so a
  // selection made by ShowList does not return as an event.
  connect(channelList_, &QComboBox::activated, this, [this](int index) { events_.OnPreviewChannelChosen(index); });
  connect(spanList_, &QComboBox::activated, this, [this](int index) { events_.OnPreviewSpanChosen(index); });

  caption_ = new QLabel(page);
  previewMessage_ = new QLabel(page);
  previewMessage_->setWordWrap(true);
  previewMessage_->setAlignment(Qt::AlignCenter);
  previewMessage_->hide();

  QChart* chart = NewChart(QString());
  original_ = AddSeries(chart, rt::kOriginalSeries, kOriginalColour, kPreviewLineWidth);
  aligned_ = AddSeries(chart, rt::kAlignedSeries, kAlignedColour, kPreviewLineWidth);
  timeAxis_ = ValueAxis(chart, ToQt(rt::kTimeAxis), Qt::AlignBottom);
  valueAxis_ = ValueAxis(chart, ToQt(rt::kValueAxis), Qt::AlignLeft);
  Attach(original_, timeAxis_, valueAxis_);
  Attach(aligned_, timeAxis_, valueAxis_);
  previewView_ = NewView(chart, page);

  slider_ = new QSlider(Qt::Horizontal, page);
  // Unlike activated, valueChanged is also emitted when the program moves the slider. ShowPreview
  // has to block the signals while it sets the slider.
  connect(slider_, &QSlider::valueChanged, this, [this](int value) { events_.OnPreviewStartChosen(value); });

  layout->addLayout(choices);
  layout->addWidget(caption_);
  layout->addWidget(previewMessage_, 1);
  layout->addWidget(previewView_, 1);
  layout->addWidget(slider_);
  return page;
}

// Three lists choose what is averaged; each choice goes to the logic, and the picture comes back
// through ShowAverage. The plot has two averages, a vertical line at the trigger and a marker on
// each average's peak.
QWidget* QtResponseWindow::BuildAverageTab() {
  auto* page = new QWidget(this);
  auto* layout = new QVBoxLayout(page);
  auto* choices = new QHBoxLayout();
  triggerList_ = new QComboBox(page);
  averageChannelList_ = new QComboBox(page);
  windowList_ = new QComboBox(page);
  choices->addWidget(new QLabel(ToQt(rt::kTriggerLabel), page));
  choices->addWidget(triggerList_, 1);
  choices->addSpacing(12);
  choices->addWidget(new QLabel(ToQt(rt::kChannelLabel), page));
  choices->addWidget(averageChannelList_, 1);
  choices->addSpacing(12);
  choices->addWidget(new QLabel(ToQt(rt::kWindowLabel), page));
  choices->addWidget(windowList_);
  connect(triggerList_, &QComboBox::activated, this, [this](int index) { events_.OnAverageTriggerChosen(index); });
  connect(averageChannelList_, &QComboBox::activated, this,
          [this](int index) { events_.OnAverageChannelChosen(index); });
  connect(windowList_, &QComboBox::activated, this, [this](int index) { events_.OnAverageWindowChosen(index); });

  averageCaption_ = new QLabel(page);
  averageCaption_->setWordWrap(true);
  averagePeaks_ = new QLabel(page);
  averagePeaks_->setTextFormat(Qt::RichText);
  averageMessage_ = new QLabel(page);
  averageMessage_->setWordWrap(true);
  averageMessage_->setAlignment(Qt::AlignCenter);
  averageMessage_->hide();

  QChart* chart = NewChart(QString());
  originalAverage_ = AddSeries(chart, rt::kOriginalSeries, kOriginalColour, kAverageLineWidth);
  alignedAverage_ = AddSeries(chart, rt::kAlignedSeries, kAlignedColour, kAverageLineWidth);
  triggerLine_ = AddSeries(chart, rt::kTriggerSeries, kTriggerColour, kTriggerLineWidth);
  // pen() returns a copy, so the dashed style takes effect only once the pen is set again.
  QPen dashed = triggerLine_->pen();
  dashed.setStyle(Qt::DashLine);
  triggerLine_->setPen(dashed);
  originalPeak_ = AddPeak(chart, kOriginalPeakColour, QScatterSeries::MarkerShapeRectangle);
  alignedPeak_ = AddPeak(chart, kAlignedColour, QScatterSeries::MarkerShapeCircle);
  averageTimeAxis_ = ValueAxis(chart, ToQt(rt::kAverageTimeAxis), Qt::AlignBottom);
  averageValueAxis_ = ValueAxis(chart, ToQt(rt::kAverageValueAxis), Qt::AlignLeft);
  // The casts give the list one element type; with both line and scatter series in it, the
  // compiler could not deduce one. All five share the same two axes, so the markers and the
  // trigger line sit in the curves' coordinates.
  for (QAbstractSeries* series : {static_cast<QAbstractSeries*>(originalAverage_),
                                  static_cast<QAbstractSeries*>(alignedAverage_),
                                  static_cast<QAbstractSeries*>(triggerLine_),
                                  static_cast<QAbstractSeries*>(originalPeak_),
                                  static_cast<QAbstractSeries*>(alignedPeak_)}) {
    series->attachAxis(averageTimeAxis_);
    series->attachAxis(averageValueAxis_);
  }
  averageView_ = NewView(chart, page);
  // The legend has markers only for series already added to the chart, so this must follow
  // AddSeries. Hiding the marker leaves the line itself visible.
  for (QLegendMarker* marker : chart->legend()->markers(triggerLine_)) {
    marker->setVisible(false);  // the dashed line at 0 ms explains itself
  }

  layout->addLayout(choices);
  layout->addWidget(averageCaption_);
  layout->addWidget(averagePeaks_);
  layout->addWidget(averageMessage_, 1);
  layout->addWidget(averageView_, 1);
  return page;
}

void QtResponseWindow::Show() {
  // The first time, beside the main window on its screen; afterwards where the
  // user left it.
  if (!placed_ && parentWidget() != nullptr) {
    // Set only when there is an owner to be placed beside. Without one, the position is left to
    // the window system.
    placed_ = true;
    // The parent may be a widget inside a window, so its top-level window is taken. Its frame
    // includes the title bar and borders, and the available area leaves out space reserved by the
    // desktop, such as a taskbar.
    const QWidget* owner = parentWidget()->window();
    const QRect frame = owner->frameGeometry();
    const QRect area = owner->screen()->availableGeometry();
    const ScreenPoint corner = PlaceBeside({frame.x(), frame.y(), frame.width(), frame.height()}, width(), height(),
                                           {area.x(), area.y(), area.width(), area.height()});
    move(corner.x, corner.y);
  }
  show();
  // show() does nothing for a window that is already visible, so a window hidden behind others
  // must also be raised and activated.
  raise();
  activateWindow();
}

ResponseTab QtResponseWindow::CurrentTab() const {
  return TabAt(tabs_->currentIndex());
}

// An empty error means that there is a response to draw. The curves and the table are refilled in
// either case, so nothing from an earlier plot remains, but the axes keep their old ranges when
// there is an error.
void QtResponseWindow::ShowResponse(const ResponsePlot& plot) {
  note_->setText(ToQt(plot.note));
  const bool drawn = plot.error.empty();
  responseMessage_->setText(drawn ? QString() : ToQt(plot.error));
  responseMessage_->setVisible(!drawn);
  for (QWidget* part : {static_cast<QWidget*>(gainView_), static_cast<QWidget*>(delayView_),
                        static_cast<QWidget*>(tableTitle_), static_cast<QWidget*>(table_)}) {
    part->setVisible(drawn);
  }
  chainGain_->replace(Points(plot.chainGain));
  netGain_->replace(Points(plot.netGain));
  chainDelay_->replace(Points(plot.chainDelay));
  netDelay_->replace(Points(plot.netDelay));
  if (drawn) {
    // A hair below the lowest frequency, so that the axis labels its decade.
    gainFrequency_->setRange(plot.fromHz * (1.0 - 1e-9), plot.toHz);
    delayFrequency_->setRange(plot.fromHz * (1.0 - 1e-9), plot.toHz);
    ShowRange(gainAxis_, plot.gainAxis);
    ShowRange(delayAxis_, plot.delayAxis);
  }

  // A smaller count removes the surplus columns with their cells; an empty table leaves none.
  table_->setColumnCount(static_cast<int>(plot.table.size()));
  QStringList headings;
  for (std::size_t column = 0; column < plot.table.size(); ++column) {
    const DelayRow& row = plot.table[column];
    headings << ToQt(row.hz) + QStringLiteral(" Hz");
    const auto c = static_cast<int>(column);
    for (int r = 0; r < 2; ++r) {
      // The table takes ownership of the item in setItem and deletes the one it replaces, so
      // repeated calls do not pile up cells.
      auto* item = new QTableWidgetItem(ToQt(r == 0 ? row.gainDb : row.delayMs));
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      table_->setItem(r, c, item);
    }
  }
  table_->setHorizontalHeaderLabels(headings);
  // The height is the header, the frame at top and bottom, and the rows. With a header of 24, a
  // frame of 1 and two rows of 30 it is 24 + 2 + 60 = 86 pixels. It is measured after filling,
  // because the rows resize to their contents.
  int height = table_->horizontalHeader()->sizeHint().height() + 2 * table_->frameWidth();
  for (int r = 0; r < table_->rowCount(); ++r) {
    height += table_->verticalHeader()->sectionSize(r);
  }
  table_->setFixedHeight(height);
}

// An empty message means that there is a segment to draw. The lists are updated in either case, so
// the user can still pick another channel or span while the message is shown.
void QtResponseWindow::ShowPreview(const PreviewPicture& picture) {
  ShowList(channelList_, picture.channels, picture.channel);
  ShowList(spanList_, picture.spans, picture.span);
  const bool drawn = picture.message.empty();
  previewMessage_->setText(drawn ? QString() : ToQt(picture.message));
  previewMessage_->setVisible(!drawn);
  previewView_->setVisible(drawn);
  caption_->setText(drawn ? ToQt(picture.caption) : QString());
  {
    // Setting the range can move the value, and setting the value emits valueChanged, which would
    // reach the logic as a choice by the user. The braces end the blocking as soon as the slider
    // is set.
    const QSignalBlocker blocker(slider_);
    // The range comes before the value, because setValue clamps to the range in force. With
    // nothing to draw the range is 0 to 0, so the slider rests at 0 whatever sliderValue holds.
    slider_->setRange(0, drawn ? picture.sliderMaximum : 0);
    slider_->setSingleStep(picture.sliderStep);
    slider_->setPageStep(picture.sliderPage);
    slider_->setValue(picture.sliderValue);
  }
  // A maximum of 0 leaves nowhere to move, so the slider is disabled even though the plot is
  // drawn.
  slider_->setEnabled(drawn && picture.sliderMaximum > 0);
  original_->replace(Points(picture.segment.original));
  aligned_->replace(Points(picture.segment.aligned));
  if (drawn) {
    ShowRange(timeAxis_, picture.segment.timeAxis);
    ShowRange(valueAxis_, picture.segment.valueAxis);
  }
}

// Works like ShowPreview: the lists are refreshed first, then an empty message selects the plot
// over the text. The curves are replaced before the early return below, so old averages do not
// stay behind.
void QtResponseWindow::ShowAverage(const AveragePicture& picture) {
  ShowList(triggerList_, picture.triggers, picture.trigger);
  ShowList(averageChannelList_, picture.channels, picture.channel);
  ShowList(windowList_, picture.windows, picture.window);
  const bool drawn = picture.message.empty();
  averageMessage_->setText(drawn ? QString() : ToQt(picture.message));
  averageMessage_->setVisible(!drawn);
  averageView_->setVisible(drawn);
  averageCaption_->setText(drawn ? ToQt(picture.caption) : QString());
  const AveragePlot& plot = picture.plot;
  averagePeaks_->setText(drawn ? Coloured(plot.originalLabel, kOriginalPeakColour) + QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;") +
                                     Coloured(plot.alignedLabel, kAlignedColour)
                               : QString());
  averagePeaks_->setVisible(drawn);
  originalAverage_->replace(Points(plot.original));
  alignedAverage_->replace(Points(plot.aligned));
  // Without an aligned average there are no peaks to mark, so the trigger line and both markers
  // are emptied and the axes keep their last ranges.
  if (!drawn || plot.aligned.empty()) {
    triggerLine_->clear();
    originalPeak_->clear();
    alignedPeak_->clear();
    return;
  }
  // Two points at 0 ms, one at each end of the value axis, make a vertical line over the full
  // height. For an axis from -5 to 20 they are (0, -5) and (0, 20), so the line must be set anew
  // whenever the range changes.
  triggerLine_->replace({QPointF(0.0, plot.valueAxis.low), QPointF(0.0, plot.valueAxis.high)});
  originalPeak_->replace({QPointF(plot.originalPeak.x, plot.originalPeak.y)});
  alignedPeak_->replace({QPointF(plot.alignedPeak.x, plot.alignedPeak.y)});
  // The legend shows a series by its name, so the names are renewed with each picture to keep up
  // with the peaks.
  originalPeak_->setName(ToQt(plot.originalLabel));
  alignedPeak_->setName(ToQt(plot.alignedLabel));
  ShowRange(averageTimeAxis_, plot.timeAxis);
  ShowRange(averageValueAxis_, plot.valueAxis);
}

// The logic is told while the window is still visible, before Qt hides it. This is separate from
// OnViewDestroyed, since closing a widget does not by itself delete it.
void QtResponseWindow::closeEvent(QCloseEvent* event) {
  events_.OnViewClosed();
  event->accept();
}

}  // namespace zentrel::app
