#pragma once

#include <QIcon>
#include <QPixmap>

// The map's own small pictures, drawn in code: the pan arrows and zoom signs of the control
// panel, the thumbnail's fold corner and the structure tree's camera.
namespace EmapIcons {

enum class Arrow { Up, Down, Left, Right };

QIcon ArrowIcon(Arrow direction);
// A plus (larger) or a minus (smaller).
QIcon ZoomIcon(bool larger);
// The thumbnail's toggle: a corner pointing outwards (collapsed) or inwards (open).
QPixmap FoldCorner(bool open);
QIcon CameraIcon();
QIcon MapIcon();

} // namespace EmapIcons
