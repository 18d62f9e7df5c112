/*
 * Keeps the undo and redo lists of snapshot entries and their files, while the snapshot writer
 * writes them in the background. Save hands a copy to the writer and leaves the entry pending.
 * Every operation runs settle first, which commits that entry (deleting the set-aside redo files
 * and trimming to depth) or withdraws it and restores the earlier lists. Undo and Redo load an
 * entry's result plus the newest full snapshot at or before it, and move entries only after the
 * load succeeds.
 */
#include "undo_redo.h"

#include "file_error.h"
#include "paths.h"
#include "toolkit_reasons.h"

#include <QFile>

#include <new>
#include <utility>

namespace ostrevo_editor {

namespace {

// The entry's snapshot number, from its tab-separated field 1; toLongLong gives 0 when that field
// is not a number.
qint64 numberOf(const QString &entry)
{
    return getFieldFromString(1, entry, QStringLiteral("\t")).toLongLong();
}

} // namespace

UndoRedo::UndoRedo(SaveBitmaps &writer, int depth) : m_writer(writer), m_depth(depth) {}

bool UndoRedo::changesAllLayers(const QString &command)
{
    static const QStringList commands{QStringLiteral("add_column"), QStringLiteral("del_column"),
                                      QStringLiteral("add_row"),    QStringLiteral("del_row"),
                                      QStringLiteral("acceleration"), QStringLiteral("gradient")};
    return commands.contains(command);
}

void UndoRedo::SetDir(const QString &folder)
{
    // No folder stays no folder: never the root, where the clean-up would delete others' files.
    m_folder = folder.isEmpty() ? QString() : addLastSlash(folder);
}

QString UndoRedo::fileOf(qint64 number, int layer) const
{
    return m_folder + QString::number(number) + QLatin1Char('-') + QString::number(layer) + QStringLiteral(".tmp");
}

void UndoRedo::Clear()
{
    // Waiting for the writer first keeps a file from being written while the folder is emptied;
    // taking its failure keeps a stale one out of the next settle.
    m_writer.waitIdle();
    m_writer.takeFailure();
    m_writer.dropSpares();
    m_pending = -1;
    m_pendingRedo.clear();
    m_behind = false;
    m_storeAllNext = false;
    // The folder is this editor's own: every snapshot file in it is ours.
    QStringList files;
    if (!m_folder.isEmpty())
        GetFilesFromDirectory(m_folder, QStringLiteral("*.tmp"), false, false, &files);
    for (const QString &file : files)
        QFile::remove(file);
    m_undo.clear();
    m_redo.clear();
    m_full.clear();
}

void UndoRedo::DelCommand(const QString &number)
{
    for (int i = 1; i <= 4; ++i) {
        const QString file = m_folder + number + QLatin1Char('-') + QString::number(i) + QStringLiteral(".tmp");
        if (QFile::exists(file))
            QFile::remove(file);
    }
}

void UndoRedo::DelRedo()
{
    for (const QString &entry : m_redo)
        if (!entry.isEmpty()) {
            DelCommand(QString::number(numberOf(entry)));
            m_full.remove(numberOf(entry));
        }
    m_redo.clear();
}

void UndoRedo::dropOldest()
{
    // Example: oldest entry 3 stores all layers and the next, 4, only its result: 3-2.tmp and
    // 3-3.tmp become 4-2.tmp and 4-3.tmp, so entry 4 can still be restored.
    const QString first = m_undo.takeFirst();
    if (first.isEmpty())
        return;
    const qint64 n = numberOf(first);
    if (!m_undo.isEmpty() && m_full.contains(n)) {
        const qint64 next = numberOf(m_undo.first());
        if (!m_full.contains(next)) {
            // Leftovers under the next entry's names go first, as QFile::rename does not replace
            // an existing file.
            QFile::remove(fileOf(next, 2));
            QFile::remove(fileOf(next, 3));
            // The next entry counts as full only when both renames worked; DelCommand below
            // removes whatever of n is left.
            if (QFile::rename(fileOf(n, 2), fileOf(next, 2)) && QFile::rename(fileOf(n, 3), fileOf(next, 3)))
                m_full.insert(next);
        }
    }
    DelCommand(QString::number(n));
    m_full.remove(n);
}

void UndoRedo::settle()
{
    // Files are deleted and renamed only while the writer holds none of them.
    m_writer.waitIdle();
    // The failure is taken even with nothing pending, so it cannot land on a later snapshot.
    const bool failed = m_writer.takeFailure();
    if (m_pending < 0)
        return;
    const qint64 n = std::exchange(m_pending, -1);
    // A failed write withdraws the entry: the set-aside redo list returns, a lost full snapshot
    // makes the next Save store all layers, and the shown layers count as newer than the newest
    // entry.
    if (failed) {
        if (!m_undo.isEmpty() && numberOf(m_undo.last()) == n)
            m_undo.removeLast();
        DelCommand(QString::number(n));
        m_storeAllNext = m_storeAllNext || m_full.contains(n);
        m_full.remove(n);
        m_redo = std::move(m_pendingRedo);
        m_pendingRedo.clear();
        m_behind = !m_undo.isEmpty();
        return;
    }
    // Every operation settles first, so the redo list is still empty since that Save.
    m_redo.swap(m_pendingRedo);
    DelRedo();
    // Trimming only after success keeps the oldest entry in place when a write fails.
    while (m_undo.size() > m_depth)
        dropOldest();
}

void UndoRedo::Save(const QString &command, const Layers &layers, bool storeAll)
{
    settle();
    // Kept copies of another size cannot take this snapshot: they go before the new copies
    // are made.
    m_writer.dropSpares(layers.result.size());
    storeAll = storeAll || m_storeAllNext;
    // Until the snapshot is in hand (its copies may fail for want of memory) the layers are
    // newer than the newest entry.
    m_behind = !m_undo.isEmpty();
    // The number rises before any copy is made, so a Save whose copy throws never reuses it.
    ++m_count;
    std::array<SaveBitmaps::Item, 3> items;
    items[0] = {snapshotCopy(layers.result, m_writer.takeSpare(0)), fileOf(m_count, 1)};
    if (storeAll) {
        items[1] = {snapshotCopy(layers.source, m_writer.takeSpare(1)), fileOf(m_count, 2)};
        items[2] = {snapshotCopy(layers.background, m_writer.takeSpare(2)), fileOf(m_count, 3)};
        m_full.insert(m_count);
    }
    // The redo entries are set aside until the writer has written this snapshot.
    m_pendingRedo = std::exchange(m_redo, QStringList());
    m_undo.append(command + QLatin1Char('\t') + QString::number(m_count));
    m_pending = m_count;
    m_storeAllNext = false;
    m_behind = false;
    m_writer.hand(std::move(items));
}

qint64 UndoRedo::newestFull(const QStringList &list, qsizetype index) const
{
    for (qsizetype i = index; i >= 0; --i) {
        const qint64 n = numberOf(list[i]);
        if (m_full.contains(n))
            return n;
    }
    return -1;
}

bool UndoRedo::load(qint64 number, qint64 fullNumber, Layers &out)
{
    m_error.clear();
    if (fullNumber < 0) {
        m_error = QStringLiteral("Нет снимка слоёв для отмены.");
        return false;
    }
    m_writer.waitIdle();
    try {
        // Read into a local triple and moved into out only when all three load at one size, so a
        // failure leaves out unchanged.
        Layers loaded;
        loaded.result = readSnapshotFile(fileOf(number, 1));
        loaded.source = readSnapshotFile(fileOf(fullNumber, 2));
        loaded.background = readSnapshotFile(fileOf(fullNumber, 3));
        if (loaded.source.size() != loaded.result.size() || loaded.background.size() != loaded.result.size())
            throw FileError(fileOf(number, 1), reasonText(Reason::SnapshotLayersDiffer));
        out = std::move(loaded);
        return true;
    } catch (const FileError &e) {
        m_error = QStringLiteral("Не удалось прочитать файл отмены: (%1)\n%2").arg(e.fileName(), e.reason());
    }
    return false;
}

UndoRedo::Outcome UndoRedo::Undo(Layers &layers)
{
    settle();
    // When the last Save was lost, the newest entry is the state before that change, so it is
    // restored without moving entries.
    if (m_behind) {
        // Back to the newest entry, the state before the change that could not be recorded.
        const qsizetype newest = m_undo.size() - 1;
        if (!load(numberOf(m_undo[newest]), newestFull(m_undo, newest), layers))
            return Outcome::Failed;
        m_behind = false;
        return Outcome::Restored;
    }
    if (m_undo.size() <= 1)
        return Outcome::Nothing;
    // The newest entry is the state shown. Example: for entries 1, 2, 3 this loads 2 and moves 3
    // to the front of the redo list.
    const qsizetype target = m_undo.size() - 2;
    if (!load(numberOf(m_undo[target]), newestFull(m_undo, target), layers))
        return Outcome::Failed;
    m_redo.prepend(m_undo.takeLast());
    return Outcome::Restored;
}

UndoRedo::Outcome UndoRedo::Redo(Layers &layers)
{
    settle();
    if (m_redo.isEmpty())
        return Outcome::Nothing;
    const qint64 n = numberOf(m_redo.first());
    // A redo entry lacking source and background uses the newest full entry of the undo list,
    // whose last entry is the one it followed.
    const qint64 full = m_full.contains(n) ? n : newestFull(m_undo, m_undo.size() - 1);
    if (!load(n, full, layers))
        return Outcome::Failed;
    m_undo.append(m_redo.takeFirst());
    m_behind = false;
    return Outcome::Restored;
}

} // namespace ostrevo_editor
