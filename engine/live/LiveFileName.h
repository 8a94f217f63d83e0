#pragma once

#include <QString>

// Device names end up in the names of snapshots and local recordings. A name comes from the
// device or the operator, so it may hold anything: these helpers keep it from choosing where a
// file lands.

// `name` with every path separator ("/", "\"), every ".." and every control character replaced
// by "_"; an empty name stays empty.
QString SafeFileNamePart(const QString& name);

// folder + "/" + fileName when the cleaned result lies inside the cleaned folder (and names a
// file, not the folder itself); an empty string otherwise.
QString PathInsideFolder(const QString& folder, const QString& fileName);

// True when a snapshot's capture kind (a record-type code: 2 or 12) names motion detection;
// every other code counts as an alarm input.
bool IsMotionCaptureKind(int captureKind);
