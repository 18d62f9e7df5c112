// The main window's "First and last frames" and "Tune positions" tabs.
#include "main_window.h"

#include "named_widgets.h"
#include "preview_image.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace brimora {

namespace {

// Makes a named preview image as a child of parent; the layouts below place it.
PreviewImage *preview(QWidget *parent, const char *name)
{
    auto *p = new PreviewImage(parent);
    p->setObjectName(QLatin1String(name));
    return p;
}

} // namespace

QWidget *TForm2::createFirstLastTab()
{
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    PageControl2 = new QTabWidget(TabSheet2);
    TabSheet5 = new QWidget;
    TabSheet5->setObjectName(QStringLiteral("TabSheet5"));
    TabSheet6 = new QWidget;
    TabSheet6->setObjectName(QStringLiteral("TabSheet6"));
    Image3 = preview(TabSheet5, "Image3");
    Image4 = preview(TabSheet5, "Image4");
    // The first page shows the first and last frames side by side. The second page holds only the
    // overlay, with no margins.
    auto *two = new QHBoxLayout(TabSheet5);
    two->addWidget(Image3);
    two->addWidget(Image4);
    Image5 = preview(TabSheet6, "Image5");
    auto *one = new QHBoxLayout(TabSheet6);
    one->setContentsMargins(0, 0, 0, 0);
    one->addWidget(Image5);
    PageControl2->addTab(TabSheet5, QString());
    PageControl2->addTab(TabSheet6, QString());
    // Switching between side-by-side and overlay only marks the previews for a redraw, and only
    // once a project is loaded.
    connect(PageControl2, &QTabWidget::currentChanged, this, [this] { FL_MUST_REDRAW = LOADED; });

    // The boxes take any number; the handlers hold the range.
    Label5 = namedLabel(TabSheet2, "Label5");
    Label6 = namedLabel(TabSheet2, "Label6");
    SpinEdit1 = new QSpinBox(TabSheet2);
    SpinEdit2 = new QSpinBox(TabSheet2);
    for (QSpinBox *spin : {SpinEdit1, SpinEdit2}) {
        // Each box is set to an extent of a million each way.
        spin->setRange(-1000000, 1000000);
        spin->setMinimumWidth(90);
    }
    connect(SpinEdit1, &QSpinBox::valueChanged, this, &TForm2::SpinEdit1Change);
    connect(SpinEdit2, &QSpinBox::valueChanged, this, &TForm2::SpinEdit2Change);
    BitBtn1 = namedButton(TabSheet2, "BitBtn1");
    BitBtn2 = namedButton(TabSheet2, "BitBtn2");
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_ArrowLeft));
    BitBtn2->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    connect(BitBtn1, &QPushButton::clicked, this, &TForm2::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TForm2::BitBtn2Click);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(Label5);
    bottom->addWidget(SpinEdit1);
    bottom->addStretch(1);
    bottom->addWidget(BitBtn1);
    bottom->addSpacing(20);
    bottom->addWidget(BitBtn2);
    bottom->addStretch(1);
    bottom->addWidget(Label6);
    bottom->addWidget(SpinEdit2);
    auto *layout = new QVBoxLayout(TabSheet2);
    layout->addWidget(PageControl2, 1);
    layout->addLayout(bottom);
    return TabSheet2;
}

