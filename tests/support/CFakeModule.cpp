#include "CFakeModule.h"

// The module is header-only; this file gives the moc a place to compile its meta object.
