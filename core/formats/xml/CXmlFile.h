#pragma once

#include <set>
#include <string>

namespace tinyxml2 {
class XMLDocument;
}

// Loading and whole-file saving of the operator's XML files.
//
// Result codes shared by every XML model:
//   0     success
//   -101  bad argument (null path, no remembered path)
//   -102  file not opened, not parsed or not written
// Each model adds its own codes for a missing root or attribute.
//
// Saving prints the document with tinyxml2's printer and replaces the file atomically: either the
// whole new file is in place or the old one is untouched.
//
// A model that could not read its file completely (parse error, missing root, missing attribute)
// must not silently replace it with what little it read. The model keeps a CXmlFile and reports
// every load to it; the first save to such a file first copies the file as found to
// "<file>.broken" (or "<file>.broken.N" when that name is taken; a copy with the same bytes, made
// when the damage was found, is taken as it), so the operator's data stays on disk. When that copy
// cannot be made the save fails with -102 and the file is left alone.
//
// Not thread-safe; one owner per object, like the models themselves.
class CXmlFile
{
public:
    enum Result {
        XML_OK = 0,
        XML_BAD_ARG = -101,
        XML_IO_ERROR = -102,
    };

    // Reads and parses path into doc: 0, -101 for a null path, -102 when the file cannot be
    // opened or is not well-formed XML.
    static int Load(tinyxml2::XMLDocument& doc, const char* path);

    // Prints doc and atomically replaces path: 0, -101 for a null or empty path, -102 on failure.
    // Does not consult any load history; models call SaveGuarded.
    static int Save(const tinyxml2::XMLDocument& doc, const char* path);

    // Records the outcome of the model's load of path (the model's own result code).
    void NoteLoad(const char* path, int result);

    // Save that first keeps aside a file whose last load stopped short (see above).
    int SaveGuarded(const tinyxml2::XMLDocument& doc, const char* path);

    // Whether the last load of path stopped short and the file has not been kept aside yet.
    bool IsIncomplete(const char* path) const;

    static bool FileExists(const char* path);

private:
    std::set<std::string> m_incompletePaths;
};
