// The Filter Response window in the real Qt window on the offscreen platform: the
// button opens it beside the main window, its plots follow a preset chosen in the
// main window, the preview tab shows a channel of the loaded file, the average tab
// the triggered averages of an evoked recording, and pictures of the tabs are
// written.
#include <gtest/gtest.h>

#include <QApplication>
#include <QChartView>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QScatterSeries>
#include <QSlider>
#include <QTabWidget>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "app/ControlIds.h"
#include "app/WindowPlacement.h"
#include "app/WindowTemplates.h"
#include "app/ZentrelDlg.h"
#include "app/qt/QtDialog.h"
#include "app/qt/QtResponseWindow.h"
#include "app/qt/QtWindowSystem.h"
#include "filters/ChainResponse.h"
#include "filters/PreampPresets.h"
#include "tests/app/FakeWindowSystem.h"
#include "tests/app/Fixtures.h"
#include "tools/kdrgen/Recording.h"

namespace zentrel::app {
namespace {

// Pending events are handled first, so the picture shows what the last change left on the window
// rather than a layout or repaint still waiting in the queue. A failed ASSERT here returns from
// this helper alone, and the calling test goes on.
void SavePicture(QWidget& widget, const char* name) {
  const QString folder = QStringLiteral(ZENTREL_SCREENSHOT_DIR);
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString path = folder + QLatin1Char('/') + QLatin1String(name);
  QApplication::processEvents();
  EXPECT_TRUE(widget.grab().save(path, "PNG")) << path.toStdString();
}

// The gain and delay series hold the chain's response to these settings at rate.
void ExpectSeriesOf(const QtResponseWindow& window, int preset, std::int32_t rate) {
  // The expected curves are worked out afresh from the preset and the rate. The chain is then
  // evaluated at each x the window plotted, so the check holds however the window spaces its
  // points between the two ends.
  FilterSettings settings;
  ApplyPreset(preset, settings);
  ChainResponse response;
  std::string error;
  ASSERT_TRUE(response.Build(settings, rate, error)) << error;
  const QList<QPointF> gain = window.ChainGainSeries()->points();
  const QList<QPointF> net = window.NetGainSeries()->points();
  const QList<QPointF> delay = window.ChainDelaySeries()->points();
  // The sizes are asserted, not just expected, because the loop below uses one index for all three
  // lists and front() and back() need a point to return.
  ASSERT_EQ(gain.size(), kPlotPoints);
  ASSERT_EQ(net.size(), kPlotPoints);
  ASSERT_EQ(delay.size(), kPlotPoints);
  EXPECT_DOUBLE_EQ(gain.front().x(), 0.1);
  // The curves end at half the sampling rate, the highest frequency the rate can carry: 500 Hz for
  // a rate of 1000 Hz.
  EXPECT_DOUBLE_EQ(gain.back().x(), rate / 2.0);
  for (qsizetype i = 0; i < gain.size(); ++i) {
    const ChainPoint point = response.At(gain[i].x());
    ASSERT_DOUBLE_EQ(gain[i].y(), point.gainDb) << gain[i].x();
    // The net gain is twice the chain's in decibels and the net delay below is zero. Passing a
    // signal through a filter once in each direction has this effect: the magnitude is applied
    // twice and the phase shifts cancel.
    ASSERT_DOUBLE_EQ(net[i].y(), 2.0 * point.gainDb) << gain[i].x();
    ASSERT_DOUBLE_EQ(delay[i].y(), point.groupDelayMs) << gain[i].x();
  }
  for (const QPointF& p : window.NetDelaySeries()->points()) {
    ASSERT_EQ(p.y(), 0.0);
  }
}

TEST(QtResponseWindowTest, FollowsTheMainWindowAndPreviewsTheLoadedFile) {
  testing::ScratchFolder folder;
  // WIDE has another rate on purpose: the note must name 1000 Hz as the slow rate, and the preview
  // must offer just the two 1000 Hz channels. Six seconds at that rate make the 6000 samples that
  // the slider's limit is worked out from.
  gen::RecordingPlan plan = testing::ShortRecording({{0, "FP01", 1000}, {1, "FP02", 1000}, {2, "WIDE", 5000}});
  plan.seconds = 6.0;
  const std::string path = testing::WriteFixture(plan, folder.Path("rec.kdr"));

  QtWindowSystem system;
  std::vector<std::string> messages;
  system.messageBoxHook = [&](const std::string& text, MessageButtons) {
    messages.push_back(text);
    return MessageAnswer::OK;
  };
  system.fileDialogHook = [&](const FileOpenRequest&) { return testing::OneFile(path); };
  // An ASSERT that fails inside the hook returns from the hook alone, not from the test. This flag
  // is set on the hook's last line, so it shows that the script ran to its end.
  bool done = false;
  system.dialogShownHook = [&](QtDialog& main) {
    ASSERT_EQ(main.ResourceId(), ids::kMainDialog);
    qobject_cast<QPushButton*>(main.Control(ids::kLoadFile))->click();
    auto* button = qobject_cast<QPushButton*>(main.Control(ids::kFilterResponse));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text().toStdString(), "Filter Response...");
    button->click();

    // The response window is found by its object name among the main window's children. It is
    // owned by the main window and is still a top-level window of its own, which isWindow() checks
    // below.
    auto* window = dynamic_cast<QtResponseWindow*>(main.findChild<QWidget*>(QStringLiteral("filterResponse")));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isWindow());
    // Beside the main window on its screen, not on top of it at 0,0.
    const QRect owner = main.frameGeometry();
    const QRect area = main.screen()->availableGeometry();
    // The expected place is computed from the actual frame, window size and screen area, because
    // these depend on the platform and font the test runs with.
    const ScreenPoint beside = PlaceBeside({owner.x(), owner.y(), owner.width(), owner.height()}, window->width(),
                                           window->height(), {area.x(), area.y(), area.width(), area.height()});
    EXPECT_EQ(window->pos(), QPoint(beside.x, beside.y));
    EXPECT_TRUE(area.contains(window->pos()));
    EXPECT_EQ(window->windowModality(), Qt::NonModal);
    EXPECT_EQ(window->windowTitle().toStdString(), "Filter Response");
    EXPECT_EQ(window->Note()->text().toStdString(), "Slow rate of the loaded file: 1000 Hz");
    EXPECT_FALSE(window->ResponseMessage()->isVisible());
    ExpectSeriesOf(*window, 0, 1000);
    QTableWidget* table = window->DelayTable();
    ASSERT_EQ(table->columnCount(), 6);
    EXPECT_EQ(table->horizontalHeaderItem(0)->text().toStdString(), "1 Hz");
    EXPECT_EQ(table->horizontalHeaderItem(5)->text().toStdString(), "150 Hz");
    SavePicture(*window, "filter-response.png");

