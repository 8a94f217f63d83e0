/*
 * Builds a small dialog around one label placed by hand; SetText and Text go straight to that
 * label, which holds the only copy of the message.
 */
#include "shell/widgets/CMessageDialog.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMetaObject>

CMessageDialog::CMessageDialog(QWidget* parent) : CTitleDialog(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("CMessageDialog"));
    resize(370, 92);
    // Added to the existing style sheet, since setStyleSheet replaces the whole text and would
    // drop rules set by the base class.
    setStyleSheet(styleSheet() + QStringLiteral("QDialog{background:rgba(221, 218, 217, 255)}"));
    m_labelText = new QLabel(this);
    m_labelText->setObjectName(QStringLiteral("m_labelText"));
    m_labelText->setGeometry(40, 30, 291, 31);
    setWindowTitle(QCoreApplication::translate("CMessageDialog", "Dialog"));
    m_labelText->setText(QCoreApplication::translate("CMessageDialog", "TextLabel"));
    QMetaObject::connectSlotsByName(this);
}

void CMessageDialog::SetText(const QString& text)
{
    m_labelText->setText(text);
}

QString CMessageDialog::Text() const
{
    return m_labelText->text();
}
