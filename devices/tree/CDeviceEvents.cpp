/*
 * Creates the shared event object on first use and never replaces it.
 */
#include "devices/tree/CDeviceEvents.h"

CDeviceEvents* CDeviceEvents::Instance()
{
    static CDeviceEvents instance;
    return &instance;
}
