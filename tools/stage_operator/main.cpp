// orvane_stage_operator: creates (or replaces) an operator account in a run tree's User folder:
// userinfo.xml with the password enciphered under the installation key, data.xml with the
// operator's devices, and optionally the remembered login in User/Config.ini. Passwords are
// read from files, never from the command line.

#include "core/cipher/CCipherKey.h"
#include "core/cipher/CPasswordCheck.h"
#include "core/cipher/PasswordCipher.h"
#include "core/formats/users/CUserInfoXml.h"
#include "core/store/CDataManager.h"
#include "core/store/FixedText.h"
#include "core/util/PrivateFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTextStream>

#include <cstdio>
#include <cstring>

namespace {

const char* const kUsage =
    "Usage: orvane_stage_operator --data-root DIR --operator NAME --password-file FILE [options]\n"
    "Writes an operator account into DIR/User/NAME (DIR is the folder holding User/, e.g. build/run).\n"
    "\n"
    "Options:\n"
    "  --rights N              the operator's right bits (default: all)\n"
    "  --auto-login            remember the login (name and enciphered password) and log in at start\n"
    "  --recover-preview       save and restore the live window layout (Basic/RecoverPreview)\n"
    "  --device SPEC           add a device: name=TEXT host=127.X.Y.Z port=N family=korvanet|dravonet|rtsp\n"
    "                          channels=N user=NAME password-file=FILE (repeatable)\n"
    "  --generate N            add N more devices (bench-1 ... on 127.0.x.y, korvanet, 4 channels)\n"
    "  -h, --help              this text\n";

// One device as a --device option describes it. The initial values stand for keys the option
// leaves out; name and host have none and must be given. An empty passwordFile means the device is
// stored with an empty password.
struct DeviceSpec {
    QString name, host, family = QStringLiteral("korvanet"), user = QStringLiteral("admin"), passwordFile;
    int port = 37777;
    int channels = 4;
};

// Takes the text before the first newline, so the line end an editor adds does not become part of
// the password. A file that opens but is empty gives an empty password with ok set; only a failed
// open clears ok.
QString ReadSecret(const QString& file, bool* ok)
{
    QFile f(file);
    *ok = f.open(QIODevice::ReadOnly);
    return *ok ? QString::fromUtf8(f.readAll()).section(QLatin1Char('\n'), 0, 0) : QString();
}

bool ParseDevice(const QString& text, DeviceSpec* spec)
{
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString key = word.section(QLatin1Char('='), 0, 0);
        const QString value = word.section(QLatin1Char('='), 1);
        if (key == QLatin1String("name")) spec->name = value;
        else if (key == QLatin1String("host")) spec->host = value;
        else if (key == QLatin1String("port")) spec->port = value.toInt();
        else if (key == QLatin1String("family")) spec->family = value;
        else if (key == QLatin1String("channels")) spec->channels = value.toInt();
        else if (key == QLatin1String("user")) spec->user = value;
        else if (key == QLatin1String("password-file")) spec->passwordFile = value;
        else return false;
    }
    return !spec->name.isEmpty() && !spec->host.isEmpty();
}

// Turns the parsed text into the fixed-size record the store takes and adds it to the store's
// list; main writes that list to disk later with SaveDeviceFile. The store must already have its
// operator set. A result above 0 from AddDevice counts as success.
bool StoreDevice(const DeviceSpec& spec, const QString& password)
{
    DEVICE_INFO d{};
    CopyFixedText(d.DevName, spec.name.toUtf8().constData());
    CopyFixedText(d.Adress, spec.host.toLatin1().constData());
    CopyFixedText(d.UserName, spec.user.toUtf8().constData());
    CopyFixedText(d.PassWord, password.toUtf8().constData());
    d.Port = spec.port;
    d.TotalChannel = spec.channels;
    d.AlarmChannel = 4;
    d.bIp = DEVICE_LOGIN_IP;
    // The factory numbers of the run tree's SDKInfo.xml.
    if (spec.family == QLatin1String("dravonet")) {
        d.DevType = DEVICE_TYPE_DVR;
        d.DevFac = 3;
    } else if (spec.family == QLatin1String("rtsp")) {
        d.DevType = DEVICE_TYPE_IPC;
        d.DevFac = 6;
    } else {
        // Also taken for a family name that matches none of the known ones, as ParseDevice lets
        // any text through.
        d.DevType = DEVICE_TYPE_DVR;
        d.DevFac = 0;
    }
    return CDataManager::Instance()->AddDevice(&d) > 0;
}

// Prints the reason and returns 1, so main can report and leave in one statement. Wrong or missing
// options leave with 2 instead.
int Fail(const QString& text)
{
    QTextStream(stderr) << "orvane_stage_operator: " << text << "\n";
    return 1;
}

}  // namespace

