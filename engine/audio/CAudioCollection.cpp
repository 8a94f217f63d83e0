/*
 * Opens and closes one microphone capture on the object's own thread, whichever thread asks. The
 * public calls pick a direct call or a blocking signal, and the slots do the work and report
 * through a bool pointer. The audio source writes into the member device, which passes the blocks
 * on.
 */
#include "engine/audio/CAudioCollection.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QThread>

CAudioCollection* CAudioCollection::Instance()
{
    // Lives until the process ends (never released), created on the GUI thread at start-up.
    static CAudioCollection* instance = [] {
        auto* c = new CAudioCollection;  // NOLINT: a process-lifetime object by design
        return c;
    }();
    return instance;
}

CAudioCollection::CAudioCollection()
{
    // The emitter waits until the slot has returned, which keeps the address of its local ok
    // valid. The object's thread must be running its event loop, or the wait does not end.
    connect(this, &CAudioCollection::sig_OpenAudioRecord, this, &CAudioCollection::slot_OpenAudioRecord,
            Qt::BlockingQueuedConnection);
    connect(this, &CAudioCollection::sig_CloseAudioRecord, this, &CAudioCollection::slot_CloseAudioRecord,
            Qt::BlockingQueuedConnection);
}

CAudioCollection::~CAudioCollection() = default;

bool CAudioCollection::OpenAudioRecord(QMyIODevice::Callback callback, long bits, long rate, long length,
                                       long reserved, void* user)
{
    bool ok = false;
    void* fn = reinterpret_cast<void*>(callback);
    // A blocking queued call into the object's own thread would wait for itself.
    if (QThread::currentThread() == thread())
        slot_OpenAudioRecord(fn, bits, rate, length, reserved, user, &ok);
    else
        emit sig_OpenAudioRecord(fn, bits, rate, length, reserved, user, &ok);
    return ok;
}

bool CAudioCollection::CloseAudioRecord()
{
    bool ok = false;
    if (QThread::currentThread() == thread())
        slot_CloseAudioRecord(&ok);
    else
        emit sig_CloseAudioRecord(&ok);
    return ok;
}

void CAudioCollection::slot_OpenAudioRecord(void* callback, long, long, long, long, void* user, bool* ok)
{
    if (ok)
        *ok = false;
    // A second open reports false and leaves the running capture and its callback alone.
    if (m_open)
        return;
    // The device must be open and its callback set before start, or the first blocks would be
    // lost.
    m_device.open(QIODevice::ReadWrite | QIODevice::Truncate);
    m_device.SetCallback(reinterpret_cast<QMyIODevice::Callback>(callback), user);
    m_format.setSampleRate(8000);
    m_format.setChannelCount(1);
    m_format.setSampleFormat(QAudioFormat::Int16);  // signed, machine (little-endian) order
    const QAudioDevice input = QMediaDevices::defaultAudioInput();
    if (input.isNull() || !input.isFormatSupported(m_format)) {
        m_device.SetCallback(nullptr, nullptr);
        m_device.close();
        return;
    }
    m_input = std::make_unique<QAudioSource>(input, m_format);
    m_input->start(&m_device);
    m_open = true;
    if (ok)
        *ok = true;
}

void CAudioCollection::slot_CloseAudioRecord(bool* ok)
{
    // Taken before m_open is cleared: true means a capture was really closed.
    if (ok)
        *ok = m_open;
    if (!m_open)
        return;
    // Waits for a callback in progress; afterwards the caller's user pointer is no longer used.
    m_device.SetCallback(nullptr, nullptr);
    m_input->stop();
    m_input.reset();
    m_open = false;
    m_device.close();
}

void CAudioCollection::slot_ReadBuffer() {}
