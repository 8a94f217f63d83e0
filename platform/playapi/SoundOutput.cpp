/*
 * Plays each port's sample blocks through a sink of its own on the shared audio thread. Play
 * counts a block as pending and posts it; the posted task takes it off the count, discards it if
 * the port's serial has moved on, and otherwise writes it to the sink, created at the first block.
 * The mutex guards the counts and serials, while the sinks are touched only inside posted tasks
 * and so need no lock.
 */
#include "platform/playapi/SoundOutput.h"

#include "platform/playapi/AudioThread.h"
#include "platform/framing/frame_header.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

namespace playapi {

namespace {
// Blocks of 20-60 ms arrive per frame; more than this queued means the device stalled, and
// older sound is worth less than staying live.
constexpr int kMaxPendingBlocks = 50;
}  // namespace

SoundOutput& SoundOutput::Instance()
{
    static SoundOutput instance;
    return instance;
}

void SoundOutput::Play(int port, std::vector<int16_t> samples, int volume)
{
    uint32_t serial = 0;
    {
        std::lock_guard lock(m_mutex);
        PortState& state = m_state[port];
        if (state.pending >= kMaxPendingBlocks) {
            return;
        }
        ++state.pending;
        serial = state.serial;
    }
    const bool posted = AudioThread::Instance().Post(
        [this, port, serial, volume, samples = std::move(samples)] {
            WriteOnAudioThread(port, serial, samples, volume);
        });
    // The task that would have lowered the count will not run, so the count is taken back here.
    if (!posted) {
        std::lock_guard lock(m_mutex);
        --m_state[port].pending;
    }
}

void SoundOutput::WriteOnAudioThread(int port, uint32_t serial, const std::vector<int16_t>& samples,
                                     int volume)
{
    {
        std::lock_guard lock(m_mutex);
        PortState& state = m_state[port];
        // Lowered before the serial check, so dropped blocks leave the count too.
        --state.pending;
        if (state.serial != serial) {
            return;
        }
    }
    // The device is looked up once; if there is none, or it refuses the format, later blocks are
    // discarded for every port.
    if (!m_probed) {
        m_probed = true;
        m_haveDevice = !QMediaDevices::defaultAudioOutput().isNull();
    }
    if (!m_haveDevice) {
        return;
    }
    Sink& sink = m_sinks[port];
    if (sink.sink == nullptr) {
        QAudioFormat format;
        format.setSampleRate(static_cast<int>(framing::kAudioSampleRate));
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (!device.isFormatSupported(format)) {
            m_haveDevice = false;
            return;
        }
        sink.sink = new QAudioSink(device, format, AudioThread::Instance().Context());
        sink.device = sink.sink->start();
        if (sink.device == nullptr) {
            delete sink.sink;
            // With the entry gone, the port's next block tries a new sink.
            m_sinks.erase(port);
            return;
        }
    }
    // Maps 0..65535 to 0..1, so 0xFFFF is full volume.
    sink.sink->setVolume(static_cast<float>(volume) / 65535.0F);
    sink.device->write(reinterpret_cast<const char*>(samples.data()),
                       static_cast<qint64>(samples.size() * sizeof(int16_t)));
}

void SoundOutput::Stop(int port)
{
    // Outdates the blocks still queued, so they are not written while the teardown waits its turn.
    Drop(port);
    AudioThread::Instance().Post([this, port] {
        auto it = m_sinks.find(port);
        if (it != m_sinks.end()) {
            it->second.sink->stop();
            delete it->second.sink;
            m_sinks.erase(it);
        }
    });
}

int SoundOutput::Pending(int port)
{
    std::lock_guard lock(m_mutex);
    auto it = m_state.find(port);
    return it == m_state.end() ? 0 : it->second.pending;
}

void SoundOutput::Drop(int port)
{
    std::lock_guard lock(m_mutex);
    // Blocks posted with serial 3 are skipped once it is 4, but stay pending until their tasks
    // run.
    ++m_state[port].serial;
}

}  // namespace playapi
