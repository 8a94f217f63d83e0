// The play-library binding lives with the rest of the play code.
#pragma once

#include "engine/play/CPlaySdk.h"
