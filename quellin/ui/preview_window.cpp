/*
 * The preview window keeps a picture in the middle of a Surface widget that paints it with dotted
 * area lines and passes mouse, leave, click and context-menu events back to TForm3. FormMouseMove
 * turns the pointer's offset from the picture's centre into a grid cell. Entering a new cell swaps
 * m_face for that cell's rendered picture, framed by the chosen border, and draws the chances for
 * its sound and its hint bubble (Memo1). Arrow keys reach FormKeyDown through keyPressEvent and
 * through an event filter on the surface. They edit the current cell in the shared GridModel and
 * report it through cellEditedElsewhere, and the rescale worker's Show signal makes a visible
 * preview take the freshly rendered face.
 */
#include "preview_window.h"

#include "caption_tables.h"
#include "captions.h"
#include "cell_render.h"
#include "colour_ref.h"
#include "main_window.h"
#include "preview_geometry.h"
#include "rescale_images.h"
#include "sound_player.h"
#include "plain_text.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QRandomGenerator>
#include <QStatusBar>
#include <QToolTip>

namespace quellin {

namespace {

// Index 0 is English and 1 is Russian, picked by the language in Image1Click and showBalloon; the
// three kHelp rows are the tips shown on successive clicks.
const char *const kHelpTitle[] = {"Help", "Совет"};
const char *const kHelp[][2] = {
    {"Use cursor keys for shift image", "Используйте клавиши перемещения курсора для сдвига изображения"},
    {"Use Shift + cursor keys for move current hint", "Используйте Shift + клавиши перемещения курсора для перемещения подсказки"},
    {"Use Ctrl + cursor keys for change size of current hint",
     "Используйте Ctrl + клавиши перемещения курсора для изменения размеров подсказки"},
};

} // namespace

// The window's client area: the area lines and the picture are painted here, and the mouse
// is followed over all of it.
class TForm3::Surface : public QWidget
{
public:
    // Mouse tracking makes moves arrive with no button pressed, and StrongFocus lets the surface
    // take the keyboard focus the arrow keys need.
    explicit Surface(TForm3 *form) : QWidget(form), m_form(form)
    {
        setObjectName(QStringLiteral("Surface"));
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        setAutoFillBackground(true);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        m_form->FormPaint(painter);
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        const QPoint pos = event->position().toPoint();
        const bool over = m_form->m_picture.contains(pos);
        // Leaving the picture rectangle while still on the surface hides a showing help balloon,
        // just as leaving the surface does.
        if (m_form->m_overPicture && !over)
            m_form->Image1MouseLeave();
        m_form->m_overPicture = over;
        m_form->FormMouseMove(pos);
    }
    void leaveEvent(QEvent *) override
    {
        if (m_form->m_overPicture)
            m_form->Image1MouseLeave();
        m_form->m_overPicture = false;
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Only a left-button release inside the picture steps through the help tips.
        if (event->button() == Qt::LeftButton && m_form->m_picture.contains(event->position().toPoint()))
            m_form->Image1Click();
    }
    void contextMenuEvent(QContextMenuEvent *event) override { m_form->PopupMenu1->popup(event->globalPos()); }

private:
    TForm3 *m_form;
};

// m_random starts as the global generator; setRandom can replace it so the sound and hint chances
// become predictable.
TForm3::TForm3(TForm1 *main)
    : QMainWindow(main), m_main(main), m_model(main->model()), m_surface(new Surface(this)),
      m_random([] { return QRandomGenerator::global()->generate(); })
{
    setWindowTitle(QStringLiteral("Preview result"));
    setCentralWidget(m_surface);
    Memo1 = new QLabel(m_surface);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setWordWrap(true);
    Memo1->setAutoFillBackground(true);
    // Without this the bubble would swallow move events over its area, and the face would stop
    // following the pointer there.
    Memo1->setAttribute(Qt::WA_TransparentForMouseEvents);
    Memo1->setTextFormat(Qt::PlainText);
    Memo1->setMargin(3);
    Memo1->hide();

    PopupMenu1 = new QMenu(this);
    Refresh1 = PopupMenu1->addAction(QStringLiteral("Refresh"), this, &TForm3::Refresh1Click);
    Refresh1->setObjectName(QStringLiteral("Refresh1"));
    Export1 = PopupMenu1->addAction(QStringLiteral("Export"), this, &TForm3::Export1Click);
    Export1->setObjectName(QStringLiteral("Export1"));

    // The first two panels are fixed and centred for the mouse and table coordinates; the 0 width
    // gives the third stretch 1, so it takes the rest of the bar.
    const int widths[] = {200, 150, 0};
    for (int k = 0; k < 3; ++k) {
        m_panels[k] = new QLabel(this);
        m_panels[k]->setObjectName(QStringLiteral("StatusPanel%1").arg(k));
        if (widths[k]) {
            m_panels[k]->setFixedWidth(widths[k]);
            m_panels[k]->setAlignment(Qt::AlignCenter);
        }
        statusBar()->addWidget(m_panels[k], widths[k] ? 0 : 1);
    }
    m_surface->installEventFilter(this);
    // Pictures rendered anew (cell size, crop, rotation changed) reach the preview.
    connect(main->worker(), &ReScaleImages::Show, this, [this] {
        // A hidden preview ignores the signal and picks up the face when showPreview calls
        // takeFace.
        if (isVisible())
            takeFace();
    });
    resize(900, 700);
}

void TForm3::setLanguage(Language language)
{
    applyCaptions(this, kPreviewCaptions, language);
}

void TForm3::showPreview()
{
    show();
    takeFace();
    FormResize();
    raise();
    activateWindow();
    // Focus goes to the surface so the arrow keys act at once.
    m_surface->setFocus();
}

void TForm3::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TForm3::FormResize()
{
    const GridSettings &s = m_model.data.settings;
    // Centred in the area the window shows, which is what the user sees as its middle.
    m_picture = QRect((m_surface->width() - s.width) / 2, (m_surface->height() - s.height) / 2, s.width, s.height);
    // A bubble that shows moves with the picture; it is not drawn for again.
    if (Memo1->isVisible())
        Memo1->setGeometry(previewHintRect(m_picture, m_model.data.cells[Current]));
    m_surface->update();
}

void TForm3::FormPaint(QPainter &painter)
{
    const GridSettings &s = m_model.data.settings;
    // An empty cell leaves the middle blank, but the area lines are still drawn.
    if (!m_face.isNull())
        painter.drawImage(m_picture.topLeft(), m_face);
    QPen pen(QColor(200, 200, 200));
    pen.setStyle(Qt::DotLine);
    painter.setPen(pen);
    const int w = m_surface->width(), h = m_surface->height();
    // The lines come from the settings offset by the picture's corner and span the whole surface.
    for (int x : previewColumnLines(s, m_picture.left()))
        painter.drawLine(x, 0, x, h);
    for (int y : previewRowLines(s, m_picture.top()))
        painter.drawLine(0, y, w, y);
}

void TForm3::FormMouseMove(QPoint pos)
{
    const GridSettings &s = m_model.data.settings;
    // Example: a picture at (300,225) sized 300x200 with the pointer at (460,330) gives dx =
    // 460-300-150 = 10 and dy = 330-225-100 = 5.
    const int dx = pos.x() - m_picture.left() - m_picture.width() / 2;
    const int dy = pos.y() - m_picture.top() - m_picture.height() / 2;
    const Language lang = m_main->language();
    m_panels[0]->setText(inLanguage(lang, "Mouse coords: (", "Координаты мыши: (") + QString::number(dx)
                         + QLatin1Char(',') + QString::number(dy) + QLatin1Char(')'));
    const QPoint cell = previewCell(s, dx, dy);
    // Moves within the same cell stop here, so the sound is not restarted and the hint chance is
    // not drawn again on every pixel.
    if (cell.x() == MM && cell.y() == NN)
        return;
    m_panels[1]->setText(inLanguage(lang, "Table coords: (", "Таблица: (") + QString::number(cell.x())
                         + QLatin1Char(',') + QString::number(cell.y()) + QLatin1Char(')'));
    // cellIndex takes the row (y) first and the column (x) second.
    Current = cellIndex(cell.y(), cell.x());
    const Cell &c = m_model.data.cells[Current];
    MM = cell.x();
    NN = cell.y();
    if (c.picName.isEmpty()) {
        // The cell left is no longer shown: neither is its hint. Its sound plays on.
        m_face = QImage();
        m_surface->update();
        Memo1->hide();
        return;
    }
    m_face = m_model.face(Current);
    showFace();

    SoundPlayer *sound = m_main->sound();
    // The sound is stopped before the draw, so the previous cell's sound ends even when this
    // cell's chance fails.
    sound->stop();
    // The volume is a percentage, so 75 becomes 0.75.
    sound->setVolume(c.volume * 0.01);
    // Playing needs a winning draw, a sound name and an existing file.
    if (chanceComesUp(m_random(), c.probability) && !c.soundName.isEmpty() && QFileInfo(c.soundName).isFile())
        sound->play(c.soundName);
    Drawhint1Click();
}

// Unlike FormMouseMove, this leaves the sound and the hint alone.
void TForm3::takeFace()
{
    // The last cell shown, as the grid has it now.
    m_face = m_model.data.cells[Current].picName.isEmpty() ? QImage() : m_model.face(Current);
    showFace();
}

void TForm3::showFace()
{
    const GridSettings &s = m_model.data.settings;
    // The border index is clamped to 0..kBorderCount-1, so an out-of-range setting uses the first
    // or last border. No border is drawn when noBorder is set or the borders failed to load.
    if (!m_face.isNull() && !s.noBorder && m_main->borders()) {
        const Border &border = (*m_main->borders())[size_t(std::clamp(s.border, 0, kBorderCount - 1))];
        bitmapSetBorder(m_face, border.picture, border.mask);
    }
    m_surface->update();
}

void TForm3::Drawhint1Click()
{
    const Cell &c = m_model.data.cells[Current];
    // The chance is drawn anew on each call, so a hint that was showing can vanish after an arrow
    // key.
    if (c.hintText.isEmpty() || !chanceComesUp(m_random(), c.hintProbability)) {
        Memo1->hide();
        return;
    }
    const HintStyleRecord &style = m_model.data.styles[c.hintStyle];
    Memo1->setGeometry(previewHintRect(m_picture, c));
    Memo1->setText(shownHintText(c.hintText));
    QPalette palette = Memo1->palette();
    palette.setColor(QPalette::Window, colourFromRef(quint32(style.background)));
    palette.setColor(QPalette::WindowText, colourFromRef(quint32(style.colour)));
    Memo1->setPalette(palette);
    QFont font(style.fontName);
    // The font size is kept at 1 point or more, because setPointSize needs a positive value.
    font.setPointSize(std::max(1, style.size));
    font.setBold(style.bold);
    font.setItalic(style.italic);
    Memo1->setFont(font);
    const int align = hintAlignIndex(style.align);
    // Alignment index 0 is left, 2 is right and any other value centres; the text always sits at
    // the top.
    Memo1->setAlignment((align == 0 ? Qt::AlignLeft : align == 2 ? Qt::AlignRight : Qt::AlignHCenter) | Qt::AlignTop);
    Memo1->show();
    Memo1->raise();
    Memo1->update();
}

void TForm3::Recalculateimage1Click()
{
    // Renders at once instead of through the worker, so a shift shows immediately; a render error
    // only raises a warning box.
    const Cell &c = m_model.data.cells[Current];
    if (c.picName.isEmpty())
        return;
    try {
        m_model.renderNow(Current);
        m_main->cellEditedElsewhere(Current);
        m_face = m_model.face(Current);
        showFace();
    } catch (const WrongFileType &) {
        PlainMessageBox::warning(this, windowTitle(), QString::fromLatin1(kWrongFileType));
    } catch (const FileError &e) {
        PlainMessageBox::warning(this, windowTitle(), QString::fromUtf8(e.what()));
    }
}

bool TForm3::FormKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    // Returning false lets the callers pass other keys on to QMainWindow.
    if (key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Up && key != Qt::Key_Down)
        return false;
    Cell &c = m_model.data.cells[Current];
    // On an empty cell the arrows are consumed and nothing changes.
    if (c.picName.isEmpty())
        return true;
    const bool left = key == Qt::Key_Left, right = key == Qt::Key_Right, up = key == Qt::Key_Up;
    // Shift is checked before Ctrl, so Shift+Ctrl moves the hint.
    if (modifiers & Qt::ShiftModifier) {
        if (left || right)
            c.hintLeft += left ? -1 : 1;
        else
            c.hintTop += up ? -1 : 1;
    } else if (modifiers & Qt::ControlModifier) {
        // Width stays within 50..1000 and height within 20..1000; at a limit the key does nothing.
        if (left && c.hintWidth > 50)
            --c.hintWidth;
        else if (right && c.hintWidth < 1000)
            ++c.hintWidth;
        else if (up && c.hintHeight > 20)
            --c.hintHeight;
        else if (key == Qt::Key_Down && c.hintHeight < 1000)
            ++c.hintHeight;
    } else {
        // The shift goes against the arrow: Left raises shiftHoriz, capped at ±1000. Only this
        // branch re-renders, because moving or sizing the hint leaves the picture unchanged.
        if (left && c.shiftHoriz < 1000)
            ++c.shiftHoriz;
        else if (right && c.shiftHoriz > -1000)
            --c.shiftHoriz;
        else if (up && c.shiftVert < 1000)
            ++c.shiftVert;
        else if (key == Qt::Key_Down && c.shiftVert > -1000)
            --c.shiftVert;
        Recalculateimage1Click();
    }
    // The main window's grid and, for the selected cell, its fields show the new values;
    // Drawhint1Click then redraws the bubble at its new place or size.
    m_main->cellEditedElsewhere(Current);
    Drawhint1Click();
    return true;
}

