#include "platform/playapi/SnapshotWriter.h"

#include <QImage>
#include <QSaveFile>
#include <QString>

extern "C" {
#include <libswscale/swscale.h>
}

namespace playapi {

bool WriteSnapshot(const Picture& picture, const std::string& path, SnapshotFormat format)
{
    if (picture.Empty() || picture.data.size() < picture.Size()) {
        return false;
    }
    QImage image(picture.width, picture.height, QImage::Format_RGB888);
    if (image.isNull()) {
        return false;
    }
    SwsContext* sws = sws_getContext(picture.width, picture.height, AV_PIX_FMT_YUV420P,
                                     picture.width, picture.height, AV_PIX_FMT_RGB24, SWS_BILINEAR,
                                     nullptr, nullptr, nullptr);
    if (sws == nullptr) {
        return false;
    }
    const uint8_t* src[4] = {picture.Y(), picture.U(), picture.V(), nullptr};
    const int srcStride[4] = {picture.width, picture.width / 2, picture.width / 2, 0};
    uint8_t* dst[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    sws_scale(sws, src, srcStride, 0, picture.height, dst, dstStride);
    sws_freeContext(sws);
    // Written beside its name and moved there once whole: whoever watches the folder (a viewer, the
    // picture list, a copy to evidence) never opens half a picture under the final name.
    QSaveFile file(QString::fromUtf8(path.c_str()));
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // The format is named explicitly: the caller's file name need not end in .jpg or .bmp.
    if (!image.save(&file, format == SnapshotFormat::kJpeg ? "JPG" : "BMP", format == SnapshotFormat::kJpeg ? 90 : -1)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace playapi
