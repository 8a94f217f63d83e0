// Microphone capture for talk through Qt Multimedia (QAudioSource on the audio thread).
//
// Captured bytes are cut into blocks of the length the caller asked for and handed to its
// callback on the audio thread. One capture at a time, process-wide.
#pragma once

#include "platform/playapi/playapi.h"

#include <QByteArray>

#include <mutex>
#include <string>

class QAudioSource;
class QIODevice;

namespace playapi {

class MicrophoneCapture {
public:
    static MicrophoneCapture& Instance();

    // False with a reason in Error() when the arguments are out of range, a capture is open
    // already, or there is no microphone.
    bool Open(PlayApi_AudioRecordCallback callback, int bitsPerSample, int samplesPerSecond,
              int blockBytes, void* user);
    // True when a capture was open.
    bool Close();
    std::string Error() const;

private:
    void OnReadyRead();  // audio thread

    mutable std::mutex m_mutex;  // guards m_open and m_error against API threads
    bool m_open = false;
    std::string m_error;
    // Audio thread only:
    QAudioSource* m_source = nullptr;
    QIODevice* m_device = nullptr;
    QByteArray m_block;
    int m_blockBytes = 0;
    PlayApi_AudioRecordCallback m_callback = nullptr;
    void* m_user = nullptr;
};

}  // namespace playapi
