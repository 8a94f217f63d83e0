#pragma once

#include <QUrl>
#include <QWidget>

// A device's own web page. No browser is embedded: the page opens in the desktop's browser
// through the prompt service's URL opener. Nothing in the program opens it today; the device
// menu's remote configuration goes to the main window's configuration page.
class CRemoteCfg : public QWidget {
    Q_OBJECT

public:
    explicit CRemoteCfg(QWidget* parent = nullptr);

    // Hands a web address (http or https only) to the desktop's opener; false when the
    // address is of another kind or no opener took it.
    bool LoadUrl(const QUrl& url);
};
