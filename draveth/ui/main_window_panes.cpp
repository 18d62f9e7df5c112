// The two folder panes of Draveth's window: folder trees, thumbnail grids, preview on a click,
// conversion on a double-click, renaming and deleting.
#include "main_window.h"

#include "draveth_widgets.h"
#include "file_error.h"
#include "pane_rules.h"
#include "paths.h"
#include "picture_files.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QSplitter>
#include <QStackedLayout>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace draveth {

namespace {

// Where the tree shows a pane's folder: the folder as the user named it (links and all), made
// absolute. A "." or ".." in the name is applied as the file system applies it, after the
// link before it, which the tree's own spelling would not do.
QString treePlace(const QString &folder)
{
    // A relative name is taken against the process's current directory, so "photos" with /home/me
    // current becomes /home/me/photos.
    const QString absolute = QDir::isAbsolutePath(folder) ? folder : QDir::current().filePath(folder);
    // Empty parts from doubled or trailing slashes are skipped, and only whole "." or ".." parts
    // count: a folder named "..old" is no reason to resolve.
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.contains(QLatin1String(".")) || parts.contains(QLatin1String("..")))
        return resolvedPath(folder);
    // With no dot parts, cleanPath only merges doubled slashes and drops a trailing one, so links
    // stay as the user spelled them.
    return QDir::cleanPath(absolute);
}

} // namespace

QWidget *TForm1::buildPanes()
{
    // Shared by both trees; only folders and drives are listed, without the "." and ".." entries.
    folders_ = new QFileSystemModel(this);
    folders_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    folders_->setRootPath(QStringLiteral("/"));
    // The model reads folders in the background: once the way to a pane's folder is read, the
    // tree shows the folder.
    connect(folders_, &QFileSystemModel::directoryLoaded, this, [this](const QString &loaded) {
        // Runs for each folder the model finishes reading, so a deep pane folder is marked and
        // scrolled to again as each folder on the way to it arrives.
        for (Pane &p : panes_) {
            const QString place = treePlace(p.folder);
            // Panes with no folder are skipped, as are panes whose place does not lie under the
            // folder just read; the slash added to the place lets the read folder itself match.
            if (!p.tree || p.folder.isEmpty() || !(place + QLatin1Char('/')).startsWith(addLastSlash(loaded)))
                continue;
            const QModelIndex index = folders_->index(place);
            if (index.isValid() && p.tree->currentIndex() != index) {
                // Blocked so that marking the folder is not taken for a choice of the user's,
                // which would set the folder to the tree's spelling and reload the pane.
                const QSignalBlocker block(p.tree->selectionModel());
                p.tree->setCurrentIndex(index);
            }
            p.tree->scrollTo(index, QAbstractItemView::PositionAtCenter);
        }
    });
    // Connected before the trees take the model, so that the flag is up before they move their
    // current items away from a removed folder (its end is connected after them, below).
    connect(folders_, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { foldersRemoving_ = true; });

    // The grids' menu; its keys act only while a grid has the focus (Del in a text field deletes
    // text, never files).
    PopupMenu1 = new QMenu(this);
    // One row per grid action: the member that receives the action, its caption, its key and the
    // handler it calls.
    struct Item
    {
        QAction **action;
        const char *text;
        QKeySequence key;
        void (TForm1::*handler)();
    } items[] = {
        {&N7, "Обновить", QKeySequence(Qt::Key_F5), &TForm1::N7Click},
        {&N27, "Переименовать", QKeySequence(Qt::Key_F2), &TForm1::N27Click},
        {&N25, "Удалить", QKeySequence(Qt::Key_Delete), &TForm1::N25Click},
        {&N28, "Удалить все", QKeySequence(Qt::CTRL | Qt::Key_Delete), &TForm1::N28Click},
    };
    for (const Item &item : items) {
        *item.action = PopupMenu1->addAction(QString::fromUtf8(item.text), this, item.handler);
        (*item.action)->setShortcut(item.key);
        (*item.action)->setShortcutContext(Qt::WidgetShortcut);
    }

    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(2, 2, 2, 2);
    // Both panes stretch alike and share the height equally; buildPane reads SI1, SI2, Image1,
    // Image2 and StatusPanel, so those must exist before buildPanes runs.
    l->addWidget(buildPane(0, QStringLiteral("Фотографии")), 1);
    l->addWidget(buildPane(1, QStringLiteral("Рисунки")), 1);
    // A pane keeps its folder when the folder goes: the grid stays empty, and the tree marks
    // the folder again, or nothing, instead of the neighbour it moved to.
    connect(folders_, &QAbstractItemModel::rowsRemoved, this, [this] {
        // The trees have already moved their current items by now; the flag is cleared so that
        // later moves count as the user's again.
        foldersRemoving_ = false;
        for (Pane &p : panes_) {
            // A removed folder gives an invalid index, and setting it leaves the tree with no
            // current item.
            const QModelIndex index = folders_->index(treePlace(p.folder));
            if (p.tree->currentIndex() != index) {
                const QSignalBlocker block(p.tree->selectionModel());
                p.tree->setCurrentIndex(index);
            }
        }
    });
    return w;
}

