#pragma once

#include <QString>

class QWidget;

// Asks the DDNS server whether it knows a device's serial number, before the device is saved.
// The lookup runs on a pool thread, as it may take seconds with a slow server; meanwhile a wait
// notice with a Cancel button shows (run through the prompt service) and the window keeps
// answering. A cancelled lookup stops waiting for the server and its answer is dropped.
class CSerialCheck {
public:
    enum class Outcome { Known, Refused, Cancelled };

    // Refused sets *code to the client's error code (CDdnsClient::Error).
    static Outcome Run(QWidget* parent, const QString& serial, int* code);
};
