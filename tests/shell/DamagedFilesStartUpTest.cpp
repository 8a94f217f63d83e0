// The program started as the program entry starts it (password key, language, login, main
// window, window layout, quit) over a run tree of the test's own in which one file is damaged or
// unreadable. The operator is told which file and what became of it, in English; the file, or a
// byte-for-byte copy beside it, survives the run; the log names it. The remembered automatic
// login holds the start back for nobody: what it has to tell waits beside the main window.

#include "core/cipher/CCipherKey.h"
#include "core/lang/CInitLanguage.h"
#include "core/formats/users/CUserListXml.h"
#include "core/log/CLogHandler.h"
#include "core/log/CLogManager.h"
#include "core/store/CDataManager.h"
#include "core/store/FixedText.h"
#include "core/util/CFileProblems.h"
#include "engine/sdk/CSdkManager.h"
#include "shell/CMainWidget.h"
#include "shell/CStartUp.h"
#include "shell/LoginDialog.h"
#include "shell/widgets/CScriptedPrompts.h"
#include "support/TestWait.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

constexpr char kPassword[] = "run-test";

// NoFinalLineBreak: whole, its last line without the line break that ends it (a hand edit).
// OwnLinesAmongJunk: each of its lines intact, with lines of random bytes between them.
// Latin1TitleNoFinalLineBreak: a title typed by hand in another encoding than UTF-8, saved
// without the last line break.
enum class Damage {
    None,
    Truncated,
    RandomBytes,
    Empty,
    Unreadable,
    NoFinalLineBreak,
    OwnLinesAmongJunk,
    Latin1TitleNoFinalLineBreak,
};

struct DamageCase {
    const char* file;  // relative to the run tree
    Damage damage;
    bool mainWindow;   // the start reaches the main window
    bool rewritten;    // the program writes over this file, so a readable one is kept aside first
    bool told;         // the operator is told of the file
    bool typedLogin;   // the remembered login is not taken: the operator types it
};

std::ostream& operator<<(std::ostream& out, const DamageCase& c)
{
    static const char* const kDamage[] = {"none",       "truncated",           "random",
                                          "empty",      "unreadable",          "no final line break",
                                          "own lines among junk", "Latin-1 title, no final line break"};
    return out << c.file << " " << kDamage[static_cast<int>(c.damage)];
}

// Every log record's text.
class LogRecorder : public CLogHandler {
public:
    LogRecorder() : CLogHandler(LOG_ALL, false) {}
    bool Publish(LOG_RECORD& record) override
    {
        std::lock_guard lock(m_mutex);
        m_lines << QString::fromStdString(record.message);
        return true;
    }
    QStringList Lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Clicks the widget where it shows, on whatever is really under that point of its window.
void ClickOn(QWidget* target)
{
    QWidget* window = target->window();
    const QPoint point = target->mapTo(window, target->rect().center());
    QWidget* hit = window->childAt(point);
    ASSERT_TRUE(hit == target || target->isAncestorOf(hit)) << "something covers " << target->objectName().toStdString();
    QTest::mouseClick(hit, Qt::LeftButton, Qt::NoModifier, hit->mapFrom(window, point));
}

// Types into the field with the focus after clicking it, over what it holds.
void TypeInto(QWidget* field, const QString& text)
{
    ClickOn(field);
    QWidget* focused = QApplication::focusWidget();
    // A combo box's edit field hands its focus to the box, which passes the keys on.
    ASSERT_TRUE(focused == field || focused == field->focusProxy());
    QTest::keyClick(focused, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(focused, text);
}

// Notes a message left beside a window that is not the shown main window; with `realNotices`
// it also shows them as the program does, which holds nothing back either.
class StartPrompts : public CScriptedPrompts {
public:
    void Notice(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) override
    {
        auto* window = parent ? qobject_cast<CMainWidget*>(parent->window()) : nullptr;
        toldWithoutMainWindow = toldWithoutMainWindow || !window || !window->isVisible();
        CScriptedPrompts::Notice(parent, icon, title, text);
        if (realNotices)
            CPromptService::Notice(parent, icon, title, text);
    }
    bool toldWithoutMainWindow = false;
    bool realNotices = false;
};

// A start over a run tree of the test's own.
class StartUpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        CFileProblems::Instance().Clear();
        CLogManager::Instance()->AddHandler(&log);
        StageRunTree();
    }
    void TearDown() override
    {
        main.reset();  // the shutdown releases the engine, the hub and the store
        CDataManager::Release();
        CSdkManager::Release();
        CCipherKey::Clear();
        CSdkManager::SetWarningPresenter(nullptr);
        CInitLanguage::SetWarningPresenter(nullptr);
        for (int i = 0; i < CLogManager::kMaxHandlers; ++i) {
            if (CLogManager::Instance()->GetHandler(i) == &log)
                CLogManager::Instance()->RemoveHandler(i);
        }
    }

