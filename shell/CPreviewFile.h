#pragma once

#include <QString>

#include <functional>

// The operator's live window layout, preview.xml in the operator's folder: the window count, the
// windows the operator opened (stream, device, channel, SVAC display settings) and the running
// tour. Saved at quit and restored after the main window shows, when the operator's
// RecoverPreview setting is on.
//
// Decode passwords are never written into the file (the attribute stays empty): they stay in the
// store's SVAC settings, and a password found in an older file is not taken over. Window numbers
// outside 0-35, window counts outside {1, 4, 6, 8, 9, 16, 25, 36} and devices the store does not
// know are skipped.
//
// GUI thread.
class CPreviewFile {
public:
    // <operator folder>/preview.xml, or empty before a login.
    static QString DefaultPath();
    // Writes the layout of the hub's live windows (atomically). Nothing when RecoverPreview is off,
    // nor over a file that did not read and cannot be kept aside as "preview.xml.broken".
    static void Save(const QString& path);
    // Reads the file, sets the window count through `setWindowCount`, re-opens the saved windows
    // through the live handle and restarts the saved tour. Nothing when RecoverPreview is off or
    // the file is missing; a file that cannot be read or is damaged is kept aside as
    // "preview.xml.broken" and reported (CFileProblems).
    static void Restore(const QString& path, const std::function<void(int)>& setWindowCount);
};
