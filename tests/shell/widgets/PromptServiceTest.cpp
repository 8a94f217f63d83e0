#include "shell/widgets/CMessageDialog.h"
#include "shell/widgets/CPromptService.h"
#include "shell/widgets/CScriptedPrompts.h"

#include <QAction>
#include <QApplication>
#include <QDataStream>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSoundEffect>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "tests/support/TestWait.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using Kind = CScriptedPrompts::Kind;

TEST(PromptService, StandInInstallsItselfForItsLifetimeAndRestoresThePreviousOne)
{
    CPromptService* real = &CPromptService::Instance();
    EXPECT_EQ(CPromptService::Installed(), nullptr);
    {
        CScriptedPrompts outer;
        EXPECT_EQ(&CPromptService::Instance(), &outer);
        {
            CScriptedPrompts inner;
            EXPECT_EQ(&CPromptService::Instance(), &inner);
        }
        EXPECT_EQ(&CPromptService::Instance(), &outer);
    }
    EXPECT_EQ(&CPromptService::Instance(), real);
}

TEST(PromptService, AnswersAMessageBoxAndAFileDialogWithoutBlocking)
{
    CScriptedPrompts prompts;
    // Answers must be queued before the calls that use them, since a call returns at once with
    // whatever is queued for its kind.
    prompts.AnswerMessage(QMessageBox::Yes);
    prompts.AnswerOpenFileName(QStringLiteral("/tmp/map.png"));

    QWidget page;
    const auto answer = CPromptService::Instance().Message(
        &page, QMessageBox::Question, QStringLiteral("Delete"), QStringLiteral("Delete the device?"),
        QMessageBox::Yes | QMessageBox::No);
    const QString file = CPromptService::Instance().OpenFileName(
        &page, QStringLiteral("Open map"), QStringLiteral("/tmp"), QStringLiteral("Images (*.png)"));

    EXPECT_EQ(answer, QMessageBox::Yes);
    EXPECT_EQ(file, QStringLiteral("/tmp/map.png"));
    ASSERT_EQ(prompts.Prompts().size(), 2);
    // The record maps the arguments to common fields: for a message, the choices are the names of
    // the offered buttons; for a file dialog, the text is the starting folder and the choices hold
    // the filter.
    const auto message = prompts.Last(Kind::Message);
    EXPECT_EQ(message.title, QStringLiteral("Delete"));
    EXPECT_EQ(message.text, QStringLiteral("Delete the device?"));
    EXPECT_EQ(message.choices, (QStringList{QStringLiteral("Yes"), QStringLiteral("No")}));
    const auto open = prompts.Last(Kind::OpenFileName);
    EXPECT_EQ(open.title, QStringLiteral("Open map"));
    EXPECT_EQ(open.text, QStringLiteral("/tmp"));
    EXPECT_EQ(open.choices, QStringList{QStringLiteral("Images (*.png)")});
    // Confirms that both queued answers were used; a leftover would mean that an expected prompt
    // never came up.
    EXPECT_EQ(prompts.UnusedAnswers(), 0);
}

TEST(PromptService, ANoticeWaitsForNobodyAndGoesWhenReadOrWithItsWindow)
{
    // The real one: the caller goes on at once, the message stays over the window.
    QWidget window;
    QWidget* page = new QWidget(&window);
    window.show();
    CPromptService::Instance().Notice(page, QMessageBox::Warning, QStringLiteral("Files"), QStringLiteral("The tour file is damaged."));
    // The guarded pointer turns null when the box is deleted, which is how the test sees that it
    // has gone and is not merely hidden.
    QPointer<QMessageBox> shown = window.findChild<QMessageBox*>();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_FALSE(shown->isModal());
    EXPECT_EQ(shown->text(), QStringLiteral("The tour file is damaged."));
    // Read: OK takes it away.
    QTest::mouseClick(shown->button(QMessageBox::Ok), Qt::LeftButton);
    // The deletion may come only after the event loop has run, so the test spins until it happens
    // instead of checking straight after the click.
    EXPECT_TRUE(testwait::SpinUntil([&] { return shown.isNull(); }));
    // Unread, it goes with the program's close of its windows, which does not wait for its OK.
    CPromptService::Instance().Notice(page, QMessageBox::Warning, QStringLiteral("Files"), QStringLiteral("again"));
    shown = window.findChild<QMessageBox*>();
    ASSERT_TRUE(shown);
    QApplication::closeAllWindows();
    EXPECT_TRUE(testwait::SpinUntil([&] { return shown.isNull(); })) << "a close waits for its OK";

    // The stand-in notes it and shows nothing.
    CScriptedPrompts prompts;
    CPromptService::Instance().Notice(page, QMessageBox::Warning, QStringLiteral("Files"), QStringLiteral("third"));
    EXPECT_EQ(window.findChild<QMessageBox*>(), nullptr);
    EXPECT_EQ(prompts.Last(Kind::Notice).text, QStringLiteral("third"));
    EXPECT_EQ(prompts.Last(Kind::Notice).choices, QStringList{QStringLiteral("Ok")});
}

