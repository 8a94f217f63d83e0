// Everything of the adapter contract: records, code tables, callbacks and the 25 functions.
#pragma once

#include "adapters/contract/QarnApi.h"
#include "adapters/contract/QarnCallbacks.h"
#include "adapters/contract/QarnRecords.h"
