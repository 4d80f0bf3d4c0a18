/*
 * Checks that a WindowUpdateSink, taken from a TForm_main built over an engine::Updater, changes
 * the window only once the Qt event loop runs, and does so in the order the reports were made,
 * whatever thread made them. The tests find the widgets by object name: Memo1 for the log,
 * Button_update, Label_files and ProgressBar_file. They wait for the queued effects with
 * QTest::qWaitFor. The fixture keeps the sink in a shared pointer, so a test can go on calling it
 * after the window is destroyed. Texts from outside must arrive converted from CP1251, escaped to
 * one line and shown as plain text.
 */
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "engine/updater.h"
#include "qt_test_support.h"
#include "support/temp_dir.h"
#include "ui/form_main.h"
#include "ui/window_update_sink.h"

using testing_support::TempDir;
using testing_support::whenModal;
using ui::TForm_main;
using ui::WindowUpdateSink;

namespace {

class WindowUpdateSinkTest : public ::testing::Test
{
protected:
    // m_dir is declared before m_window and m_sink, so it is built first and its engine path
    // exists when the updater is made. The updater gets that path with a trailing backslash. The
    // sink is taken only after the window exists.
    WindowUpdateSinkTest()
        : m_window(std::make_unique<TForm_main>(
              std::make_shared<engine::Updater>(m_dir.enginePath() + "\\"))),
          m_sink(m_window->updateSink())
    {}

    // Reads the widget directly, so it is called only on the test thread: after a join, or inside
    // qWaitFor.
    QString log() const { return m_window->findChild<QPlainTextEdit*>("Memo1")->toPlainText(); }

    TempDir m_dir;
    std::unique_ptr<TForm_main> m_window;
    // Holds its own reference, so the sink stays usable after m_window.reset() in the test of late
    // reports.
    std::shared_ptr<WindowUpdateSink> m_sink;
};

// The worker sends a stale line and a clear, then 300 numbered lines and a CP1251 line, between
// switching the controls to running and back. Nothing may reach the window before the test thread
// spins the loop. After that, the log must hold exactly the lines that came after the clear.
TEST_F(WindowUpdateSinkTest, ReportsFromAnotherThreadTakeEffectOnTheWindowInOrder)
{
    auto* button = m_window->findChild<QPushButton*>("Button_update");
    QString expected;
    std::thread worker([this] {
        m_sink->appendLine("left over");
        m_sink->clearLog();
        m_sink->setUpdateControls(true);
        for (int i = 0; i < 300; ++i)
            m_sink->appendLine("line " + std::to_string(i));
        // The expected text ends with this line and no newline after it, because toPlainText joins
        // the blocks with newlines.
        m_sink->appendLine("\xD3\xF1\xEF\xE5\xF5"); // CP1251
        m_sink->setUpdateControls(false);
    });
    for (int i = 0; i < 300; ++i)
        expected += QStringLiteral("line %1\n").arg(i);
    expected += QStringLiteral("Успех");
    worker.join();
    EXPECT_FALSE(m_window->workerRunning());
    EXPECT_TRUE(button->isEnabled()) << "nothing is carried out before the event loop runs";
    EXPECT_TRUE(log().isEmpty());

    bool sawRunning = false;
    // The controls went to running before the first line and back to idle after the last.
    QObject::connect(m_window->findChild<QPlainTextEdit*>("Memo1"), &QPlainTextEdit::textChanged,
                     [&] { sawRunning = sawRunning || !button->isEnabled(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return log() == expected; }, 5000)) << log().toStdString();
    EXPECT_TRUE(sawRunning);
    // The final setUpdateControls(false) must be carried out after the last line, enabling the
    // button again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return button->isEnabled(); }, 5000));
}

// The download in progress is shown beside the button while a run lasts, and goes with it.
TEST_F(WindowUpdateSinkTest, ProgressShowsTheFileAndHowFarItCameUntilTheRunEnds)
{
    auto* files = m_window->findChild<QLabel*>("Label_files");
    auto* bar = m_window->findChild<QProgressBar*>("ProgressBar_file");
    ASSERT_TRUE(files && bar);
    // The window is shown so that isVisible reflects the widgets' own state. Both widgets stay
    // hidden until a run starts.
    m_window->show();
    EXPECT_FALSE(files->isVisible());
    EXPECT_FALSE(bar->isVisible());

    // The totals go past INT_MAX, so the bar cannot take the byte counts directly. The checks
    // below show that the sink scales them to a range of 0..1000.
    std::thread worker([this] {
        m_sink->setUpdateControls(true);
        m_sink->reportProgress(2, 5, 0, 3'000'000'000); // beyond an int
        m_sink->reportProgress(2, 5, 750'000'000, 3'000'000'000);
    });
    worker.join();
    // 750'000'000 of 3'000'000'000 is a quarter, which is 250 on the bar's 0..1000 range.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() == 250; }, 5000));
    EXPECT_EQ(files->text(), QStringLiteral("Файл 2 из 5"));
    EXPECT_TRUE(files->isVisible());
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->maximum(), 1000);

    // Qt draws a busy indicator when both minimum and maximum are 0, which is what maximum() == 0
    // checks below.
    m_sink->reportProgress(3, 5, 4096, -1); // no size announced: a busy bar
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return files->text() == QStringLiteral("Файл 3 из 5"); }, 5000));
    EXPECT_EQ(bar->maximum(), 0);

    // Ending the run hides both the label and the bar.
    m_sink->setUpdateControls(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar->isVisible(); }, 5000));
    EXPECT_FALSE(files->isVisible());
}