QWidget *TForm2::createTuneTab()
{
    TabSheet3 = new QWidget;
    TabSheet3->setObjectName(QStringLiteral("TabSheet3"));
    StringGrid1 = new QTableView(TabSheet3);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    // The grid shows m_turn's model directly, so the model must live as long as the view.
    StringGrid1->setModel(&m_turn.grid());
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells cannot be edited. Their values change through key frames, drags and the parameters
    // window.
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->verticalHeader()->hide();
    StringGrid1->verticalHeader()->setDefaultSectionSize(StringGrid1->fontMetrics().height() + 6);
    fitTuningColumns();
    // A reset fits every column again. A change fits only the rows it touched, which can only
    // widen columns.
    connect(&m_turn.grid(), &QAbstractItemModel::modelReset, this, [this] { fitTuningColumns(); });
    connect(&m_turn.grid(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &from, const QModelIndex &to) { fitTuningColumns(from.row(), to.row()); });
    // Selection moves made by code happen under TUNE_FLAG, so StringGrid1Click ignores them.
    connect(StringGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TForm2::StringGrid1Click);
    // A double click opens the parameters window for the selected frame, as Button4 does.
    connect(StringGrid1, &QTableView::doubleClicked, this, &TForm2::Button4Click);

    Image2 = preview(TabSheet3, "Image2");
    Image2->onPress = [this](Qt::MouseButton b, QPoint p) { Image2MouseDown(b, p); };
    Image2->onMove = [this](Qt::MouseButtons b, QPoint p) { Image2MouseMove(b, p); };
    Image2->onRelease = [this](Qt::MouseButton b, QPoint p) { Image2MouseUp(b, p); };
    // Leaving the preview ends any drag, as a release outside it would never arrive.
    Image2->onLeave = [this] { endDrags(); };
    Image2->setCursor(Qt::SizeAllCursor);

    TrackBar1 = new QSlider(Qt::Horizontal, TabSheet3);
    TrackBar1->setObjectName(QStringLiteral("TrackBar1"));
    // The slider stays at 0 .. 0 until restoreTuningTab sets its maximum from the frame count.
    TrackBar1->setRange(0, 0);
    TrackBar1->setTickPosition(QSlider::TicksBelow);
    connect(TrackBar1, &QSlider::valueChanged, this, &TForm2::TrackBar1Change);

    Button2 = namedButton(TabSheet3, "Button2");
    Button3 = namedButton(TabSheet3, "Button3");
    Button11 = namedButton(TabSheet3, "Button11");
    Button4 = namedButton(TabSheet3, "Button4");
    Button5 = namedButton(TabSheet3, "Button5");
    connect(Button2, &QPushButton::clicked, this, &TForm2::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm2::Button3Click);
    connect(Button11, &QPushButton::clicked, this, &TForm2::Button11Click);
    connect(Button4, &QPushButton::clicked, this, &TForm2::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TForm2::Button5Click);
    Label9 = namedLabel(TabSheet3, "Label9");
    ComboBox2 = new QComboBox(TabSheet3);
    ComboBox2->setMinimumWidth(70);
    Label9->setBuddy(ComboBox2);
    // activated fires only on a user's choice, so the list's refill in restoreTuningTab does not
    // redraw.
    connect(ComboBox2, &QComboBox::activated, this, &TForm2::ComboBox2Change);

    auto *top = new QHBoxLayout;
    top->addWidget(StringGrid1);
    top->addWidget(Image2, 1);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {Button2, Button3, Button11, Button4, Button5})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(Label9);
    buttons->addWidget(ComboBox2);
    auto *layout = new QVBoxLayout(TabSheet3);
    layout->addLayout(top, 1);
    layout->addWidget(TrackBar1);
    layout->addLayout(buttons);
    return TabSheet3;
}

void TForm2::fitTuningColumns(int fromRow, int toRow)
{
    // Each column is as wide as its header in either language, a dragged offset such as
    // " -123.50", and every value it holds; a change to some rows only widens.
    const int widths[TuningGrid::kColumns] = {36, 70, 62, 62, 56, 56, 80, 70, 60};
    const QFontMetrics header(StringGrid1->horizontalHeader()->font());
    const QFontMetrics cells(StringGrid1->font());
    const TuningGrid &grid = m_turn.grid();
    const QStringList headers = grid.headers();
    // A call covers the whole grid when it starts at row 0 and reaches the last row, as the
    // default arguments do. For a grid of 30 frames, rows 0 .. 29 and rows 0 .. INT_MAX both count
    // as whole.
    const bool whole = fromRow == 0 && toRow >= grid.frameCount() - 1;
    // The cell padding: twice the style's focus margin plus one, plus 8.
    const int margin = 2 * (StringGrid1->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, StringGrid1) + 1) + 8;
    int total = 0;
    for (int c = 0; c < TuningGrid::kColumns; ++c) {
        // A whole fit starts over from the default and the header's width. A partial fit starts
        // from the present width, so a column never narrows.
        int width = whole ? std::max(widths[c], header.horizontalAdvance(headers.value(c)) + 14)
                          : StringGrid1->columnWidth(c);
        // Rows are clamped to the grid, so INT_MAX stops at the last frame.
        for (int r = std::max(0, fromRow); r <= std::min(toRow, grid.frameCount() - 1); ++r)
            width = std::max(width, cells.horizontalAdvance(grid.index(r, c).data().toString()) + margin);
        StringGrid1->setColumnWidth(c, width);
        total += width;
    }
    // The grid is fixed to the sum of its columns plus a scroll bar, leaving the rest of the row
    // to the preview.
    StringGrid1->setFixedWidth(total + StringGrid1->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 6);
}

