/*
 * Checks the command palette's search and the arithmetic of its selection and scroll position. The
 * search tests share one fixture of nine orders and two customers, and look at which rows a query
 * brings back and in what order, with orders ahead of customers. The selection helpers work on
 * plain numbers and need no fixture.
 */
#include "domain/command_palette.h"

#include <gtest/gtest.h>

using namespace core;
using namespace domain;

namespace {

PaletteSources sources()
{
    PaletteSources s;
    // Eight orders for c1 are two more than a search may return, so the phone query can show the
    // cut.
    for (int i = 0; i < 8; ++i) {
        s.orders.push_back(
            parseJson(QStringLiteral(R"({"id":"o%1","displayCode":"A%1","customerId":"c1","status":"PENDING"})").arg(i).toStdString()));
    }
    s.orders.push_back(parseJson(R"({"id":"x","displayCode":"B9","customerId":"c2","status":"PENDING"})"));
    for (const char* text :
         {R"({"id":"c1","fullName":"Şükrü Işık","phone":"0532 111 22 33"})", R"({"id":"c2","fullName":"Ayşe Çınar","phone":"0544 999 88 77"})"})
        s.customers.push_back(*cloud::Customer::fromJson(parseJson(text)).record);
    // The capture copies the customer list, so the function outlives the local s. It must follow
    // the loop that fills the list, or the copy would be empty and no order would find its
    // customer.
    s.customerOf = [customers = s.customers](const Json& order) -> std::optional<cloud::Customer> {
        for (const cloud::Customer& c : customers) {
            if (c.id == textAt(order, "customerId"))
                return c;
        }
        return std::nullopt;
    };
    s.customerName = [customerOf = s.customerOf](const Json& order) {
        const std::optional<cloud::Customer> customer = customerOf(order);
        return customer ? customer->name() : QString();
    };
    return s;
}

const std::vector<QString> kCommands = {QStringLiteral("Mesaj kutusunu aç"), QStringLiteral("Siparişler ekranı"), QStringLiteral("Mesajlar ekranı"),
                                        QStringLiteral("Çıkış yap")};

} // namespace

TEST(CommandPalette, EmptyQueryListsEveryCommandAndNothingElse)
{
    const auto rows = paletteResults(QStringLiteral("   "), kCommands, sources());
    ASSERT_EQ(rows.size(), kCommands.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].kind, PaletteRowKind::command);
        EXPECT_EQ(rows[i].index, static_cast<int>(i));
    }
}

TEST(CommandPalette, FoldedMatchingAcrossCommandsOrdersAndCustomers)
{
    const auto mesaj = paletteResults(QStringLiteral("MESAJ"), kCommands, sources());
    ASSERT_EQ(mesaj.size(), 2u);
    EXPECT_EQ(mesaj[0].label, QStringLiteral("Mesaj kutusunu aç"));
    EXPECT_EQ(mesaj[1].label, QStringLiteral("Mesajlar ekranı"));

    // The plain ASCII query has to find "Çıkış", so ç, ı and ş match c, i and s.
    const auto cikis = paletteResults(QStringLiteral("cikis"), kCommands, sources());
    ASSERT_EQ(cikis.size(), 1u);
    EXPECT_EQ(cikis[0].label, QStringLiteral("Çıkış yap"));

    // A phone fragment: at most six orders of that customer, then the customer as a courier row.
    const auto phone = paletteResults(QStringLiteral("111 22"), kCommands, sources());
    ASSERT_EQ(phone.size(), 7u);
    // Orders keep their source order: A0 to A5 stay, A6 and A7 are cut.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(phone[i].kind, PaletteRowKind::order);
        EXPECT_EQ(phone[i].label, QStringLiteral("Sipariş #A%1 · Şükrü Işık").arg(i));
    }
    EXPECT_EQ(phone[6].kind, PaletteRowKind::customer);
    EXPECT_EQ(phone[6].label, QStringLiteral("Şükrü Işık için kurye çağır"));
    EXPECT_EQ(phone[6].subtitle, QStringLiteral("0532 111 22 33"));

    // Order x holds only the id c2, so it is found through its customer's name.
    const auto name = paletteResults(QStringLiteral("ayse cinar"), kCommands, sources());
    ASSERT_EQ(name.size(), 2u);
    EXPECT_EQ(textAt(name[0].record, "id"), QStringLiteral("x"));
    EXPECT_EQ(name[1].kind, PaletteRowKind::customer);

    EXPECT_TRUE(paletteResults(QStringLiteral("zzz"), kCommands, sources()).empty());
}

TEST(CommandPalette, SelectionMovesWithoutWrapping)
{
    EXPECT_EQ(paletteMove(0, -1, 5), 0);
    EXPECT_EQ(paletteMove(4, 1, 5), 4);
    EXPECT_EQ(paletteMove(2, 1, 5), 3);
    // With no rows the move returns the selection unchanged, while paletteClamp gives 0.
    EXPECT_EQ(paletteMove(3, 1, 0), 3);
    EXPECT_EQ(paletteClamp(7, 3), 2);
    EXPECT_EQ(paletteClamp(7, 0), 0);
    EXPECT_EQ(paletteClamp(1, 3), 1);
    // Rows 44 high in a 176 high list.
    EXPECT_EQ(paletteScrollFor(0, 44, 88, 176), 0);
    // Row 5 spans 220 to 264, so the list scrolls to 264 - 176 = 88 to show its lower edge. Row 2
    // ends at 132 and needs no scroll.
    EXPECT_EQ(paletteScrollFor(5, 44, 0, 176), 5 * 44 + 44 - 176);
    EXPECT_EQ(paletteScrollFor(2, 44, 0, 176), 0);
}