QWidget *TForm1::buildPane(int index, const QString &caption)
{
    Pane &p = panes_[index];
    auto *box = new QGroupBox(caption);
    (index == 0 ? PhotoPane : DrawingPane) = box;
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(2, 2, 2, 2);
    auto *split = new QSplitter(Qt::Horizontal);
    l->addWidget(split);

    p.tree = new QTreeView;
    p.tree->setModel(folders_);
    // Only the name column is kept; the model's size, type and date columns are hidden.
    for (int c = 1; c < folders_->columnCount(); ++c)
        p.tree->hideColumn(c);
    p.tree->setHeaderHidden(true);
    p.tree->setMinimumWidth(120);
    split->addWidget(p.tree);

    p.grid = new ThumbnailGrid;
    // The grid holds the menu's actions so that their widget-scoped shortcuts fire while that grid
    // has the focus; PopupMenu1 must be filled before this.
    p.grid->addActions(PopupMenu1->actions());
    p.grid->setContextMenuPolicy(Qt::CustomContextMenu);
    split->addWidget(p.grid);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({200, 600});

    // A child of the grid's viewport, so the cell rectangles used to place it need no mapping.
    p.edit = new QLineEdit(p.grid->viewport());
    p.edit->hide();
    // Lets eventFilter catch Return, Escape and the loss of focus for renaming.
    p.edit->installEventFilter(this);

    p.watcher = index == 0 ? SI1.get() : SI2.get();
    // The reload timer polls the watcher every second; the repaint timer is started only after a
    // successful reload and stops itself on its first timeout.
    p.reload = new QTimer(this);
    p.reload->setInterval(1000);
    p.repaint = new QTimer(this);
    p.repaint->setInterval(500);
    p.busy = index == 0 ? &BUSY : &BUSY2;
    p.view = index == 0 ? Image1 : Image2;
    p.shown = index == 0 ? &ShowFileName1 : &ShowFileName2;
    p.status = StatusPanel[index];
    p.statusText = index == 0 ? QStringLiteral("Фотографий в каталоге: ") : QStringLiteral("Рисунков в каталоге: ");

    if (index == 0) {
        DirectoryListBox1 = p.tree;
        DrawGrid1 = p.grid;
        Edit6 = p.edit;
        Timer1 = p.reload;
        Timer2 = p.repaint;
    } else {
        DirectoryListBox2 = p.tree;
        DrawGrid2 = p.grid;
        Edit7 = p.edit;
        Timer3 = p.reload;
        Timer4 = p.repaint;
    }

    connect(p.tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this, index](const QModelIndex &current) {
                if (foldersRemoving_)
                    return; // only the user's own choice changes the pane's folder
                const QString dir = folders_->filePath(current);
                // Compared with the normalised place, so marking the same folder under the tree's
                // spelling (a relative name made absolute, say) leaves the pane's own spelling
                // alone.
                if (!dir.isEmpty() && dir != treePlace(panes_[index].folder)) {
                    panes_[index].folder = dir;
                    folderChanged(index);
                }
            });
    connect(p.reload, &QTimer::timeout, this, [this, index] { reloadPane(index); });
    connect(p.repaint, &QTimer::timeout, this, [this, index] { repaintPane(index); });
    connect(p.grid, &ThumbnailGrid::clicked, this, [this, index] { gridClick(index); });
    connect(p.grid, &ThumbnailGrid::resized, this, [this, index] { paneGeometry(index); });
    // Remembered so the menu's actions still know their pane when the grid has lost the focus.
    connect(p.grid, &ThumbnailGrid::focused, this, [this, index] { lastFocusedPane_ = index; });
    connect(p.grid, &QWidget::customContextMenuRequested, this, [this, index](QPoint pos) {
        lastFocusedPane_ = index;
        PopupMenu1->popup(panes_[index].grid->viewport()->mapToGlobal(pos));
    });
    // Only the photo pane converts on a double-click.
    if (index == 0)
        connect(p.grid, &ThumbnailGrid::doubleClicked, this, &TForm1::DrawGrid1DblClick);
    p.grid->onDrawCell = [this, index](QPainter &painter, int col, int row, const QRect &rect) {
        drawCell(index, painter, col, row, rect);
    };
    p.reload->start();
    return box;
}

