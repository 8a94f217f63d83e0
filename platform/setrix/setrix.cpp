// The exported functions: one set of pages per process, owned by the host widget it lives in.
#include "platform/setrix/setrix.h"

#include "platform/setrix/CSetrixWidget.h"

#include <QFile>
#include <QPointer>
#include <QSettings>

#include <memory>

namespace {

// The language and callbacks live apart from the pages, so they may be set before Setrix_Init and
// survive a rebuild.
struct SetrixState {
    std::unique_ptr<QSettings> language;
    QPointer<setrix::CSetrixWidget> pages;  // a child of the host: gone with it
    Setrix_GetCallback get = nullptr;
    Setrix_SetCallback set = nullptr;
    void* user = nullptr;
};

SetrixState& State()
{
    static SetrixState state;
    return state;
}

QString Translate(const char* key)
{
    const QString k = QString::fromLatin1(key);
    const SetrixState& s = State();
    if (s.language) {
        // "Setrix.Save" is looked up as "String/Setrix.Save"; a missing or empty entry falls back
        // to the key itself.
        const QString text = s.language->value(QStringLiteral("String/") + k).toString();
        if (!text.isEmpty())
            return text;
    }
    return k;
}

}  // namespace

bool Setrix_Language(const QString& languageFile)
{
    SetrixState& s = State();
    // The old language goes first, so a failed call leaves the plain keys. Labels of pages already
    // built keep their text until the next Setrix_Init.
    s.language.reset();
    if (languageFile.isEmpty() || !QFile::exists(languageFile))
        return false;
    s.language = std::make_unique<QSettings>(languageFile, QSettings::IniFormat);
    return s.language->status() == QSettings::NoError;
}

bool Setrix_Init(QWidget* parent)
{
    SetrixState& s = State();
    if (!parent)
        return false;
    // Deletion waits for the event loop, because this may be called while one of the old pages'
    // own handlers is still running.
    if (s.pages)
        s.pages->deleteLater();
    s.pages = new setrix::CSetrixWidget(Translate, parent);
    // Hands over callbacks registered earlier; while they are null, every read fails without a
    // call.
    s.pages->SetCallbacks(s.get, s.set, s.user);
    s.pages->hide();
    return true;
}

bool Setrix_SetCallbackFunc(Setrix_GetCallback get, Setrix_SetCallback set, void* user)
{
    SetrixState& s = State();
    if (!get || !set)
        return false;
    s.get = get;
    s.set = set;
    s.user = user;
    // Pages that already exist switch to the new callbacks at once, but nothing is read until a
    // refresh or a user action.
    if (s.pages)
        s.pages->SetCallbacks(get, set, user);
    return true;
}

bool Setrix_Refresh()
{
    SetrixState& s = State();
    return s.pages && s.pages->Refresh();
}

bool Setrix_MoveWindow(QRect* rect, bool show)
{
    SetrixState& s = State();
    if (!s.pages || !rect)
        return false;
    // The pages fill their host, whose geometry the rectangle is.
    s.pages->setGeometry(0, 0, rect->width(), rect->height());
    s.pages->setVisible(show);
    return true;
}

QWidget* Setrix_Widget() { return State().pages; }
