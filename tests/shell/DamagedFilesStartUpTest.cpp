// The program started as the program entry starts it (password key, language, login, main
// window, window layout, quit) over a run tree of the test's own in which one file is damaged or
// unreadable. The operator is told which file and what became of it, in English; the file, or a
// byte-for-byte copy beside it, survives the run; the log names it.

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
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

namespace {

constexpr char kPassword[] = "run-test";

enum class Damage { None, Truncated, RandomBytes, Empty, Unreadable };

struct DamageCase {
    const char* file;  // relative to the run tree
    Damage damage;
    bool mainWindow;   // the start reaches the main window
    bool rewritten;    // the program writes over this file, so a readable one is kept aside first
};

std::ostream& operator<<(std::ostream& out, const DamageCase& c)
{
    static const char* const kDamage[] = {"none", "truncated", "random", "empty", "unreadable"};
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

class DamagedFileStart : public ::testing::TestWithParam<DamageCase> {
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
        ASSERT_TRUE(stage.waitForFinished(testwait::kWaitMs));
        ASSERT_EQ(stage.exitCode(), 0);
        ASSERT_TRUE(WriteAll(Path(QStringLiteral("User/tester/preview.xml")),
                             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<preview>\n"
                             "    <monitor ScreenNumber=\"4\" bProj=\"0\" ProjName=\"\"/>\n</preview>\n"));
        CUserListXml operators;
        USER_LIST_ITEM guard{};
        CopyFixedText(guard.UserName, "guard");
        ASSERT_GT(operators.AddUser(&guard), 0);
        ASSERT_EQ(operators.SaveFile(QFile::encodeName(Path(QStringLiteral("User/tester/userlist.xml"))).constData()), 0);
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
            // Cut inside a line, as an interrupted write leaves it.
            qsizetype cut = before.size() / 2;
            while (cut > 1 && before[cut - 1] == '\n')
                --cut;
            EXPECT_TRUE(WriteAll(path, before.left(cut)));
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

    // The texts of the messages shown, in order.
    QStringList Messages() const
    {
        QStringList texts;
        for (const CScriptedPrompts::Prompt& prompt : prompts.Prompts()) {
            if (prompt.kind == CScriptedPrompts::Kind::Message)
                texts << prompt.title + QLatin1Char('\n') + prompt.text;
        }
        return texts;
    }

    QString Path(const QString& relative) const { return dir.filePath(relative); }

    QTemporaryDir dir;
    LogRecorder log;
    CScriptedPrompts prompts;
    std::unique_ptr<CMainWidget> main;
};

TEST_P(DamagedFileStart, TheOperatorIsToldWhichFileAndWhatBecameOfItAndNothingIsLost)
{
    const DamageCase c = GetParam();
    const QString path = Path(QString::fromLatin1(c.file));
    const QString broken = path + QStringLiteral(".broken");
    const QByteArray damaged = DamageFile(path, c.damage);

    Start();

    // It starts: to the main window, or to a login dialog that says why it cannot go on.
    EXPECT_EQ(main != nullptr && main->isVisible(), c.mainWindow);
    const QStringList messages = Messages();
    const QString all = messages.join(QStringLiteral("\n--\n"));
    for (const QString& refused : {QStringLiteral("Cannot find the user!"), QStringLiteral("The password is wrong!")})
        EXPECT_FALSE(all.contains(refused)) << "a false reason: " << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("Tip."))) << "a raw text key: " << all.toStdString();
    if (c.damage == Damage::None) {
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

    // Nothing is lost, the quit's writes included.
    if (main)
        main->SavePreview();
    main.reset();
    if (c.damage == Damage::Unreadable) {
        EXPECT_TRUE(QFileInfo(path).isDir());
    } else {
        EXPECT_TRUE(ReadAll(path) == damaged || ReadAll(broken) == damaged) << "the damaged bytes are kept";
    }
}

// The files of the table: the device list, the operator's account and operator list, the
// device adapter list, the password key file, the operator's settings, the window layout and
// the language file; and whether the program writes over it.
struct FileRow {
    const char* file;
    bool rewritten;
};
const FileRow kFiles[] = {
    {"User/tester/data.xml", true},    {"User/tester/userinfo.xml", false}, {"User/tester/userlist.xml", true},
    {"bin/SDK/SDKInfo.xml", false},    {"User/Config.ini", true},           {"User/tester/Config.ini", true},
    {"User/tester/preview.xml", true}, {"Language/English.ini", false},
};

std::vector<DamageCase> Table()
{
    std::vector<DamageCase> cases{{"User/tester/data.xml", Damage::None, true, true}};
    for (const FileRow& row : kFiles) {
        for (Damage damage : {Damage::Truncated, Damage::RandomBytes, Damage::Empty, Damage::Unreadable}) {
            // No account, no login; no readable key, no password can be checked.
            const std::string file = row.file;
            const bool mainWindow =
                file != "User/tester/userinfo.xml" && !(file == "User/Config.ini" && damage == Damage::Unreadable);
            cases.push_back({row.file, damage, mainWindow, row.rewritten});
        }
    }
    return cases;
}

std::string CaseName(const ::testing::TestParamInfo<DamageCase>& info)
{
    static const char* const kDamage[] = {"Sound", "Truncated", "RandomBytes", "Empty", "Unreadable"};
    QString name = QString::fromLatin1(info.param.file);
    name.remove(QLatin1Char('/')).remove(QLatin1Char('.'));
    return (name + QLatin1Char('_') + QLatin1String(kDamage[static_cast<int>(info.param.damage)])).toStdString();
}

INSTANTIATE_TEST_SUITE_P(EveryFileEveryDamage, DamagedFileStart, ::testing::ValuesIn(Table()), CaseName);

}  // namespace
