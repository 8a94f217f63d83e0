// Whether something answers on a local socket endpoint (the backup program's, say).
#pragma once

#include <QLocalSocket>
#include <QString>

namespace testwait {

inline bool Listening(const QString& endpoint)
{
    QLocalSocket probe;
    probe.connectToServer(endpoint);
    const bool ok = probe.waitForConnected(1000);
    probe.abort();
    return ok;
}

}  // namespace testwait
