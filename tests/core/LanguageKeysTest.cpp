// Every text key the sources hand to a translation call has an English line in the shipped
// language file. The keys are collected from the sources themselves, so a new text without its
// English line fails here, named, instead of showing its raw key on screen.
#include "core/lang/CIniReader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

const QString kSourceRoot = QStringLiteral(ORVANE_SOURCE_ROOT);

// The folders of the program, the video window library, the backup program and the
// remote-configuration library.
const QStringList kScannedFolders = {
    "core", "engine", "panelux", "liveview", "shell", "playback", "alarms", "devices", "settings", "emap",
    "platform/setrix", "platform/vaultry3",
};

// Areas keys begin with: a literal "<area>.<text>" anywhere in these sources is a text key.
const QStringList kAreas = {
    "Tip", "Alarm", "System", "Dev", "Playback", "PlayBack", "PTZ", "Sys", "User", "TVWall", "Monitor", "Emap",
    "Tree", "SVAC", "Tools", "Storage", "Tab", "Login", "busm", "Right", "Oper", "Dis", "List", "Panelux",
    "Setrix", "Common", "Main",
};

// Calls that translate the literals in their arguments (the language service's lookup and the
// small helpers the pages wrap around it).
const QStringList kTranslatingCalls = {"Tr", "PbTr", "Translate", "TranslateText", "TranslateKey", "m_tr", "Warn"};

// Keys assembled at run time from a fixed prefix and the texts a function returns: the prefix
// alone is no key, every prefix + returned text is.
struct AssembledKeys {
    const char* prefix;
    const char* file;      // source file holding the function
    const char* function;  // the function whose returned literals are the suffixes
};
const AssembledKeys kAssembled[] = {
    {"Tip.Verify:", "engine/ddns/CDdnsClient.cpp", "CDdnsClient::ErrorText"},
};

// A literal of this form names a file, not a text ("Alarm.png", "TVWall.xml").
const QRegularExpression kFileName(QStringLiteral("^\\w+\\.(png|xml|ini|jpg|bmp|wav|db|txt|dat)$"));

struct Literal {
    QString text;
    qsizetype begin = 0;  // offset of the opening quote in the cleaned source
    qsizetype end = 0;    // offset after the closing quote (of the last joined piece)
};

// The source with comments blanked out (offsets kept), and its string literals with adjacent
// pieces joined as the compiler joins them.
struct ScannedFile {
    QString path;
    QString code;
    std::vector<Literal> literals;
};

QString Unescape(const QString& raw)
{
    QString out;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != QLatin1Char('\\') || i + 1 >= raw.size()) {
            out += raw[i];
            continue;
        }
        const QChar c = raw[++i];
        if (c == QLatin1Char('n'))
            out += QLatin1Char('\n');
        else if (c == QLatin1Char('t'))
            out += QLatin1Char('\t');
        else
            out += c;
    }
    return out;
}

ScannedFile Scan(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    ScannedFile scanned;
    scanned.path = path;
    scanned.code = QString::fromUtf8(file.readAll());
    QString& code = scanned.code;
    const qsizetype n = code.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = code[i];
        if (c == QLatin1Char('/') && i + 1 < n && code[i + 1] == QLatin1Char('/')) {
            while (i < n && code[i] != QLatin1Char('\n'))
                code[i++] = QLatin1Char(' ');
        } else if (c == QLatin1Char('/') && i + 1 < n && code[i + 1] == QLatin1Char('*')) {
            while (i < n && !(code[i] == QLatin1Char('*') && i + 1 < n && code[i + 1] == QLatin1Char('/'))) {
                if (code[i] != QLatin1Char('\n'))
                    code[i] = QLatin1Char(' ');
                ++i;
            }
            if (i < n) {
                code[i] = code[i + 1] = QLatin1Char(' ');
                i += 2;
            }
        } else if (c == QLatin1Char('\'')) {
            ++i;
            while (i < n && code[i] != QLatin1Char('\''))
                i += code[i] == QLatin1Char('\\') ? 2 : 1;
            ++i;
        } else if (c == QLatin1Char('"')) {
            Literal literal;
            literal.begin = i;
            ++i;
            const qsizetype start = i;
            while (i < n && code[i] != QLatin1Char('"'))
                i += code[i] == QLatin1Char('\\') ? 2 : 1;
            literal.text = Unescape(code.mid(start, i - start));
            ++i;
            literal.end = i;
            // "a" "b" is one literal "ab".
            if (!scanned.literals.empty()) {
                Literal& last = scanned.literals.back();
                const QString between = code.mid(last.end, literal.begin - last.end);
                if (between.trimmed().isEmpty()) {
                    last.text += literal.text;
                    last.end = literal.end;
                    continue;
                }
            }
            scanned.literals.push_back(literal);
        } else {
            ++i;
        }
    }
    return scanned;
}

