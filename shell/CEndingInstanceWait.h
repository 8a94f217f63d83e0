#pragma once

#include <QDeadlineTimer>
#include <QStringList>

class CSingleInstance;

// A start beside an earlier instance that is ending waits for that end in sight: a small window
// says the program is still ending and opens once it has, and the person may cancel the start.
// The end may take a minute (a backup program that does not answer), which a start must not
// spend unseen.
class CEndingInstanceWait {
public:
    enum class Result {
        Ended,       // the earlier instance has ended: this start goes on
        HandedOver,  // another start came up meanwhile and was told to show itself
        StillEnding, // the deadline passed first
        Cancelled,   // the person cancelled the start (or a termination signal ended it)
    };

    // Shows the window (modal, through the prompt service) and looks every few milliseconds
    // whether the earlier instance has ended, as CSingleInstance::TryHandOver does, until
    // `deadline`. GUI thread only.
    static Result Run(CSingleInstance& instance, const QStringList& arguments, const QDeadlineTimer& deadline);
};
