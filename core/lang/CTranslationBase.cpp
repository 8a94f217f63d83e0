/*
 * Connects a virtual slot, so the signal reaches the derived class's override.
 */
#include "core/lang/CTranslationBase.h"

#include "core/lang/CLanguageManage.h"

CTranslationBase::CTranslationBase(CLanguageManage* manage) : QFrame(nullptr)
{
    if (manage)
        connect(manage, &CLanguageManage::translation, this, &CTranslationBase::translation);
}