    // An installation of the test's own: bin/ with the adapter list and the adapters of the
    // built run tree, Language/ with its English file, and the operator "tester" staged with a
    // remembered login, one device, a saved window layout and an operator list.
    void StageRunTree()
    {
        const QString run = qEnvironmentVariable("ORVANE_RUN_DIR");
        QDir root(dir.path());
        ASSERT_TRUE(root.mkpath(QStringLiteral("bin/SDK")) && root.mkpath(QStringLiteral("Language")));
        const QDir sdk(run + QStringLiteral("/bin/SDK"));
        for (const QFileInfo& library : sdk.entryInfoList({QStringLiteral("*.so")}, QDir::Files))
            ASSERT_TRUE(QFile::link(library.absoluteFilePath(), Path(QStringLiteral("bin/SDK/") + library.fileName())));
        ASSERT_TRUE(QFile::copy(sdk.filePath(QStringLiteral("SDKInfo.xml")), Path(QStringLiteral("bin/SDK/SDKInfo.xml"))));
        ASSERT_TRUE(QFile::copy(run + QStringLiteral("/Language/English.ini"), Path(QStringLiteral("Language/English.ini"))));

        const QString secret = Path(QStringLiteral("password"));
        ASSERT_TRUE(WriteAll(secret, QByteArray(kPassword) + '\n'));
        QProcess stage;
        stage.setProcessChannelMode(QProcess::ForwardedChannels);
        stage.start(QStringLiteral(STAGE_OPERATOR_PROGRAM),
                    {QStringLiteral("--data-root"), dir.path(), QStringLiteral("--operator"), QStringLiteral("tester"),
                     QStringLiteral("--password-file"), secret, QStringLiteral("--auto-login"),
                     QStringLiteral("--recover-preview"), QStringLiteral("--device"),
                     QStringLiteral("name=Gate host=127.0.7.1 port=9 family=korvanet channels=4 user=admin password-file=%1")
                         .arg(secret)});
        ASSERT_TRUE(stage.waitForFinished(testwait::kProgramWaitMs));
        ASSERT_EQ(stage.exitCode(), 0);
        ASSERT_TRUE(WriteAll(Path(QStringLiteral("User/tester/preview.xml")),
                             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<preview>\n"
                             "    <monitor ScreenNumber=\"4\" bProj=\"0\" ProjName=\"\"/>\n</preview>\n"));
        CUserListXml operators;
        USER_LIST_ITEM guard{};
        CopyFixedText(guard.UserName, "guard");
        ASSERT_GT(operators.AddUser(&guard), 0);
        ASSERT_EQ(operators.SaveFile(QFile::encodeName(Path(QStringLiteral("User/tester/userlist.xml"))).constData()), 0);
        // The files of the TV wall and the maps, which their pages read.
        ASSERT_TRUE(WriteAll(Path(QStringLiteral("User/tester/TVWall.xml")),
                             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TVWALL WIDTH=\"800\" HEIGHT=\"600\">\n"
                             "    <MONITOR INDEX=\"0\" LEFT=\"0\" TOP=\"0\" WIDTH=\"400\" HEIGHT=\"300\" SCRN=\"1\" DEVID=\"0\"/>\n"
                             "    <MONITOR INDEX=\"1\" LEFT=\"400\" TOP=\"0\" WIDTH=\"400\" HEIGHT=\"300\" SCRN=\"1\" DEVID=\"0\"/>\n"
                             "</TVWALL>\n"));
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("User/tester/maps")));
        ASSERT_TRUE(WriteAll(Path(QStringLiteral("User/tester/maps/map.info")),
                             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<EMAPDATA>\n    <GlobalID id=\"10001\"/>\n"
                             "    <IMGINFO>\n        <IMG id=\"10001\" name=\"Hall\" image=\"hall.png\" desc=\"ground floor\"/>\n"
                             "    </IMGINFO>\n    <MAPINFO/>\n</EMAPDATA>\n"));
    }

    // Damages the file as a crash, a disk fault or a mistake leaves it; its bytes before.
    QByteArray DamageFile(const QString& path, Damage damage)
    {
        const QByteArray before = ReadAll(path);
        EXPECT_FALSE(before.isEmpty()) << path.toStdString();
        switch (damage) {
        case Damage::None:
            break;
        case Damage::Truncated: {
            // Cut inside the name at the start of a line halfway down, as an interrupted write
            // leaves it: no reader takes that line whole. (A cut inside a value leaves a line
            // that reads whole, which only the language files tell by their missing line end.)
            qsizetype start = before.lastIndexOf('\n', before.size() / 2) + 1;
            while (start < before.size() && before[start] == '\n')
                ++start;
            const qsizetype end = before.indexOf('\n', start);
            const QByteArray line = before.mid(start, end < 0 ? -1 : end - start);
            const qsizetype name = line.contains('=') ? line.indexOf('=') : line.size();
            EXPECT_GE(name, 2) << line.constData();
            EXPECT_TRUE(WriteAll(path, before.left(start + std::max<qsizetype>(1, name / 2))));
            break;
        }
        case Damage::RandomBytes: {
            QByteArray noise(2048, '\0');
            QRandomGenerator generator(45);
            for (char& c : noise)
                c = static_cast<char>(generator.bounded(256));
            EXPECT_TRUE(WriteAll(path, noise));
            break;
        }
        case Damage::Empty:
            EXPECT_TRUE(WriteAll(path, QByteArray()));
            break;
        case Damage::Unreadable:
            // A folder in the file's place: no permission bit keeps root from reading a file.
            EXPECT_TRUE(QFile::remove(path));
            EXPECT_TRUE(QDir().mkpath(path));
            break;
        case Damage::NoFinalLineBreak:
            EXPECT_TRUE(before.endsWith('\n'));
            EXPECT_TRUE(WriteAll(path, before.left(before.size() - (before.endsWith("\r\n") ? 2 : 1))));
            break;
        case Damage::OwnLinesAmongJunk: {
            // Random bytes with a '=' in them, as QSettings takes for an entry; and lines it
            // takes for more: a name that decodes to the key's, a carriage return that opens a
            // section in mid-line.
            EXPECT_TRUE(before.endsWith('\n'));
            QRandomGenerator generator(46);
            QByteArray damaged;
            for (const QByteArray& line : before.split('\n')) {
                if (line.isEmpty())
                    continue;
                QByteArray junk(24 + generator.bounded(40), '\0');
                for (char& c : junk) {
                    do
                        c = static_cast<char>(generator.bounded(256));
                    while (c == '\n');
                }
                junk[junk.size() / 2] = '=';
                damaged += line + '\n' + junk + '\n';
                if (line.startsWith("CipherKey="))
                    damaged += "%43ipherKey=1111111111111111\n";
                if (line == "[Login]")
                    damaged += "\x80\x81\r[Elsewhere]\rAutoLogin=false\n";
            }
            EXPECT_TRUE(WriteAll(path, damaged));
            break;
        }
        case Damage::Latin1TitleNoFinalLineBreak: {
            EXPECT_TRUE(before.startsWith("[Basic]\n") && before.endsWith('\n'));
            QByteArray damaged = before;
            damaged.insert(qsizetype(sizeof "[Basic]\n" - 1), "Title=Pf\xF6rtner\n");
            EXPECT_TRUE(WriteAll(path, damaged.chopped(1)));
            break;
        }
        }
        return ReadAll(path);
    }

    // The start as the program entry runs it; the login dialog, should it show, gets the name
    // and the password typed as the operator would.
    void Start()
    {
        prompts.AnswerDialog([](QDialog& dialog) {
            auto& login = static_cast<LoginDialog&>(dialog);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&login));
            login.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&login));
            TypeInto(login.UserCombo()->lineEdit(), QStringLiteral("tester"));
            TypeInto(login.PasswordEdit(), QString::fromLatin1(kPassword));
            ClickOn(login.OkButton());
        });
        CStartUp startUp(DataRoot{Path(QStringLiteral("bin")), dir.path(), Path(QStringLiteral("User")),
                                  Path(QStringLiteral("bin")), false});
        startUp.ReadSettings();
        if (startUp.LogIn())
            main = startUp.OpenMainWindow(nullptr);
    }

    // The texts of the messages shown, in order: those that waited for an OK and those left
    // beside a window.
    QStringList Messages(std::initializer_list<CScriptedPrompts::Kind> kinds = {CScriptedPrompts::Kind::Message,
                                                                               CScriptedPrompts::Kind::Notice}) const
    {
        QStringList texts;
        for (const CScriptedPrompts::Prompt& prompt : prompts.Prompts()) {
            if (std::find(kinds.begin(), kinds.end(), prompt.kind) != kinds.end())
                texts << prompt.title + QLatin1Char('\n') + prompt.text;
        }
        return texts;
    }

    QString Path(const QString& relative) const { return dir.filePath(relative); }

    // Every setting of an INI file with its value, as QSettings reads it.
    static QStringList Settings(const QString& path)
    {
        const QSettings settings(path, QSettings::IniFormat);
        QStringList all;
        for (const QString& key : settings.allKeys())
            all << key + QLatin1Char('=') + settings.value(key).toString();
        return all;
    }

    // The program closed and started again.
    void Restart()
    {
        if (main)
            main->SavePreview();
        main.reset();
        CDataManager::Release();
        CSdkManager::Release();
        CCipherKey::Clear();
        CFileProblems::Instance().Clear();
        prompts.ClearPrompts();
        prompts.toldWithoutMainWindow = false;
        Start();
    }

    QTemporaryDir dir;
    LogRecorder log;
    StartPrompts prompts;
    std::unique_ptr<CMainWidget> main;
};

