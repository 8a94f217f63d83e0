#include "platform/playapi/MicrophoneCapture.h"

#include "platform/playapi/AudioThread.h"
#include "platform/playapi/LibraryLog.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>


namespace playapi {

MicrophoneCapture& MicrophoneCapture::Instance()
{
    static MicrophoneCapture instance;
    return instance;
}

std::string MicrophoneCapture::Error() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

bool MicrophoneCapture::Open(PlayApi_AudioRecordCallback callback, int bitsPerSample,
                             int samplesPerSecond, int blockBytes, void* user)
{
    std::lock_guard lock(m_mutex);
    auto fail = [this](const char* why) {
        m_error = why;
        qCWarning(lcPlayApi, "microphone capture not opened: %s", why);
        return false;
    };
    if (m_open) {
        return fail("a capture is open already");
    }
    if (callback == nullptr || (bitsPerSample != 8 && bitsPerSample != 16) ||
        samplesPerSecond < 8000 || samplesPerSecond > 48000 || blockBytes < 2 ||
        blockBytes > 65536) {
        return fail("unsupported capture format");
    }
    const char* problem = "no Qt application in this process";
    const bool ran = AudioThread::Instance().Run([&] {
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull()) {
            problem = "this machine has no microphone";
            return;
        }
        QAudioFormat format;
        format.setSampleRate(samplesPerSecond);
        format.setChannelCount(1);
        format.setSampleFormat(bitsPerSample == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
        if (!device.isFormatSupported(format)) {
            problem = "the microphone does not take this format";
            return;
        }
        m_source = new QAudioSource(device, format, AudioThread::Instance().Context());
        m_callback = callback;
        m_user = user;
        m_blockBytes = blockBytes;
        m_block.clear();
        m_device = m_source->start();
        if (m_device == nullptr) {
            delete m_source;
            m_source = nullptr;
            problem = "the microphone could not be started";
            return;
        }
        QObject::connect(m_device, &QIODevice::readyRead, m_source, [this] { OnReadyRead(); });
        problem = nullptr;
    });
    if (!ran || problem != nullptr) {
        return fail(problem);
    }
    m_open = true;
    m_error.clear();
    return true;
}

void MicrophoneCapture::OnReadyRead()
{
    if (m_device == nullptr) {
        return;
    }
    m_block.append(m_device->readAll());
    while (m_block.size() >= m_blockBytes) {
        if (m_callback != nullptr) {
            m_callback(m_block.constData(), m_blockBytes, m_user);
        }
        m_block.remove(0, m_blockBytes);
    }
}

bool MicrophoneCapture::Close()
{
    std::lock_guard lock(m_mutex);
    if (!m_open) {
        return false;
    }
    AudioThread::Instance().Run([this] {
        if (m_source != nullptr) {
            m_source->stop();
            delete m_source;
        }
        m_source = nullptr;
        m_device = nullptr;
        m_callback = nullptr;
        m_user = nullptr;
        m_block.clear();
    });
    m_open = false;
    return true;
}

}  // namespace playapi
