/*
 * Shows one image file in a dialog, fitted to the window. Load decodes the file and keeps the
 * full-size image, and Rescale draws a fitted copy after a load and after each resize.
 */
#include "playback/view/CPictureView.h"

#include "playback/dialog/PlaybackText.h"

#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QVBoxLayout>

CPictureView::CPictureView(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CPictureView"));
    setWindowTitle(PbTr("Playback.Picture"));
    resize(720, 560);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_picture = new QLabel(this);
    m_picture->setAlignment(Qt::AlignCenter);
    // Without this a QLabel asks for at least its pixmap's size, and the dialog could not be made
    // smaller again.
    m_picture->setMinimumSize(1, 1);
    m_picture->setStyleSheet(QStringLiteral("QLabel{background:black;}"));
    layout->addWidget(m_picture);
}

bool CPictureView::Load(const QString& path)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return false;
    QImage image = reader.read();
    if (image.isNull())
        return false;
    // Replaced only after a full decode, so a failed Load leaves the earlier picture in place.
    m_image = std::move(image);
    setWindowTitle(QStringLiteral("%1 - %2").arg(PbTr("Playback.Picture"), QFileInfo(path).fileName()));
    Rescale();
    return true;
}

void CPictureView::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    Rescale();
}

void CPictureView::Rescale()
{
    if (m_image.isNull())
        return;
    m_picture->setPixmap(QPixmap::fromImage(m_image.scaled(m_picture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}
