// A renderer that records what the frame delivery asks it to draw.
#pragma once

#include "engine/render/CWndInfo.h"
#include "engine/render/VideoRender.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

struct FakeRenderCall {
    int width;
    int height;
    uint8_t firstY;
    std::optional<VIDEO_RECT> source;
    uint8_t lastY = 0;  // the first row's last pixel
    int tag = -1;       // the window's tag of the picture drawn
};

class FakeVideoRender final : public VideoRender {
public:
    static inline int areaWidth = 400;
    static inline int areaHeight = 300;
    // Whether the fake asks for pictures scaled to its area (as the display renderer does).
    static inline bool wantsScaled = false;

    int Open(int, void* window, int width, int height, bool) override
    {
        m_window = window;
        m_width = width;
        m_height = height;
        ++opens;
        return 0;
    }
    int Close() override { return 0; }
    int Render(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height,
               const VIDEO_RECT* source) override
    {
        EXPECT_EQ(u, y + width * height);
        EXPECT_EQ(v, y + width * height * 5 / 4);
        calls.push_back({width, height, y[0], source ? std::optional<VIDEO_RECT>(*source) : std::nullopt, y[width - 1], m_owner != nullptr ? m_owner->RenderingTag() : -1});
        return 0;
    }
    int UpdatePosition() override { return 0; }
    void GetSize(int* w, int* h) override
    {
        *w = areaWidth;
        *h = areaHeight;
    }
    bool WantsScaledPictures(int* w, int* h) override
    {
        if (!wantsScaled)
            return false;
        GetSize(w, h);
        return true;
    }
    bool DrawRectEnabled() const { return m_drawRectEnabled; }
    VIDEO_RECT DrawRect() const { return m_drawRect; }

    static std::unique_ptr<VideoRender> Make(int, CWndInfo* owner)
    {
        auto fake = std::make_unique<FakeVideoRender>();
        fake->m_owner = owner;
        return fake;
    }

    std::vector<FakeRenderCall> calls;
    int opens = 0;
    void* m_window = nullptr;
    CWndInfo* m_owner = nullptr;
    int m_width = 0;
    int m_height = 0;
};

// Installs the fake renderer for every window created in a scope.
class FakeRendererScope {
public:
    FakeRendererScope() { CWndInfo::SetRendererFactory(&FakeVideoRender::Make); }
    ~FakeRendererScope() { CWndInfo::SetRendererFactory(nullptr); }
};
