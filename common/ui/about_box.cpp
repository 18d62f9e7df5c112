/*
 * Builds the fixed-size about dialog for one program of the suite. A static table gives each
 * program its caption, name, version and link path. The constructor lays out a sunken panel with
 * labels, a clickable link label and nine face pictures stacked in one place, then starts a 100 ms
 * timer. On each tick followCursor shows the one picture for the cursor's cell in a 3×3 grid
 * around the face. On show, FormShow rewrites the title and version from the language source given
 * to setLanguageSource. A left release on the link label opens productLink() through the desktop
 * services.
 */
#include "about_box.h"

#include "platform.h"

#include <QCursor>
#include <QDesktopServices>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

// The pictures live in this library's resources; a static library needs them registered
// by name before the first use.
static void initAboutResources()
{
    Q_INIT_RESOURCE(about);
}

TAboutBox *AboutBox = nullptr;

namespace {

// Fixed texts of one program, kept as UTF-8 literals and converted at each use; versionNumber is
// filled only where byLanguage is true and is read only by FormShow.
struct ProgramTexts {
    const char *caption;
    const char *productName;
    const char *version;
    const char *linkPath;
    // Brimora and Quellin: caption, version and link follow the language setting.
    bool byLanguage;
    const char *versionNumber;
};

// Returns a reference to a function-local static, so the texts live as long as the program. A
// value outside the switch falls back to the first program's texts.
const ProgramTexts &textsOf(AboutProgram program)
{
    static const ProgramTexts talvex{"О программе", "Talvex 3D", "Версия 1.0", "/product.php?id=62", false, ""};
    static const ProgramTexts brimora{"About program", "Zirn Brimora", "Version 3.0",
                                      "/products_update.php?PRODUCT_NAME=ZIRN_BRIMORA&VERSION=3.0", true, "3.0"};
    static const ProgramTexts quellin{"About program", "Zirn Quellin", "Version 1.0",
                                      "/products_update.php?PRODUCT_NAME=ZIRN_QUELLIN&VERSION=1.0", true, "1.0"};
    static const ProgramTexts draveth{"О программе", "Draveth", "Версия 1.1", "/product.php?id=72", false, ""};
    static const ProgramTexts mirelka{"О программе", "Mirelka", "Версия 1.1", "/product.php?id=61", false, ""};
    static const ProgramTexts sovrant{"О программе", "Sovrant", "Версия 1.1", "/product.php?id=72", false, ""};
    static const ProgramTexts ostrevo{"О программе", "Ostrevo", "Версия 1.0", "/product.php?id=72", false, ""};
    static const ProgramTexts ostrevoEditor{"О программе", "Ostrevo Editor", "Версия 1.0", "/product.php?id=48", false, ""};
    static const ProgramTexts narvelle{"О программе", "Narvelle", "Версия 2.0", "/product.php?id=72", false, ""};
    static const ProgramTexts quorisk{"О программе", "Quorisk", "Версия 1.2", "/product.php?id=72", false, ""};
    switch (program) {
    case AboutProgram::Talvex3D: return talvex;
    case AboutProgram::Brimora: return brimora;
    case AboutProgram::Quellin: return quellin;
    case AboutProgram::Draveth: return draveth;
    case AboutProgram::Mirelka: return mirelka;
    case AboutProgram::Sovrant: return sovrant;
    case AboutProgram::Ostrevo: return ostrevo;
    case AboutProgram::OstrevoEditor: return ostrevoEditor;
    case AboutProgram::Narvelle: return narvelle;
    case AboutProgram::Quorisk: return quorisk;
    }
    return talvex;
}

// The label is a child of parent, placed at (x, y) in parent's coordinates and sized to its text
// by adjustSize, so later text changes need another adjustSize.
QLabel *makeLabel(QWidget *parent, int x, int y, const QString &text, bool bold)
{
    auto *label = new QLabel(text, parent);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    label->move(x, y);
    label->adjustSize();
    return label;
}

} // namespace

TAboutBox::TAboutBox(AboutProgram program, QWidget *parent)
    : QDialog(parent), program_(program)
{
    initAboutResources();
    const ProgramTexts &texts = textsOf(program);
    setWindowTitle(QString::fromUtf8(texts.caption));
    // The fixed size sets the layout below: the panel keeps an 8-pixel margin and leaves a
    // 44-pixel strip at the bottom for the OK button.
    setFixedSize(322, 248);

    Panel1 = new QFrame(this);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(2);
    // With the 322×248 box the panel is 306 wide and 248 − 8 − 44 = 196 high.
    Panel1->setGeometry(8, 8, width() - 16, height() - 8 - 44);

    ProductName = makeLabel(Panel1, 110, 21, QString::fromUtf8(texts.productName), true);
    Version = makeLabel(Panel1, 110, 48, QString::fromUtf8(texts.version), true);
    Copyright = makeLabel(Panel1, 5, 130, QStringLiteral("© Zirn. Все права защищены."), false);

    // The link label starts with the site address as its text and wraps inside a 296×36 box (panel
    // width 306 minus 10).
    Comments = new QLabel(siteUrl(), Panel1);
    Comments->setGeometry(5, 149, Panel1->width() - 10, 36);
    Comments->setWordWrap(true);
    Comments->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Comments->setCursor(Qt::PointingHandCursor);
    // Without a window style the palette gives the link colour; a style sheet's text colour
    // would cover it, so the styles give labels marked as links their own rule.
    Comments->setProperty("link", true);
    // The link colour is copied into WindowText, the role a QLabel draws its text with.
    QPalette linkPalette = Comments->palette();
    linkPalette.setColor(QPalette::WindowText, linkPalette.color(QPalette::Link));
    Comments->setPalette(linkPalette);
    // A QLabel has no click signal, so eventFilter turns its mouse releases into CommentsClick.
    Comments->installEventFilter(this);

    // Pictures about_face_1 to about_face_9 share one 100×100 place and all start hidden, so
    // shownPicture() is 0 until the first tick.
    for (int i = 0; i < 9; ++i) {
        Image[i] = new QLabel(Panel1);
        Image[i]->setGeometry(5, 16, 100, 100);
        Image[i]->setAttribute(Qt::WA_TranslucentBackground);
        Image[i]->setPixmap(QPixmap(QStringLiteral(":/about/about_face_%1.png").arg(i + 1)));
        Image[i]->hide();
    }

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setDefault(true);
    // Centres the 75-pixel button: (322 − 75) / 2 = 123, and 248 − 36 = 212 from the top.
    OKButton->setGeometry((width() - 75) / 2, height() - 36, 75, 26);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    // The face follows the cursor from the box's creation on, shown or not.
    Timer1 = new QTimer(this);
    // The cursor is sampled ten times a second; the face can lag the mouse by up to 100 ms.
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &TAboutBox::Timer1Timer);
    Timer1->start();
}

