#include "devices/manage/CSerialCheck.h"

#include "core/lang/CInitLanguage.h"
#include "engine/ddns/CDdnsClient.h"
#include "shell/widgets/CMessageDialog.h"

#include <QPushButton>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <memory>

namespace {

// How often the notice looks whether the lookup has answered.
constexpr int kPollMs = 20;

struct Lookup {
    std::atomic<bool> done{false};
    std::atomic<bool> known{false};
    std::atomic<int> code{CDdnsClient::DDNS_ERR_INTERNAL};
};

QString Tr(const char* key)
{
    return CInitLanguage::Instance()->Translate(QString::fromLatin1(key));
}

}  // namespace

CSerialCheck::Outcome CSerialCheck::Run(QWidget* parent, const QString& serial, int* code)
{
    // Shared with the pool thread, which touches nothing else: a cancelled lookup may outlive
    // the page.
    auto lookup = std::make_shared<Lookup>();
    const QByteArray id = serial.toUtf8();
    QThreadPool::globalInstance()->start([lookup, id] {
        DDNS_QUERY_RESULT answer{};
        int error = CDdnsClient::DDNS_ERR_INTERNAL;
        lookup->known = CDdnsClient::Instance().QueryDevice(id.constData(), &answer, &error);
        lookup->code = error;
        lookup->done = true;
    });

    CMessageDialog notice(parent);
    notice.setObjectName(QStringLiteral("SerialCheckNotice"));
    notice.SetTitle(Tr("Dev.Dev manage"));
    notice.SetText(Tr("Tip.Checking the serial number with the DDNS server..."));
    notice.resize(notice.width(), 120);
    auto* cancel = new QPushButton(Tr("Common.Cancel"), &notice);
    cancel->setObjectName(QStringLiteral("m_btnCancel"));
    cancel->setGeometry(notice.width() - 100, 80, 80, 26);
    QObject::connect(cancel, &QPushButton::clicked, &notice, &QDialog::reject);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &notice, [&notice, lookup] {
        if (lookup->done)
            notice.accept();
    });
    poll.start(kPollMs);
    const int answer = notice.Exec();
    poll.stop();
    if (answer != QDialog::Accepted || !lookup->done)
        return Outcome::Cancelled;
    if (lookup->known)
        return Outcome::Known;
    if (code)
        *code = lookup->code;
    return Outcome::Refused;
}
