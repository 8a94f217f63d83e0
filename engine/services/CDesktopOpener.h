#pragma once

#include <QString>

#include <functional>

// Opens a file with the desktop's default application. Every such open goes through here, so
// that tests and headless runs replace it and never start a viewer.
//
// Threads: Open from any thread; SetHandler only while nothing opens.
class CDesktopOpener {
public:
    using Handler = std::function<bool(const QString& path)>;

    // True when the desktop accepted the request (or the installed handler says so).
    static bool Open(const QString& path);
    // Replaces the desktop; null restores it.
    static void SetHandler(Handler handler);
};

// Installs a handler for the life of a scope.
class CDesktopOpenerOverride {
public:
    explicit CDesktopOpenerOverride(CDesktopOpener::Handler handler) { CDesktopOpener::SetHandler(std::move(handler)); }
    ~CDesktopOpenerOverride() { CDesktopOpener::SetHandler(nullptr); }
    CDesktopOpenerOverride(const CDesktopOpenerOverride&) = delete;
    CDesktopOpenerOverride& operator=(const CDesktopOpenerOverride&) = delete;
};
