/*
 * Passes engine update events to the main window from any thread by queuing lambdas that run on
 * the window's thread. Each public method wraps its arguments in a lambda and hands it to post,
 * which queues it while holding the mutex only if a window is still attached. Texts are turned
 * into display QStrings in the calling thread before posting, so every queued call owns its own
 * copy. After detach(), further events are dropped silently, so the window can be destroyed while
 * the engine is still reporting.
 */
#include "ui/window_update_sink.h"

#include <QMetaObject>
#include <QString>

#include "ui/form_main.h"
#include "ui/qt_text.h"

namespace ui {

WindowUpdateSink::WindowUpdateSink(TForm_main* window) : m_window(window) {}

void WindowUpdateSink::detach()
{
    std::lock_guard lock(m_mutex);
    // Clearing the pointer under the same mutex as post means no post can be queuing a call to the
    // window while it is being detached.
    m_window = nullptr;
}

template <typename Call> void WindowUpdateSink::post(Call call)
{
    // Posting under the lock keeps the window alive until the call is queued; queued calls go
    // out in posting order, and those still pending die with the window.
    std::lock_guard lock(m_mutex);
    // After detach this returns without queuing, so the event is lost rather than delivered late.
    if (!m_window)
        return;
    TForm_main* window = m_window;
    QMetaObject::invokeMethod(
        window, [window, call = std::move(call)] { call(*window); }, Qt::QueuedConnection);
}

void WindowUpdateSink::clearLog()
{
    post([](TForm_main& window) { window.clearLog(); });
}

void WindowUpdateSink::appendLine(std::string_view cp1251Line)
{
    // The line is escaped and converted here, before the lock is taken, so the conversion work
    // does not hold up detach.
    post([line = displayText(cp1251Line)](TForm_main& window) { window.appendLogLine(line); });
}

void WindowUpdateSink::setUpdateControls(bool running)
{
    post([running](TForm_main& window) { window.setUpdateControls(running); });
}

void WindowUpdateSink::reportProgress(std::size_t fileNumber, std::size_t fileCount,
                                      std::int64_t received, std::int64_t total)
{
    // Captures by value, so the queued call keeps the counts as they were when reported even if
    // later reports follow before it runs.
    post([=](TForm_main& window) {
        window.showProgress(static_cast<int>(fileNumber), static_cast<int>(fileCount), received,
                            total);
    });
}

void WindowUpdateSink::reportRunError(std::string_view cp1251Message)
{
    post([message = displayText(cp1251Message)](TForm_main& window) {
        window.showRunError(message);
    });
}

} // namespace ui
