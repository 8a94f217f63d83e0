// The second process of the shell's tests.
//   shell_test_child instance NAME [ARG...]   a program start: hands over to a running peer
//                                             (exit 123) or goes on: prints "running", then
//                                             with --serve listens and prints "raised WORD"
//                                             for each peer that asks it to show itself
//                                             ("running without the guard" while another
//                                             instance holds the name, "listening" once it has it)
//                                             --end-wait MS: waits that long at most for an
//                                             instance that is ending ("still ending", exit 1);
//                                             --ending: listens, then closes the server as the
//                                             program's end does ("ending") and ends once its
//                                             input closes; with --hold it says "listening" and
//                                             serves no one (runs no event loop) until a first
//                                             line comes in before it closes the server
//   shell_test_child crash PATH               installs the crash handler and faults
//   shell_test_child login PROGRAM_DIR        the program's own start-up for that program
//                                             folder and the data folder it finds (as the
//                                             program, ORVANE_DATA_ROOT names one) up to its
//                                             login dialog: prints "NAME=TEXT" for each of the
//                                             dialog's labels and buttons, then cancels it
//   shell_test_child exit-end armed|disarmed   a thread-local object and a static made, then an
//                                             end-at-exit guard armed (or armed and gone again),
//                                             then exit(5) from the event loop: prints "end ran"
//                                             from the guard's end and "<name> gone" from each
//                                             object's destructor

#include "core/util/DataRoot.h"
#include "shell/CCrashHandler.h"
#include "shell/CEndAtExit.h"
#include "shell/CSingleInstance.h"
#include "shell/CStartUp.h"
#include "shell/widgets/CScriptedPrompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The fault is the point, so the undefined-behaviour checker of sanitizer builds is kept out of
// this one function: it would end the process before the fault and its handler.
__attribute__((noinline, no_sanitize("undefined"))) void Fault()
{
    // The pointer itself is volatile too: a compiler that could see it is null would put a trap
    // instruction in place of the store, and the fault would not be the one under test.
    volatile int* volatile nowhere = nullptr;
    *nowhere = 42;
}

// Says when it goes, and whether the guard's end found it still there.
struct Witness {
    const char* name;
    bool alive = true;
    ~Witness()
    {
        alive = false;
        std::printf("%s gone\n", name);
    }
};

Witness& StaticWitness()
{
    static Witness witness{"static"};
    return witness;
}

Witness& ThreadLocalWitness()
{
    thread_local Witness witness{"thread-local"};
    return witness;
}

int ExitEnd(int argc, char** argv, bool armed)
{
    QCoreApplication app(argc, argv);
    Witness& made = ThreadLocalWitness();
    Witness& kept = StaticWitness();
    auto guard = std::make_unique<CEndAtExit>([&made, &kept](bool displayLost) {
        std::printf("end ran, display lost %d, thread-local %s, static %s\n", displayLost ? 1 : 0,
                    made.alive ? "there" : "gone", kept.alive ? "there" : "gone");
    });
    if (!armed)
        guard.reset();
    QTimer::singleShot(0, [] { std::exit(5); });
    return QCoreApplication::exec();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && !std::strcmp(argv[1], "exit-end"))
        return ExitEnd(argc, argv, !std::strcmp(argv[2], "armed"));
    if (argc >= 3 && !std::strcmp(argv[1], "crash")) {
        if (!CCrashHandler::Install(argv[2]))
            return 3;
        Fault();
        return 4;
    }
    if (argc == 3 && !std::strcmp(argv[1], "login")) {
        // The steps of the program entry up to the login, the dialog answered here.
        CStartUp startUp(ResolveDataRoot(QString::fromLocal8Bit(argv[2])));
        startUp.ReadSettings();
        QApplication app(argc, argv);
        CScriptedPrompts prompts;
        prompts.AnswerDialog([](QDialog& dialog) {
            for (const QLabel* label : dialog.findChildren<QLabel*>())
                std::printf("%s=%s\n", label->objectName().toUtf8().constData(), label->text().toUtf8().constData());
            for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
                std::printf("%s=%s\n", button->objectName().toUtf8().constData(), button->text().toUtf8().constData());
        });
        if (startUp.LogIn())
            return 5;
        return prompts.Count(CScriptedPrompts::Kind::Dialog) == 1 ? 0 : 6;
    }
    if (argc < 3 || std::strcmp(argv[1], "instance") != 0)
        return 2;
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(3);
    const bool serve = args.removeAll(QStringLiteral("--serve")) > 0;
    const bool ending = args.removeAll(QStringLiteral("--ending")) > 0;
    const bool hold = args.removeAll(QStringLiteral("--hold")) > 0;
    int endWaitMs = CSingleInstance::kEndWaitMs;
    if (const qsizetype at = args.indexOf(QStringLiteral("--end-wait")); at >= 0 && at + 1 < args.size()) {
        endWaitMs = args.at(at + 1).toInt();
        args.remove(at, 2);
    }
    CSingleInstance instance(QString::fromLocal8Bit(argv[2]));
    switch (instance.HandOver(args, endWaitMs)) {
    case CSingleInstance::Outcome::HandedOver:
        return CSingleInstance::kHandOverExitCode;
    case CSingleInstance::Outcome::StillEnding:
        std::printf("still ending\n");
        return 1;
    case CSingleInstance::Outcome::Run:
        break;
    }
    std::printf("running\n");
    std::fflush(stdout);
    if (ending) {
        // The program's end as it begins: the server closed, the process still there until
        // its input closes.
        instance.Listen();
        if (hold) {
            std::printf("listening\n");
            std::fflush(stdout);
            for (int c = std::getchar(); c != '\n' && c != EOF; c = std::getchar()) {
            }
        }
        instance.Close();
        std::printf("ending\n");
        std::fflush(stdout);
        while (std::getchar() != EOF) {
        }
        return 0;
    }
    if (!serve)
        return 0;
    QObject::connect(&instance, &CSingleInstance::resetApp, [](const QString& word) {
        std::printf("raised %s\n", word.toUtf8().constData());
        std::fflush(stdout);
    });
    if (instance.Listen()) {
        std::printf("listening\n");
    } else {
        std::printf("running without the guard\n");
        // Reports when the name came free and the guard is this instance's.
        auto* watch = new QTimer(&app);
        QObject::connect(watch, &QTimer::timeout, [watch, &instance] {
            if (!instance.IsListening())
                return;
            watch->stop();
            std::printf("listening\n");
            std::fflush(stdout);
        });
        watch->start(50);
    }
    std::fflush(stdout);
    return QCoreApplication::exec();
}