struct SafeCase {
    QMessageBox::StandardButtons offered;
    QMessageBox::StandardButton expected;
};

class PromptSafeDefault : public ::testing::TestWithParam<SafeCase> {};

TEST_P(PromptSafeDefault, UnscriptedMessageGetsTheAnswerThatChangesNothing)
{
    CScriptedPrompts prompts;
    const auto answer = CPromptService::Instance().Message(nullptr, QMessageBox::Warning, "t", "x",
                                                           GetParam().offered, QMessageBox::NoButton);
    EXPECT_EQ(answer, GetParam().expected);
}

// Cancel wins where it is offered, even beside No; otherwise the declining button is taken, such
// as No, Discard or Abort. A lone Ok is the answer because there is nothing else to give.
INSTANTIATE_TEST_SUITE_P(
    Buttons, PromptSafeDefault,
    ::testing::Values(SafeCase{QMessageBox::Ok, QMessageBox::Ok},
                      SafeCase{QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel},
                      SafeCase{QMessageBox::Yes | QMessageBox::No, QMessageBox::No},
                      SafeCase{QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel},
                      SafeCase{QMessageBox::Save | QMessageBox::Discard, QMessageBox::Discard},
                      SafeCase{QMessageBox::Retry | QMessageBox::Abort, QMessageBox::Abort}));

