#pragma once

#include <QWidget>

class CDeviceAddPage;
class CMyToolBox;

// The device management tab: a tool box of three sections on the left (encoders, decoders,
// auto-search) and the device editor on the right, whose mode follows the open section.
//
// Threads: GUI thread, except PostSearchResult (see there).
class CDeviceManagePage : public QWidget {
    Q_OBJECT
public:
    explicit CDeviceManagePage(QWidget* parent = nullptr);
    ~CDeviceManagePage() override;

    // The main window's dispatcher calls this in its reply-pump thread for every device-search
    // notice (9) with the notice's result and factory. It touches no widget: the signal reaches
    // the editor queued in the GUI thread.
    void PostSearchResult(int result, int fac);

    CDeviceAddPage* Editor() const { return m_editor; }
    CMyToolBox* ToolBox() const { return m_toolBox; }

public slots:
    void switchPage(int index);

signals:
    void sig_searchResult(int result, int fac);

private:
    CMyToolBox* m_toolBox = nullptr;
    CDeviceAddPage* m_editor = nullptr;
};
