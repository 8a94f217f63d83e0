#pragma once

#include <QString>

struct PROCESS_MSG;

// The operator's text for a failed capture (NOTICE_SNAPSHOT), playback event (NOTICE_PLAYBACK_EVENT) or
// playback/download start (reply 403), translated; empty for any other record.
QString GetErrorMessage(const PROCESS_MSG* msg);
