/*
 * Applies a font style sheet to the whole application and then signals the language type, so
 * directly connected slots set their texts with the new style already in place.
 */
#include "core/lang/CLanguageManage.h"

#include <QApplication>

CLanguageManage* CLanguageManage::instance()
{
    static CLanguageManage* manage = new CLanguageManage;  // lives until the process ends
    return manage;
}

CLanguageManage::CLanguageManage(QObject* parent) : QObject(parent) {}

QString CLanguageManage::StyleSheetFor(LanguageType type)
{
    if (type == LANGUAGE_CJK)
        return QStringLiteral("QWidget{font-family:微软雅黑;font-size:12;}QWidget#checked{font:bold }");
    return QStringLiteral("QWidget{font-family:arial;font-size:12;}");
}

void CLanguageManage::translationUI(LanguageType type)
{
    // Without a QApplication the cast gives null and only the signal goes out.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        app->setStyleSheet(StyleSheetFor(type));
    emit translation(type);
}
