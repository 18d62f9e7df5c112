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
    // too when storeAll. Waits for the writer to take the previous snapshot. The entry counts
    // once its files are written: when the writer fails, the entry goes and the lists are as
    // they were before this Save (the redo entries too, and the oldest entry that made room);
    // the next snapshot then records the layers as they are by then.
    void Save(const QString &command, const Layers &layers, bool storeAll);
    // Waits for the writer and settles the entry handed to it last, as Save above says.
    void settle();

    enum class Outcome { Restored, Nothing, Failed };
    // Restores the entry before the newest into layers; after a snapshot that could not be
    // written, the newest entry itself (the state before that change). Nothing: at most one
    // entry. Failed: a snapshot could not be read (errorText() says which); layers and lists
    // are unchanged.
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
    // Removes the oldest entry, passing its source and background on when the next lacks them.
    void dropOldest();

    SaveBitmaps &m_writer;
    QString m_folder;
    QStringList m_undo, m_redo;
    QSet<qint64> m_full; // numbers whose snapshot stores all three layers
    int m_depth;
    qint64 m_count = 0;
    QString m_error;
    // The snapshot handed to the writer last, not yet settled (-1: none), and the redo entries
    // it set aside, whose files go only when it is written.
    qint64 m_pending = -1;
    QStringList m_pendingRedo;
    bool m_behind = false;       // the layers shown are newer than the newest entry
    bool m_storeAllNext = false; // a snapshot of all three layers was lost: the next stores them
};

} // namespace ostrevo_editor
