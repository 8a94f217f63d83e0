/*
 * Puts a title bar with a back button above the host of the configuration pages. ShowDevice looks
 * up the name, sets the title, then gives the host the device and shows its pages. Leaving is only
 * announced: the back button's click is passed on as sig_back, and whoever receives it switches
 * the view.
 */
#include "devices/remote/CRemoteCfgPage.h"

#include "core/lang/CInitLanguage.h"
#include "core/store/CDataManager.h"
#include "core/store/FixedText.h"
#include "devices/remote/CSubRemoteCfg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString Tr(const char* key)
{
    return CInitLanguage::Instance()->Translate(QString::fromLatin1(key));
}

}  // namespace

CRemoteCfgPage::CRemoteCfgPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CRemoteCfgPage"));
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("m_remoteCfgBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    // The selector uses the object name set above; renaming the bar would lose its background and
    // border.
    bar->setStyleSheet(QStringLiteral("QWidget#m_remoteCfgBar{background:#e6ecf4;border-bottom:1px solid #c3cfdf;}"
                                      "QLabel{color:#1f2d3d;font-weight:bold;}"));
    m_back = new QToolButton(bar);
    m_back->setObjectName(QStringLiteral("m_btnBackToLive"));
    m_back->setText(QStringLiteral("\u2190 ") + Tr("Dev.Back to live view"));
    m_back->setToolTip(Tr("Dev.Back to live view"));
    m_back->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_title = new QLabel(bar);
    m_title->setObjectName(QStringLiteral("m_lbRemoteCfgTitle"));
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(6, 4, 6, 4);
    barLayout->addWidget(m_back);
    barLayout->addSpacing(12);
    barLayout->addWidget(m_title, 1);

    m_host = new CSubRemoteCfg(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_host, 1);
    // Connects signal to signal, so no slot is needed in between.
    connect(m_back, &QToolButton::clicked, this, &CRemoteCfgPage::sig_back);
}

bool CRemoteCfgPage::ShowDevice(long deviceId)
{
    // An unknown id gives an empty name, and the page is still shown.
    const CDataManager::DevicePtr device = CDataManager::Instance()->GetDevice(static_cast<int>(deviceId));
    const QString name = device ? QString::fromUtf8(device->DevName, static_cast<qsizetype>(FixedTextLength(device->DevName)))
                                : QString();
    // A language without the place for the name still names the device.
    const QString title = Tr("Dev.Remote configuration of");
    // "Setup of %1" becomes "Setup of Gate", and "Setup of" becomes the same by appending.
    m_title->setText(title.contains(QStringLiteral("%1")) ? title.arg(name) : title + QLatin1Char(' ') + name);
    // The device is set before the pages show, because the host answers their configuration
    // requests for the id stored here. Only ShowPage's result is returned.
    m_host->SetDevice(deviceId);
    return m_host->ShowPage(true);
}
