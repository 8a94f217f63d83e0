#pragma once

#include <QIcon>

// The TV wall's small button pictures, drawn by us: one screen, four screens, close.
namespace TVWallIcons {
QIcon Division(bool fourScreens);
QIcon Close();
}
