#pragma once

#include "core/formats/xml/CXmlFile.h"

#include <QString>

#include <tinyxml2.h>

// The maps of one operator: map.info in the operator's "maps" folder and the map pictures beside
// it. The document always has a root with GlobalID, IMGINFO and MAPINFO after Load: a missing,
// unreadable or empty file gives the empty document in memory and nothing is written until Save.
//
// Picture file names in the file are reduced to a bare name inside the maps folder, so a file
// edited by hand cannot make the program read or overwrite anything outside it.
class CMapFile
{
public:
    static constexpr int FIRST_GLOBAL_ID = 10000;

    // <operator folder>/maps of the data store's current operator.
    static QString OperatorMapsFolder();

    explicit CMapFile(const QString& mapsFolder = OperatorMapsFolder());

    // Reads map.info; true when the file was read, false when the empty document stands in. A
    // file that is there but cannot be used is reported (CFileProblems) with a byte-for-byte copy
    // kept beside it.
    bool Load();
    // Writes the whole document over map.info atomically (the folder is created when missing):
    // 0, or CXmlFile's -101/-102. A file that did not parse on the last Load is kept aside as
    // "map.info.broken" first.
    int Save();

    QString Folder() const { return m_folder; }
    QString FilePath() const;

    tinyxml2::XMLDocument& Document() { return m_doc; }
    tinyxml2::XMLElement* Root() { return m_doc.FirstChildElement(); }
    tinyxml2::XMLElement* ImgInfo();
    tinyxml2::XMLElement* MapInfo();

    // The highest picture id given out.
    int GlobalId();
    // Gives out the next picture id and writes it back into GlobalID.
    int NextPictureId();
    // The IMG of that id, or null.
    tinyxml2::XMLElement* FindImage(int id);
    // The SCENE of that id, or null.
    tinyxml2::XMLElement* FindScene(int id);

    // The picture file of an IMG: the maps folder and the bare file name of its image attribute;
    // empty when the attribute is missing or names no file ("", ".", "..").
    QString PicturePath(const tinyxml2::XMLElement* img) const;
    static QString SafeFileName(const char* image);
    // name itself when the maps folder has no file of that name, else "stem_2.ext", "stem_3.ext"...
    QString UniquePictureName(const QString& wantedName) const;

    // Copies a picture into the maps folder under a unique name and appends its IMG with a new
    // id. Null, nothing changed, when the copy fails (error says why).
    tinyxml2::XMLElement* AddPicture(const QString& sourceFile, const QString& name, const QString& desc,
                                     QString* error = nullptr);

private:
    void MakeEmpty();
    void EnsureSections();

    QString m_folder;
    tinyxml2::XMLDocument m_doc;
    CXmlFile m_xmlFile;
};
