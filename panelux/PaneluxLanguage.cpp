/*
 * Holds one process-wide text table, filled once from a file and then only read by lookups.
 */
#include "PaneluxLanguage.h"

#include "CIniReader.h"

#include <memory>

namespace {

struct LanguageState
{
    QString path;
    std::unique_ptr<CIniReader> table;
};

LanguageState& State()
{
    // Built on the first call, so it is ready whatever the order of static initialisation
    // elsewhere.
    static LanguageState state;
    return state;
}

} // namespace

void PaneluxLoadLanguageFile(const QString& path)
{
    LanguageState& state = State();
    if (!state.path.isEmpty())
        return;
    state.path = path;
    state.table = std::make_unique<CIniReader>(path);
}

QString TranslateText(const QString& key)
{
    const LanguageState& state = State();
    if (!state.table)
        return key;
    const QString text = state.table->GetValue(QStringLiteral("String/%1").arg(key));
    return text.isEmpty() ? key : text;
}
