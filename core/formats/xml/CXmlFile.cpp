/*
 * Moves XML documents between disk and memory, and remembers for each path whether its last
 * reported load failed on an existing file. A model calls Load, passes its own final result to
 * NoteLoad, and later saves through SaveGuarded, which consults that memory before handing over to
 * Save.
 */
#include "core/formats/xml/CXmlFile.h"

#include "core/util/DamagedFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <tinyxml2.h>

namespace {

QString DecodePath(const char* path)
{
    return QFile::decodeName(QByteArray(path));
}

} // namespace

int CXmlFile::Load(tinyxml2::XMLDocument& doc, const char* path)
{
    if (path == nullptr)
        return XML_BAD_ARG;
    QFile file(DecodePath(path));
    if (!file.open(QIODevice::ReadOnly))
        return XML_IO_ERROR;
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got when reading fails, so the error state has to be checked to
    // tell a cut-off read from a whole file.
    if (file.error() != QFileDevice::NoError)
        return XML_IO_ERROR;
    if (doc.Parse(bytes.constData(), static_cast<size_t>(bytes.size())) != tinyxml2::XML_SUCCESS)
        return XML_IO_ERROR;
    return XML_OK;
}

int CXmlFile::Save(const tinyxml2::XMLDocument& doc, const char* path)
{
    if (path == nullptr || path[0] == '\0')
        return XML_BAD_ARG;
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    // CStrSize counts the terminating zero.
    const qint64 size = printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0;

    QSaveFile file(DecodePath(path));
    if (!file.open(QIODevice::WriteOnly))
        return XML_IO_ERROR;
    if (file.write(printer.CStr(), size) != size) {
        file.cancelWriting();
        return XML_IO_ERROR;
    }
    return file.commit() ? XML_OK : XML_IO_ERROR;
}

// Paths are compared as text, so "a.xml" and "./a.xml" are tracked separately; load and save must
// spell the path alike. A later complete load clears the mark.
void CXmlFile::NoteLoad(const char* path, int result)
{
    if (path == nullptr)
        return;
    const std::string key(path);
    // A file that does not exist yet holds nothing to lose.
    if (result != XML_OK && FileExists(path))
        m_incompletePaths.insert(key);
    else
        m_incompletePaths.erase(key);
}

int CXmlFile::SaveGuarded(const tinyxml2::XMLDocument& doc, const char* path)
{
    if (path == nullptr || path[0] == '\0')
        return XML_BAD_ARG;
    const std::string key(path);
    if (m_incompletePaths.count(key) != 0) {
        // A copy already taken when the damage was found is not taken again.
        if (FileExists(path) && KeepBrokenCopy(DecodePath(path)).isEmpty())
            return XML_IO_ERROR;
        // Cleared only once the copy exists or the file is gone. A failed copy leaves the mark, so
        // the next save tries again.
        m_incompletePaths.erase(key);
    }
    return Save(doc, path);
}

bool CXmlFile::IsIncomplete(const char* path) const
{
    return path != nullptr && m_incompletePaths.count(std::string(path)) != 0;
}

bool CXmlFile::FileExists(const char* path)
{
    return path != nullptr && QFileInfo::exists(DecodePath(path));
}
