#pragma once
// Colours as settings and project files hold them: a 32-bit value with red in the low byte,
// green in the next and blue in the third (0x00BBGGRR).

#include <QColor>
#include <QtGlobal>

inline QColor colourFromRef(quint32 ref)
{
    return QColor(int(ref & 0xFF), int((ref >> 8) & 0xFF), int((ref >> 16) & 0xFF));
}

inline quint32 colourRef(const QColor &colour)
{
    return quint32(colour.red()) | (quint32(colour.green()) << 8) | (quint32(colour.blue()) << 16);
}
