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
    QList<QByteArray> lines = data.split('\n');
    // What follows the last line break may have been cut anywhere.
    lines.removeLast();

    QList<GROUP> groups;
    qsizetype current = -1;  // the group the entries are under; -1 under another group's header
    for (QByteArray bytesOfLine : lines) {
        if (bytesOfLine.endsWith('\r'))
            bytesOfLine.chop(1);
        const std::optional<QString> readable = Readable(bytesOfLine);
        if (!readable)
            continue;
        const QString line = readable->trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString name = line.mid(1, line.size() - 2);
            const bool own = std::any_of(std::begin(kOwnGroups), std::end(kOwnGroups),
                                         [&](const char* group) { return name == QLatin1String(group); });
            current = -1;
            if (!own)
                continue;
            const auto found = std::find_if(groups.cbegin(), groups.cend(), [&](const GROUP& g) { return g.name == name; });
            current = found - groups.cbegin();
            if (found == groups.cend())
                groups.append(GROUP{name, {}});
            continue;
        }
        if (current < 0)
            continue;
        GROUP& group = groups[current];
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0)
            continue;
        const QString name = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (!IsEntryName(group.name, name))
            continue;
        // The key's group holds the key alone, and only in its form.
        if (group.name == keyGroup && (name != keyName || !HasKeyForm(value)))
            continue;
        const auto same = std::find_if(group.entries.begin(), group.entries.end(),
                                       [&](const ENTRY& entry) { return entry.name == name; });
        const QString entry = name + QLatin1Char('=') + value;
        if (same == group.entries.end())
            group.entries.append({name, entry});
        else if (same->line != entry)
            same->ambiguous = true;
    }

    KEY_FILE_LINES read;
    for (const GROUP& group : groups) {
        QByteArray text;
        for (const ENTRY& entry : group.entries) {
            if (entry.ambiguous)
                continue;
            text += entry.line.toUtf8() + '\n';
            if (group.name == keyGroup && entry.name == keyName) {
                const QByteArray hex = entry.line.mid(keyName.size() + 1).toUpper().toLatin1();
                QByteArray key(CCipherKey::kKeySize, '\0');
                if (HexDecode(hex.constData(), reinterpret_cast<uint8_t*>(key.data()), static_cast<size_t>(key.size())))
                    read.key = key;
            }
        }
        if (!text.isEmpty())
            read.text += (read.text.isEmpty() ? QByteArray() : QByteArray("\n")) + '[' + group.name.toUtf8() + "]\n" + text;
    }
    return read;
}
