#pragma once

#include "core/lang/LanguageType.h"

#include <QFrame>

class CLanguageManage;

// Base of the main window: a frame that sets its texts again when the language notifier
// says so.
class CTranslationBase : public QFrame {
    Q_OBJECT
public:
    // Connects the notifier's translation signal to translation() when one is given.
    explicit CTranslationBase(CLanguageManage* manage = nullptr);

public slots:
    virtual void translation(LanguageType type) = 0;
};
