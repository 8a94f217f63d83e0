/*
 * Creates one display object per monitor, and from it the surfaces and clippers. Create finds the
 * monitor in a fresh enumeration and records its geometry and depth in a DisplayState that the
 * object shares with its surfaces; later calls compare the live screen with that record. The
 * driver profile is process-wide, guarded by a mutex and copied in and out, and decides the
 * reported caps and the extra surface formats. Failures come back as DDERR codes and leave the out
 * parameter untouched.
 */
#include "platform/ddraw/CDirectDraw.h"

#include "platform/ddraw/CDirectDrawClipper.h"
#include "platform/ddraw/CDirectDrawSurface.h"

#include <QCryptographicHash>
#include <QGuiApplication>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace ddraw {

namespace {

std::mutex g_profileMutex;
CDirectDraw::DriverProfile g_profile;

// An MD5 digest is 16 bytes, exactly a DeviceGuid. The same name and serial number give the same
// id each time, which lets Create find a monitor by an id from an earlier enumeration.
DeviceGuid GuidOf(const QScreen* screen)
{
    DeviceGuid guid{};
    const QByteArray digest =
        QCryptographicHash::hash(screen->name().toUtf8() + screen->serialNumber().toUtf8(), QCryptographicHash::Md5);
    std::memcpy(guid.data(), digest.constData(), std::min<size_t>(guid.size(), static_cast<size_t>(digest.size())));
    return guid;
}

}  // namespace

bool DisplayState::ModeChanged() const
{
    // The QPointer turns null when the screen object is destroyed, so an unplugged monitor counts
    // as a changed mode.
    if (!screen)
        return true;
    // The geometry includes the position, so moving a monitor from (0,0) to (1920,0) on the
    // desktop is a change too.
    return screen->geometry() != geometry || screen->depth() != depth;
}

std::vector<CDirectDraw::Monitor> CDirectDraw::EnumerateMonitors()
{
    std::vector<Monitor> monitors;
    // The cast also fails for a plain QCoreApplication, which has no screens to ask for. Create
    // turns the empty list into DDERR_NODIRECTDRAWHW.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return monitors;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary != nullptr)
        monitors.push_back({GuidOf(primary), primary});
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary)
            monitors.push_back({GuidOf(screen), screen});
    }
    return monitors;
}

void CDirectDraw::SetDriverProfile(const DriverProfile& profile)
{
    std::lock_guard lock(g_profileMutex);
    g_profile = profile;
}

CDirectDraw::DriverProfile CDirectDraw::CurrentDriverProfile()
{
    // Returns a copy made under the lock, so a later SetDriverProfile cannot alter what a caller
    // is reading.
    std::lock_guard lock(g_profileMutex);
    return g_profile;
}

int CDirectDraw::Create(const DeviceGuid* device, std::unique_ptr<CDirectDraw>* out)
{
    if (out == nullptr)
        return DDERR_INVALIDPARAMS;
    const std::vector<Monitor> monitors = EnumerateMonitors();
    if (monitors.empty())
        return DDERR_NODIRECTDRAWHW;
    // The enumeration puts the primary monitor first, so this is the choice for a null device.
    QScreen* screen = monitors.front().screen;
    if (device != nullptr) {
        auto it = std::find_if(monitors.begin(), monitors.end(), [&](const Monitor& m) { return m.guid == *device; });
        if (it == monitors.end())
            return DDERR_INVALIDPARAMS;
        screen = it->screen;
    }
    // The constructor is private, out of make_unique's reach.
    out->reset(new CDirectDraw(screen));
    return DD_OK;
}

CDirectDraw::CDirectDraw(QScreen* screen)
    : m_display(std::make_shared<DisplayState>())
{
    m_display->screen = screen;
    m_display->geometry = screen->geometry();
    m_display->depth = screen->depth();
}

int CDirectDraw::SetCooperativeLevel(QWidget* window, int32_t level)
{
    if (level != DDSCL_NORMAL)
        return DDERR_INVALIDPARAMS;
    m_window = window;
    return DD_OK;
}

int CDirectDraw::CreateSurface(const DDSURFACEDESC& desc, std::unique_ptr<CDirectDrawSurface>* out)
{
    if (out == nullptr)
        return DDERR_INVALIDPARAMS;
    // The recorded mode is never refreshed here, so after a lasting change the caller needs a new
    // object from Create.
    if (m_display->ModeChanged())
        return DDERR_WRONGMODE;
    DDSURFACEDESC made = desc;
    // A primary surface covers the monitor, so the caller's size and format are overwritten.
    if (made.primary) {
        made.width = m_display->geometry.width();
        made.height = m_display->geometry.height();
        made.fourCC = kFormatXRGB32;
    } else {
        // Larger than any display this runs on, and small enough that sizes never overflow.
        constexpr int32_t kMaxSide = 16384;
        // At the limit a 32-bit row takes 65,536 bytes and the whole surface 1 GiB, still below
        // 2^31.
        if (made.width <= 0 || made.height <= 0 || made.width > kMaxSide || made.height > kMaxSide)
            return DDERR_INVALIDPARAMS;
        // XRGB32 is accepted whatever the profile says. With the default profile YV12 passes as
        // well, while YUY2 is refused.
        if (made.fourCC != kFormatXRGB32) {
            const DriverProfile profile = CurrentDriverProfile();
            if (std::find(profile.fourCCs.begin(), profile.fourCCs.end(), made.fourCC) == profile.fourCCs.end())
                return DDERR_INVALIDPIXELFORMAT;
        }
    }
    // Sharing m_display lets LoseSurfaces reach the surface and keeps the state alive if this
    // object goes first.
    auto surface = std::make_unique<CDirectDrawSurface>(m_display, made);
    *out = std::move(surface);
    return DD_OK;
}

int CDirectDraw::CreateClipper(std::shared_ptr<CDirectDrawClipper>* out)
{
    if (out == nullptr)
        return DDERR_INVALIDPARAMS;
    *out = std::make_shared<CDirectDrawClipper>();
    return DD_OK;
}

int CDirectDraw::GetCaps(DDCAPS* caps) const
{
    if (caps == nullptr)
        return DDERR_INVALIDPARAMS;
    *caps = CurrentDriverProfile().caps;
    return DD_OK;
}

int CDirectDraw::GetDisplayMode(int32_t* width, int32_t* height, int32_t* bitsPerPixel) const
{
    // Reads the live screen, not the recorded mode, so the result can differ from the size of
    // existing surfaces. Null outputs are skipped.
    if (!m_display->screen)
        return DDERR_GENERIC;
    if (width != nullptr)
        *width = m_display->screen->geometry().width();
    if (height != nullptr)
        *height = m_display->screen->geometry().height();
    if (bitsPerPixel != nullptr)
        *bitsPerPixel = m_display->screen->depth();
    return DD_OK;
}

}  // namespace ddraw
