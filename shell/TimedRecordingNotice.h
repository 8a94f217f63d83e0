#pragma once

#include <QString>

class CDataManager;

// Switching timed recording on records nothing when the operator's storage plan, as saved (the
// files the backup program reads), holds no channel it can record or no time to record in. The
// switch still shows what the backup program does; this tells the operator why nothing comes of
// it and where the plan is made.

// The text for the operator, empty when the saved plan holds a channel and a time.
QString NothingPlannedText(CDataManager& store);
// Shows that text as a warning through the prompt service, when there is one.
void TellWhenNothingIsPlanned(CDataManager& store);
