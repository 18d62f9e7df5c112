#include "toolkit_language.h"

#include "toolkit_reasons.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace {

// Owned by the application, so it goes with it.
QPointer<QTranslator> installed;
QString current;

void removeInstalled()
{
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    current.clear();
}

} // namespace

bool setToolkitLanguage(const QString &language)
{
    // The toolkit's own reasons for failures follow whether or not Qt's translations are there.
    setReasonLanguage(language == QLatin1String("ru") ? Language::Russian : Language::English);
    QCoreApplication *app = QCoreApplication::instance();
    removeInstalled();
    if (!app)
        return false;
    if (language.isEmpty() || language == QLatin1String("en"))
        return true;
    auto *translator = new QTranslator(app);
    // qtbase holds the texts of the widgets, dialogs and platform theme.
    if (!translator->load(QLocale(language), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    installed = translator;
    current = language;
    return true;
}

QString toolkitLanguage()
{
    return current;
}
