#pragma once
// Narvelle.db, read only: the programs shown as cards and the slides of each program.
//
//   programs(id, program, exe, help, help_url, task, result, pic)  pic: the card picture, PNG
//   images(program_id, order_id, pic, comment, url)                 pic: the slide, JPEG
//
// The file is opened read-only, so a missing file is a failed connection and never a new
// empty database. Every statement takes its values as bound parameters, and fails within
// kBusyTimeoutMs when another program holds the file locked.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

namespace narvelle {

// The most cards the window holds.
inline constexpr int kMaxCards = 20;
// The part of a card picture a card shows: its top-left corner at its own size.
inline constexpr int kCardPictureWidth = 160;
inline constexpr int kCardPictureHeight = 270;

// Lightens a card picture: blue, green and red of every pixel go up by `light`, to 255 at
// most; the fourth byte stays. The picture is turned into 32 bits per pixel first.
void moreLight(QImage &bitmap, int light = 10);

struct ProgramCard {
    int id = 0;
    QString program, exe, help, help_url, task, result;
    QImage normal; // the picture as stored
    QImage light;  // the same, lightened for a card under the pointer
};

struct CardsResult {
    QList<ProgramCard> cards; // the cards read before any failure, at most kMaxCards
    bool ok = true;           // false: a row or picture failed; the cards before it stay
};

// A card's row as stored, its picture not decoded yet.
struct StoredCard {
    ProgramCard card; // without pictures
    QByteArray png;
};

struct StoredCards {
    QList<StoredCard> rows; // in id order, at most kMaxCards
    bool ok = true;         // false: the statement failed, and there are no rows
};

struct Slide {
    QImage picture;
    QString comment;
    QString url;
};

// A slide's row as stored, its picture not decoded yet.
struct StoredSlide {
    QByteArray jpeg;
    QString comment;
    QString url;
};

class LauncherDatabase
{
public:
    LauncherDatabase();
    ~LauncherDatabase();
    LauncherDatabase(const LauncherDatabase &) = delete;
    LauncherDatabase &operator=(const LauncherDatabase &) = delete;

    // Opens an existing database file read-only; false when it cannot be opened.
    bool open(const QString &path);
    bool isOpen() const;
    // How long a statement waits for a lock another program holds, in ms (-1 when closed).
    int busyTimeout() const;

    // The cards in id order, each card picture decoded as PNG, only the part a card shows
    // (kCardPictureWidth x kCardPictureHeight from the top-left corner) kept.
    CardsResult loadCards(int light = 10);
    // The same in two steps: the rows, then each card's pictures, which any thread may decode
    // (a camera-size interlaced picture takes about a second): false when the bytes are no PNG
    // or the picture is over the memory budget or what a read for a box may spend.
    StoredCards storedCards();
    static bool decodeCard(const QByteArray &png, int light, ProgramCard &card);

    // Number of slides of a program; false when the statement fails.
    bool slideCount(int programId, int &count);

    // Slide `num` (0-based, in order_id order) of a program. False when the statement
    // fails or the picture is no JPEG; `found` tells whether a row came back. With a box the
    // picture may come reduced (to 1/2, 1/4 or 1/8) as far as it still fills the box when
    // fitted into it.
    bool slide(int programId, int num, Slide &out, bool &found, QSize box = QSize());
    // The same in two steps: the row, then its picture (null when it is no JPEG or over what a
    // slide may spend), which any thread may decode.
    bool storedSlide(int programId, int num, StoredSlide &out, bool &found);
    static QImage decodeSlide(const QByteArray &jpeg, QSize box);

private:
    QString connection_;
};

} // namespace narvelle
