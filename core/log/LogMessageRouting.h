#pragma once

// Sends Qt's messages (qDebug, qWarning and their categories, from the program and from every
// library in the process, SDK libraries and libavcodec's messages through the play library
// included) to the log manager instead of the console. The program calls it once at start;
// RestoreConsoleMessages puts Qt's own handler back.
//
// Debug messages are logged at LOG_FINE, info at LOG_INFO, warnings at LOG_WARNING, critical and
// fatal at LOG_SEVERE; the category (when not "default") goes in front of the text.
void RouteMessagesToLog();
void RestoreConsoleMessages();
