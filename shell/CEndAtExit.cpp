#include "shell/CEndAtExit.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

// The guard standing, read by the hooks and the message handler on whatever thread they run.
std::atomic<CEndAtExit*> g_guard{nullptr};
std::atomic<bool> g_ran{false};
std::atomic<bool> g_hookedLate{false};
std::atomic<QtMessageHandler> g_previous{nullptr};
std::atomic<std::thread::id> g_guiThread{};

}  // namespace

CEndAtExit::CEndAtExit(End end) : m_end(std::move(end))
{
    CEndAtExit* none = nullptr;
    if (!g_guard.compare_exchange_strong(none, this))
        return;
    m_armed = true;
    g_guiThread = std::this_thread::get_id();
    g_ran = false;
    Hook(false);
    g_previous = qInstallMessageHandler(&CEndAtExit::OnMessage);
}

CEndAtExit::~CEndAtExit()
{
    if (!m_armed)
        return;
    g_guard = nullptr;
    // Another handler installed after this one stays.
    const QtMessageHandler current = qInstallMessageHandler(g_previous.load());
    if (current != &CEndAtExit::OnMessage)
        qInstallMessageHandler(current);
}

bool CEndAtExit::DisplayLost()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return false;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    return connection && xcb_connection_has_error(connection) != 0;
}

void CEndAtExit::Hook(bool late)
{
    // Made once per thread; destroyed by the thread's end or by exit() on it, before the
    // thread-local objects made earlier and before any exit handler or static destructor.
    struct EndHook {
        ~EndHook() { CEndAtExit::RunEnd(); }
    };
    if (late) {
        [[maybe_unused]] thread_local EndHook lateHook;
    } else {
        [[maybe_unused]] thread_local EndHook hook;
    }
}

void CEndAtExit::OnMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (const QtMessageHandler previous = g_previous.load())
        previous(type, context, text);
    else  // Qt's own handler, which cannot be called, prints to the error output
        std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, text).toLocal8Bit().constData());
    // Qt warns that the display connection broke right before its exit(): hooked now, the end
    // also comes before the thread-local objects the GUI thread made since the guard was made.
    if ((type == QtWarningMsg || type == QtCriticalMsg) && g_guard.load() && !g_hookedLate.load() &&
        std::this_thread::get_id() == g_guiThread.load() && DisplayLost() && !g_hookedLate.exchange(true))
        Hook(true);
}

void CEndAtExit::RunEnd()
{
    CEndAtExit* guard = g_guard.load();
    // Only the GUI thread's hooks act; a worker thread's end or its exit() leaves the GUI thread be.
    if (!guard || std::this_thread::get_id() != g_guiThread.load() || g_ran.exchange(true))
        return;
    guard->m_end(DisplayLost());
}
