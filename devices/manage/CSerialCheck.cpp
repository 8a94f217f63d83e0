#include "devices/manage/CSerialCheck.h"

#include "core/lang/CInitLanguage.h"
#include "engine/ddns/CDdnsClient.h"
#include "shell/widgets/CMessageDialog.h"

#include <QFutureWatcher>
#include <QPromise>
#include <QPushButton>
#include <QThreadPool>

#include <atomic>
#include <memory>

namespace {

struct Lookup {
    std::atomic<bool> done{false};
    std::atomic<bool> known{false};
    std::atomic<int> code{CDdnsClient::DDNS_ERR_INTERNAL};
    std::atomic<bool> cancelled{false};
    QPromise<void> finished;  // tells the notice, on its own thread, that the answer is in
};

QString Tr(const char* key)
{
    return CInitLanguage::Instance()->Translate(QString::fromLatin1(key));
}

}  // namespace

CSerialCheck::Outcome CSerialCheck::Run(QWidget* parent, const QString& serial, int* code)
{
    CMessageDialog notice(parent);
    notice.setObjectName(QStringLiteral("SerialCheckNotice"));
    notice.SetTitle(Tr("Dev.Dev manage"));
    notice.SetText(Tr("Tip.Checking the serial number with the DDNS server..."));
    notice.resize(notice.width(), 120);
    auto* cancel = new QPushButton(Tr("Common.Cancel"), &notice);
    cancel->setObjectName(QStringLiteral("m_btnCancel"));
    cancel->setGeometry(notice.width() - 100, 80, 80, 26);
    QObject::connect(cancel, &QPushButton::clicked, &notice, &QDialog::reject);

    // Shared with the pool thread, which touches nothing else: a cancelled lookup may outlive
    // the page for the moment it takes to close its connection.
    auto lookup = std::make_shared<Lookup>();
    QFutureWatcher<void> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &notice, &QDialog::accept);
    watcher.setFuture(lookup->finished.future());
    lookup->finished.start();
    const QByteArray id = serial.toUtf8();
    QThreadPool::globalInstance()->start([lookup, id] {
        DDNS_QUERY_RESULT answer{};
        int error = CDdnsClient::DDNS_ERR_INTERNAL;
        lookup->known = CDdnsClient::Instance().QueryDevice(id.constData(), &answer, &error, &lookup->cancelled);
        lookup->code = error;
        lookup->done = true;
        lookup->finished.finish();
    });

    const int answer = notice.Exec();
    if (answer != QDialog::Accepted || !lookup->done) {
        // Nobody waits for this answer any more: the lookup stops waiting for the server, so
        // that it holds up neither the next lookup nor the end of the program.
        lookup->cancelled = true;
        CDdnsClient::Instance().WakeLookups();
        return Outcome::Cancelled;
    }
    if (lookup->known)
        return Outcome::Known;
    if (code)
        *code = lookup->code;
    return Outcome::Refused;
}
