#include "platform/playapi/AudioThread.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace playapi {

AudioThread& AudioThread::Instance()
{
    static AudioThread instance;
    return instance;
}

AudioThread::~AudioThread()
{
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
    }
}

bool AudioThread::Start()
{
    if (m_thread) {
        return true;
    }
    if (QCoreApplication::instance() == nullptr) {
        return false;
    }
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("playapi-audio"));
    m_context = new QObject;  // deleted on its own thread when the thread finishes
    m_context->moveToThread(m_thread.get());
    QObject::connect(m_thread.get(), &QThread::finished, m_context, &QObject::deleteLater);
    m_thread->start();
    return true;
}

QObject* AudioThread::Context()
{
    std::lock_guard lock(m_mutex);
    return Start() ? m_context : nullptr;
}

bool AudioThread::Post(std::function<void()> fn)
{
    QObject* context = Context();
    if (context == nullptr) {
        return false;
    }
    return QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

bool AudioThread::Run(const std::function<void()>& fn)
{
    QObject* context = Context();
    if (context == nullptr) {
        return false;
    }
    if (QThread::currentThread() == context->thread()) {
        fn();
        return true;
    }
    return QMetaObject::invokeMethod(context, fn, Qt::BlockingQueuedConnection);
}

}  // namespace playapi
