#pragma once

// Argument of the language-change signal: 0 selects the CJK style, every other value the
// Latin style.
enum LanguageType : int {
    LANGUAGE_CJK = 0,
    LANGUAGE_LATIN = 1,
};
