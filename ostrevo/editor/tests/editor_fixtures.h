#pragma once
// Strip triples for the editor tests: labelled pictures (each pixel names its column and
// row) written as real picture files into a temporary folder.

#include "picture_files.h"
#include "strip_pictures.h"
#include "strip_triple.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>

namespace editor_fixtures {

using strip_pictures::labelled;
using strip_pictures::samePixels;

// A labelled picture with red set to tag, so the three layers differ.
inline QImage tagged(int w, int h, int tag)
{
    QImage img = labelled(w, h);
    for (int y = 0; y < h; ++y) {
        uchar *p = img.scanLine(y);
        for (int x = 0; x < w; ++x)
            p[x * 3 + 2] = uchar(tag);
    }
    return img;
}

inline ostrevo_editor::Layers tripleLayers(int w, int h)
{
    return {tagged(w, h, 10), tagged(w, h, 20), tagged(w, h, 30)};
}

inline bool sameLayers(const ostrevo_editor::Layers &a, const ostrevo_editor::Layers &b)
{
    return samePixels(a.result, b.result) && samePixels(a.source, b.source) && samePixels(a.background, b.background);
}

// Writes the triple of base + extension; which says which files: 'r', 's', 'b'.
inline void writeTriple(const QString &base, const QString &extension, const ostrevo_editor::Layers &layers,
                        const QString &which = QStringLiteral("rsb"))
{
    if (which.contains(QLatin1Char('r')))
        save_bitmap(layers.result, base + extension, false, 100);
    if (which.contains(QLatin1Char('s')))
        save_bitmap(layers.source, base + QStringLiteral("_foreground") + extension, false, 100);
    if (which.contains(QLatin1Char('b')))
        save_bitmap(layers.background, base + QStringLiteral("_background") + extension, false, 100);
}

// Points the per-user temporary folder into a folder of the test's own while it lives.
class ScopedTmpDir
{
public:
    explicit ScopedTmpDir(const QString &folder) : m_old(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", QFile::encodeName(folder));
    }
    ~ScopedTmpDir()
    {
        if (m_old.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_old);
    }

private:
    QByteArray m_old;
};

inline QStringList filesIn(const QString &folder, const QString &mask = QStringLiteral("*"))
{
    return QDir(folder).entryList({mask}, QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace editor_fixtures
