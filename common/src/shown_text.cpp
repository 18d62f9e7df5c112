/*
 * Shortens overlong texts and doubles ampersands for captions that show text as written.
 */
#include "shown_text.h"

QString cutLongText(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    if (limit < 1)
        return QString();
    qsizetype keep = limit - 1;
    // Keeping a lone high surrogate would split a pair, so one unit fewer is kept.
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(0x2026);
}

QString literalCaption(const QString &text)
{
    QString caption = text;
    return caption.replace(QLatin1Char('&'), QLatin1String("&&"));
}
