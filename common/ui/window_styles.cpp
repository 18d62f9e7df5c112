/*
 * Turns a style name into a style sheet and a palette and applies them to the whole application.
 * loadStyle accepts only names from windowStyleNames, then reads that style's resource file and
 * splits it into "$name = value;" colour lines and leftover rules. sheetOf appends those rules
 * after common.qss and fills every $name placeholder with its colour. ChangeStyle sets Fusion
 * once, then a palette built from the same colours, then the sheet, and records the name for
 * currentWindowStyle; windowStyleSheet builds the sheet without applying anything.
 */
#include "window_styles.h"

#include "guarded_application.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QPalette>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleFactory>

// The style sheets live in this library's resources; a static library needs them registered
// by name before the first use.
static void initStyleResources()
{
    Q_INIT_RESOURCE(styles);
}

namespace {

// Written only by a successful ChangeStyle; while it is empty, ChangeStyle still has to choose the
// base style.
QString currentName;

// A style file starts with its colours, one "$name = value;" a line, and may go on with rules
// of its own that come after the common rules.
struct StyleFile
{
    QHash<QString, QString> values;
    QString extraRules;
};

QString readResource(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

StyleFile parseStyleFile(const QString &text)
{
    // The lazy value stops only at the line's last semicolon: "$accent = #3a7 ;" gives name
    // "accent" and value "#3a7", while "$a = x; y;" gives value "x; y".
    static const QRegularExpression valueLine(QStringLiteral(R"(^\s*\$(\w+)\s*=\s*(.*?)\s*;\s*$)"));
    StyleFile style;
    QStringList rules;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = valueLine.match(line);
        // A repeated name replaces the earlier value. Every line that is not a colour, blank ones
        // included, is kept in order as a rule.
        if (m.hasMatch())
            style.values.insert(m.captured(1), m.captured(2));
        else
            rules.append(line);
    }
    style.extraRules = rules.join(QLatin1Char('\n'));
    return style;
}

QString fillValues(const QString &rules, const QHash<QString, QString> &values)
{
    // \w+ is greedy, so "$accent_text" is one name and is not read as "$accent" followed by
    // "_text".
    static const QRegularExpression placeholder(QStringLiteral(R"(\$(\w+))"));
    QString out;
    out.reserve(rules.size() + 1024);
    qsizetype from = 0;
    auto it = placeholder.globalMatch(rules);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(rules).mid(from, m.capturedStart() - from);
        // A placeholder with no value is left as written, so "$unknown" stays "$unknown" in the
        // finished sheet.
        out += values.value(m.captured(1), m.captured(0));
        from = m.capturedEnd();
    }
    out += QStringView(rules).mid(from);
    return out;
}

// Empty values for a name that is not one of ours.
StyleFile loadStyle(const QString &name)
{
    // An unknown name yields empty values. A known name whose file cannot be read or holds no
    // colour lines does too, and both callers treat that as not found.
    if (!windowStyleNames().contains(name))
        return {};
    initStyleResources();
    return parseStyleFile(readResource(QStringLiteral(":/styles/") + name + QStringLiteral(".qss")));
}

QString sheetOf(const StyleFile &style)
{
    return fillValues(readResource(QStringLiteral(":/styles/common.qss")) + QLatin1Char('\n')
                          + style.extraRules,
                      style.values);
}

QPalette paletteOf(const QHash<QString, QString> &v)
{
    // A key absent from the file yields an invalid QColor.
    auto c = [&v](const char *key) { return QColor(v.value(QLatin1String(key))); };
    // This constructor derives the remaining roles from the button and window colours; the lines
    // below then override most of them.
    QPalette p(c("button"), c("window"));
    p.setColor(QPalette::WindowText, c("window_text"));
    p.setColor(QPalette::Base, c("base"));
    p.setColor(QPalette::AlternateBase, c("alt_base"));
    p.setColor(QPalette::Text, c("text"));
    p.setColor(QPalette::ButtonText, c("button_text"));
    p.setColor(QPalette::BrightText, c("accent_text"));
    p.setColor(QPalette::Highlight, c("accent"));
    p.setColor(QPalette::HighlightedText, c("accent_text"));
    p.setColor(QPalette::ToolTipBase, c("panel"));
    p.setColor(QPalette::ToolTipText, c("panel_text"));
    p.setColor(QPalette::PlaceholderText, c("disabled_text"));
    p.setColor(QPalette::Link, c("link"));
    p.setColor(QPalette::LinkVisited, c("link"));
    // Disabled text in all three roles shares one colour.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, c("disabled_text"));
    p.setColor(QPalette::Disabled, QPalette::Highlight, c("border"));
    return p;
}

} // namespace

const QStringList &ostrevoStyleNames()
{
    static const QStringList names{
        QStringLiteral("Aqua Graphite"),     QStringLiteral("Cyan Night"),
        QStringLiteral("Emerald Light Slate"), QStringLiteral("Golden Graphite"),
        QStringLiteral("Iceberg Classico"),  QStringLiteral("Lavender Classico"),
        QStringLiteral("Light"),             QStringLiteral("Luna"),
        QStringLiteral("Metropolis UI Black"),
    };
    return names;
}

const QStringList &windowStyleNames()
{
    static const QStringList names = ostrevoStyleNames()
        + QStringList{QStringLiteral("Ruby Graphite"), QStringLiteral("Amakrits"),
                      QStringLiteral("Slate Classico")};
    return names;
}

QString windowStyleSheet(const QString &name)
{
    const StyleFile style = loadStyle(name);
    return style.values.isEmpty() ? QString() : sheetOf(style);
}

QString currentWindowStyle()
{
    return currentName;
}

bool ChangeStyle(const QString &name)
{
    const StyleFile style = loadStyle(name);
    if (style.values.isEmpty()) {
        GuardedApplication::showException(
            QStringLiteral("Стиль \"%1\" не найден.").arg(name));
        return false;
    }
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    // Without a widget application nothing is changed, even though the style was found.
    if (!app)
        return false;
    // Once a sheet is set the application's style is the sheet's wrapper, whose name is empty:
    // the base style is chosen before the first sheet only.
    if (currentName.isEmpty())
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(paletteOf(style.values));
    app->setStyleSheet(sheetOf(style));
    // Recorded only after the palette and sheet are set, so a failed call leaves the name and the
    // Fusion decision as they were.
    currentName = name;
    return true;
}
