// The interface through which a frame-delivery window draws its frames.
//
// Threads: every call runs on the GUI thread under the owning window's lock, except SetDrawRect
// and GetSize, which module threads reach through NewPlayer under the same lock.
#pragma once

#include <cstdint>

// A rectangle: left and top inside, right and bottom outside.
struct VIDEO_RECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

class VideoRender {
public:
    virtual ~VideoRender() = default;

    // Prepares drawing into `window` for pictures of width x height. With windowIsWidget the
    // window is a QWidget*; otherwise it is the native handle a previous Open resolved. The port
    // is kept for diagnostics only. 0 on success, a negative code otherwise.
    virtual int Open(int port, void* window, int width, int height, bool windowIsWidget) = 0;
    // Releases every drawing resource; 0.
    virtual int Close() = 0;
    // Draws one planar YUV 4:2:0 frame; `source` (or null for the whole picture) picks the part
    // of the picture that fills the window.
    virtual int Render(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height,
                       const VIDEO_RECT* source) = 0;
    // Follows the window's position and size.
    virtual int UpdatePosition() = 0;
    // Outline drawn over the picture in drawing-area coordinates.
    virtual void SetDrawRect(bool enable, int left, int top, int right, int bottom)
    {
        m_drawRectEnabled = enable;
        m_drawRect = {left, top, right, bottom};
    }
    // Size of the drawing area.
    virtual void GetSize(int* width, int* height) = 0;
    // The picture size the renderer draws fastest: true with the size when it would only
    // scale a larger picture down to it, so the window may hand it pictures already scaled
    // (on the decode thread, straight from the decoded picture). False (the default): the
    // renderer wants the whole picture.
    virtual bool WantsScaledPictures(int* /*width*/, int* /*height*/) { return false; }

protected:
    bool m_drawRectEnabled = false;
    VIDEO_RECT m_drawRect{0, 0, 0, 0};
};
