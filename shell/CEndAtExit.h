#pragma once

#include <QtGlobal>

#include <functional>

// The program's orderly end when exit() ends it instead of its own close. Qt's X11 display plugin
// does so when the connection to the display breaks (the X server ended at a session's end,
// before or without a SIGTERM): it calls exit(1) on the GUI thread from inside its event
// handling. exit() then destroys the GUI thread's thread-local objects (its database connections
// among them), runs the exit handlers and destroys the statics (Qt's own globals and the device
// libraries' among them), while every worker thread of the program (engine modules, live streams
// with their receive threads, decoders, the pump) still runs on what they free.
//
// While a guard stands, an exit() on the GUI thread runs its end before all of that. exit()'s
// first step destroys the exiting thread's thread-local objects, last made first: the guard
// makes one on the GUI thread when it is made, and another the moment a warning comes while the
// display connection is broken (Qt warns right before its exit), and the first of them to go
// runs the end. It comes before the thread-local objects made until then and before every exit
// handler and static destructor. The end runs without the display: it must not draw, open a
// dialog or run an event loop, and it must join every thread it wants gone, since nothing
// returns to the event loop after it. An exit() on another thread runs nothing of it (the GUI
// thread runs on).
//
// GUI thread.
class CEndAtExit {
public:
    // `end` learns whether the display connection broke (else some other exit() came).
    using End = std::function<void(bool displayLost)>;

    // Arms the guard. One guard at a time; a second one arms nothing.
    explicit CEndAtExit(End end);
    // Disarms it: an exit() from now on runs nothing of it.
    ~CEndAtExit();
    CEndAtExit(const CEndAtExit&) = delete;
    CEndAtExit& operator=(const CEndAtExit&) = delete;

    // Whether the application's X11 display connection is broken; false on any other platform
    // and before the application object exists.
    static bool DisplayLost();

private:
    // Makes a thread-local object of the calling thread whose end runs the guard's end: the
    // first one, or the late one.
    static void Hook(bool late);
    static void RunEnd();
    static void OnMessage(QtMsgType type, const QMessageLogContext& context, const QString& text);

    End m_end;
    bool m_armed = false;
};