// An empty answer equals what a user's cancel gives: empty paths, no action, a rejected dialog.
// Code under test thus takes its cancel path when a prompt was not foreseen.
TEST(PromptService, UnscriptedFileFolderMenuDialogAndUrlGetEmptyAnswers)
{
    CScriptedPrompts prompts;
    auto& service = CPromptService::Instance();
    EXPECT_TRUE(service.OpenFileName(nullptr, "c", "d", "f").isEmpty());
    EXPECT_TRUE(service.OpenFileNames(nullptr, "c", "d", "f").isEmpty());
    EXPECT_TRUE(service.SaveFileName(nullptr, "c", "d", "f").isEmpty());
    EXPECT_TRUE(service.ExistingDirectory(nullptr, "c", "d").isEmpty());
    QMenu menu;
    menu.addAction(QStringLiteral("Delete"));
    EXPECT_EQ(service.ExecMenu(menu, QPoint(10, 10)), nullptr);
    QDialog dialog;
    EXPECT_EQ(service.ExecDialog(dialog), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(service.OpenUrl(QUrl(QStringLiteral("file:///tmp/a.avi"))));
    // Four file or folder prompts, one menu, one dialog and one URL make seven: prompts are
    // recorded even when nothing was queued for them.
    EXPECT_EQ(prompts.Prompts().size(), 7);
    EXPECT_EQ(prompts.Last(Kind::Url).text, QStringLiteral("file:///tmp/a.avi"));
}

// Queued menu answers are used in the order they were added and matched by the action's text.
// Matching ignores the ampersand of a shortcut, so "Open" finds "&Open", and it reaches into
// submenus.
TEST(PromptService, MenuAnswerTriggersTheChosenActionAsAClickWould)
{
    CScriptedPrompts prompts;
    QMenu menu(QStringLiteral("Device"));
    QAction* open = menu.addAction(QStringLiteral("&Open"));
    QMenu* more = menu.addMenu(QStringLiteral("More"));
    QAction* remove = more->addAction(QStringLiteral("Remove"));
    QAction* disabled = menu.addAction(QStringLiteral("Disabled"));
    disabled->setEnabled(false);
    int removed = 0;
    QObject::connect(remove, &QAction::triggered, [&removed] { ++removed; });

    prompts.AnswerMenu(QStringLiteral("Remove"));
    prompts.AnswerMenu(QStringLiteral("Open"));
    // A disabled action and a text that is not in the menu both yield null, as if the menu had
    // been dismissed.
    prompts.AnswerMenu(QStringLiteral("Disabled"));
    prompts.AnswerMenu(QStringLiteral("Missing"));
    EXPECT_EQ(CPromptService::Instance().ExecMenu(menu, {}), remove);
    EXPECT_EQ(CPromptService::Instance().ExecMenu(menu, {}), open);
    EXPECT_EQ(CPromptService::Instance().ExecMenu(menu, {}), nullptr);
    EXPECT_EQ(CPromptService::Instance().ExecMenu(menu, {}), nullptr);
    // The chosen action is really triggered, so code that reacts to the signal and code that reads
    // the returned action both work.
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(prompts.Last(Kind::Menu).title, QStringLiteral("Device"));
    // The recorded choices are flattened: "Remove" stands in its submenu's place, and the title
    // "More" is not listed.
    EXPECT_EQ(prompts.Last(Kind::Menu).choices,
              (QStringList{QStringLiteral("Open"), QStringLiteral("Remove"), QStringLiteral("Disabled")}));
}

TEST(PromptService, DialogHandlerFillsAndAcceptsTheDialog)
{
    CScriptedPrompts prompts;
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Add device"));
    auto* name = new QLineEdit(&dialog);
    // The handler runs while the dialog is shown and must finish it itself. Its result code
    // becomes the return value of ExecDialog, as the second handler shows with 7.
    prompts.AnswerDialog([](QDialog& shown) {
        EXPECT_TRUE(shown.isVisible());
        shown.findChild<QLineEdit*>()->setText(QStringLiteral("Gate"));
        shown.accept();
    });
    prompts.AnswerDialog([](QDialog& shown) { shown.done(7); });

    EXPECT_EQ(CPromptService::Instance().ExecDialog(dialog), QDialog::Accepted);
    EXPECT_EQ(name->text(), QStringLiteral("Gate"));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(CPromptService::Instance().ExecDialog(dialog), 7);
    EXPECT_EQ(prompts.Last(Kind::Dialog).title, QStringLiteral("Add device"));
    // For dialogs the recorded text is the class name, which lets a test tell which dialog came up
    // even without a title.
    EXPECT_EQ(prompts.Last(Kind::Dialog).text, QStringLiteral("QDialog"));
}

TEST(PromptService, MessageDialogRunsThroughTheService)
{
    CScriptedPrompts prompts;
    CMessageDialog dialog;
    dialog.SetText(QStringLiteral("Waiting for the backup program to quit"));
    QString seen;
    prompts.AnswerDialog([&seen](QDialog& shown) {
        // The cast holds because the only dialog run in this test is the CMessageDialog above. The
        // text is copied out here, so the test sees what the dialog held while it was shown.
        seen = static_cast<CMessageDialog&>(shown).Text();
        shown.accept();
    });
    EXPECT_EQ(dialog.Exec(), QDialog::Accepted);
    EXPECT_EQ(seen, QStringLiteral("Waiting for the backup program to quit"));
    EXPECT_EQ(prompts.Last(Kind::Dialog).text, QStringLiteral("CMessageDialog"));
}

TEST(PromptService, TipAndSoundAreRecorded)
{
    CScriptedPrompts prompts;
    CPromptService::Instance().ShowTip(nullptr, QStringLiteral("Disk full"));
    CPromptService::Instance().PlaySound(QStringLiteral("/tmp/alarm.wav"), true);
    EXPECT_EQ(prompts.Last(Kind::Tip).text, QStringLiteral("Disk full"));
    EXPECT_EQ(prompts.PlayingSound(), QStringLiteral("/tmp/alarm.wav"));
    EXPECT_TRUE(prompts.PlayingLoops());
    // Stopping clears the recorded sound, so an empty path means that nothing is playing.
    CPromptService::Instance().StopSound();
    EXPECT_TRUE(prompts.PlayingSound().isEmpty());
}

TEST(PromptService, RealServiceShowsAModalMessageBox)
{
    // The real service really runs the box; the box itself is answered from inside its loop.
    QTimer::singleShot(0, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        box->button(QMessageBox::Retry)->click();
    });
    const auto answer = CPromptService::Instance().Message(
        nullptr, QMessageBox::Warning, QStringLiteral("t"), QStringLiteral("x"),
        QMessageBox::Retry | QMessageBox::Cancel);
    EXPECT_EQ(answer, QMessageBox::Retry);
}

