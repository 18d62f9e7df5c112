// The window styles: every name the programs use loads and applies on the Fusion style with
// readable colours, and an unknown name is reported and changes nothing.
#include "style_sample_window.h"
#include "window_styles.h"
#include "window_test_support.h"

#include <QPalette>
#include <QSet>
#include <QStyle>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

// Filled by collectSheetWarnings, which as a plain message handler has no other place to put what
// it collects.
QStringList sheetWarnings;

// Keeps only messages that mention "style" in any case; every other message is dropped while this
// handler is installed.
void collectSheetWarnings(QtMsgType, const QMessageLogContext &, const QString &text)
{
    if (text.contains(QLatin1String("style"), Qt::CaseInsensitive))
        sheetWarnings.append(text);
}

// Contrast ratio of two colours as the accessibility guidelines define it (1 .. 21).
double contrast(const QColor &a, const QColor &b)
{
    // Relative luminance: each channel in 0..1 is made linear, with values up to 0.03928 divided
    // by 12.92, and the channels are weighted by 0.2126, 0.7152 and 0.0722.
    auto luminance = [](const QColor &c) {
        auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // Black on white gives luminances 0 and 1, so (1 + 0.05) / (0 + 0.05) = 21; two equal colours
    // give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

class WindowStylesTest : public QObject
{
    Q_OBJECT
private slots:
    void names()
    {
        // Lists are compared in order, so the order of the menu and of the three extra names
        // counts as well.
        const QStringList menu{"Aqua Graphite", "Cyan Night", "Emerald Light Slate",
                               "Golden Graphite", "Iceberg Classico", "Lavender Classico",
                               "Light", "Luna", "Metropolis UI Black"};
        QCOMPARE(ostrevoStyleNames(), menu);
        const QStringList others{"Ruby Graphite", "Amakrits", "Slate Classico"};
        QCOMPARE(windowStyleNames(), menu + others);
    }

    void applies_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("dark");
        // Seven names are dark. There is one row for each name windowStyleNames returns, so a new
        // dark style must also be added here.
        const QSet<QString> dark{"Aqua Graphite", "Cyan Night", "Golden Graphite",
                                 "Metropolis UI Black", "Ruby Graphite", "Amakrits",
                                 "Slate Classico"};
        for (const QString &name : windowStyleNames())
            QTest::newRow(qPrintable(name)) << name << dark.contains(name);
    }
    // The sheet is whole (every colour filled in), Qt parses it without a warning while a
    // window of every common widget is painted, and each pair of text and background that the
    // palette gives is readable.
    void applies()
    {
        QFETCH(QString, name);
        QFETCH(bool, dark);
        const QString sheet = windowStyleSheet(name);
        QVERIFY(!sheet.isEmpty());
        // A '$' left in the sheet is an unfilled placeholder; the message shows 40 characters from
        // the first one.
        QVERIFY2(!sheet.contains(QLatin1Char('$')), qPrintable(sheet.mid(sheet.indexOf('$'), 40)));

        sheetWarnings.clear();
        // The handler stays installed only while the style is applied and the sample window
        // painted, and it is restored before any QVERIFY, which could return early and leave it
        // installed.
        const QtMessageHandler previous = qInstallMessageHandler(collectSheetWarnings);
        const bool applied = ChangeStyle(name);
        std::unique_ptr<QMainWindow> window(makeStyleSampleWindow(name));
        window->show();
        const QImage shot = window->grab().toImage();
        qInstallMessageHandler(previous);
        QVERIFY(applied);
        QVERIFY2(sheetWarnings.isEmpty(), qPrintable(sheetWarnings.join('\n')));
        QCOMPARE(qApp->styleSheet(), sheet);
        QCOMPARE(currentWindowStyle(), name);

        const QPalette p = QApplication::palette();
        QCOMPARE(p.color(QPalette::Window).lightness() < 128, dark);
        // The window's own background as painted, away from every widget.
        const QColor painted = shot.pixelColor(window->centralWidget()->geometry().bottomRight() - QPoint(2, 2));
        QCOMPARE(painted.lightness() < 128, dark);
        // Plain text pairs need 7.0, tooltips 4.5 and highlighted text 3.0.
        const struct { QPalette::ColorRole text, back; double least; } pairs[] = {
            {QPalette::WindowText, QPalette::Window, 7.0},
            {QPalette::Text, QPalette::Base, 7.0},
            {QPalette::ButtonText, QPalette::Button, 7.0},
            {QPalette::HighlightedText, QPalette::Highlight, 3.0},
            {QPalette::ToolTipText, QPalette::ToolTipBase, 4.5},
        };
        for (const auto &pair : pairs) {
            const double ratio = contrast(p.color(pair.text), p.color(pair.back));
            QVERIFY2(ratio >= pair.least, qPrintable(QStringLiteral("roles %1/%2: %3")
                                                         .arg(pair.text).arg(pair.back).arg(ratio)));
        }
        // Disabled text stands apart from the background, but less than enabled text.
        const double disabled = contrast(p.color(QPalette::Disabled, QPalette::Text), p.color(QPalette::Window));
        // Only the lower bound of 1.8 is checked here.
        QVERIFY2(disabled >= 1.8, qPrintable(QString::number(disabled)));
    }

    void stylesDiffer()
    {
        QSet<QString> sheets;
        QSet<QRgb> backgrounds;
        // Every style is applied in turn, so the last name stays applied; equal set and list sizes
        // mean no two styles share a sheet or a window colour.
        for (const QString &name : windowStyleNames()) {
            sheets.insert(windowStyleSheet(name));
            QVERIFY(ChangeStyle(name));
            backgrounds.insert(QApplication::palette().color(QPalette::Window).rgb());
        }
        QCOMPARE(sheets.size(), windowStyleNames().size());
        QCOMPARE(backgrounds.size(), windowStyleNames().size());
    }

    void unknownNameIsReported_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("no such style") << QStringLiteral("Windows Blue");
        // Near misses of real names show that a name must match exactly.
        QTest::newRow("other case") << QStringLiteral("cyan night");
        QTest::newRow("trailing space") << QStringLiteral("Luna ");
        QTest::newRow("empty") << QString();
        QTest::newRow("path") << QStringLiteral("../styles/Luna");
    }
    // The message names the style; the style applied before stays.
    void unknownNameIsReported()
    {
        QFETCH(QString, name);
        // Luna is applied first so that there is a known sheet and background which the failed
        // change must leave in place.
        QVERIFY(ChangeStyle(QStringLiteral("Luna")));
        const QString sheet = qApp->styleSheet();
        const QRgb background = QApplication::palette().color(QPalette::Window).rgb();
        QVERIFY(windowStyleSheet(name).isEmpty());
        MessageCatcher catcher;
        QVERIFY(!ChangeStyle(name));
        QCOMPARE(catcher.texts.size(), 1);
        // The name must appear in double quotes, which for the empty name means "" in the text.
        QVERIFY(catcher.texts.first().contains(QLatin1Char('"') + name + QLatin1Char('"')));
        QCOMPARE(qApp->styleSheet(), sheet);
        QCOMPARE(QApplication::palette().color(QPalette::Window).rgb(), background);
        QCOMPARE(currentWindowStyle(), QStringLiteral("Luna"));
    }
};

QTEST_MAIN(WindowStylesTest)
#include "ui_window_styles.moc"
