#include "engine/decode/CDecodeSoftChannel.h"

#include "core/log/CLogManager.h"
#include "core/util/CodePage.h"
#include "engine/decode/CPlaySdks.h"
#include "engine/play/CPlaySdk.h"
#include "engine/render/NewPlayer.h"


#include <cstring>

namespace {

// Source buffer the library may hold per stream port: about 7 s of a 8 Mbit/s main stream.
constexpr int32_t kStreamBufferBytes = 7680000;
// The play library whose file port draws by itself and gets no picture callback.
constexpr int kSelfDrawingLibrary = 3;

std::atomic<bool> g_lentPlanesWanted{true};

// The factory number at the head of a recording's file name ("3_..." or "03_..."), 0 when the
// name does not start with digits and an underscore.
int FactoryOfFileName(const QString& path)
{
    const QString name = path.section(QLatin1Char('/'), -1);
    const int underscore = name.indexOf(QLatin1Char('_'));
    if (underscore <= 0 || underscore > 9)
        return 0;
    int factory = 0;
    for (int i = 0; i < underscore; ++i) {
        const QChar c = name.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
        factory = factory * 10 + (c.unicode() - '0');
    }
    return factory;
}

// The path in the local code page, or false when it does not fit the library's limit: a path
// cut short would name another file.
bool ToLocalPath(const QString& path, char (&out)[PLAYAPI_MAX_PATH + 1])
{
    const QByteArray utf8 = path.toUtf8();
    if (utf8.size() > PLAYAPI_MAX_PATH)
        return false;
    const size_t written = Utf8ToLocal(utf8.constData(), out, sizeof out);
    return written == static_cast<size_t>(utf8.size());
}

}  // namespace

CDecodeSoftChannel::CDecodeSoftChannel(int port)
    : CDecodeChannel(port)
{
}

CPlaySdk* CDecodeSoftChannel::Sdk() const { return CPlaySdks::Get(m_playSdkIndex); }

void CDecodeSoftChannel::UseLibrary(int index)
{
    m_playSdkIndex = index;
    // Password errors must reach the user whichever library decodes the port, so the callback
    // follows the port to its library.
    if (m_passwordCallback == nullptr || m_passwordIndex == index)
        return;
    if (CPlaySdk* sdk = Sdk(); sdk != nullptr && sdk->SetNeedDecodePasswordCallbackFun(m_port, m_passwordCallback, m_passwordUser))
        m_passwordIndex = index;
}

bool CDecodeSoftChannel::OpenStream(int factory, int mode)
{
    const int index = CPlaySdks::IndexFor(factory);
    // A file on the port belongs to someone else (a local recording played in the window): a
    // stream opened over it would share the port with it, and its close would end that file.
    if (m_open && m_fileOpen)
        return false;
    UseLibrary(index == -1 ? factory : index);
    if (m_open)
        return true;
    CPlaySdk* sdk = Sdk();
    if (sdk == nullptr)
        return false;
    const int32_t libraryMode = mode == 0 ? PLAYAPI_STREAM_FILE : PLAYAPI_STREAM_REALTIME;
    m_open = sdk->OpenStreamEx(m_port, kStreamBufferBytes, libraryMode, &CDecodeSoftChannel::FrameCallback,
                               PLAYAPI_PICTURE_YUV420, this);
    // A library that lends its decoded pictures saves copying each of them once; one that
    // cannot keeps calling the packed callback.
    if (m_open && g_lentPlanesWanted.load())
        sdk->SetDecodePlanesCallback(m_port, &CDecodeSoftChannel::PlanesCallback, this);
    return m_open;
}

bool CDecodeSoftChannel::CloseStream()
{
    if (!m_open)
        return true;
    // A file is closed by the one who opened it, with CloseFile: a stream's owner closing the
    // port would end a local recording under the playback handle, whatever library decodes it.
    if (m_fileOpen)
        return false;
    CPlaySdk* sdk = Sdk();
    if (sdk == nullptr)
        return false;
    if (!sdk->CloseStream(m_port))
        return false;
    m_open = false;
    m_fileOpen = false;
    return true;
}