// Offset just past the bracket that closes the one opening at `open` ('(' or '{'), skipping
// brackets inside string literals.
qsizetype ClosingBracket(const QString& code, qsizetype open, const std::vector<Literal>& literals)
{
    const QChar opening = code[open];
    const QChar closing = opening == QLatin1Char('(') ? QLatin1Char(')') : QLatin1Char('}');
    int depth = 0;
    size_t next = 0;
    for (qsizetype i = open; i < code.size(); ++i) {
        while (next < literals.size() && literals[next].end <= i)
            ++next;
        if (next < literals.size() && literals[next].begin <= i && i < literals[next].end) {
            i = literals[next].end - 1;
            continue;
        }
        if (code[i] == opening)
            ++depth;
        else if (code[i] == closing && --depth == 0)
            return i + 1;
    }
    return code.size();
}

using KeyUses = std::map<QString, std::set<QString>>;  // key -> "file:line" of its uses

int LineOf(const QString& code, qsizetype offset)
{
    return static_cast<int>(code.left(offset).count(QLatin1Char('\n'))) + 1;
}

void AddKey(const ScannedFile& file, const Literal& literal, KeyUses* keys)
{
    if (literal.text.isEmpty())
        return;
    // The language service looks a text of several lines up line by line.
    for (const QString& line : literal.text.split(QLatin1Char('\n')))
        (*keys)[line].insert(QDir(kSourceRoot).relativeFilePath(file.path) + ':' +
                             QString::number(LineOf(file.code, literal.begin)));
}

void AddLiteralsIn(const ScannedFile& file, qsizetype from, qsizetype to, KeyUses* keys)
{
    for (const Literal& literal : file.literals)
        if (literal.begin >= from && literal.end <= to)
            AddKey(file, literal, keys);
}

// The literals that are arguments of the call whose parenthesis opens at `open`, themselves or
// wrapped into a QString (`Tr(a ? "x" : "y")`, `Warn(QStringLiteral("Prompt"), ...)`), not
// those handed to other calls inside it (`Warn(Tr(k) + list.join(", "))`).
void AddArgumentsOf(const ScannedFile& file, qsizetype open, KeyUses* keys)
{
    static const QRegularExpression wrapper(
        QStringLiteral("(QStringLiteral|QString::fromLatin1|QString::fromUtf8|QLatin1String|QString)\\s*$"));
    const qsizetype close = ClosingBracket(file.code, open, file.literals);
    std::vector<qsizetype> opens;  // open parentheses inside the call, innermost last
    qsizetype i = open + 1;
    for (const Literal& literal : file.literals) {
        if (literal.begin < open || literal.end > close)
            continue;
        for (; i < literal.begin; ++i) {
            if (file.code[i] == QLatin1Char('('))
                opens.push_back(i);
            else if (file.code[i] == QLatin1Char(')') && !opens.empty())
                opens.pop_back();
        }
        i = literal.end;
        const bool direct = opens.empty() ||
                            (opens.size() == 1 && wrapper.match(file.code.left(opens.back())).hasMatch());
        if (direct)
            AddKey(file, literal, keys);
    }
}

void CollectKeys(const ScannedFile& file, KeyUses* keys)
{
    const QRegularExpression area(QStringLiteral("^(%1)\\.\\S").arg(kAreas.join('|')));
    for (const Literal& literal : file.literals)
        if (area.match(literal.text).hasMatch() && !kFileName.match(literal.text).hasMatch())
            AddKey(file, literal, keys);

    // Literals handed to a translating call: Tr("Prompt"), Warn(QStringLiteral("error"), ...).
    const QRegularExpression call(QStringLiteral("(?<![\\w])(%1)\\s*\\(").arg(kTranslatingCalls.join('|')));
    for (auto it = call.globalMatch(file.code); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        AddArgumentsOf(file, m.capturedEnd() - 1, keys);
    }

    // Tables of keys: `for (const char* key : {"Single", "multiple"})`, `keys[4] = {...}`.
    const QRegularExpression table(
        QStringLiteral("\\b\\w*[Kk]eys?\\b\\s*(\\[[^\\]]*\\])*\\s*[=:]\\s*(std::array<[^>]*>\\s*)?\\{"));
    for (auto it = table.globalMatch(file.code); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const qsizetype open = m.capturedEnd() - 1;
        AddLiteralsIn(file, open, ClosingBracket(file.code, open, file.literals), keys);
    }
}

// The literals `function` returns in `file`.
QStringList ReturnedTexts(const QString& file, const QString& function)
{
    const ScannedFile scanned = Scan(kSourceRoot + '/' + file);
    const qsizetype at = scanned.code.indexOf(function + '(');
    if (at < 0)
        return {};
    const qsizetype open = scanned.code.indexOf('{', at);
    if (open < 0)
        return {};
    const qsizetype close = ClosingBracket(scanned.code, open, scanned.literals);
    QStringList texts;
    for (const Literal& literal : scanned.literals) {
        if (literal.begin < open || literal.end > close)
            continue;
        const QString before = scanned.code.mid(open, literal.begin - open);
        if (QRegularExpression(QStringLiteral("return\\s*(QStringLiteral\\s*\\()?\\s*$")).match(before).hasMatch())
            texts << literal.text;
    }
    return texts;
}