TEST(PromptService, RealSoundWithoutAFileOrDeviceStaysSilent)
{
    ASSERT_EQ(CPromptService::Installed(), nullptr);
    CPromptService::Instance().PlaySound(QStringLiteral("/nonexistent/alarm.wav"), true);
    CPromptService::Instance().StopSound();
    CPromptService::Instance().PlaySound(QStringLiteral("/nonexistent/other.wav"), false);
    CPromptService::Instance().StopSound();
}

// A tone of `seconds` as a 16-bit mono WAV file.
bool WriteTone(const QString& path, int hertz, int seconds)
{
    constexpr int kRate = 8000;
    // One sample per tick of the rate: 20 seconds at 8000 Hz give 160000 samples, or 320000 bytes
    // at two bytes each.
    const quint32 samples = static_cast<quint32>(kRate * seconds);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&file);
    // WAV numbers are little-endian while QDataStream writes big-endian by default. The tags go
    // through the file and the numbers through the stream; both write to the same file, so the
    // order of these statements is the layout of the header.
    out.setByteOrder(QDataStream::LittleEndian);
    file.write("RIFF");
    // The RIFF size counts everything after this field: 36 bytes of remaining header plus the
    // samples. For 20 seconds that is 320036.
    out << quint32(36 + samples * 2);
    file.write("WAVEfmt ");
    // The format block is 16 bytes long: PCM, one channel, sample rate, bytes per second, bytes
    // per frame and bits per sample. With 16-bit mono, the bytes per second are twice the rate.
    out << quint32(16) << quint16(1) << quint16(1) << quint32(kRate) << quint32(kRate * 2) << quint16(2) << quint16(16);
    file.write("data");
    out << quint32(samples * 2);
    // The product begins with a double, so hertz times i neither overflows nor truncates. The peak
    // of 6000 stays well inside the 16-bit range.
    for (quint32 i = 0; i < samples; ++i)
        out << static_cast<qint16>(6000 * std::sin(2 * std::numbers::pi * hertz * i / kRate));
    return out.status() == QDataStream::Ok;
}

// Two alarms one after the other: the first one's sound plays on beside the second's, and Stop
// ends both. The sounds are long enough to be playing still when Stop comes, on a machine with
// an audio device; without one the sound effects report playing until they are stopped, so
// what the players report is what is checked.
TEST(PromptService, ASecondSoundPlaysBesideTheFirstAndStopEndsBoth)
{
    ASSERT_EQ(CPromptService::Installed(), nullptr);
    CPromptService& real = CPromptService::Instance();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString first = dir.filePath(QStringLiteral("motion.wav"));
    const QString second = dir.filePath(QStringLiteral("lost.wav"));
    ASSERT_TRUE(WriteTone(first, 880, 20));
    ASSERT_TRUE(WriteTone(second, 440, 20));
    // The service offers no access to its players, so they are looked up by source file among the
    // direct children of the application object.
    const auto player = [](const QString& file) -> QPointer<QSoundEffect> {
        for (QSoundEffect* e : QCoreApplication::instance()->findChildren<QSoundEffect*>(Qt::FindDirectChildrenOnly))
            if (e->source() == QUrl::fromLocalFile(file))
                return e;
        return nullptr;
    };
    // Tests the guarded pointer first, so a player that has been deleted counts as not playing.
    const auto playing = [](const QPointer<QSoundEffect>& e) {
        return e && e->status() == QSoundEffect::Ready && e->isPlaying();
    };

    real.PlaySound(first, false);
    const QPointer<QSoundEffect> a = player(first);
    ASSERT_FALSE(a.isNull()) << "the first sound has no player";
    // Sound effects load in the background, so the state is polled for up to ten seconds while
    // events are processed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return playing(a); }, 10000)) << "the first sound never played";
    real.PlaySound(second, false);
    const QPointer<QSoundEffect> b = player(second);
    ASSERT_FALSE(b.isNull()) << "the second sound has no player";
    ASSERT_TRUE(QTest::qWaitFor([&] { return playing(b); }, 10000)) << "the second sound never played";
    EXPECT_TRUE(playing(a)) << "the second sound cut the first one off";

    real.StopSound();
    EXPECT_FALSE(a && a->isPlaying()) << "Stop left the first sound playing";
    EXPECT_FALSE(b && b->isPlaying()) << "Stop left the second sound playing";
    // Deferred deletions normally wait for the event loop; sending them here makes the deletion
    // visible at once. Both pointers must then be null, or players would pile up with each alarm.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(a.isNull() && b.isNull()) << "stopped sounds are kept";
}
