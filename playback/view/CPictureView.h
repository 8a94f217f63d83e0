#pragma once

#include <QDialog>
#include <QImage>

class QLabel;

// Shows one picture inside the program (snapshots found by the local search, pictures fetched
// from a device), so no file the program did not check is handed to an outside viewer.
class CPictureView : public QDialog {
    Q_OBJECT
public:
    explicit CPictureView(QWidget* parent = nullptr);

    // Reads the file as an image (by its content, not its name); false, and nothing shown,
    // when it is no readable picture.
    bool Load(const QString& path);
    const QImage& Image() const { return m_image; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Rescale();

    QLabel* m_picture = nullptr;
    QImage m_image;
};