bool CDecodeSoftChannel::OpenFile(int /*reserved*/, const QString& path)
{
    // The port still holds a stream or file that its owner has yet to close: the library would
    // refuse the file, and the owner's close must still find the port open, on its own library.
    if (m_open) {
        ORVANE_LOG(LOG_WARNING, "port %d is still open, file not opened: %s", m_port, path.toUtf8().constData());
        return false;
    }
    const int factory = FactoryOfFileName(path);
    const int index = CPlaySdks::IndexFor(factory);
    UseLibrary(index == -1 ? factory : index);
    CPlaySdk* sdk = Sdk();
    if (sdk == nullptr)
        return false;
    char local[PLAYAPI_MAX_PATH + 1] = {};
    if (!ToLocalPath(path, local)) {
        ORVANE_LOG(LOG_WARNING, "file path too long for the play library: %s", path.toUtf8().constData());
        return false;
    }
    PlayApi_DecodeCallback callback = m_playSdkIndex == kSelfDrawingLibrary ? nullptr : &CDecodeSoftChannel::FrameCallback;
    m_open = sdk->OpenFileEx(m_port, local, &CDecodeSoftChannel::FileRefCallback, callback, this);
    m_fileOpen = m_open;
    if (m_open && callback != nullptr && g_lentPlanesWanted.load())
        sdk->SetDecodePlanesCallback(m_port, &CDecodeSoftChannel::PlanesCallback, this);
    return m_open;
}

bool CDecodeSoftChannel::CloseFile()
{
    // A stream is closed by the one who opened it, with CloseStream: taken for closed here it
    // would never be.
    if (m_open && !m_fileOpen)
        return false;
    CPlaySdk* sdk = Sdk();
    const bool result = sdk != nullptr && sdk->CloseFile(m_port);
    m_open = false;
    m_fileOpen = false;
    return result;
}

bool CDecodeSoftChannel::Play()
{
    CPlaySdk* sdk = Sdk();
    if (sdk == nullptr)
        return false;
    if (!sdk->StartPlay(m_port, 0))
        return false;
    if (m_playSdkIndex == kSelfDrawingLibrary)
        return true;
    std::lock_guard lock(m_mutex);
    NewPlayer* player = NewPlayer::Instance();
    for (auto& [window, key] : m_mainWindows)
        player->PlayWindow(key);
    for (auto& [window, key] : m_secondaryWindows)
        player->PlayWindow(key);
    return true;
}

bool CDecodeSoftChannel::Stop(int /*reserved*/)
{
    CPlaySdk* sdk = Sdk();
    if (sdk == nullptr)
        return false;
    const bool result = sdk->StopPlay(m_port);
    ClearWindows();
    m_paused = false;
    return result;
}

bool CDecodeSoftChannel::InputData(const char* data, int32_t length)
{
    CPlaySdk* sdk = Sdk();
    return sdk != nullptr && sdk->InputData(m_port, data, length);
}

bool CDecodeSoftChannel::PlaySound()
{
    CPlaySdk* sdk = Sdk();
    return sdk != nullptr && sdk->PlaySound(m_port);
}

bool CDecodeSoftChannel::StopSound()
{
    CPlaySdk* sdk = Sdk();
    return sdk != nullptr && sdk->StopSoundShare(m_port);
}

bool CDecodeSoftChannel::CatchPic(const char* path, int32_t type)
{
    CPlaySdk* sdk = Sdk();
    return sdk != nullptr && sdk->CatchPic(m_port, path, type);
}

bool CDecodeSoftChannel::SetColor(int32_t brightness, int32_t contrast, int32_t saturation, int32_t hue)
{
    CPlaySdk* sdk = Sdk();
    return sdk != nullptr && sdk->SetColor(m_port, 0, brightness, contrast, saturation, hue);
}

bool CDecodeSoftChannel::GetColor(int32_t* brightness, int32_t* contrast, int32_t* saturation, int32_t* hue)
{
    CPlaySdk* sdk = Sdk();
    if (sdk == nullptr)
        return false;
    int32_t b = 0, c = 0, s = 0, h = 0;
    const bool result = sdk->GetColor(m_port, 0, &b, &c, &s, &h);
    if (brightness != nullptr)
        *brightness = b;
    if (contrast != nullptr)
        *contrast = c;
    if (saturation != nullptr)
        *saturation = s;
    if (hue != nullptr)
        *hue = h;
    return result;
}

