#include "tools/live_demo/LoopbackSpelling.h"

#include <QHostAddress>
#include <QStringList>

std::optional<QString> SpellIpv4(const QString& dottedQuad, int variant)
{
    QHostAddress address;
    if (variant < 0 || variant >= kIpv4Spellings || !address.setAddress(dottedQuad) ||
        address.protocol() != QAbstractSocket::IPv4Protocol)
        return std::nullopt;
    const quint32 value = address.toIPv4Address();
    // The last number changes first: variant 1 differs from the plain address in its last part.
    QStringList parts;
    int rest = variant;
    for (int shift = 0; shift <= 16; shift += 8) {
        const quint32 octet = (value >> shift) & 0xFF;
        const int form = rest % 3;
        rest /= 3;
        // A leading zero makes the resolver read the number as octal.
        if (form == 0)
            parts.prepend(QString::number(octet));
        else
            parts.prepend(QString(form, QLatin1Char('0')) + QString::number(octet, 8));
    }
    parts.prepend(QString::number(value >> 24));
    return parts.join(QLatin1Char('.'));
}
