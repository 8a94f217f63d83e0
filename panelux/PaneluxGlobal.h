#pragma once

#include <QtCore/qglobal.h>

// The library is built with hidden visibility; only what carries this macro is part of its
// binary interface (the grid class CPanelux and the enumerations of its signals).
#if defined(PANELUX_LIBRARY)
#define PANELUX_EXPORT Q_DECL_EXPORT
#else
#define PANELUX_EXPORT Q_DECL_IMPORT
#endif
