#include "core/cipher/KeyFileLines.h"

#include "core/cipher/CCipherKey.h"
#include "core/cipher/PasswordCipher.h"

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringDecoder>

#include <algorithm>
#include <iterator>

namespace {

const char* const kOwnGroups[] = {"Basic", "Login", "Security", "DeviceSearch", "DDNS", "KeyRenewal"};

struct ENTRY {
    QString name;
    QString line;
    bool ambiguous = false;  // another line read whole gave the name another value
};

struct GROUP {
    QString name;
    QList<ENTRY> entries;
};

// The line as text when it is valid UTF-8 without control characters (QSettings writes those
// escaped): nothing else is what the program wrote.
std::optional<QString> Readable(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    const bool control = std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0);
    });
    if (control)
        return std::nullopt;
    return text;
}

// The names the program gives entries: plain ones, and in KeyRenewal one level of accounts.
bool IsEntryName(const QString& group, const QString& name)
{
    static const QRegularExpression kPlain(QStringLiteral("^[A-Za-z0-9_]+$"));
    static const QRegularExpression kAccount(QStringLiteral("^Accounts\\\\[a-z0-9]+$"));
    if (kPlain.match(name).hasMatch())
        return true;
    return group == QLatin1String("KeyRenewal") && kAccount.match(name).hasMatch();
}

bool HasKeyForm(const QString& value)
{
    static const QRegularExpression kKey(QStringLiteral("^[0-9A-Fa-f]{%1}$").arg(2 * CCipherKey::kKeySize));
    return kKey.match(value).hasMatch();
}

}  // namespace

KEY_FILE_LINES ReadWholeKeyFileLines(const QByteArray& bytes)
{
    const QString keyGroup = QString::fromLatin1(CCipherKey::kSettingKey).section(QLatin1Char('/'), 0, 0);
    const QString keyName = QString::fromLatin1(CCipherKey::kSettingKey).section(QLatin1Char('/'), 1);
    QByteArray data = bytes;
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    const QList<QByteArray> lines = data.split('\n');

    QList<GROUP> groups;
    qsizetype current = -1;   // the group the entries are under; -1 before the first header or under another group's
    bool foreign = false;     // under a header of another group
    bool passedOver = false;  // a line not read whole since the last header read whole, or since the file's start
    std::optional<QString> keyHex;
    bool keyAmbiguous = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // What follows the last line break may have been cut anywhere.
        const bool mayBeCut = i + 1 == lines.size();
        QByteArray bytesOfLine = lines[i];
        if (bytesOfLine.endsWith('\r'))
            bytesOfLine.chop(1);
        const std::optional<QString> readable = Readable(bytesOfLine);
        if (!readable) {
            passedOver = true;
            continue;
        }
        const QString line = readable->trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString name = line.mid(1, line.size() - 2);
            const bool own = std::any_of(std::begin(kOwnGroups), std::end(kOwnGroups),
                                         [&](const char* group) { return name == QLatin1String(group); });
            current = -1;
            foreign = !own;
            passedOver = false;
            if (!own)
                continue;
            const auto found = std::find_if(groups.cbegin(), groups.cend(), [&](const GROUP& g) { return g.name == name; });
            current = found - groups.cbegin();
            if (found == groups.cend())
                groups.append(GROUP{name, {}});
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        const QString name = line.left(std::max<qsizetype>(equals, 0)).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        // The key is told by its form, which a line cut short has not: it is taken wherever the
        // program's own lines stand, the last line too. Under another header it is not the
        // program's, unless a line passed over since that header may have been the key's own.
        const bool underKeyHeader = current >= 0 && groups[current].name == keyGroup;
        if (name == keyName && HasKeyForm(value) && (underKeyHeader || (passedOver && !foreign))) {
            if (!keyHex)
                keyHex = value;
            else if (keyHex->compare(value, Qt::CaseInsensitive) != 0)
                keyAmbiguous = true;
            continue;
        }
        if (mayBeCut || current < 0 || equals <= 0) {
            passedOver = true;
            continue;
        }
        GROUP& group = groups[current];
        if (!IsEntryName(group.name, name)) {
            passedOver = true;
            continue;
        }
        // The key's group holds the key alone.
        if (group.name == keyGroup) {
            passedOver = true;
            continue;
        }
        const auto same = std::find_if(group.entries.begin(), group.entries.end(),
                                       [&](const ENTRY& entry) { return entry.name == name; });
        const QString entry = name + QLatin1Char('=') + value;
        if (same == group.entries.end())
            group.entries.append({name, entry});
        else if (same->line != entry)
            same->ambiguous = true;
    }

    KEY_FILE_LINES read;
    if (keyHex && !keyAmbiguous) {
        QByteArray key(CCipherKey::kKeySize, '\0');
        const QByteArray hex = keyHex->toUpper().toLatin1();
        if (HexDecode(hex.constData(), reinterpret_cast<uint8_t*>(key.data()), static_cast<size_t>(key.size()))) {
            read.key = key;
            // Under its own header, also when that header was the line passed over.
            auto keys = std::find_if(groups.begin(), groups.end(), [&](const GROUP& g) { return g.name == keyGroup; });
            if (keys == groups.end())
                keys = groups.insert(groups.end(), GROUP{keyGroup, {}});
            keys->entries.append({keyName, keyName + QLatin1Char('=') + *keyHex});
        }
    }
    for (const GROUP& group : groups) {
        QByteArray text;
        for (const ENTRY& entry : group.entries) {
            if (!entry.ambiguous)
                text += entry.line.toUtf8() + '\n';
        }
        if (!text.isEmpty())
            read.text += (read.text.isEmpty() ? QByteArray() : QByteArray("\n")) + '[' + group.name.toUtf8() + "]\n" + text;
    }
    return read;
}
