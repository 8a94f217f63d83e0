#pragma once

#include <QString>

struct PROCESS_MSG;

// The operator's text for a failed capture (notice 14), playback event (notice 7) or
// playback/download start (reply 403), translated; empty for any other record.
QString GetErrorMessage(const PROCESS_MSG* msg);
