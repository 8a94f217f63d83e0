#pragma once

#include <QString>

// The library's own text table, one per process, read from the language file the main program
// hands over through CPanelux::SetLanguageFile. GUI thread only; never written after loading.

// The first call with a non-empty path loads the table; every later call is ignored. Calls with
// an empty path before that leave an empty table, which the first real path replaces.
void PaneluxLoadLanguageFile(const QString& path);

// The text of "String/<key>" in the table; the key itself when there is no table or the text is
// empty, so an untranslated control still says what it is.
QString TranslateText(const QString& key);