// ---- first and last frames ----

TurnRange TForm2::range() const
{
    return {SpinEdit1->value(), SpinEdit2->value()};
}

void TForm2::setFirstLastSpins(const TurnRange &r)
{
    // The earlier MANUAL is restored rather than cleared, so a call inside applyProject leaves the
    // handlers still silenced.
    const bool manual = MANUAL;
    MANUAL = true;
    SpinEdit1->setValue(r.first);
    SpinEdit2->setValue(r.last);
    MANUAL = manual;
}

void TForm2::restoreTuningTab()
{
    const TurnRange r = range();
    QStringList pictures;
    for (int i = 0; i < ListBox1->count(); ++i)
        pictures << ListBox1->item(i)->text();
    // Remaking the rows moves the grid's selection; TUNE_FLAG keeps StringGrid1Click from taking
    // that as a choice.
    TUNE_FLAG = true; // the grid's rows are made again: its selection moves by itself
    m_turn.setTurn(pictures, r.first, r.last);
    TUNE_FLAG = false;
    const int frames = m_turn.grid().frameCount();

    const bool manual = MANUAL;
    MANUAL = true;
    ComboBox2->clear();
    // Entry 0, " ", means no partner; entry i + 1 stands for frame i.
    ComboBox2->addItem(QStringLiteral(" "));
    for (int i = 0; i < frames; ++i)
        ComboBox2->addItem(QString::number(i));
    ComboBox2->setCurrentIndex(0);
    MANUAL = manual;

    TUNE_FLAG = true;
    // With no frames the maximum is 0, not -1.
    TrackBar1->setMaximum(std::max(frames - 1, 0));
    TUNE_FLAG = false;
    // TUNE_VAL is brought into the new frame range: with 5 frames, a TUNE_VAL of 8 becomes 4.
    TUNE_VAL = std::clamp(TUNE_VAL, 0, std::max(frames - 1, 0));
    Showstatus1Click();
}

FirstLastRequest TForm2::firstLastRequest(const QString &left, const QString &right) const
{
    FirstLastRequest request;
    request.left = left;
    request.right = right;
    request.rotation = ANGLE;
    // The area shown comes from the crop fields and the size of the source picture shown now.
    request.area = firstLastCrop(cropFields(), Image1->picture().size());
    // Both pages of the first/last tab have one size, also while the overlay's is hidden.
    request.overlayBox = TabSheet6->size();
    return request;
}

void TForm2::SpinEdit1Change()
{
    // setFirstLastSpins changes the boxes under MANUAL; this guard stops that from re-entering.
    if (MANUAL)
        return;
    TurnRange r = range();
    // The range's setFirst decides the new pair, and the boxes are then set to that pair.
    r.setFirst(SpinEdit1->value());
    setFirstLastSpins(r);
    if (!LOADED)
        return;
    restoreTuningTab();
    // The path is empty when the index falls outside the list.
    const QString path = picturePath(r.first);
    StatusPanel[5]->setText(path);
    // A busy worker refuses the request: the timer posts both frames chosen by then.
    if (!path.isEmpty() && !SFL->post(firstLastRequest(path, QString())))
        FL_MUST_REDRAW = true;
}

void TForm2::SpinEdit2Change()
{
    if (MANUAL)
        return;
    TurnRange r = range();
    // setLast is given the list length, so the range can be held within the pictures.
    r.setLast(SpinEdit2->value(), ListBox1->count());
    setFirstLastSpins(r);
    if (!LOADED)
        return;
    restoreTuningTab();
    const QString path = picturePath(r.last);
    StatusPanel[5]->setText(path);
    if (!path.isEmpty() && !SFL->post(firstLastRequest(QString(), path)))
        FL_MUST_REDRAW = true;
}