// Reports still queued when the window is destroyed, and reports sent after that from a thread,
// must neither crash the test nor open a message box.
TEST_F(WindowUpdateSinkTest, ReportsAfterTheWindowIsGoneAreDropped)
{
    // Some reports are still queued when the window goes, others arrive after it.
    m_sink->appendLine("queued");
    m_sink->setUpdateControls(true);
    // Destroys the window while the appendLine and setUpdateControls reports made above are still
    // queued.
    m_window.reset();
    std::thread worker([this] {
        for (int i = 0; i < 100; ++i) {
            m_sink->appendLine("late");
            m_sink->setUpdateControls(false);
            m_sink->reportRunError("late error");
        }
    });
    worker.join();
    // Spins the event loop so that anything queued gets handled. Afterwards no modal box may be
    // active, so none of the 100 error reports opened one.
    QTest::qWait(50);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(WindowUpdateSinkTest, AnErrorThatEndedTheRunIsShownInAnErrorBox)
{
    QString shown;
    // The callback records the box text and accepts the box, which ends its modal loop so that
    // qWaitFor can return.
    const auto watch = whenModal<QMessageBox>([&shown](QMessageBox& box) {
        shown = box.text();
        box.accept();
    });
    // The message holds CP1251 bytes. The box must show them converted, as the expected string
    // below spells out.
    m_sink->reportRunError("Cannot create file C:\\\xC1\xE0\xE7\xFB\\DAILY.ZIP");
    EXPECT_TRUE(QTest::qWaitFor([&shown] { return !shown.isEmpty(); }, 5000));
    EXPECT_EQ(shown, QStringLiteral("Cannot create file C:\\Базы\\DAILY.ZIP"));
}

// Names and reasons from a page or a server reach the window as they came: the log shows each
// as one line with its control characters escaped, and the error box shows markup as text.
TEST_F(WindowUpdateSinkTest, OutsideTextsAreShownEscapedAsOneLineOfPlainText)
{
    // After a CP1251 prefix come an escape sequence, a line feed, a carriage return and byte 0x98.
    // The log must write each of these as \xNN.
    m_sink->appendLine("\xC7\xE0\xE1\xE8\xF0\xE0\xE5\xEC \xF4\xE0\xE9\xEB "
                       "\x1B[2JX.ZIP\nKVO1.ZIP - ok\r\x98 ...");
    auto* memo = m_window->findChild<QPlainTextEdit*>("Memo1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log().isEmpty(); }, 5000));
    EXPECT_EQ(log(), QStringLiteral("Забираем файл \\x1B[2JX.ZIP\\x0AKVO1.ZIP - ok\\x0D\\x98 ..."));
    // A single block shows that neither the line feed nor the carriage return split the entry into
    // lines.
    EXPECT_EQ(memo->document()->blockCount(), 1);

    QString shown;
    Qt::TextFormat format = Qt::AutoText;
    const auto watch = whenModal<QMessageBox>([&](QMessageBox& box) {
        shown = box.text();
        // qt_msgbox_label is the QLabel that QMessageBox uses for its text. Its format decides
        // whether the FONT tags are drawn or shown as typed.
        format = box.findChild<QLabel*>("qt_msgbox_label")->textFormat();
        box.accept();
    });
    m_sink->reportRunError("Cannot create file <FONT color=red>A</FONT>\n.ZIP");
    EXPECT_TRUE(QTest::qWaitFor([&shown] { return !shown.isEmpty(); }, 5000));
    // The markup stays exactly as sent, while the line feed is escaped as \x0A.
    EXPECT_EQ(shown, QStringLiteral("Cannot create file <FONT color=red>A</FONT>\\x0A.ZIP"));
    EXPECT_EQ(format, Qt::PlainText);
}

} // namespace
