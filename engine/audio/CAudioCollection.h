#pragma once

#include "engine/audio/QMyIODevice.h"

#include <QAudioFormat>
#include <QObject>

#include <memory>

class QAudioSource;

// Microphone capture over QtMultimedia (8000 Hz, mono, 16-bit): each block the default input
// device delivers reaches the callback given at open. The main window creates it on the GUI
// thread; talk captures through the play library instead, so no flow opens it.
//
// Threads: the audio source lives on the GUI thread. OpenAudioRecord / CloseAudioRecord may be
// called from any thread: from another thread they run the work on the GUI thread and wait
// for it (blocking queued signals); on the GUI thread they run it directly.
class CAudioCollection : public QObject {
    Q_OBJECT
public:
    static CAudioCollection* Instance();

    // The requested bits, rate and length are not used: the capture is always 8000 Hz mono
    // 16-bit. False when already open or no input device supports that format.
    bool OpenAudioRecord(QMyIODevice::Callback callback, long bits, long rate, long length, long reserved,
                         void* user);
    bool CloseAudioRecord();
    bool IsOpen() const { return m_open; }

    // The sink the capture writes into (tests write blocks into it).
    QMyIODevice& Device() { return m_device; }

signals:
    void sig_OpenAudioRecord(void* callback, long bits, long rate, long length, long reserved, void* user, bool* ok);
    void sig_CloseAudioRecord(bool* ok);

public slots:
    void slot_OpenAudioRecord(void* callback, long bits, long rate, long length, long reserved, void* user, bool* ok);
    void slot_CloseAudioRecord(bool* ok);
    void slot_ReadBuffer();

private:
    CAudioCollection();
    ~CAudioCollection() override;

    QAudioFormat m_format;
    QMyIODevice m_device;
    std::unique_ptr<QAudioSource> m_input;
    bool m_open = false;
};
