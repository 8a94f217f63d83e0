// Writes a decoded picture to an image file (CatchPic).
#pragma once

#include "platform/playapi/Picture.h"

#include <string>

namespace playapi {

enum class SnapshotFormat { kJpeg, kBmp };

// False when the picture is empty or the file cannot be written.
bool WriteSnapshot(const Picture& picture, const std::string& path, SnapshotFormat format);

}  // namespace playapi
