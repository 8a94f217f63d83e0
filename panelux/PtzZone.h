#pragma once

// The PTZ direction under the pointer: dx, dy is the offset from the picture's centre (screen y
// grows downwards), deadX, deadY the half extents of the centre zone. Returns a PTZ_ZONE value.
// The eight directions are 45-degree sectors centred on the axes and diagonals.
int PtzZoneFor(int dx, int dy, int deadX, int deadY);