class DamagedFileStart : public StartUpTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedFileStart, TheOperatorIsToldWhichFileAndWhatBecameOfItAndNothingIsLost)
{
    const DamageCase c = GetParam();
    const QString path = Path(QString::fromLatin1(c.file));
    const QString broken = path + QStringLiteral(".broken");
    // The program's own lines kept whole, the key among them.
    const bool ownLinesKept = c.damage == Damage::OwnLinesAmongJunk || c.damage == Damage::Latin1TitleNoFinalLineBreak;
    if (ownLinesKept) {
        ASSERT_TRUE(QFile::copy(path, Path(QStringLiteral("Config.ini.sound"))));
    }
    const QByteArray damaged = DamageFile(path, c.damage);

    Start();

    // It starts: to the main window, or to a login dialog that says why it cannot go on.
    EXPECT_EQ(main != nullptr && main->isVisible(), c.mainWindow);
    const QStringList messages = Messages();
    const QString all = messages.join(QStringLiteral("\n--\n"));
    if (!c.typedLogin) {
        // The remembered automatic login holds: nothing waits for anyone's OK before the station
        // runs, and what there is to tell is left beside the main window.
        EXPECT_EQ(prompts.Count(CScriptedPrompts::Kind::Dialog), 0) << "the remembered login was dropped";
        EXPECT_EQ(Messages({CScriptedPrompts::Kind::Message}), QStringList()) << "a message held the start back";
        EXPECT_FALSE(prompts.toldWithoutMainWindow) << "a message was left where no main window shows";
    }
    for (const QString& refused : {QStringLiteral("Cannot find the user!"), QStringLiteral("The password is wrong!")})
        EXPECT_FALSE(all.contains(refused)) << "a false reason: " << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("Tip."))) << "a raw text key: " << all.toStdString();
    if (!c.told) {
        EXPECT_FALSE(all.contains(QStringLiteral("could not be used"))) << all.toStdString();
        EXPECT_TRUE(log.Lines().filter(path).isEmpty()) << log.Lines().join(QLatin1Char('\n')).toStdString();
        return;
    }

    // The message names the file and what became of it.
    const QStringList naming = messages.filter(path);
    ASSERT_FALSE(naming.isEmpty()) << all.toStdString();
    const QString message = naming.first();
    const bool copied = QFileInfo(broken).isFile();
    const bool mustCopy = c.rewritten && c.damage != Damage::Unreadable;
    EXPECT_TRUE(copied || !mustCopy) << "a file the program writes over is kept aside first";
    if (copied) {
        EXPECT_TRUE(message.contains(QStringLiteral("kept as ") + broken)) << message.toStdString();
    } else {
        EXPECT_TRUE(message.contains(QStringLiteral("left as it is"))) << message.toStdString();
    }
    EXPECT_FALSE(log.Lines().filter(path).isEmpty()) << "logged: " << log.Lines().join(QLatin1Char('\n')).toStdString();
    if (c.typedLogin) {
        // Someone types the login: they read first, and the dialog waits for their OK.
        const QList<CScriptedPrompts::Prompt>& asked = prompts.Prompts();
        const auto told = std::find_if(asked.begin(), asked.end(), [&](const CScriptedPrompts::Prompt& p) {
            return p.kind == CScriptedPrompts::Kind::Message && p.text.contains(path);
        });
        const auto dialog = std::find_if(asked.begin(), asked.end(), [](const CScriptedPrompts::Prompt& p) {
            return p.kind == CScriptedPrompts::Kind::Dialog;
        });
        EXPECT_TRUE(told < dialog) << "told before the login dialog: " << all.toStdString();
    }

    // Nothing is lost, the quit's writes included.
    if (main)
        main->SavePreview();
    main.reset();
    if (c.damage == Damage::Unreadable) {
        EXPECT_TRUE(QFileInfo(path).isDir());
    } else {
        EXPECT_TRUE(ReadAll(path) == damaged || ReadAll(broken) == damaged) << "the damaged bytes are kept";
    }
    if (!ownLinesKept)
        return;

    // Written anew once, with the program's own lines it held whole and every value in them as
    // it was (the same key, the remembered login), and nothing else, the login's own write
    // included.
    EXPECT_FALSE(all.contains(QStringLiteral("key is lost"))) << all.toStdString();
    EXPECT_TRUE(ReadAll(broken) == damaged) << "the copy holds the file as found";
    EXPECT_EQ(Settings(path), Settings(Path(QStringLiteral("Config.ini.sound"))));
    const QString text = QString::fromUtf8(ReadAll(path));
    static const QRegularExpression kLine(QStringLiteral("^(\\[(Basic|Login|Security|DeviceSearch|DDNS)\\]|[A-Za-z]+=[!-~]*)?$"));
    for (const QString& line : text.split(QLatin1Char('\n')))
        EXPECT_TRUE(kLine.match(line).hasMatch()) << line.toStdString();

    // The next start finds the file sound, says nothing and logs in by itself.
    Restart();
    EXPECT_TRUE(main != nullptr && main->isVisible());
    EXPECT_EQ(prompts.Count(CScriptedPrompts::Kind::Dialog), 0) << "the remembered login was dropped";
    EXPECT_EQ(Messages(), QStringList());
    EXPECT_EQ(Settings(path), Settings(Path(QStringLiteral("Config.ini.sound"))));
}