// Options, operator name and password are all checked before anything is written. After that the
// order is the cipher key, the device list, the account file and last the settings, because the
// later steps need the key and the enciphered password from the earlier ones.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    QString dataRoot, name, passwordFile;
    // Minus one has every bit set, which makes all rights the default.
    int rights = -1;
    bool autoLogin = false, recoverPreview = false;
    int generate = 0;
    QList<DeviceSpec> devices;
    // An option that takes a value matches only when another word follows, and ++i then consumes
    // that word. As the last word, --rights therefore falls through to the final branch and is
    // reported as unknown.
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == QLatin1String("--data-root") && hasValue) {
            dataRoot = args[++i];
        } else if (a == QLatin1String("--operator") && hasValue) {
            // Lower case gives the folder, the stored user name and the comparison with admin
            // below one spelling.
            name = args[++i].toLower();
        } else if (a == QLatin1String("--password-file") && hasValue) {
            passwordFile = args[++i];
        } else if (a == QLatin1String("--rights") && hasValue) {
            rights = args[++i].toInt();
        } else if (a == QLatin1String("--auto-login")) {
            autoLogin = true;
        } else if (a == QLatin1String("--recover-preview")) {
            recoverPreview = true;
        } else if (a == QLatin1String("--generate") && hasValue) {
            generate = args[++i].toInt();
        } else if (a == QLatin1String("--device") && hasValue) {
            DeviceSpec spec;
            if (!ParseDevice(args[++i], &spec))
                return Fail(QStringLiteral("bad device: %1").arg(args[i]));
            devices << spec;
        } else {
            std::fprintf(stderr, "orvane_stage_operator: unknown option %s\n\n%s", a.toLocal8Bit().constData(), kUsage);
            return 2;
        }
    }
    if (dataRoot.isEmpty() || name.isEmpty() || passwordFile.isEmpty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Must come before the name is used to build a path, since the folder below is made from it.
    if (!CDataManager::IsValidOperatorName(name))
        return Fail(QStringLiteral("%1 is not a plain operator name").arg(name));
    bool ok = false;
    const QString password = ReadSecret(passwordFile, &ok);
    if (!ok)
        return Fail(QStringLiteral("cannot read %1").arg(passwordFile));

    // The account's files hold enciphered passwords and the cipher key: for this user only.
    KeepNewFilesPrivate();
    const QDir root(QDir(dataRoot).absolutePath());
    const QString userDir = root.filePath(QStringLiteral("User"));
    const QString folder = userDir + QLatin1Char('/') + name;
    QDir().mkpath(root.filePath(QStringLiteral("bin")));
    QDir().mkpath(folder);
    const QString programIni = userDir + QStringLiteral("/Config.ini");
    // The key has to be in place before SetPassword enciphers the operator's password.
    if (!CCipherKey::LoadOrCreate(programIni))
        return Fail(QStringLiteral("no password key in %1").arg(programIni));

    // A fresh account: the old device list goes.
    QFile::remove(folder + QStringLiteral("/data.xml"));
    CDataManager* store = CDataManager::Instance();
    store->SetProgramDir(root.filePath(QStringLiteral("bin")));
    if (!store->SetOperator(name, userDir))
        return Fail(QStringLiteral("cannot use %1").arg(folder));
    // Comes after the removal of data.xml, so that devices of an earlier account are not read back
    // in.
    store->LoadDevices();
    for (const DeviceSpec& spec : devices) {
        QString devicePassword;
        if (!spec.passwordFile.isEmpty()) {
            devicePassword = ReadSecret(spec.passwordFile, &ok);
            if (!ok)
                return Fail(QStringLiteral("cannot read %1").arg(spec.passwordFile));
        }
        if (!StoreDevice(spec, devicePassword))
            return Fail(QStringLiteral("the device list refused %1").arg(spec.name));
    }
    for (int i = 1; i <= generate; ++i) {
        DeviceSpec spec;
        spec.name = QStringLiteral("bench-%1").arg(i);
        spec.host = QStringLiteral("127.0.%1.%2").arg(1 + i / 250).arg(1 + i % 250);
        if (!StoreDevice(spec, QString()))
            return Fail(QStringLiteral("the device list refused %1").arg(spec.name));
    }
    // Here 0 means success, unlike AddDevice, where a positive result does.
    if (store->SaveDeviceFile() != 0)
        return Fail(QStringLiteral("cannot write the device list of %1").arg(name));

    CUserInfoXml account;
    CopyFixedText(account.UserName, name.toUtf8().constData());
    // With the check that lets the account log in again after a lost key, as the operator page
    // stores a password.
    if (!CPasswordCheck::SetPassword(account, name, password.toUtf8()))
        return Fail(QStringLiteral("cannot encipher the password"));
    account.UserID = 1;
    // Only the operator named admin gets type 1; thanks to the lower-casing, Admin given on the
    // command line counts too.
    account.UserType = name == QLatin1String("admin") ? 1 : 0;
    account.UserPower = rights;
    if (account.SaveFile(QFile::encodeName(folder + QStringLiteral("/userinfo.xml")).constData()) != 0)
        return Fail(QStringLiteral("cannot write the account of %1").arg(name));

    // This is the operator's own Config.ini, not the one in User that holds the settings below.
    // The value is written even when false, so staging again without --recover-preview turns the
    // option off.
    QSettings op(folder + QStringLiteral("/Config.ini"), QSettings::IniFormat);
    op.setValue(QStringLiteral("Basic/RecoverPreview"), recoverPreview);
    op.sync();
    // These settings lie outside the operator's folder, so an existing language is kept, and
    // without --auto-login the remembered login is left as it was.
    QSettings program(programIni, QSettings::IniFormat);
    if (!program.contains(QStringLiteral("Basic/Language")))
        program.setValue(QStringLiteral("Basic/Language"), QStringLiteral("English"));
    if (autoLogin) {
        program.setValue(QStringLiteral("Login/User"), name);
        program.setValue(QStringLiteral("Login/RemeberPW"), true);
        program.setValue(QStringLiteral("Login/AutoLogin"), true);
        // Stores the enciphered text that SetPassword put into the account, never the password as
        // read from the file.
        program.setValue(QStringLiteral("Login/PW"), QString::fromLatin1(account.UserPassword));
    }
    program.sync();
    QTextStream(stdout) << "staged operator " << name << " with " << devices.size() + generate << " devices in "
                        << folder << "\n";
    return 0;
}