void TForm2::BitBtn1Click()
{
    TurnRange r = range();
    // previousPair is false when the pair cannot move; nothing is then redrawn.
    if (!LOADED || !r.previousPair())
        return;
    setFirstLastSpins(r);
    restoreTuningTab();
    Drawfirstandlast1Click();
}

void TForm2::BitBtn2Click()
{
    TurnRange r = range();
    if (!LOADED || !r.nextPair(ListBox1->count()))
        return;
    setFirstLastSpins(r);
    restoreTuningTab();
    Drawfirstandlast1Click();
}

void TForm2::Drawfirstandlast1Click()
{
    if (!LOADED)
        return;
    const TurnRange r = range();
    const QString left = picturePath(r.first), right = picturePath(r.last);
    StatusPanel[5]->setText(right);
    // When neither end names a picture, there is nothing to post and no redraw is left pending.
    if (left.isEmpty() && right.isEmpty()) {
        FL_MUST_REDRAW = false;
        return;
    }
    // A refusal leaves FL_MUST_REDRAW set, so the request is made again later.
    if (!SFL->post(firstLastRequest(left, right))) {
        FL_MUST_REDRAW = true;
        return;
    }
    FL_MUST_REDRAW = false;
}

void TForm2::showFirstLast(const FirstLastResult &result)
{
    // A side is replaced only when its path is set, so a one-sided request leaves the other image.
    // The overlay is always replaced.
    if (!result.left.isEmpty())
        Image3->setPicture(result.first);
    if (!result.right.isEmpty())
        Image4->setPicture(result.last);
    Image5->setPicture(result.overlay);
    reportFailures(result.failures);
}

void TForm2::PageControl1Change()
{
    StatusPanel[4]->clear();
    if (PageControl1->currentWidget() == TabSheet2) {
        Drawfirstandlast1Click();
    } else if (PageControl1->currentWidget() == TabSheet3) {
        // The slider's maximum may have dropped since TUNE_VAL was set.
        TUNE_VAL = std::min(TUNE_VAL, TrackBar1->maximum());
        Drawtunedimage1Click();
    }
}

// ---- tuning ----

void TForm2::TrackBar1Change()
{
    // Drawtunedimage1Click moves the slider under TUNE_FLAG; without this guard it would call
    // itself again.
    if (TUNE_FLAG)
        return;
    TUNE_VAL = TrackBar1->value();
    Drawtunedimage1Click();
}

void TForm2::StringGrid1Click()
{
    if (TUNE_FLAG)
        return;
    const int row = StringGrid1->currentIndex().row();
    if (row < 0)
        return;
    TUNE_VAL = row;
    Drawtunedimage1Click();
}

void TForm2::Button2Click()
{
    const int pos = TrackBar1->value();
    // Steps back with wrap-around: at 0 with a maximum of 5 it goes to 5.
    TUNE_VAL = pos == 0 ? TrackBar1->maximum() : pos - 1;
    Drawtunedimage1Click();
}

void TForm2::Button5Click()
{
    const int pos = TrackBar1->value();
    // Steps forward with wrap-around: at the maximum it goes back to 0.
    TUNE_VAL = pos == TrackBar1->maximum() ? 0 : pos + 1;
    Drawtunedimage1Click();
}

void TForm2::ComboBox2Change()
{
    if (MANUAL)
        return;
    // The frame stays the same; only the partner drawn with it changes.
    TUNE_VAL = TrackBar1->value();
    Drawtunedimage1Click();
}

void TForm2::Button4Click()
{
    Form9->show();
    Form9->raise();
    Form9->activateWindow();
}

void TForm2::Button3Click()
{
    // Redraws only when clearKeyframe reports a change.
    if (LOADED && m_turn.clearKeyframe(TUNE_VAL))
        Drawtunedimage1Click();
}

void TForm2::Button11Click()
{
    if (!LOADED)
        return;
    m_turn.clearAllKeyframes();
    Drawtunedimage1Click();
}

