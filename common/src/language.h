#pragma once
// The two interface languages of the programs that switch them at run time.

#include <QLocale>
#include <QString>

enum class Language { English, Russian };

// "en" or "ru", as settings files and the about box name the languages.
inline QString languageCode(Language language)
{
    return language == Language::Russian ? QStringLiteral("ru") : QStringLiteral("en");
}

// The language of the system's locale: Russian for a Russian locale, English otherwise.
inline Language systemLanguage()
{
    return QLocale::system().language() == QLocale::Russian ? Language::Russian : Language::English;
}

// The text of a message or status line in language.
inline QString inLanguage(Language language, const char *english, const char *russian)
{
    return QString::fromUtf8(language == Language::Russian ? russian : english);
}
