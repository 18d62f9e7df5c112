/*
 * Keeps the open triple's layers together with the undo history, the snapshot writer and the
 * eraser worker, and orders their use. Every path that reads or replaces the layers as a whole
 * first calls m_eraser.setLayers(nullptr, ...), so the eraser paints its queued points before
 * anyone else touches them. Between beginStroke and endStroke the eraser holds pointers into
 * m_layers instead. open restarts the history with a first snapshot; tools change layers through
 * editLayers and are then recorded by snapshot. The pixel-edit session keeps m_pixelStart, which
 * every other change clears.
 */
#include "strip_document.h"

#include "bitmap.h"
#include "platform.h"

#include <new>

namespace ostrevo_editor {

StripDocument::StripDocument(const QString &workFolder, QObject *parent) : QObject(parent)
{
    // Queued, so a failure reported from the writer's thread reaches workerMessage on the
    // receiver's thread.
    connect(&m_writer, &SaveBitmaps::writeFailed, this, &StripDocument::workerMessage, Qt::QueuedConnection);
    if (!m_folder.create(workFolder)) {
        const QString reason = m_folder.errorText();
        const QString fallback = userTempFolder(QStringLiteral("Zirn"));
        // The fallback is tried only when it differs from workFolder. If both attempts fail,
        // path() stays "" and the history is handed that empty folder.
        if (fallback != workFolder && m_folder.create(fallback))
            m_folderMessage = QStringLiteral("Рабочий каталог недоступен: (%1)\n%2\nФайлы отмены хранятся в %3")
                                  .arg(workFolder, reason, fallback);
        else
            m_folderMessage = QStringLiteral("Рабочий каталог недоступен: (%1)\n%2\nОтмена и повтор работать не будут.")
                                  .arg(workFolder, reason);
    }
    m_undo.SetDir(m_folder.path());
}

StripDocument::~StripDocument()
{
    // The eraser is released before the writer is drained. m_folder, declared first, is destroyed
    // last, so the folder goes only after the writer and the history are gone.
    m_eraser.setLayers(nullptr, nullptr, nullptr);
    m_writer.waitIdle();
}

Layers &StripDocument::editLayers()
{
    // The eraser lets go of the layers (after its queued points) before anyone changes them.
    m_eraser.setLayers(nullptr, nullptr, nullptr);
    // Any change made through here counts as a change by something other than the pixel editor, so
    // a later revertPixelEdit cannot go back past it.
    m_pixelStart = QImage();
    return m_layers;
}

Layers &StripDocument::editLayersToResize()
{
    Layers &layers = editLayers();
    m_writer.waitIdle();
    // The writer must be idle first, or the spare copies it is still using could not be dropped.
    m_writer.dropSpares();
    return layers;
}

void StripDocument::replaceLayers(Layers layers)
{
    m_eraser.setLayers(nullptr, nullptr, nullptr); // waits for queued points
    m_pixelStart = QImage();
    m_layers = std::move(layers);
}

void StripDocument::beginPixelEdit()
{
    // A session begins only when a triple is loaded.
    m_pixelEdit = m_loaded;
    m_pixelStart = QImage();
}

Layers &StripDocument::pixelEditLayers()
{
    m_eraser.setLayers(nullptr, nullptr, nullptr);
    // Shared until the first paint detaches the result from it.
    if (m_pixelEdit && m_pixelStart.isNull())
        m_pixelStart = m_layers.result;
    return m_layers;
}

void StripDocument::revertPixelEdit()
{
    m_eraser.setLayers(nullptr, nullptr, nullptr);
    // The result is restored only when the kept picture still has the result's present size.
    if (m_pixelEdit && !m_pixelStart.isNull() && m_pixelStart.size() == m_layers.result.size())
        m_layers.result = m_pixelStart;
    endPixelEdit();
}

void StripDocument::endPixelEdit()
{
    m_pixelEdit = false;
    m_pixelStart = QImage();
}

bool StripDocument::open(const QString &resultFile, QStringList &messages)
{
    OpenedTriple opened = loadTriple(resultFile);
    messages = opened.messages;
    if (!opened.ok)
        return false;
    replaceLayers(std::move(opened.layers));
    m_loaded = true;
    m_undo.Clear();
    m_allChanged = false;
    // The first snapshot records the freshly opened triple, so the history starts from it.
    snapshot(QStringLiteral("del_row"));
    return true;
}

QString StripDocument::save(const TripleNames &names)
{
    // Saving reads the layers and changes nothing: the eraser finishes its queued points, and
    // the pixel editor keeps the state it began on.
    m_eraser.setLayers(nullptr, nullptr, nullptr);
    const QString problem = checkSave(m_layers, names);
    if (!problem.isEmpty())
        return problem;
    return saveTriple(m_layers, names);
}

void StripDocument::mirror()
{
    if (!m_loaded)
        return;
    // editLayers also drops m_pixelStart, as mirroring is a change made outside the pixel editor.
    Layers &layers = editLayers();
    // All three are mirrored aside first, so the layers never disagree.
    Layers mirrored;
    try {
        bitmapMirrorVert(layers.result, mirrored.result);
        bitmapMirrorVert(layers.source, mirrored.source);
        bitmapMirrorVert(layers.background, mirrored.background);
    } catch (const std::bad_alloc &) {
        mirrored = Layers();
    }
    // A failed mirror leaves a null or differently sized image, and the bad_alloc path resets all
    // three images, so both cases are caught by this size check and the layers stay as they were.
    if (mirrored.result.size() != layers.result.size() || mirrored.source.size() != layers.result.size()
        || mirrored.background.size() != layers.result.size()) {
        emit workerMessage(QStringLiteral("Недостаточно памяти для отражения."));
        return;
    }
    layers = std::move(mirrored);
    // No snapshot is taken here; the flag makes the next one store all three layers.
    m_allChanged = true;
}

void StripDocument::snapshot(const QString &command)
{
    if (!m_loaded || m_undo.dir().isEmpty())
        return;
    const Layers &layers = editLayers();
    // The flag is cleared only after Save returns; after bad_alloc it stays set, so the next
    // snapshot again tries to store all layers.
    const bool storeAll = m_allChanged || UndoRedo::changesAllLayers(command);
    try {
        m_undo.Save(command, layers, storeAll);
        if (storeAll)
            m_allChanged = false;
    } catch (const std::bad_alloc &) {
        emit workerMessage(QStringLiteral("Недостаточно памяти для снимка отмены."));
    }
}

UndoRedo::Outcome StripDocument::undo()
{
    if (!m_loaded)
        return UndoRedo::Outcome::Nothing;
    Layers restored;
    // The eraser must finish before the restored layers replace the ones it paints on.
    m_eraser.drain();
    const UndoRedo::Outcome outcome = m_undo.Undo(restored);
    if (outcome == UndoRedo::Outcome::Restored) {
        replaceLayers(std::move(restored));
        // The restored layers are a stored state, so nothing is pending for the next snapshot.
        m_allChanged = false;
    }
    return outcome;
}

UndoRedo::Outcome StripDocument::redo()
{
    if (!m_loaded)
        return UndoRedo::Outcome::Nothing;
    Layers restored;
    m_eraser.drain();
    const UndoRedo::Outcome outcome = m_undo.Redo(restored);
    if (outcome == UndoRedo::Outcome::Restored) {
        replaceLayers(std::move(restored));
        m_allChanged = false;
    }
    return outcome;
}

void StripDocument::beginStroke()
{
    m_pixelStart = QImage(); // the eraser writes the result from its own thread
    if (m_loaded)
        m_eraser.setLayers(&m_layers.result, &m_layers.source, &m_layers.background);
}

void StripDocument::addPoint(int x, int y, EraserMode mode, int opacity, std::shared_ptr<const Brush> brush)
{
    m_eraser.post({x, y, mode, opacity, std::move(brush)});
}

void StripDocument::endStroke(const QString &command)
{
    // This drains the stroke's queued points and takes the layers back from the eraser before they
    // are recorded.
    editLayers();
    snapshot(command);
}

} // namespace ostrevo_editor
