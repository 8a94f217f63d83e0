#pragma once

#include "shell/widgets/CWindowDrag.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QToolButton>

class QVBoxLayout;

// The frame of every pop-up dialog: borderless, rounded, a 23-pixel title bar with the title and
// a close button, and a content area below. Dragging the window's upper 50 pixels moves it.
// Derived dialogs put their widgets into ContentLayout(). The close button only hides the
// dialog, so a page may show the same one again.
class CTitleDialog : public QDialog {
    Q_OBJECT
public:
    // The upper band (dialog coordinates) in which a left press starts a drag.
    static constexpr int kDragBand = CWindowDrag::kBand;
    static constexpr int kTitleBarHeight = 23;

    explicit CTitleDialog(QWidget* parent = nullptr);
    ~CTitleDialog() override;

    void SetTitle(const QString& text);
    void SetCloseButtonVisible(bool visible);
    // Runs the dialog modally through the prompt service (never exec() directly), so tests can
    // answer it; QDialog::Accepted, QDialog::Rejected or the done() code.
    int Exec();

    QString Title() const { return m_titleLabel.text(); }
    QToolButton* CloseButton() { return &m_closeButton; }
    QVBoxLayout* ContentLayout() const { return m_contentLayout; }
    bool IsDragging() const { return m_drag.IsDragging(); }

public slots:
    virtual void slot_Closewindow();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    CWindowDrag m_drag;
    QFrame m_titleBar;
    QLabel m_titleLabel;
    QToolButton m_closeButton;
    QVBoxLayout* m_mainLayout = nullptr;
    QVBoxLayout* m_contentLayout = nullptr;
};
