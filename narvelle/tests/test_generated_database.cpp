// Narvelle.db as the build makes it: it opens, every card and slide loads, and every card
// starts one of the suite's programs beside the launcher.
#include "launch_targets.h"
#include "launcher_database.h"
#include "launcher_fixture.h"

#include <QFileInfo>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

using namespace narvelle;

TEST(NarvelleGeneratedDatabase, HoldsACardAndSlidesForEachProgramOfTheSuite)
{
    narvelle::testing::application();

    const QString bin = qEnvironmentVariable("ZIRN_BIN_DIR");
    ASSERT_FALSE(bin.isEmpty());
    LauncherDatabase db;
    ASSERT_TRUE(db.open(bin + "/Narvelle.db"));
    const CardsResult result = db.loadCards();
    ASSERT_TRUE(result.ok);
    ASSERT_EQ(result.cards.size(), 8);

    const QStringList built = QString(NARVELLE_BUILT_PROGRAMS).split(',', Qt::SkipEmptyParts);
    const QStringList suite = {"Talvex_3D", "Ostrevo", "Brimora", "Quellin", "Mirelka", "Draveth", "Sovrant", "Quorisk"};
    QStringList exes;
    for (const ProgramCard &card : result.cards) {
        EXPECT_EQ(card.normal.size(), QSize(160, 270)) << card.program.toStdString();
        EXPECT_FALSE(card.task.isEmpty());
        EXPECT_FALSE(card.result.isEmpty());
        EXPECT_TRUE(siteLink(card.help_url, "http://127.0.0.1:1").isValid());
        exes << card.exe;
        // A program this build makes is found beside the launcher once it is built.
        EXPECT_TRUE(suite.contains(card.exe)) << card.exe.toStdString();
        if (built.contains(card.exe) && QFileInfo::exists(bin + "/" + card.exe)) {
            EXPECT_FALSE(programInFolder(bin, card.exe).isEmpty()) << card.exe.toStdString();
        }
        int count = 0;
        ASSERT_TRUE(db.slideCount(card.id, count));
        EXPECT_GE(count, 2) << card.program.toStdString();
        for (int k = 0; k < count; ++k) {
            Slide slide;
            bool found = false;
            ASSERT_TRUE(db.slide(card.id, k, slide, found));
            ASSERT_TRUE(found);
            EXPECT_FALSE(slide.picture.isNull());
            EXPECT_FALSE(slide.comment.isEmpty());
            if (!slide.url.isEmpty()) {
                EXPECT_TRUE(siteLink(slide.url, "http://127.0.0.1:1").isValid());
            }
        }
    }
    EXPECT_EQ(exes.size(), QSet<QString>(exes.begin(), exes.end()).size()); // one card per program
    for (const QString &program : built) {
        if (program != "Ostrevo_Editor") { // started by Ostrevo with a file, not from a card
            EXPECT_TRUE(exes.contains(program)) << program.toStdString();
        }
    }
}