void TForm2::Drawtunedimage1Click()
{
    if (!LOADED)
        return;
    // Nothing is drawn for the present state: a pass under way was asked for by an earlier one
    // and shows nothing either. (A request a busy worker refuses leaves its pass be: a drag
    // shows the frames it passes over.)
    const auto drawNothing = [this] {
        TP_MUST_REDRAW = false;
        TP->withdraw();
    };
    const TuningGrid &grid = m_turn.grid();
    if (TUNE_VAL < 0 || TUNE_VAL >= grid.frameCount()) {
        drawNothing();
        return;
    }
    // The slider and the grid follow TUNE_VAL under TUNE_FLAG, so their own handlers return.
    TUNE_FLAG = true;
    TrackBar1->setValue(TUNE_VAL);
    StringGrid1->selectRow(TUNE_VAL);
    TUNE_FLAG = false;
    Form9->setSliderPositions(grid.sliderPositions(TUNE_VAL));

    const TurnRange r = range();
    TuneRequest request;
    // Frame TUNE_VAL is list entry first + TUNE_VAL: with first at 12, frame 3 is entry 15.
    request.path = picturePath(r.first + TUNE_VAL);
    if (request.path.isEmpty()) {
        drawNothing();
        return;
    }
    request.rotation = ANGLE;
    // tuneCrop also sets request.wholeFrame.
    const QRect c = tuneCrop(cropFields(), Image1->picture().size(), request.wholeFrame);
    // Passing false means a crop is reported only when its size differs from the last one refused,
    // so scrolling does not repeat the message.
    if (!cropFits(c.size(), false)) {
        drawNothing();
        return;
    }
    request.current = tuneBlock(c.x(), c.y(), c.width(), c.height(), BACKGROUND_COLOR, grid.frameTexts(TUNE_VAL));
    const int partner = ComboBox2->currentIndex();
    // Partner entry k stands for frame k - 1; entry 0 draws no partner.
    if (partner >= 1 && partner <= grid.frameCount()) {
        request.partnerPath = picturePath(r.first + partner - 1);
        request.partner = tuneBlock(c.x(), c.y(), c.width(), c.height(), BACKGROUND_COLOR,
                                    grid.frameTexts(partner - 1));
    }
    request.overlayBox = Image2->size();
    // A busy worker's refusal leaves TP_MUST_REDRAW set for a later retry.
    TP_MUST_REDRAW = !TP->post(request);
}

void TForm2::showTuned(const TuneResult &result)
{
    Image2->setPicture(result.picture);
    // Kept for the drag scale in Image2MouseMove.
    m_tunedFrameSize = result.frameSize;
    StatusPanel[5]->setText(result.path);
    reportFailures(result.failures);
}

void TForm2::Image2MouseDown(Qt::MouseButton button, QPoint p)
{
    if (button != Qt::LeftButton || !LOADED)
        return;
    // The press point is the origin of the first drag step.
    TUNE = p;
    SEL_BEGIN = true;
}

void TForm2::Image2MouseMove(Qt::MouseButtons buttons, QPoint p)
{
    if (!(buttons & Qt::LeftButton) || !SEL_BEGIN)
        return;
    // The preview shows the tuned frame (or, with a partner, the overlay of two frames of its
    // size) scaled by m: a mouse step is a step of 1 / m picture pixels.
    const double m = PreviewFit{m_tunedFrameSize, Image2->size()}.scale();
    // A scale of zero or below, as with no tuned frame yet, gives no drag.
    if (m <= 0)
        return;
    // Mouse steps become picture pixels: at m 0.5 a 10 px move shifts the frame by 20. TUNE moves
    // on, so each step counts only the new motion.
    m_turn.dragFrame(TUNE_VAL, (p.x() - TUNE.x()) / m, (p.y() - TUNE.y()) / m);
    TUNE = p;
}

void TForm2::Image2MouseUp(Qt::MouseButton button, QPoint)
{
    if (button != Qt::LeftButton || !SEL_BEGIN)
        return;
    SEL_BEGIN = false;
    // The drag ends, and the frame is redrawn only when keepFrame reports a change.
    if (m_turn.keepFrame(TUNE_VAL))
        Drawtunedimage1Click();
}

} // namespace brimora
