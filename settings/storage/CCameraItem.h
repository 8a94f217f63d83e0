#pragma once

#include <QWidget>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QToolButton;

// One planned channel in the storage plan's channel list: a camera picture, the channel's name
// ("<device>_<channel + 1>") and a close button that takes the row out of the list. The list
// item carries the device id under role 33, the channel under role 34 and the channel's
// type (BACKUP_CHANNEL_TYPE) under role 35.
class CCameraItem : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDeviceRole = Qt::UserRole + 1;   // 33
    static constexpr int kChannelRole = Qt::UserRole + 2;  // 34
    static constexpr int kTypeRole = Qt::UserRole + 3;     // 35

    CCameraItem(QListWidgetItem* item, QListWidget* list);
    ~CCameraItem() override;

    void SetName(const QString& text);
    QString Name() const;
    QListWidgetItem* Item() const { return m_item; }
    QToolButton* CloseButton() const { return m_closeBtn; }

signals:
    void removeItem(QListWidgetItem* item);
    void removeItem(CCameraItem* row);

public slots:
    void on_closeBtn_clicked();

private:
    QListWidget* m_list = nullptr;
    QListWidgetItem* m_item = nullptr;
    QLabel* m_label = nullptr;
    QLabel* m_name = nullptr;
    QToolButton* m_closeBtn = nullptr;
};
