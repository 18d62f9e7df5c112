#pragma once
// The about box shared by every program: product name, version, rights notice, a link to the
// product's page on the maker's site and a face that looks toward the mouse cursor.

#include <QDialog>
#include <QPoint>
#include <QString>
#include <functional>

class QFrame;
class QLabel;
class QPushButton;
class QTimer;

// The programs of the suite; each has its own texts and link.
enum class AboutProgram {
    Talvex3D,
    Brimora,
    Quellin,
    Draveth,
    Mirelka,
    Sovrant,
    Ostrevo,
    OstrevoEditor,
    Narvelle,
    Quorisk,
};

class TAboutBox : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutBox(AboutProgram program, QWidget *parent = nullptr);

    // Brimora and Quellin follow the language setting ("en" or "ru"); the box asks for it
    // each time it is shown and each time the link is clicked. Other programs ignore it.
    void setLanguageSource(std::function<QString()> language);

    // The address that a click on Comments opens; empty when the language is neither
    // "en" nor "ru" in a program whose link depends on it.
    QString productLink() const;

    // Number (1..9) of the picture on show: row x 3 + column + 1 of the cursor against the
    // picture's rectangle; 0 before the first tick.
    int shownPicture() const;

    // Handlers.
    void CommentsClick();
    void Timer1Timer();
    void FormShow();

    // Picks the picture for a cursor at pos (screen coordinates).
    void followCursor(QPoint pos);

    QFrame *Panel1;
    QLabel *ProductName;
    QLabel *Version;
    QLabel *Copyright;
    QLabel *Comments;
    QLabel *Image[9];
    QPushButton *OKButton;
    QTimer *Timer1;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString language() const;

    AboutProgram program_;
    std::function<QString()> language_;
};

// The program's one about box, created by its entry point.
extern TAboutBox *AboutBox;
