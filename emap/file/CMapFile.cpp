/*
 * Holds the maps of one folder as an XML document in memory, reads and writes it as map.info, and
 * copies pictures in beside it. The constructor and Load both leave a root with its three
 * sections, so the section getters use the root without a check. Picture ids come from a counter
 * inside the document, so the ids given out are kept on disk only once Save has run. Load hands
 * its result to m_xmlFile, and Save goes through that same object.
 */
#include "emap/file/CMapFile.h"

#include "core/formats/xml/XmlAttributes.h"
#include "core/store/CDataManager.h"
#include "core/util/CFileProblems.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using tinyxml2::XMLElement;

namespace {

// Children are matched by id alone, whatever their element name, and the first match wins. A child
// whose id is missing or does not read as a number is passed over, so looking for 0 does not find
// it.
XMLElement* FindChildById(XMLElement* parent, int id)
{
    if (parent == nullptr)
        return nullptr;
    for (XMLElement* e = parent->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
        int value = 0;
        if (XmlReadNumber(e, "id", value) && value == id)
            return e;
    }
    return nullptr;
}

XMLElement* ChildOrAppend(tinyxml2::XMLDocument& doc, XMLElement* parent, const char* name)
{
    XMLElement* e = parent->FirstChildElement(name);
    if (e == nullptr)
        e = parent->InsertEndChild(doc.NewElement(name))->ToElement();
    return e;
}

} // namespace

QString CMapFile::OperatorMapsFolder()
{
    return CDataManager::Instance()->m_configDir + QStringLiteral("/maps");
}

CMapFile::CMapFile(const QString& mapsFolder) : m_folder(mapsFolder)
{
    MakeEmpty();
}

QString CMapFile::FilePath() const
{
    return m_folder + QStringLiteral("/map.info");
}

void CMapFile::MakeEmpty()
{
    // Clear frees every node, so element pointers taken from this document earlier must not be
    // used after MakeEmpty or Load.
    m_doc.Clear();
    XMLElement* root = m_doc.NewElement("EMAPDATA");
    m_doc.InsertEndChild(root);
    EnsureSections();
}

void CMapFile::EnsureSections()
{
    XMLElement* root = Root();
    XMLElement* global = root->FirstChildElement("GlobalID");
    if (global == nullptr) {
        global = m_doc.NewElement("GlobalID");
        root->InsertFirstChild(global);
    }
    // The counter holds the last id given out, so starting at 10000 makes the first picture 10001.
    if (global->Attribute("id") == nullptr)
        XmlWriteInt(global, "id", FIRST_GLOBAL_ID);
    ChildOrAppend(m_doc, root, "IMGINFO");
    ChildOrAppend(m_doc, root, "MAPINFO");
}

bool CMapFile::Load()
{
    const QByteArray path = FilePath().toUtf8();
    int result = CXmlFile::Load(m_doc, path.constData());
    // A file that parses but has no root element counts as a failure, since EnsureSections needs a
    // root to work on.
    if (result == CXmlFile::XML_OK && Root() == nullptr)
        result = CXmlFile::XML_IO_ERROR;
    // Only a file that exists but could not be used is kept aside before the next save.
    m_xmlFile.NoteLoad(path.constData(), CXmlFile::FileExists(path.constData()) ? result : CXmlFile::XML_OK);
    if (result != CXmlFile::XML_OK) {
        CFileProblems::Instance().ReportUnusable(FILE_KIND::Maps, FilePath(), CheckXmlFile(FilePath(), {}), result,
                                                 FILE_OUTCOME::EmptyPage);
        MakeEmpty();
        return false;
    }
    EnsureSections();
    return true;
}

int CMapFile::Save()
{
    if (!QDir().mkpath(m_folder))
        return CXmlFile::XML_IO_ERROR;
    const QByteArray path = FilePath().toUtf8();
    return m_xmlFile.SaveGuarded(m_doc, path.constData());
}

XMLElement* CMapFile::ImgInfo()
{
    return Root()->FirstChildElement("IMGINFO");
}

XMLElement* CMapFile::MapInfo()
{
    return Root()->FirstChildElement("MAPINFO");
}

int CMapFile::GlobalId()
{
    return XmlReadNumberOr0<int>(Root()->FirstChildElement("GlobalID"), "id");
}

int CMapFile::NextPictureId()
{
    // The raised counter is stored before the id is returned, so two calls in a row give 10001 and
    // then 10002.
    const int id = GlobalId() + 1;
    XmlWriteInt(Root()->FirstChildElement("GlobalID"), "id", id);
    return id;
}

XMLElement* CMapFile::FindImage(int id)
{
    return FindChildById(ImgInfo(), id);
}

XMLElement* CMapFile::FindScene(int id)
{
    return FindChildById(MapInfo(), id);
}

QString CMapFile::SafeFileName(const char* image)
{
    if (image == nullptr)
        return QString();
    // Both separators count: a name written on another system must not climb out either.
    QString name = QString::fromUtf8(image);
    // Without a separator lastIndexOf gives -1 and the whole name is kept. "a/b\c.png" becomes
    // "c.png", and "maps/" becomes empty.
    name = name.mid(name.lastIndexOf(QRegularExpression(QStringLiteral("[/\\\\]"))) + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    return name;
}

QString CMapFile::PicturePath(const XMLElement* img) const
{
    const QString name = SafeFileName(XmlReadText(img, "image"));
    return name.isEmpty() ? QString() : m_folder + QLatin1Char('/') + name;
}

QString CMapFile::UniquePictureName(const QString& wantedName) const
{
    const QDir dir(m_folder);
    if (!dir.exists(wantedName))
        return wantedName;
    // Only the last suffix is split off: when "plan.v1.png" is taken, the next name tried is
    // "plan.v1_2.png".
    const QFileInfo info(wantedName);
    const QString stem = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (int n = 2;; ++n) {
        const QString candidate = QStringLiteral("%1_%2%3").arg(stem).arg(n).arg(suffix);
        if (!dir.exists(candidate))
            return candidate;
    }
}

XMLElement* CMapFile::AddPicture(const QString& sourceFile, const QString& name, const QString& desc, QString* error)
{
    const QString bare = SafeFileName(QFileInfo(sourceFile).fileName().toUtf8().constData());
    if (bare.isEmpty() || !QFileInfo(sourceFile).isFile()) {
        if (error != nullptr)
            *error = QStringLiteral("no picture file: %1").arg(sourceFile);
        return nullptr;
    }
    if (!QDir().mkpath(m_folder)) {
        if (error != nullptr)
            *error = QStringLiteral("cannot create %1").arg(m_folder);
        return nullptr;
    }
    // The copy comes before any change to the document, so a failed copy uses up no id.
    // QFile::copy does not overwrite and fails if the name has been taken meanwhile.
    const QString fileName = UniquePictureName(bare);
    if (!QFile::copy(sourceFile, m_folder + QLatin1Char('/') + fileName)) {
        if (error != nullptr)
            *error = QStringLiteral("cannot copy %1 into %2").arg(sourceFile, m_folder);
        return nullptr;
    }
    XMLElement* img = m_doc.NewElement("IMG");
    XmlWriteInt(img, "id", NextPictureId());
    img->SetAttribute("name", name.toUtf8().constData());
    // Only the bare name is stored; PicturePath adds the folder again when the file is needed.
    img->SetAttribute("image", fileName.toUtf8().constData());
    img->SetAttribute("desc", desc.toUtf8().constData());
    ImgInfo()->InsertEndChild(img);
    return img;
}
