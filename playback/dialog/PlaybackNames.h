#pragma once

#include <QSet>
#include <QString>

// File names the playback screens make from device names and times: snapshots and clips of a
// playback window, downloaded records. A device name is the operator's free text, so it is
// made safe before it becomes part of a path, and every name is checked to land inside its
// folder.
namespace PlaybackNames {

// The text as one file-name part: path separators, control characters and the characters file
// systems refuse become '_'; a part made only of dots (or nothing) becomes "_".
QString SafePart(const QString& text);

// folder/name when the cleaned result lies directly in the cleaned folder; else an empty text.
QString JoinInside(const QString& folder, const QString& name);

// Snapshot (kind 1) or clip (kind 2) name of a playback window; empty for any other kind.
// `localFile`: the window plays a local file (its name then carries no device). `now` is
// "yyyyMMdd_hhmmss"; `channel` 0-based; format 0 JPEG / raw clip, 1 BMP / AVI.
QString CaptureName(int kind, bool localFile, int window, const QString& deviceName, int channel,
                    const QString& now, int format);

// Download name: "<factory 2 digits>_<device>_<channel+1>_<yyyyMMdd_hhmmss of start>.<h264|jpg>".
QString DownloadName(int factory, const QString& deviceName, int channel, qint64 startUtc, bool picture);

// `name` when neither the folder nor `taken` holds it yet, else "<base>_1.<ext>", "<base>_2.<ext>"...
QString UniqueName(const QString& folder, const QString& name, const QSet<QString>& taken);

}  // namespace PlaybackNames
