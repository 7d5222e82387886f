#pragma once

#include "platform/FileManager.h"

#include <QHash>
#include <QMutex>

namespace quillora::sim {

class SimRecorder;

/// Application folders and the Trash of the simulated desktop. Moving to the Trash is recorded
/// ("trash <path>"); with a trash folder set the item is really moved there (so a later scan no
/// longer finds it), without one nothing on disk changes. Failures can be scripted per path.
class SimFileManager final : public platform::FileManager {
public:
    explicit SimFileManager(SimRecorder& recorder)
        : m_recorder(recorder)
    { }

    QStringList applicationDirectories() const override;
    QString userApplicationsDirectory() const override;
    QString localApplicationsDirectory() const override;
    std::optional<platform::FileError> trashItem(const QString& path) override;

    // Scenario API.
    void setApplicationDirectories(const QStringList& folders);
    /// Where the user's and the local "Applications" folders are (empty until a test says).
    void setApplicationsFolders(const QString& user, const QString& local);
    /// Where trashed items go (made when missing); empty: trashing only records.
    void setTrashFolder(const QString& folder);
    QString trashFolder() const;
    /// The next and every later attempt to trash `path` fails with `error`.
    void failTrashing(const QString& path, const platform::FileError& error);

private:
    SimRecorder& m_recorder;
    mutable QMutex m_mutex;
    QStringList m_applicationDirectories;
    QString m_userApplications;
    QString m_localApplications;
    QString m_trashFolder;
    QHash<QString, platform::FileError> m_trashFailures;
};

} // namespace quillora::sim
