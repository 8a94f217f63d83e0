#pragma once

#include "core/hub/PlayWndState.h"

#include <QString>

#include <functional>
#include <mutex>

// The state record of one video window. The GUI thread, the reply pump and engine threads all
// read and write it, so every access takes the record's own lock: getters copy out, setters
// copy in, and Update() changes several fields in one step. No method holds two records'
// locks at once (CopyFrom copies the other record out first), so records never deadlock.
class CPlayWndInfo {
public:
    explicit CPlayWndInfo(int index);
    CPlayWndInfo(const CPlayWndInfo&) = delete;
    CPlayWndInfo& operator=(const CPlayWndInfo&) = delete;

    void SetWndHandle(QWidget* handle);
    QWidget* GetWndHandle() const;
    int GetIndex() const;

    // Back to idle: everything but window handle, index, playback mode and SVAC show type.
    void Reset();
    // Takes over another window's play state (a window swap); handle, index, playback mode,
    // recording, sound, double-click state, partner, first of pair and SVAC type stay.
    void CopyFrom(const CPlayWndInfo& other);
    bool IsSameSource(const CPlayWndInfo& other) const;
    bool IsShowing(int deviceId, int channel) const;
    // The shown device's name from the data store, translated; false (and `name` untouched)
    // when the store has no such device or no lookup is installed.
    bool GetDeviceName(QString* name) const;

    // Copy of every field, taken under the lock.
    PLAY_WND_STATE Get() const;
    // Changes several fields atomically. The index is kept whatever `fn` does.
    void Update(const std::function<void(PLAY_WND_STATE&)>& fn);
    // Resets the record when `pred` holds for its state, in one step under the lock, so a
    // closer never resets what another thread opened in between. `before` (when given) gets
    // the state as it was. True when the record was reset.
    bool ResetIf(const std::function<bool(const PLAY_WND_STATE&)>& pred, PLAY_WND_STATE* before = nullptr);

    int GetPlayStatus() const { return Read(&PLAY_WND_STATE::playStatus); }
    void SetPlayStatus(int v) { Write(&PLAY_WND_STATE::playStatus, v); }
    int GetState() const { return Read(&PLAY_WND_STATE::state); }
    void SetState(int v) { Write(&PLAY_WND_STATE::state, v); }
    int GetSource() const { return Read(&PLAY_WND_STATE::source); }
    void SetSource(int v) { Write(&PLAY_WND_STATE::source, v); }
    int GetStream() const { return Read(&PLAY_WND_STATE::stream); }
    void SetStream(int v) { Write(&PLAY_WND_STATE::stream, v); }
    int GetPlaybackMode() const { return Read(&PLAY_WND_STATE::playbackMode); }
    void SetPlaybackMode(int v) { Write(&PLAY_WND_STATE::playbackMode, v); }
    int GetReconnectWait() const { return Read(&PLAY_WND_STATE::reconnectWait); }
    void SetReconnectWait(int v) { Write(&PLAY_WND_STATE::reconnectWait, v); }
    int GetPartnerIndex() const { return Read(&PLAY_WND_STATE::partnerIndex); }
    void SetPartnerIndex(int v) { Write(&PLAY_WND_STATE::partnerIndex, v); }
    int GetDeviceId() const { return Read(&PLAY_WND_STATE::deviceId); }
    void SetDeviceId(int v) { Write(&PLAY_WND_STATE::deviceId, v); }
    int GetChannel() const { return Read(&PLAY_WND_STATE::channel); }
    void SetChannel(int v) { Write(&PLAY_WND_STATE::channel, v); }
    int GetSpeed() const { return Read(&PLAY_WND_STATE::speed); }
    void SetSpeed(int v) { Write(&PLAY_WND_STATE::speed, v); }
    bool IsRecording() const { return Read(&PLAY_WND_STATE::recording) != 0; }
    void SetRecording(bool v) { Write(&PLAY_WND_STATE::recording, uint8_t(v ? 1 : 0)); }
    bool IsSoundOn() const { return Read(&PLAY_WND_STATE::sound) != 0; }
    void SetSound(bool v) { Write(&PLAY_WND_STATE::sound, uint8_t(v ? 1 : 0)); }
    CPlayWndInfo* GetPartner() const { return Read(&PLAY_WND_STATE::partner); }
    void SetPartner(CPlayWndInfo* v) { Write(&PLAY_WND_STATE::partner, v); }
    int GetSvacShowType() const { return Read(&PLAY_WND_STATE::svacShowType); }
    void SetSvacShowType(int v) { Write(&PLAY_WND_STATE::svacShowType, v); }

    // The data store answers GetDeviceName through this hook (the store lives above the hub).
    // Returns true and fills `name` when the device exists. Installed once at start-up.
    using DeviceNameLookup = std::function<bool(int deviceId, QString* name)>;
    static void SetDeviceNameLookup(DeviceNameLookup lookup);

private:
    template <class T>
    T Read(T PLAY_WND_STATE::*field) const
    {
        std::lock_guard lock(m_mutex);
        return m_state.*field;
    }
    template <class T, class V>
    void Write(T PLAY_WND_STATE::*field, V v)
    {
        std::lock_guard lock(m_mutex);
        m_state.*field = static_cast<T>(v);
    }
    void ResetLocked();

    mutable std::mutex m_mutex;
    PLAY_WND_STATE m_state;
};
