#pragma once

#include <QObject>
#include <QString>

#include <functional>

struct MODULE_MSG;
struct PROCESS_MSG;

// The engine as the backup program uses it: the SDK registry loading the adapters and the play
// library listed in SDK/SDKInfo.xml beside the program, the decode channels, and the router with
// its modules; this object plays the main window's part of the message spine. No window is
// ever attached: the streams are only recorded.
//
// Threads: Start, Stop and Send on the program's thread; the router's callback only queues the
// message in the hub and asks the program's thread to dispatch it, where the handlers run.
class CVaultryEngine : public QObject {
    Q_OBJECT
public:
    using ReplyHandler = std::function<void(const PROCESS_MSG& reply, const PROCESS_MSG& request)>;
    using NoticeHandler = std::function<void(const PROCESS_MSG& notice)>;

    explicit CVaultryEngine(QObject* parent = nullptr);
    ~CVaultryEngine() override;

    void SetHandlers(ReplyHandler onReply, NoticeHandler onNotice);
    // False (error set) when no adapter or no play library could be loaded.
    bool Start(QString* error);
    // Stops the engine threads (every session closes) and releases what Start made.
    void Stop();
    bool IsUp() const { return m_up; }
    // A request (kind 0) is kept for its reply; every command goes to the router. Dropped while
    // the engine is not up.
    void Send(PROCESS_MSG& msg);

private:
    static int OnLogicMessage(const MODULE_MSG* msg, void* user);
    void Dispatch();

    ReplyHandler m_onReply;
    NoticeHandler m_onNotice;
    bool m_up = false;
};