KeyUses CollectAllKeys()
{
    KeyUses keys;
    for (const QString& folder : kScannedFolders) {
        QDirIterator it(kSourceRoot + '/' + folder, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            CollectKeys(Scan(it.next()), &keys);
    }
    for (const AssembledKeys& assembled : kAssembled) {
        const QString prefix = QString::fromLatin1(assembled.prefix);
        const QStringList suffixes =
            ReturnedTexts(QString::fromLatin1(assembled.file), QString::fromLatin1(assembled.function));
        EXPECT_FALSE(suffixes.isEmpty()) << assembled.function << " returns no texts any more";
        const auto uses = keys[prefix];
        keys.erase(prefix);
        for (const QString& suffix : suffixes)
            keys[prefix + suffix].insert(uses.begin(), uses.end());
    }
    return keys;
}

QString EnglishFile()
{
    return kSourceRoot + QStringLiteral("/resources/Language/English.ini");
}

class LanguageKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        static const KeyUses keys = CollectAllKeys();
        s_keys = &keys;
    }
    const KeyUses* s_keys = nullptr;
};

TEST_F(LanguageKeys, CollectorFindsEveryKindOfUse)
{
    // One key of each way the sources name them: a prefixed literal, an unprefixed literal given
    // to a translating call, a key table, an assembled key and a key split over two lines.
    for (const char* key : {"Tip.Please select a device!", "Prompt", "Select Device", "Video & Audio", "hue:",
                            "Tip.Verify:DDNS Query By ID Timeout", "Panelux.Stop", "Setrix.Save",
                            "Tip.The window is polling now,the operation will stop polling until you close the "
                            "window again,continue or not?"})
        EXPECT_TRUE(s_keys->count(QString::fromUtf8(key))) << key;
    EXPECT_TRUE(s_keys->count(QStringLiteral("Please login the device first!")));  // second line of a key
    EXPECT_FALSE(s_keys->count(QStringLiteral("Tip.Verify:")));
    EXPECT_FALSE(s_keys->count(QStringLiteral(", ")));  // joins a list inside a warning
    EXPECT_FALSE(s_keys->count(QStringLiteral("Alarm.png")));
    EXPECT_GT(s_keys->size(), 500u);
}

TEST_F(LanguageKeys, EveryKeyHasAnEnglishLine)
{
    const CIniReader english(EnglishFile());
    ASSERT_FALSE(english.Values().isEmpty()) << EnglishFile().toStdString();
    std::string missing;
    for (const auto& [key, uses] : *s_keys)
        if (english.GetValue(QStringLiteral("String/") + key).isEmpty())
            missing += "\n  " + key.toStdString() + "   (" + uses.begin()->toStdString() + ")";
    EXPECT_TRUE(missing.empty()) << "keys without an English line:" << missing;
}

TEST_F(LanguageKeys, EnglishLinesHaveNoStrayBlanks)
{
    const CIniReader english(EnglishFile());
    std::string faults;
    for (auto it = english.Values().cbegin(); it != english.Values().cend(); ++it) {
        const QString& text = it.value();
        if (!it.key().startsWith(QStringLiteral("String/")))
            continue;
        // One trailing blank is a piece that a name or number follows ("Added user ").
        if (text.trimmed().isEmpty() || text.contains(QStringLiteral("  ")) || text.at(0).isSpace())
            faults += "\n  " + it.key().toStdString() + "=" + text.toStdString();
    }
    EXPECT_TRUE(faults.empty()) << faults;
}

TEST_F(LanguageKeys, RemoteConfigurationLibraryReadsTheSameTexts)
{
    // The remote-configuration library reads the file through QSettings, whose INI rules split a
    // text at commas and cut it at a semicolon: its texts must read the same either way.
    const CIniReader english(EnglishFile());
    QSettings settings(EnglishFile(), QSettings::IniFormat);
    std::string faults;
    for (const auto& [key, uses] : *s_keys) {
        if (!key.startsWith(QStringLiteral("Setrix.")))
            continue;
        const QString own = english.GetValue(QStringLiteral("String/") + key);
        const QString viaSettings = settings.value(QStringLiteral("String/") + key).toString();
        if (own != viaSettings)
            faults += "\n  " + key.toStdString() + ": \"" + own.toStdString() + "\" read as \"" +
                      viaSettings.toStdString() + "\"";
    }
    EXPECT_TRUE(faults.empty()) << faults;
}

}  // namespace