void TForm1::setPaneFolder(int pane, const QString &dir)
{
    Pane &p = panes_[pane];
    // Kept as the user named it: the settings file gets it back as it was given.
    p.folder = dir;
    // The index is invalid while the model has not yet read the way to the folder; the
    // directoryLoaded handler marks the folder later.
    const QModelIndex index = folders_->index(treePlace(p.folder));
    {
        // Blocked so that currentChanged does not run folderChanged a second time on top of the
        // call below.
        const QSignalBlocker block(p.tree->selectionModel());
        p.tree->setCurrentIndex(index);
    }
    p.tree->scrollTo(index, QAbstractItemView::PositionAtCenter);
    folderChanged(pane);
}

QString TForm1::paneFolder(int pane) const
{
    return panes_[pane].folder;
}

void TForm1::folderChanged(int pane)
{
    Pane &p = panes_[pane];
    p.watcher->SetDirectory(p.folder);
    p.view->setPicture(QImage());
    // Reloaded at once rather than at the next tick of the one-second timer.
    reloadPane(pane);
}

void TForm1::reloadPane(int pane)
{
    Pane &p = panes_[pane];
    // The flag keeps a second reload of the same pane from starting while one is still running.
    if (*p.busy)
        return;
    *p.busy = true;
    if (p.watcher->Reload()) {
        // The watcher has woken its workers.
        p.repaint->start();
        paneGeometry(pane);
    }
    *p.busy = false;
}

void TForm1::repaintPane(int pane)
{
    panes_[pane].grid->repaintCells();
    panes_[pane].repaint->stop();
}

void TForm1::paneGeometry(int pane)
{
    Pane &p = panes_[pane];
    p.status->setText(p.statusText + QString::number(p.watcher->Count()));
    const GridGeometry g = gridGeometry(p.grid->width(), p.watcher->Size(), p.watcher->Count());
    p.grid->setCells(g.columns, g.rows, g.columnWidth, g.rowHeight);
}

void TForm1::drawCell(int pane, QPainter &painter, int col, int row, const QRect &r)
{
    const Pane &p = panes_[pane];
    painter.fillRect(r, QColor(50, 50, 50));
    // Cells are numbered row by row: with 4 columns, column 1 of row 2 is entry 9.
    const int i = col + row * p.grid->ColCount();
    const SpyImages &si = *p.watcher;
    // Cells past the last file, and all cells while the watcher reloads, stay plain grey.
    if (i >= si.Count() || si.Reloading())
        return;
    const int s = si.Size();
    const QImage cell = si.Cell(i);
    // Only the top s pixels wide and the cell height less two text lines are drawn, leaving the
    // bottom of the cell for the name and info lines.
    if (!cell.isNull())
        painter.drawImage(QRect(r.left(), r.top(), s, r.height() - 2 * kTextLine), cell,
                          QRect(0, 0, s, r.height() - 2 * kTextLine));
    QFont font = painter.font();
    font.setPointSize(8);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QFontMetrics metrics(font);
    const QString lines[2] = {without_extension(get_file_name(si.Path(i))), si.Info(i)};
    for (int k = 0; k < 2; ++k) {
        const QString &text = lines[k];
        const QRect line(r.left(), r.bottom() + 1 - (2 - k) * kTextLine, r.width(), kTextLine);
        painter.save();
        // Clipped so a long name does not spill into the neighbouring cell; save and restore keep
        // the clip from reaching the next line.
        painter.setClipRect(line);
        painter.drawText(QPoint(textLeft(r.left(), s, metrics.horizontalAdvance(text)),
                                line.top() + (kTextLine + metrics.ascent() - metrics.descent()) / 2),
                         text);
        painter.restore();
    }
}

int TForm1::currentEntry(int pane) const
{
    const ThumbnailGrid *g = panes_[pane].grid;
    const int i = g->Row() * g->ColCount() + g->Col();
    // The last row can hold empty cells, which give -1.
    return i < panes_[pane].watcher->Count() ? i : -1;
}

bool TForm1::showFile(int pane, const QString &path)
{
    Pane &p = panes_[pane];
    QImage picture;
    try {
        // An unreadable file gives false with no message; only a FileError is shown to the user.
        if (!read_bitmap(picture, path))
            return false;
    } catch (const FileError &e) {
        message(QString::fromLocal8Bit(e.what()));
        return false;
    }
    p.view->setPicture(picture);
    *p.shown = path;
    if (pane == 0) {
        loadedPhoto_ = path;
        // Any selected band belonged to the previous photo.
        Image1->hideBand();
    }
    // Requires GroupBox11's layout to be the preview's QStackedLayout holding this pane's view.
    static_cast<QStackedLayout *>(GroupBox11->layout())->setCurrentWidget(p.view);
    GroupBox11->setTitle(QStringLiteral("Просмотр: ") + path);
    return true;
}

