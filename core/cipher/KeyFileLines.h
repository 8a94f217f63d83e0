#pragma once

#include <QByteArray>

#include <optional>

// What a damaged key file (User/Config.ini) still holds of the program's own settings, judged
// line by line on its bytes. QSettings cannot judge it: it makes an entry of any run of bytes
// with a '=' in it, ends a line at a lone carriage return (so that junk can open a section of
// its own in the middle of a line), decodes %-escapes in names ("%43ipherKey=" is the key to
// it) and lets the last of two lines win, so a line of junk can pass for a setting, even for
// the password key.
//
// A line is read whole when it is valid UTF-8 without control characters and ends with a line
// break (in a damaged file the last line may be cut short), and it is either the header of one
// of the program's groups (Basic, Login, Security, DeviceSearch, DDNS, KeyRenewal) or a plain
// "Name=value" entry under the last such header. A line that is not read whole is passed over:
// the entries after it stay under their header. A header of any other group ends the program's
// entries until the next header of its own. The password key is taken only from a line
// "CipherKey=" whose value has the key's form, 16 hexadecimal digits, which also tells it whole
// where no line break ends it: under [Security], or under none of another group's headers once a
// line passed over since the last header may have been the [Security] one. A key is lost only
// with its own line. A name given two different values was not read whole as either.
struct KEY_FILE_LINES {
    // The lines read whole, each group under its header once, as an INI text that QSettings
    // reads as the program wrote them.
    QByteArray text;
    // The key's 8 bytes, when a line read whole holds it.
    std::optional<QByteArray> key;
};

KEY_FILE_LINES ReadWholeKeyFileLines(const QByteArray& bytes);
