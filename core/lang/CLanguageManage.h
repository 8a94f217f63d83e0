#pragma once

#include "core/lang/LanguageType.h"

#include <QObject>

// The notifier behind CTranslationBase. The language is fixed for a run, so nothing in the
// program drives translationUI today; the slot stays for a future language switch.
class CLanguageManage : public QObject {
    Q_OBJECT
public:
    // The one notifier of the process, created without a parent on first call (GUI thread).
    static CLanguageManage* instance();

    explicit CLanguageManage(QObject* parent = nullptr);

    static QString StyleSheetFor(LanguageType type);

signals:
    void translation(LanguageType type);

public slots:
    // Sets the application style sheet for the type, then emits translation(type).
    void translationUI(LanguageType type);
};