void TForm3::keyPressEvent(QKeyEvent *event)
{
    if (!FormKeyDown(event->key(), event->modifiers()))
        QMainWindow::keyPressEvent(event);
}

bool TForm3::eventFilter(QObject *watched, QEvent *event)
{
    // The arrows reach the window before focus moves on them.
    if (watched == m_surface && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (FormKeyDown(key->key(), key->modifiers()))
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm3::Image1Click()
{
    const int ru = m_main->language() == Language::Russian ? 1 : 0;
    // Balloon cycles through 0..3, giving three tips and then a click that hides the balloon; the
    // fifth click shows the first tip again.
    if (Balloon < 3)
        showBalloon(QString::fromUtf8(kHelp[Balloon][ru]));
    else
        showBalloon(QString());
    Balloon = (Balloon + 1) % 4;
}

void TForm3::showBalloon(const QString &text)
{
    m_balloon = text;
    if (text.isEmpty()) {
        QToolTip::hideText();
        return;
    }
    const int ru = m_main->language() == Language::Russian ? 1 : 0;
    // Only the tip text is HTML-escaped before it goes into the rich tooltip.
    const QString html = QStringLiteral("<b>%1</b><br>%2").arg(QString::fromUtf8(kHelpTitle[ru]), text.toHtmlEscaped());
    const QRect screen(m_surface->mapToGlobal(m_picture.topLeft()), m_picture.size());
    // The tooltip appears 8 px above the picture's bottom-left corner in screen coordinates and
    // stays up to 60000 ms.
    QToolTip::showText(screen.bottomLeft() - QPoint(0, 8), html, m_surface, QRect(), 60000);
}

void TForm3::Image1MouseLeave()
{
    // Reached both when the pointer leaves the picture and when it leaves the surface.
    if (!m_balloon.isEmpty())
        showBalloon(QString());
}

void TForm3::Export1Click()
{
    m_main->Exportresult1Click();
}

} // namespace quellin
