#pragma once

#include "platform/Types.h"

#include <QStringList>

#include <optional>

namespace quillora::platform {

/// The file-system services that depend on the desktop's conventions: where applications are
/// installed and the Trash. Plain reading and writing of files stays with the program.
class FileManager {
public:
    virtual ~FileManager() = default;

    /// The application folders of every domain (user, local, network, system), in the order the
    /// system gives them. Folders that do not exist may be listed. Callable from any thread.
    virtual QStringList applicationDirectories() const = 0;

    /// The "Applications" folder in the user's home folder (it may not exist). Any thread.
    virtual QString userApplicationsDirectory() const = 0;
    /// The local domain's "/Applications". Any thread.
    virtual QString localApplicationsDirectory() const = 0;

    /// Moves the file or folder at `path` to the Trash. Nothing on success, the system's error
    /// otherwise (the item then stays where it was).
    virtual std::optional<FileError> trashItem(const QString& path) = 0;
};

} // namespace quillora::platform
