/*
 * The record's type picks the message key directly or through a table for its result code, and the
 * language object translates it. Captures and playback starts need separate tables because the
 * same code has different texts: -8 gives "Tip.Capture error:No power!" for one and "Tip.No
 * power!" for the other.
 */
#include "core/util/ErrorText.h"

#include "core/hub/ProcessCmd.h"
#include "core/lang/CInitLanguage.h"

namespace {

const char* CaptureErrorKey(int result)
{
    switch (result) {
    case -8:
        return "Tip.Capture error:No power!";
    case -7:
        return "Tip.Capture error:The device is removed!";
    case -6:
        return "Tip.Capture error:Login device failed!";
    case -2:
        return "Tip.Capture error:Disk full!";
    default:
        // Any code not listed, 0 included, ends here, so a snapshot record never yields an empty
        // key.
        return "Tip.Capture error:Unknown error!";
    }
}

const char* PlaybackStartErrorKey(int result)
{
    switch (result) {
    case -10:
        return "Tip.The channel is opened!";
    case -9:
        return "Tip.Open file failed!";
    case -8:
        return "Tip.No power!";
    case -7:
        return "Tip.The device is removed!";
    default:
        return "Tip.Unknown error!";
    }
}

}  // namespace

QString GetErrorMessage(const PROCESS_MSG* msg)
{
    if (!msg)
        return QString();
    const char* key = nullptr;
    switch (msg->type) {
    // The result code plays no part for this type.
    case NOTICE_PLAYBACK_EVENT:
        key = "Tip.Playback or download error!";
        break;
    case NOTICE_SNAPSHOT:
        key = CaptureErrorKey(msg->result);
        break;
    case CMD_PB_START:
        key = PlaybackStartErrorKey(msg->result);
        break;
    default:
        return QString();
    }
    return CInitLanguage::Instance()->Translate(QString::fromLatin1(key));
}