void TForm1::gridClick(int pane)
{
    const int i = currentEntry(pane);
    if (i >= 0)
        showFile(pane, panes_[pane].watcher->Path(i));
}

void TForm1::DrawGrid1DblClick()
{
    const int i = currentEntry(0);
    // The conversion runs only when the photo was read and is now in the preview.
    if (i >= 0 && showFile(0, SI1->Path(i)))
        N23Click();
}

int TForm1::focusedPane() const
{
    for (int k = 0; k < 2; ++k)
        if (panes_[k].grid->hasFocus())
            return k;
    return lastFocusedPane_;
}

void TForm1::N7Click()
{
    // Only repaints the cells; the file list is not read again.
    panes_[focusedPane()].grid->repaintCells();
}

void TForm1::N27Click()
{
    const int pane = focusedPane();
    Pane &p = panes_[pane];
    const int i = currentEntry(pane);
    if (i < 0)
        return;
    *p.shown = p.watcher->Path(i);
    const QRect cell = p.grid->cellRect(p.grid->Col(), p.grid->Row());
    // Placed over the text lines under the thumbnail, which start about s pixels below the cell's
    // top.
    p.edit->setGeometry(cell.left() + 7, cell.top() + p.watcher->Size() - 2, cell.width() - 4,
                        p.edit->sizeHint().height());
    const QString name = get_file_name(*p.shown);
    // The extension is left out only when a dot follows the first character, so a name like
    // ".notes" is shown whole.
    p.edit->setText(name.lastIndexOf(QLatin1Char('.')) > 0 ? without_extension(name) : name);
    p.renameCancelled = false;
    p.edit->show();
    p.edit->selectAll();
    p.edit->setFocus();
}

void TForm1::renameExit(int pane)
{
    Pane &p = panes_[pane];
    // A hidden field means the rename has ended already, so a focus loss after Escape or after a
    // commit does nothing.
    if (!p.edit->isVisible())
        return;
    const QString oldPath = *p.shown;
    // Hidden before the grid takes the focus: the field's focus loss re-enters this method and
    // must find it hidden, or the file would be renamed twice.
    p.edit->hide();
    p.grid->setFocus();
    QString newPath;
    if (renameKeepingExtension(oldPath, p.edit->text(), &newPath) == RenameResult::Renamed) {
        *p.shown = newPath;
        // The drawing made from the photo then takes the photo's new name.
        if (pane == 0 && loadedPhoto_ == oldPath)
            loadedPhoto_ = newPath;
    }
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    for (int k = 0; k < 2; ++k) {
        Pane &p = panes_[k];
        if (watched != p.edit)
            continue;
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                renameExit(k);
                // Consumed so the key does not reach the field after it is hidden.
                return true;
            }
            if (key == Qt::Key_Escape) {
                // Hidden without renaming: the focus leaving the hidden field must not rename.
                p.edit->hide();
                p.grid->setFocus();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // Losing the focus commits the rename; the event still goes on to the base class.
            renameExit(k);
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::N25Click()
{
    const int pane = focusedPane();
    const int i = currentEntry(pane);
    if (i < 0)
        return;
    // The file as listed when the question is asked, whatever the reloads do meanwhile.
    const QString path = panes_[pane].watcher->Path(i);
    if (askYesNo(QStringLiteral("Подтвердите удаление файла"), QStringLiteral("Удалить файл?")))
        deleteFiles({path});
}

void TForm1::N28Click()
{
    const SpyImages &si = *panes_[focusedPane()].watcher;
    QStringList paths;
    // Paths are gathered before the question, from the last entry to the first; in an empty folder
    // the list stays empty but the question is still asked.
    for (int i = si.Count() - 1; i >= 0; --i)
        paths.append(si.Path(i));
    if (askYesNo(QStringLiteral("Подтвердите удаление файлов"), QStringLiteral("Удалить все файлы?")))
        deleteFiles(paths);
}

void TForm1::ComboBox5Exit()
{
    const int size = fieldValue(ComboBox5->currentText(), 100, kIconSizeMin, kIconSizeMax);
    // The field is rewritten with the value fieldValue gave, so it shows the size both watchers
    // take.
    ComboBox5->setEditText(QString::number(size));
    SI1->SetSize(size);
    SI2->SetSize(size);
}

} // namespace draveth
