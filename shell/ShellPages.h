#pragma once

#include "shell/MainTab.h"

class CMainWidget;
class CMessageDispatcher;
class QWidget;

// The one place that knows every page: which widget each tab shows, which page or handle owns
// each reply and notice, and which page signals the main window relays. A page library that
// lands is plugged in here (and its library named in shell/CMakeLists.txt); until then its tab
// shows a placeholder with its title and its replies are dropped.
namespace ShellPages {

// The title key of a tab's button.
const char* TabTitleKey(int tab);
// The object name of a tab's button.
const char* TabButtonName(int tab);
// The centre page of a tab, created with the main window as parent (the monitor's live display
// included); never null.
QWidget* CreateCenterPage(int tab, CMainWidget* main);
// The monitor's option-area page (the live side panel), or null while it has not landed.
QWidget* CreateOptionPage(CMainWidget* main);
// The remote-configuration host (centre area, no tab), created on first use; ShowRemoteConfig
// selects a device on it and shows its pages.
QWidget* CreateRemoteConfigHost(CMainWidget* main);
bool ShowRemoteConfig(QWidget* host, long deviceId);
// The process-wide models and handles the main window creates at start-up.
void CreateSingletons();
// Fills the dispatcher's hooks (before the pump starts).
void ConnectDispatcher(CMainWidget* main, CMessageDispatcher& dispatcher);
// Connects the main window's relay signals to the pages and models that exist.
void ConnectMainSignals(CMainWidget* main);
// Shutdown, before the engine goes: threads of the operation handles stop.
void StopHandles();
// Shutdown, after the pump stopped: the handles are released.
void ReleaseHandles();
// The playback page for the centre area, under the main window's own title, tabs and status
// bar; null when it does not exist.
QWidget* PlaybackPage(CMainWidget* main);
// The live display's window count (screen division): the side panel's when it exists, else the
// hub's alone.
void SetLiveWindowCount(CMainWidget* main, int count);

}  // namespace ShellPages
