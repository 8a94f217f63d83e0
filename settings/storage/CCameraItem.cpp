/*
 * Draws one row of a channel list: picture, name and close button. The widget points at the list
 * item it stands for and keeps the item's tooltip equal to its name. A click on the button first
 * tells the listeners and then removes the item from the list, and the row widget goes with it.
 */
#include "settings/storage/CCameraItem.h"
#include "core/lang/CInitLanguage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>

CCameraItem::CCameraItem(QListWidgetItem* item, QListWidget* list) : QWidget(list), m_list(list), m_item(item)
{
    resize(158, 28);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setMinimumWidth(16);
    m_label->setPixmap(QPixmap(QStringLiteral(":/resources/images/camera_gray.png")));
    m_name = new QLabel(QStringLiteral("Camera"), this);
    m_name->setObjectName(QStringLiteral("name"));
    m_name->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    QFont font(QStringLiteral("Arial"), 8);
    font.setBold(true);
    m_name->setFont(font);
    m_name->setStyleSheet(QStringLiteral("color:rgb(90,90,90);"));
    m_closeBtn = new QToolButton(this);
    m_closeBtn->setObjectName(QStringLiteral("closeBtn"));
    m_closeBtn->setMaximumSize(16, 16);
    m_closeBtn->setFocusPolicy(Qt::NoFocus);
    m_closeBtn->setIcon(QIcon(QStringLiteral(":/resources/images/close_gray.png")));
    m_closeBtn->setToolTip(CInitLanguage::Instance()->Translate(QStringLiteral("Tip.Remove")));
    m_closeBtn->setStyleSheet(QStringLiteral("QToolButton{border:none;}QToolButton:pressed{border:1px inset gray;}"));
    layout->addWidget(m_label);
    layout->addWidget(m_name);
    layout->addWidget(m_closeBtn);
    // Connects closeBtn to on_closeBtn_clicked by object name, so it must run after the names are
    // set, and renaming the button would break the click.
    QMetaObject::connectSlotsByName(this);
}

CCameraItem::~CCameraItem() = default;

void CCameraItem::SetName(const QString& text)
{
    m_name->setText(text);
    setToolTip(text);
    if (m_item)
        m_item->setToolTip(text);
}

QString CCameraItem::Name() const
{
    return m_name->text();
}

void CCameraItem::on_closeBtn_clicked()
{
    QListWidgetItem* item = m_item;
    // Sent while the item still exists, because listeners read its roles and look up its row
    // widget.
    emit removeItem(item);
    emit removeItem(this);
    if (m_list && item) {
        m_list->removeItemWidget(item);  // deletes this row widget later
        delete item;
    }
    // The widget outlives the item for a moment; clearing the pointer keeps SetName from touching
    // a deleted item.
    m_item = nullptr;
}