void TAboutBox::setLanguageSource(std::function<QString()> language)
{
    language_ = std::move(language);
}

QString TAboutBox::language() const
{
    // Without a source the language is empty, which neither the link nor FormShow treats as "en"
    // or "ru".
    return language_ ? language_() : QString();
}

// Example: with byLanguage set, "en" gives siteUrl() + "/eng" + path and "ru" gives siteUrl() +
// path. Any other language gives an empty string, and CommentsClick then opens nothing.
QString TAboutBox::productLink() const
{
    const ProgramTexts &texts = textsOf(program_);
    const QString path = QString::fromUtf8(texts.linkPath);
    if (!texts.byLanguage)
        return siteUrl() + path;
    const QString lang = language();
    if (lang == QLatin1String("en"))
        return siteUrl() + QStringLiteral("/eng") + path;
    if (lang == QLatin1String("ru"))
        return siteUrl() + path;
    return QString();
}

void TAboutBox::CommentsClick()
{
    const QString link = productLink();
    if (!link.isEmpty())
        QDesktopServices::openUrl(QUrl(link));
}

void TAboutBox::Timer1Timer()
{
    followCursor(QCursor::pos());
}

void TAboutBox::followCursor(QPoint cursor)
{
    // The rectangle adds only the box's own window position to the picture's place in the
    // panel, as the box has always done: the face changes a little up and left of the picture.
    const QRect r(Image[0]->x() + x(), Image[0]->y() + y(), Image[0]->width(), Image[0]->height());
    // Example: the picture at (5, 16) in a box at (300, 200) gives r = (305, 216, 100×100). A
    // cursor at (350, 100) is in column 1 (305 ≤ 350 < 405) and row 0 (100 < 216), so shown = 1,
    // which is picture 2.
    const int column = cursor.x() < r.left() ? 0 : cursor.x() < r.left() + r.width() ? 1 : 2;
    const int row = cursor.y() < r.top() ? 0 : cursor.y() < r.top() + r.height() ? 1 : 2;
    const int shown = row * 3 + column;
    // Exactly one of the nine is visible after each call, as shown is always in 0..8.
    for (int i = 0; i < 9; ++i)
        Image[i]->setVisible(i == shown);
}

int TAboutBox::shownPicture() const
{
    // Reports the first picture not hidden, counted from 1.
    for (int i = 0; i < 9; ++i)
        if (!Image[i]->isHidden())
            return i + 1;
    return 0;
}

// For the language-dependent programs, "en" and "ru" replace the title and version built from the
// table; any other language keeps the constructor's texts. Version is resized in every case
// because the new text can be wider.
void TAboutBox::FormShow()
{
    const ProgramTexts &texts = textsOf(program_);
    switch (program_) {
    case AboutProgram::Brimora:
    case AboutProgram::Quellin: {
        const QString lang = language();
        const QString number = QString::fromLatin1(texts.versionNumber);
        if (lang == QLatin1String("en")) {
            setWindowTitle(QStringLiteral("About"));
            Version->setText(QStringLiteral("Version ") + number);
        } else if (lang == QLatin1String("ru")) {
            setWindowTitle(QStringLiteral("О программе"));
            Version->setText(QStringLiteral("Версия ") + number);
        }
        Version->adjustSize();
        break;
    }
    case AboutProgram::Ostrevo:
    case AboutProgram::OstrevoEditor:
        setWindowTitle(QStringLiteral("О программе"));
        Version->setText(QStringLiteral("Версия 1.0"));
        break;
    default:
        break;
    }
}

void TAboutBox::showEvent(QShowEvent *event)
{
    // Runs before the base show, so the texts are right when the dialog first appears, and again
    // on every later show, so a language changed in between is picked up.
    FormShow();
    QDialog::showEvent(event);
}

bool TAboutBox::eventFilter(QObject *watched, QEvent *event)
{
    // Only a left-button release inside the label's own rectangle counts, so pressing and then
    // moving off the label opens nothing. Returning true keeps the label from seeing that release.
    if (watched == Comments && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton
        && Comments->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint())) {
        CommentsClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
