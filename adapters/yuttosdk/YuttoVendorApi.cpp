/*
 * Fills the adapter's function table with the linked MurkSDK and libdads functions.
 */
#include "adapters/yuttosdk/YuttoVendorApi.h"

YuttoVendorApi YuttoVendorApi::Linked()
{
    // The entries are matched by position, so their order must follow the struct's members.
    return YuttoVendorApi{&Murk_Init, &Murk_SetConnectTime, &Murk_SetReconnect, &Murk_Cleanup, &Murk_Login,
                          &Murk_Logout, &Murk_RealPlay, &Murk_SetStandardDataCallBack, &Murk_StopRealPlay,
                          &Murk_PTZControlWithSpeed_EX, &Murk_PTZTrack_EX, &Murk_PTZPreset_EX, &Murk_PTZCruise_EX,
                          &DAD_StartService, &DAD_StopService};
}
