// The fonts the program ships in its resources, and the licence texts that go with them.

#include "base/licenses.h"
#include "printing/receipt_renderer.h"
#include "ui/theme.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>

#include <gtest/gtest.h>

namespace {

// One font file with the names expected from the font database. These must match what the file
// itself declares, not its file name: "Noto Sans" has a space that the path lacks.
struct PackagedFace {
    const char* asset;
    const char* family;
    const char* style;
};

// The faces the theme and the receipts use, each under the family and style it declares.
const PackagedFace kFaces[] = {
    {":/assets/fonts/Manrope-Regular.ttf", "Manrope", "Regular"},     {":/assets/fonts/Manrope-Medium.ttf", "Manrope", "Medium"},
    {":/assets/fonts/Manrope-SemiBold.ttf", "Manrope", "SemiBold"},   {":/assets/fonts/Manrope-Bold.ttf", "Manrope", "Bold"},
    {":/assets/fonts/Manrope-ExtraBold.ttf", "Manrope", "ExtraBold"}, {":/assets/fonts/NotoSans-Regular.ttf", "Noto Sans", "Regular"},
    {":/assets/fonts/NotoSans-Bold.ttf", "Noto Sans", "Bold"},
};

} // namespace

TEST(PackagedFonts, EveryFaceIsInTheResourcesAndDeclaresItsFamily)
{
    for (const auto& face : kFaces) {
        SCOPED_TRACE(face.asset);
        const QString asset = QString::fromLatin1(face.asset);
        // Checked before loading so that a file missing from the resources is told apart from one
        // that Qt cannot parse. A failure ends the whole test, leaving later faces unchecked.
        ASSERT_TRUE(QFile::exists(asset));
        // Returns -1 when the font cannot be loaded, hence the check for zero or more on the next
        // line.
        const int id = QFontDatabase::addApplicationFont(asset);
        ASSERT_GE(id, 0) << "the toolkit reads the face";
        EXPECT_TRUE(QFontDatabase::applicationFontFamilies(id).contains(QString::fromLatin1(face.family)));
        // Styles are looked up by family name, not by id, so the list covers every registered face
        // of that family; it is printed on failure to show the names actually declared.
        EXPECT_TRUE(QFontDatabase::styles(QString::fromLatin1(face.family)).contains(QString::fromLatin1(face.style)))
            << QFontDatabase::styles(QString::fromLatin1(face.family)).join(QLatin1Char(',')).toStdString();
    }
}

TEST(PackagedFonts, TheThemeAndTheReceiptsUseThePackagedFamilies)
{
    // The fonts must be registered before the lookups below, since Qt otherwise substitutes
    // another family without an error.
    ASSERT_TRUE(ui::loadAppFonts());
    // QFontInfo describes the font Qt really picked, while QFont would only repeat the requested
    // name.
    EXPECT_EQ(QFontInfo(ui::appFont(13, QFont::DemiBold)).family(), QStringLiteral("Manrope"));
    QFont receipt(printing::receiptFontFamily());
    receipt.setBold(true);
    EXPECT_EQ(QFontInfo(receipt).family(), QStringLiteral("Noto Sans"));
    EXPECT_TRUE(QFontInfo(receipt).bold());
}

TEST(LicenseRegistry, ListsTheShippedTextsInOrderAndReadsThemOnDemand)
{
    core::registerPackagedLicenses();
    core::registerPackagedLicenses(); // a second start of the entry adds nothing
    const QStringList expected {QStringLiteral("assets/native-licenses.txt"), QStringLiteral("assets/fonts/LICENSE-Manrope.txt"),
                                QStringLiteral("assets/fonts/LICENSE-NotoSans.txt")};
    // Comparing whole lists checks the order and also that the double registration left no
    // duplicates.
    EXPECT_EQ(core::LicenseRegistry::assets(), expected);
    for (const QString& font : {QStringLiteral("assets/fonts/LICENSE-Manrope.txt"), QStringLiteral("assets/fonts/LICENSE-NotoSans.txt")}) {
        const auto text = core::LicenseRegistry::text(font);
        // The text is optional, so the test must stop here before an empty result is dereferenced.
        ASSERT_TRUE(text.has_value()) << font.toStdString();
        EXPECT_TRUE(text->contains(QStringLiteral("SIL OPEN FONT LICENSE"))) << font.toStdString();
        EXPECT_TRUE(text->contains(QStringLiteral("Version 1.1")));
    }
    EXPECT_TRUE(core::LicenseRegistry::text(QStringLiteral("assets/fonts/LICENSE-Manrope.txt"))->contains(QStringLiteral("Mikhail Sharanda")));
    EXPECT_TRUE(core::LicenseRegistry::text(QStringLiteral("assets/fonts/LICENSE-NotoSans.txt"))->contains(QStringLiteral("Google")));
    EXPECT_TRUE(core::LicenseRegistry::text(QStringLiteral("assets/native-licenses.txt"))->contains(QStringLiteral("Qt 6")));
    // Only registered texts are read: the registry is no way into other resources.
    EXPECT_FALSE(core::LicenseRegistry::text(QStringLiteral("assets/contracts.json")).has_value());
}