bool CDecodeSoftChannel::Fast()
{
    CPlaySdk* sdk = Sdk();
    return sdk != nullptr && sdk->PlayFast(m_port);
}

bool CDecodeSoftChannel::Slow()
{
    CPlaySdk* sdk = Sdk();
    return sdk != nullptr && sdk->PlaySlow(m_port);
}

bool CDecodeSoftChannel::Pause(int32_t pause)
{
    CPlaySdk* sdk = Sdk();
    if (sdk == nullptr || !sdk->PlayPause(m_port, pause))
        return false;
    m_paused = pause != 0;
    {
        std::lock_guard lock(m_mutex);
        NewPlayer* player = NewPlayer::Instance();
        for (auto& [window, key] : m_mainWindows)
            player->PauseWindow(key);
        for (auto& [window, key] : m_secondaryWindows)
            player->PauseWindow(key);
    }
    return true;
}

bool CDecodeSoftChannel::SetPlayPos(float position)
{
    CPlaySdk* sdk = Sdk();
    return sdk != nullptr && sdk->SetPlayPos(m_port, position);
}

float CDecodeSoftChannel::GetPlayPos()
{
    CPlaySdk* sdk = Sdk();
    return sdk != nullptr ? sdk->GetPlayPos(m_port) : 0.0F;
}

bool CDecodeSoftChannel::StepForward()
{
    CPlaySdk* sdk = Sdk();
    return sdk != nullptr && sdk->PlayOneByOneForhead(m_port);
}

bool CDecodeSoftChannel::StepBack()
{
    CPlaySdk* sdk = Sdk();
    return sdk != nullptr && sdk->PlayOneByOneBack(m_port);
}

int32_t CDecodeSoftChannel::GetBufferValue(int32_t kind)
{
    CPlaySdk* sdk = Sdk();
    return sdk != nullptr ? sdk->GetBufferValue(m_port, kind) : 0;
}

int32_t CDecodeSoftChannel::GetSourceBufferRemain()
{
    CPlaySdk* sdk = Sdk();
    return sdk != nullptr ? sdk->GetSourceBufferRemain(m_port) : 0;
}

bool CDecodeSoftChannel::ResetSourceBuffer()
{
    CPlaySdk* sdk = Sdk();
    return sdk != nullptr && sdk->ResetSourceBuffer(m_port);
}

bool CDecodeSoftChannel::ResetBuffer()
{
    CPlaySdk* sdk = Sdk();
    return sdk != nullptr && sdk->ResetBuffer(m_port, PLAYAPI_BUF_VIDEO_RENDER) &&
           sdk->ResetBuffer(m_port, PLAYAPI_BUF_VIDEO_SOURCE);
}

bool CDecodeSoftChannel::RefreshPlay()
{
    CPlaySdk* sdk = Sdk();
    return sdk != nullptr && sdk->RefreshPlay(m_port);
}

bool CDecodeSoftChannel::QueryInfo(int32_t type, char* buffer, int32_t size, int32_t* written)
{
    CPlaySdk* sdk = Sdk();
    return sdk != nullptr && sdk->QueryInfo(m_port, type, buffer, size, written);
}

bool CDecodeSoftChannel::StartDataRecord(const QString& path, int32_t type)
{
    CPlaySdk* sdk = Sdk();
    if (sdk == nullptr)
        return false;
    char local[PLAYAPI_MAX_PATH + 1] = {};
    if (!ToLocalPath(path, local)) {
        ORVANE_LOG(LOG_WARNING, "recording path too long for the play library: %s", path.toUtf8().constData());
        return false;
    }
    return sdk->StartDataRecord(m_port, local, type);
}

bool CDecodeSoftChannel::StopDataRecord()
{
    CPlaySdk* sdk = Sdk();
    return sdk != nullptr && sdk->StopDataRecord(m_port);
}

