#pragma once

class QWidget;

// Tells the damaged or unreadable files found so far (CFileProblems::Take) in one message of the
// current language, through the prompt service: beside `parent`'s window without holding anyone
// back, or, with `waitForOk`, as a prompt that waits for its OK before the caller goes on. False
// when there was nothing to tell.
//
// GUI thread.
bool TellFileProblems(QWidget* parent, bool waitForOk);
