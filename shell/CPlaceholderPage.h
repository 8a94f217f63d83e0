#pragma once

#include <QWidget>

class QLabel;

// The page of a tab whose subsystem has not landed yet: it shows the tab's title, so the
// window is complete and the operator sees what the tab will hold.
class CPlaceholderPage : public QWidget {
    Q_OBJECT
public:
    CPlaceholderPage(const QString& titleKey, QWidget* parent);
    QString TitleKey() const { return m_titleKey; }

private:
    QString m_titleKey;
    QLabel* m_title = nullptr;
};
