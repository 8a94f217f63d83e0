#pragma once

// Sends Qt's diagnostics (qDebug, qWarning, the logging categories of every library) to the log
// manager's file instead of the console.
class CLogBridge {
public:
    static void Install();
};
