#pragma once
// The editor's history: up to ten snapshots of the layers in files of the snapshot folder,
// written by the snapshot writer.
//
// An entry is "command TAB number". Snapshot number n keeps the result layer in "n-1.tmp"
// and, when it stores all three layers, the source in "n-2.tmp" and the background in
// "n-3.tmp". An entry that stores the result alone takes its source and background from
// the newest earlier entry that stores them, so a restore always gives three layers of one
// size; when the oldest entry goes, its source and background pass to the next entry if
// that one lacks them.

#include "save_bitmaps.h"
#include "strip_triple.h"

#include <QSet>
#include <QString>
#include <QStringList>

namespace ostrevo_editor {

class UndoRedo
{
public:
    explicit UndoRedo(SaveBitmaps &writer, int depth = 10);

    // The folder of the snapshots; "/" is appended when missing. "" leaves the history without
    // a folder: nothing is recorded and Clear deletes nothing.
    void SetDir(const QString &folder);
    const QString &dir() const { return m_folder; }
    // Deletes the snapshot files of this folder and empties both lists.
    void Clear();

    // Records the layers as the newest entry under command, with the source and background
    // too when storeAll. Waits for the writer to take the previous snapshot.
    void Save(const QString &command, const Layers &layers, bool storeAll);

    enum class Outcome { Restored, Nothing, Failed };
    // Restores the entry before the newest into layers. Nothing: at most one entry. Failed:
    // a snapshot could not be read (errorText() says which); layers and lists are unchanged.
    Outcome Undo(Layers &layers);
    // Restores the most recently undone entry.
    Outcome Redo(Layers &layers);
    const QString &errorText() const { return m_error; }

    // Deletes the files n-1.tmp .. n-4.tmp that exist.
    void DelCommand(const QString &number);
    // Deletes the files of every redo entry and empties the redo list.
    void DelRedo();

    const QStringList &undoList() const { return m_undo; }
    const QStringList &redoList() const { return m_redo; }
    // Whether a command changes the source and background layers besides the result.
    static bool changesAllLayers(const QString &command);

private:
    QString fileOf(qint64 number, int layer) const;
    // Loads the state of entry number, taking source and background from fullNumber.
    bool load(qint64 number, qint64 fullNumber, Layers &out);
    // The newest entry at or before index of list that stores all three layers; -1 when none.
    qint64 newestFull(const QStringList &list, qsizetype index) const;

    SaveBitmaps &m_writer;
    QString m_folder;
    QStringList m_undo, m_redo;
    QSet<qint64> m_full; // numbers whose snapshot stores all three layers
    int m_depth;
    qint64 m_count = 0;
    QString m_error;
};

} // namespace ostrevo_editor
