#include "base/text.h"

#include <gtest/gtest.h>

using core::searchKey;
using core::trUpper;

TEST(TextFolding, SearchKeyTable)
{
    const std::pair<const char*, const char*> cases[] = {
        {"IŞIK Çiğ", "isik cig"}, {"İSTANBUL", "istanbul"}, {"Istanbul", "istanbul"}, // a capital I folds to ı and then to i
        {"ĞÜÖÇŞ", "guocs"},       {"ığüşöç", "igusoc"},     {"Köfte Dürüm", "kofte durum"}, {"ABC def", "abc def"}, {"", ""}, {"123 Çay", "123 cay"},
    };
    for (const auto& [text, expected] : cases) {
        const QString key = searchKey(QString::fromUtf8(text));
        EXPECT_EQ(key, QString::fromUtf8(expected)) << text;
        // The dotted capital must never leave a combining dot behind.
        EXPECT_FALSE(key.contains(QChar(0x0307))) << text;
    }
}

TEST(TextFolding, SearchKeyMatchesTypedVariants)
{
    // What the user types in any case must meet the stored name.
    EXPECT_EQ(searchKey(QStringLiteral("şişli")), searchKey(QStringLiteral("ŞİŞLİ")));
    EXPECT_EQ(searchKey(QStringLiteral("ılık")), searchKey(QStringLiteral("ILIK")));
    EXPECT_EQ(searchKey(QStringLiteral("çiğköfte")), searchKey(QStringLiteral("Cigkofte")));
}

TEST(TextFolding, TrUpperTable)
{
    const std::pair<const char*, const char*> cases[] = {
        {"işçi", "İŞÇİ"}, {"ılık", "ILIK"}, {"istanbul", "İSTANBUL"}, {"Iğdır", "IĞDIR"}, {"ÇAY", "ÇAY"}, {"köfte 2x", "KÖFTE 2X"}, {"", ""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(trUpper(QString::fromUtf8(text)), QString::fromUtf8(expected)) << text;
}