// The files of the table: the device list, the operator's account and operator list, the
// device adapter list, the password key file, the operator's settings, the window layout, the
// language file, the TV wall and the maps; and whether the program writes over it.
struct FileRow {
    const char* file;
    bool rewritten;
};
const FileRow kFiles[] = {
    {"User/tester/data.xml", true},    {"User/tester/userinfo.xml", false}, {"User/tester/userlist.xml", true},
    {"bin/SDK/SDKInfo.xml", false},    {"User/Config.ini", true},           {"User/tester/Config.ini", true},
    {"User/tester/preview.xml", true}, {"Language/English.ini", false},     {"User/tester/TVWall.xml", false},
    {"User/tester/maps/map.info", false},
};

std::vector<DamageCase> Table()
{
    std::vector<DamageCase> cases{{"User/tester/data.xml", Damage::None, true, true, false, false}};
    for (const FileRow& row : kFiles) {
        const std::string file = row.file;
        const bool ini = file.ends_with(".ini");
        std::vector<Damage> damages{Damage::Truncated, Damage::RandomBytes, Damage::Empty, Damage::Unreadable};
        if (ini)
            damages.push_back(Damage::NoFinalLineBreak);
        // The key file's own lines, the key and the remembered login, read among junk or
        // beside a line of a hand edit.
        const bool keyFile = file == "User/Config.ini";
        if (keyFile) {
            damages.push_back(Damage::OwnLinesAmongJunk);
            damages.push_back(Damage::Latin1TitleNoFinalLineBreak);
        }
        for (Damage damage : damages) {
            // No account, no login; no readable key, no password can be checked.
            const bool mainWindow =
                file != "User/tester/userinfo.xml" && !(file == "User/Config.ini" && damage == Damage::Unreadable);
            // A settings file read whole is sound; a language file that lost its line end was cut.
            const bool told = damage != Damage::NoFinalLineBreak || file == "Language/English.ini";
            // A damaged key file that lost its key lost the remembered login with it: the
            // operator types it. No account, no login.
            const bool keyKept = damage == Damage::OwnLinesAmongJunk || damage == Damage::Latin1TitleNoFinalLineBreak;
            const bool typedLogin = file == "User/tester/userinfo.xml" || (keyFile && told && !keyKept);
            cases.push_back({row.file, damage, mainWindow, row.rewritten, told, typedLogin});
        }
    }
    return cases;
}

