// A file added beneath a folder that other programs fill (a cache on disk), never over one
// that is there and never outside the folder: the file is written whole under a temporary
// name, then given its own name only if that name is free, so a reader sees it whole or not
// at all.
#ifndef TUNEBOX_PLATFORM_HOST_FOLDER_ADD_H_
#define TUNEBOX_PLATFORM_HOST_FOLDER_ADD_H_

#include <string>

namespace host {

enum FolderAdd {
  kFolderAdded = 0,
  kFolderNameTaken,   // a file (or anything) of that name is there: it is left as it is
  kFolderAddFailed,   // the folder cannot be made or written (full disk, permission, a link)
};

// Writes `bytes` as `folder`/`sub`/`name`, making `folder` and its `sub` folder when they
// are missing. `sub` and `name` are single names; `sub` is never followed as a symbolic link.
FolderAdd addFileBeneath(const std::string& folder, const std::string& sub,
                         const std::string& name, const std::string& bytes);

}  // namespace host

#endif  // TUNEBOX_PLATFORM_HOST_FOLDER_ADD_H_
