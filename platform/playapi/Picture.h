// A decoded picture in the layout the decode callback hands out: planar YUV 4:2:0, rows without
// padding, Y then U then V, even width and height.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct AVFrame;

namespace playapi {

struct Picture {
    std::vector<uint8_t> data;  // width*height*3/2 bytes
    int width = 0;
    int height = 0;
    // Set instead of data while a decoder lends its own 4:2:0 picture (planes at their strides)
    // for one sink call; never kept beyond it.
    const AVFrame* lent = nullptr;

    bool Empty() const { return width <= 0 || height <= 0; }
    size_t LumaSize() const { return static_cast<size_t>(width) * static_cast<size_t>(height); }
    size_t ChromaSize() const { return LumaSize() / 4; }
    size_t Size() const { return LumaSize() * 3 / 2; }
    uint8_t* Y() { return data.data(); }
    uint8_t* U() { return data.data() + LumaSize(); }
    uint8_t* V() { return data.data() + LumaSize() + ChromaSize(); }
    const uint8_t* Y() const { return data.data(); }
    const uint8_t* U() const { return data.data() + LumaSize(); }
    const uint8_t* V() const { return data.data() + LumaSize() + ChromaSize(); }
};

}  // namespace playapi