std::string CaseName(const ::testing::TestParamInfo<DamageCase>& info)
{
    static const char* const kDamage[] = {"Sound",      "Truncated",        "RandomBytes",      "Empty",
                                          "Unreadable", "NoFinalLineBreak", "OwnLinesAmongJunk",
                                          "Latin1TitleNoFinalLineBreak"};
    QString name = QString::fromLatin1(info.param.file);
    name.remove(QLatin1Char('/')).remove(QLatin1Char('.'));
    return (name + QLatin1Char('_') + QLatin1String(kDamage[static_cast<int>(info.param.damage)])).toStdString();
}

INSTANTIATE_TEST_SUITE_P(EveryFileEveryDamage, DamagedFileStart, ::testing::ValuesIn(Table()), CaseName);

TEST_F(StartUpTest, AMessageLeftBesideTheMainWindowGoesWithTheCloseThatDoesNotWaitForIt)
{
    const QString wall = Path(QStringLiteral("User/tester/TVWall.xml"));
    DamageFile(wall, Damage::RandomBytes);
    // Shown off screen as the program shows it.
    prompts.realNotices = true;
    Start();
    ASSERT_TRUE(main && main->isVisible());
    QPointer<QMessageBox> notice;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(window);
        if (box && box->isVisible() && box->text().contains(wall))
            notice = box;
    }
    ASSERT_TRUE(notice) << "no message names the file";
    EXPECT_FALSE(notice->isModal()) << "the main window is the operator's meanwhile";
    EXPECT_EQ(notice->parentWidget(), main.get());

    // The operator closes the program with the message still unread.
    QWidget* close = main->findChild<QToolButton*>(QStringLiteral("closeBtn"));
    ASSERT_TRUE(close);
    ClickOn(close);
    EXPECT_TRUE(testwait::SpinUntil([&] { return !notice || !notice->isVisible(); })) << "the close waits for the OK";
    EXPECT_FALSE(main->isVisible());
}

}  // namespace