bool CDecodeSoftChannel::SetVolume(int32_t volume)
{
    CPlaySdk* sdk = Sdk();
    return sdk != nullptr && sdk->SetVolume(m_port, volume);
}

int32_t CDecodeSoftChannel::GetVolume()
{
    CPlaySdk* sdk = Sdk();
    return sdk != nullptr ? sdk->GetVolume(m_port) : 0;
}

bool CDecodeSoftChannel::SetParam(int32_t id, const void* param)
{
    CPlaySdk* sdk = Sdk();
    return sdk != nullptr && sdk->SetParam(m_port, id, param);
}

bool CDecodeSoftChannel::SetFileEndCallBack(PlayApi_FileEndCallback callback, void* user)
{
    CPlaySdk* sdk = Sdk();
    return sdk != nullptr && sdk->SetFileEndCallBack(m_port, callback, user);
}

bool CDecodeSoftChannel::SetNeedDecodePasswordCallbackFun(PlayApi_DecodePasswordCallback callback, void* user)
{
    m_passwordCallback = callback;
    m_passwordUser = user;
    m_passwordIndex = -1;
    CPlaySdk* sdk = Sdk();
    if (sdk == nullptr || !sdk->SetNeedDecodePasswordCallbackFun(m_port, callback, user))
        return false;
    m_passwordIndex = m_playSdkIndex;
    return true;
}

void CDecodeSoftChannel::OnDecodedFrame(const char* buffer, int32_t size, int32_t width, int32_t height)
{
    if (buffer == nullptr || width <= 0 || height <= 0)
        return;
    const int64_t mainBytes = int64_t{width} * height * 3 / 2;
    // A buffer shorter than its own picture would be read past its end: drop it.
    if (size < mainBytes)
        return;
    const int64_t secondaryBytes = int64_t{width} * height * 3 / 8;
    // The secondary picture is used only when all of it is there.
    const bool hasSecondary = size >= mainBytes + secondaryBytes && secondaryBytes > 0;
    m_framesDecoded.fetch_add(1, std::memory_order_relaxed);

    std::lock_guard lock(m_mutex);
    NewPlayer* player = NewPlayer::Instance();
    for (auto& [window, key] : m_mainWindows) {
        player->SetFrameSize(key, width, height);
        player->InputFrame(key, buffer, static_cast<int>(mainBytes));
    }
    if (hasSecondary) {
        const char* secondary = buffer + mainBytes;
        for (auto& [window, key] : m_secondaryWindows) {
            player->SetFrameSize(key, width / 2, height / 2);
            player->InputFrame(key, secondary, static_cast<int>(secondaryBytes));
        }
    }
}

void CDecodeSoftChannel::OnDecodedPlanes(const PlayApi_Planes& picture)
{
    if (picture.y == nullptr || picture.u == nullptr || picture.v == nullptr || picture.width <= 0 ||
        picture.height <= 0)
        return;
    m_framesDecoded.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard lock(m_mutex);
    NewPlayer* player = NewPlayer::Instance();
    for (auto& [window, key] : m_mainWindows) {
        player->SetFrameSize(key, picture.width, picture.height);
        player->InputPlanes(key, picture.y, picture.u, picture.v, picture.strideY, picture.strideC, picture.width,
                            picture.height);
    }
}

void CDecodeSoftChannel::PlanesCallback(int32_t /*port*/, const PlayApi_Planes* picture, int32_t /*stampMs*/,
                                        void* user)
{
    if (user != nullptr && picture != nullptr)
        static_cast<CDecodeSoftChannel*>(user)->OnDecodedPlanes(*picture);
}

void CDecodeSoftChannel::SetLentPlanesWanted(bool wanted) { g_lentPlanesWanted.store(wanted); }

void CDecodeSoftChannel::FrameCallback(int32_t /*port*/, const char* buffer, int32_t size, int32_t width,
                                       int32_t height, int32_t /*stampMs*/, int32_t /*frameType*/, void* user)
{
    if (user != nullptr)
        static_cast<CDecodeSoftChannel*>(user)->OnDecodedFrame(buffer, size, width, height);
}

void CDecodeSoftChannel::FileRefCallback(int32_t /*port*/, void* /*user*/) {}