    // A preset chosen in the main window redraws the plots at once.
    auto* presets = qobject_cast<QComboBox*>(main.Control(ids::kPresetList));
    // In Qt, setCurrentIndex() does not emit activated(), which stands for a user's choice.
    // Opening the list before the change and closing it after lets the choice arrive as a pick
    // from the open list.
    presets->showPopup();
    presets->setCurrentIndex(6);
    presets->hidePopup();
    ExpectSeriesOf(*window, 6, 1000);

    // The preview: the two channels at the file's rate, one second of each. The
    // channel is prepared off the window's thread: the window says so at once and
    // shows the channel when the work reports back through the event loop.
    window->Tabs()->setCurrentIndex(1);
    const FilterResponseWindow& response = dynamic_cast<ZentrelDlg&>(main.Handler()).Response();
    // This must be checked before any events are processed. The finished work reports through the
    // event loop, so until the loop below runs, the window has to be in its preparing state.
    EXPECT_TRUE(response.Preparing());
    EXPECT_TRUE(window->PreviewMessage()->isVisible());
    EXPECT_EQ(window->PreviewMessage()->text().toStdString(), "Preparing the preview of Channel 1 (FP01)...");
    // The wait is bounded, so work that never reports back fails the assertion after 30 seconds
    // instead of hanging the test. Each turn handles events for at most 50 ms before looking at
    // the state again.
    QDeadlineTimer deadline(30000);
    while (response.Preparing() && !deadline.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    ASSERT_FALSE(response.Preparing());
    EXPECT_EQ(window->ChannelList()->count(), 2);
    EXPECT_EQ(window->ChannelList()->itemText(1).toStdString(), "Channel 2 (FP02)");
    EXPECT_EQ(window->SpanList()->currentText().toStdString(), "1 s");
    EXPECT_FALSE(window->PreviewMessage()->isVisible());
    EXPECT_EQ(window->AlignedSeries()->count(), 1000);
    EXPECT_EQ(window->OriginalSeries()->count(), 1000);
    window->SpanList()->setFocus();
    // The key moves the choice one entry up without opening the list. Half a second at 1000 Hz is
    // 500 points, against 1000 for the full second before.
    QTest::keyClick(window->SpanList(), Qt::Key_Up);  // 0.5 s
    EXPECT_EQ(window->AlignedSeries()->count(), 500);
    QSlider* slider = window->TimeSlider();
    EXPECT_TRUE(slider->isEnabled());
    // The slider counts in samples, and its last position must leave a full span to show: 6000
    // samples less the 500 on view is 5500.
    EXPECT_EQ(slider->maximum(), 6000 - 500);
    slider->setValue(2000);
    const QList<QPointF> aligned = window->AlignedSeries()->points();
    const PreviewSegment& segment = response.Preview().segment;
    ASSERT_EQ(aligned.size(), 500);
    EXPECT_EQ(segment.first, 2000u);
    for (qsizetype i = 0; i < aligned.size(); ++i) {
      ASSERT_EQ(aligned[i].y(), segment.aligned[static_cast<std::size_t>(i)].y) << i;
    }
    SavePicture(*window, "filter-preview.png");

    // The response window is not modal, so closing it leaves the main window running. Escape then
    // ends the main window, which lets RunModal return.
    window->close();
    EXPECT_FALSE(window->isVisible());
    QTest::keyClick(&main, Qt::Key_Escape);
    done = true;
  };
  ZentrelDlg dlg(system);
  system.RunModal(MainWindowTemplate(), dlg, nullptr);
  EXPECT_TRUE(done);
  EXPECT_TRUE(messages.empty());
}

// Waits for the window's work to report back through the event loop.
void Settle(const FilterResponseWindow& response) {
  // Call this after each action that starts work in the background and before reading what the
  // work produces. It returns at once when nothing is being prepared.
  QDeadlineTimer deadline(30000);
  while (response.Preparing() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  ASSERT_FALSE(response.Preparing());
}

TEST(QtResponseWindowTest, TheAverageTabOverlaysBothAveragesWithTheirPeaks) {
  testing::ScratchFolder folder;
  gen::RecordingPlan plan = gen::SmallRecording();
  plan.seconds = 60;
  gen::EvokedPlan evoked;
  // The response is planted 20 ms after its trigger, so the right place of the peak is known: the
  // aligned average must show it at exactly that time, and the original one later.
  evoked.latencyMs = 20.0;
  plan.evoked = evoked;
  const std::string path = testing::WriteFixture(plan, folder.Path("evoked.kdr"));

  QtWindowSystem system;
  system.fileDialogHook = [&](const FileOpenRequest&) { return testing::OneFile(path); };
  bool done = false;
  system.dialogShownHook = [&](QtDialog& main) {
    qobject_cast<QPushButton*>(main.Control(ids::kLoadFile))->click();
    qobject_cast<QPushButton*>(main.Control(ids::kFilterResponse))->click();
    auto* window = dynamic_cast<QtResponseWindow*>(main.findChild<QWidget*>(QStringLiteral("filterResponse")));
    ASSERT_NE(window, nullptr);
    const FilterResponseWindow& response = dynamic_cast<ZentrelDlg&>(main.Handler()).Response();
    ASSERT_EQ(window->Tabs()->count(), 3);
    EXPECT_EQ(window->Tabs()->tabText(2).toStdString(), "Average");
    window->Tabs()->setCurrentIndex(2);
    EXPECT_EQ(window->CurrentTab(), ResponseTab::Average);
    EXPECT_TRUE(window->AverageMessage()->isVisible());
    EXPECT_EQ(window->AverageMessage()->text().toStdString(), "Preparing the average of Channel 1 (FP01)...");
    Settle(response);
    ASSERT_EQ(window->TriggerList()->count(), 3);
    EXPECT_EQ(window->WindowList()->currentText().toStdString(), "-200 to 800 ms");
    EXPECT_EQ(window->AverageChannelList()->count(), 4);
    // The entry is looked up by how its text begins, so neither its position nor the rest of its
    // text matters. findText() gives -1 when nothing matches, which the assertion stops before it
    // is used as an index.
    const int events = window->TriggerList()->findText(QStringLiteral("event 1"), Qt::MatchStartsWith);
    ASSERT_GE(events, 0);
    window->TriggerList()->setCurrentIndex(events);
    // Setting the index from code does not emit activated(), so the signal is sent by hand to
    // stand for the user's choice.
    emit window->TriggerList()->activated(events);
    Settle(response);
    EXPECT_FALSE(window->AverageMessage()->isVisible());
    // From -200 to 800 ms in steps of 1 ms with both ends included is 1000 + 1 points. The shorter
    // window below, -50 to 150 ms, has 200 + 1 in the same way.
    EXPECT_EQ(window->AlignedAverageSeries()->count(), 1001);
    EXPECT_EQ(window->OriginalAverageSeries()->count(), 1001);
    ASSERT_EQ(window->AlignedPeakSeries()->count(), 1);
    EXPECT_EQ(window->AlignedPeakSeries()->at(0).x(), 20.0);
    EXPECT_EQ(window->AlignedPeakSeries()->name().toStdString(), "Aligned: peak at +20 ms");
    // The original peak comes at least 2 ms after the planted 20 ms. That lag is the delay the
    // alignment takes out, so the two markers must not coincide.
    EXPECT_GE(window->OriginalPeakSeries()->at(0).x(), 22.0);
    EXPECT_NE(window->AveragePeaks()->text().toStdString().find("Aligned: peak at +20 ms"), std::string::npos);
    EXPECT_NE(window->AverageCaption()->text().toStdString().find("around event 1"), std::string::npos);
    window->WindowList()->setCurrentIndex(0);
    emit window->WindowList()->activated(0);  // -50 to 150 ms: the peaks apart at a glance
    Settle(response);
    EXPECT_EQ(window->AlignedAverageSeries()->count(), 201);
    SavePicture(*window, "average.png");
    window->close();
    QTest::keyClick(&main, Qt::Key_Escape);
    done = true;
  };
  ZentrelDlg dlg(system);
  system.RunModal(MainWindowTemplate(), dlg, nullptr);
  EXPECT_TRUE(done);
}

}  // namespace
}  // namespace zentrel::app
