/*
 * Gives tests a temporary folder with UTF-8 std::string paths, and builds paths to test data below
 * the folder named by a build-time macro.
 */
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <string>

// A scratch folder per test with helpers to write and read small files.
class ScratchDir
{
public:
    std::string Path(const char* name) const
    {
        return QDir(m_dir.path()).filePath(QString::fromUtf8(name)).toStdString();
    }

    std::string Write(const char* name, const QByteArray& content) const
    {
        const std::string path = Path(name);
        QFile file(QString::fromStdString(path));
        if (file.open(QIODevice::WriteOnly))
            file.write(content);
        return path;
    }

    // A file that cannot be opened reads as empty, just like an empty one; Exists tells a missing
    // file apart.
    static QByteArray Read(const std::string& path)
    {
        QFile file(QString::fromStdString(path));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return file.readAll();
    }

    static bool Exists(const std::string& path) { return QFile::exists(QString::fromStdString(path)); }

    QString Dir() const { return m_dir.path(); }

private:
    // Deletes the folder when destroyed, so returned paths are useful only during this object's
    // lifetime.
    QTemporaryDir m_dir;
};

inline std::string TestDataPath(const char* relative)
{
    return std::string(ORVANE_TEST_DATA_DIR) + "/" + relative;
}
