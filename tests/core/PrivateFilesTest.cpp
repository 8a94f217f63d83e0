// Files and folders the program makes for people outside its data folder follow the umask it was
// started with, while its umask stays 077 and its data folder stays private; a name swapped for
// a link in a shared folder changes nothing else.
#include "core/util/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t ModeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Creates the file as a library would, with the process's umask.
bool Write(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("frame") == 5;
}

TEST(PrivateFiles, WhatIsMadeOutsideTheDataFolderFollowsThePersonsUmaskAndTheRestStaysPrivate)
{
    QTemporaryDir top;
    ASSERT_TRUE(top.isValid());
    const QString data = top.filePath(QStringLiteral("data"));
    const QString shared = top.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(data) && QDir().mkpath(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0775), 0);

    const mode_t before = ::umask(022);  // the person's, as a terminal has it
    const auto restore = qScopeGuard([before] {
        ::umask(before);
        SetDataFolder(QString());
    });
    KeepNewFilesPrivate();
    EXPECT_EQ(PersonUmask(), mode_t(022));
    SetDataFolder(data);

    struct Case {
        const char* where;
        QString folder;  // made by the program, two levels
        mode_t folderMode;
        mode_t fileMode;
    } cases[] = {
        {"outside", shared + QStringLiteral("/2024/gate"), 0755, 0644},
        {"inside", data + QStringLiteral("/User/tester/Picture"), 0700, 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        ASSERT_TRUE(MakeFolder(c.folder));
        EXPECT_EQ(ModeOf(c.folder), c.folderMode);
        EXPECT_EQ(ModeOf(QFileInfo(c.folder).path()), c.folderMode);
        const QString file = c.folder + QStringLiteral("/snapshot.jpg");
        ASSERT_TRUE(Write(file));
        EXPECT_EQ(ModeOf(file), mode_t(0600)) << "the process's umask stays 077";
        EXPECT_TRUE(FollowPersonUmask(file));
        EXPECT_EQ(ModeOf(file), c.fileMode);
    }
    EXPECT_EQ(ModeOf(shared), mode_t(0775)) << "a folder that was there is left as it is";

    // A link swapped in where the recording was: the file it names is not opened to others.
    const QString secret = data + QStringLiteral("/User/Config.ini");
    ASSERT_TRUE(Write(secret));
    const QString swapped = shared + QStringLiteral("/2024/gate/record.h264");
    ASSERT_EQ(::symlink(QFile::encodeName(secret).constData(), QFile::encodeName(swapped).constData()), 0);
    EXPECT_FALSE(FollowPersonUmask(swapped));
    EXPECT_EQ(ModeOf(secret), mode_t(0600));
    // Nor one with a second name.
    const QString linked = shared + QStringLiteral("/2024/gate/linked.h264");
    ASSERT_EQ(::link(QFile::encodeName(secret).constData(), QFile::encodeName(linked).constData()), 0);
    EXPECT_FALSE(FollowPersonUmask(linked));
    EXPECT_EQ(ModeOf(secret), mode_t(0600));
}

}  // namespace
