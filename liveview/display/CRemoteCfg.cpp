#include "liveview/display/CRemoteCfg.h"

#include "liveview/page/CLiveActions.h"

#include <QVBoxLayout>

CRemoteCfg::CRemoteCfg(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(CLiveActions::Tr("Remote Configuration"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

bool CRemoteCfg::LoadUrl(const QUrl& url)
{
    // A device's page only: a local file or another program's scheme is not opened from here.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    return CLiveActions::OpenUrl(url);
}
