#pragma once
// The folder of one running editor inside the work folder, for its undo snapshots. Each
// editor makes its own (mode 0700) and holds a lock file in it for as long as it runs, so
// two editors never touch each other's snapshots, and a folder whose lock is free was left
// by an editor that ended without cleaning up.

#include <QString>

namespace ostrevo_editor {

class SnapshotFolder
{
public:
    SnapshotFolder() = default;
    SnapshotFolder(const SnapshotFolder &) = delete;
    SnapshotFolder &operator=(const SnapshotFolder &) = delete;
    // Removes the folder with the files the editor wrote into it.
    ~SnapshotFolder();

    // First removes the folders of editors that no longer run, then makes this editor's
    // folder in parent. False, with errorText() set, when parent cannot hold one.
    bool create(const QString &parent);
    // The folder, ending with "/"; "" until create succeeded.
    const QString &path() const { return m_path; }
    const QString &errorText() const { return m_error; }

    // Removes every folder of this kind in parent whose lock no running editor holds; only
    // the files an editor writes there are deleted, and a folder that holds others stays.
    // Returns how many folders went.
    static int removeAbandoned(const QString &parent);

private:
    QString m_path;
    QString m_error;
    int m_lockFd = -1;
};

} // namespace ostrevo_editor
