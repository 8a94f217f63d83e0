#pragma once

#include <QString>

// Where operator accounts live: one folder per operator, named after the operator in lower case,
// directly inside ../User beside the program's folder. Names come from the operator page's field
// and from userlist.xml / userinfo.xml, so every path is checked to stay one level inside User.
namespace OperatorFolders {

// The canonical path of ../User, or empty when it does not exist.
QString UserRoot();
// The name as an operator folder name: lower-cased; empty when it is not a plain folder name
// (separators, "." or "..", control or quote characters).
QString FolderName(const QString& name);
// UserRoot()/FolderName(name), or empty when either is empty.
QString FolderOf(const QString& name);
// The path of a folder (or a link, followed or dangling) in User that a new operator of this
// name would write into or be mistaken for: its folder name in any letter case, as an account
// copied from a system whose file names ignore case keeps its own. Empty when there is none.
QString TakenFolder(const QString& name);
// What stands at a path TakenFolder gave, for the words that name it.
enum class TAKEN_KIND {
    Folder,      // a folder, or a link to one: login would open it
    LinkToFile,  // a symbolic link to something that is no folder
    BrokenLink,  // a symbolic link whose target is not there
};
TAKEN_KIND KindOfTaken(const QString& path);
// The path of a plain file (or any other entry that is no folder and no link) standing where the
// operator's folder would be made, which a new operator of this name could not get past; empty
// when there is none.
QString FileInPlace(const QString& name);
// Removes the operator's folder and everything in it. Symbolic links are removed as links and
// never followed; permissions are left as they are. A folder that is itself a link, or whose
// canonical path is not directly inside User, is refused. True when nothing of it is left
// (also when it did not exist).
bool RemoveOperatorFolder(const QString& name);

}  // namespace OperatorFolders
