/*
 * Lets an installed handler stand in for QDesktopServices and hands back the result of whichever
 * one ran.
 */
#include "engine/services/CDesktopOpener.h"

#include <QDesktopServices>
#include <QUrl>

#include <mutex>

namespace {

std::mutex g_mutex;
CDesktopOpener::Handler g_handler;

}  // namespace

bool CDesktopOpener::Open(const QString& path)
{
    Handler handler;
    {
        // Only the copy is made under the lock, so a handler can call SetHandler without
        // deadlocking.
        std::lock_guard lock(g_mutex);
        handler = g_handler;
    }
    if (handler)
        return handler(path);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void CDesktopOpener::SetHandler(Handler handler)
{
    std::lock_guard lock(g_mutex);
    g_handler = std::move(handler);
}
