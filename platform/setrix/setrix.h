#pragma once

// Setrix: the remote-configuration pages of a device, drawn inside a host widget. The host gives
// Setrix two callbacks through which every configuration block is read from and written to the
// device; Setrix never talks to a device itself.
//
// Threads: every function and both callbacks run in the GUI thread. A callback may run a local
// event loop (the host waits for the device), so Setrix's own slots may run meanwhile; Setrix
// starts no new callback while one of its calls is in flight.
//
// Blocks: each page edits one configuration block (network 22, channel names 23, encoding 7,
// recording and alarm linkage 25, clock 27) in the adapters' contract layout. Setrix reads the
// whole block into a buffer of the block's size, changes only the fields its form shows and
// writes the whole block back.

#include <QRect>
#include <QString>

class QWidget;

#if defined(SETRIX_BUILDING_LIBRARY)
#define SETRIX_API __attribute__((visibility("default")))
#else
#define SETRIX_API
#endif

// Reads a block into `buffer` of `bufferSize` bytes (command 0: the 24-byte device summary).
// Returns 0 when the buffer holds the device's block, anything else on failure. The buffer
// belongs to Setrix and is valid only during the call.
using Setrix_GetCallback = int (*)(int command, int channel, int bufferSize, void* buffer, void* user, int extra);
// Writes `size` bytes of block `command` from `data`; 0 when the device took it. The data
// belongs to Setrix and is valid only during the call: the host copies what it keeps.
using Setrix_SetCallback = int (*)(int command, int channel, void* data, void* user, int extra, int size);

// The language file whose [String] section translates the pages' texts; false when unreadable
// (the keys are shown as they stand).
SETRIX_API bool Setrix_Language(const QString& languageFile);
// Builds the pages as a child of `parent` (again: the old pages go). False for a null parent.
SETRIX_API bool Setrix_Init(QWidget* parent);
// The callbacks and the value they get back as `user`. False when either callback is null.
SETRIX_API bool Setrix_SetCallbackFunc(Setrix_GetCallback get, Setrix_SetCallback set, void* user);
// Forgets what it showed and reads the device summary and the open page again. False when the
// summary could not be read or Setrix is not initialised.
SETRIX_API bool Setrix_Refresh();
// Places the pages over `rect` (the host's geometry; Setrix fills the host) and shows or hides
// them. False when Setrix is not initialised or rect is null.
SETRIX_API bool Setrix_MoveWindow(QRect* rect, bool show);
// The root widget of the pages, or null (tests, accessibility).
SETRIX_API QWidget* Setrix_Widget();
