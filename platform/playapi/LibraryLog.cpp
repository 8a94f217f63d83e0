#include "platform/playapi/LibraryLog.h"

namespace playapi {

Q_LOGGING_CATEGORY(lcPlayApi, "orvane.playapi")

}  // namespace playapi
