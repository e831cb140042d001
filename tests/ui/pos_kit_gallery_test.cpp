// Grabs the point-of-sale screen kit into PNG files beside the test program, for a person to
// review: keypad, money texts, chips, figure tiles and amount rows, the product picker, the
// options sheet and the account picker.

#include "ui_fixture.h"

#include "pos/client/pos_store.h"
#include "pos/models/bootstrap.h"
#include "pos/widgets/account_picker.h"
#include "pos/widgets/figure_tiles.h"
#include "pos/widgets/money_widgets.h"
#include "pos/widgets/options_sheet.h"
#include "pos/widgets/pos_kit.h"
#include "pos/widgets/pos_sheet.h"
#include "pos/widgets/product_picker.h"
#include "support/utf8.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>

using namespace pos;
using namespace pos::client;
using namespace pos::kit;

namespace {

// Built from the program's own folder, so the pictures land there whatever the working directory
// is. It needs the application object to exist already, and a later run writes over the same
// names.
QString grabPath(const QString& name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

// The price is in kuruş, a hundredth of a lira: 24000 is 240,00 TL. Each product made here is
// active; being sold out is told separately, in the bootstrap's own list.
Json product(const char* id, const char* name, const char* category, qint64 price)
{
    return Json {{"id", id}, {"name", name}, {"category", category}, {"priceKurus", price}, {"active", true}};
}

// A small menu of seven products in three categories: four main dishes, two drinks and one
// dessert. The quick products and the sold-out entry refer to products by id, so an id changed in
// the product list has to be changed there too. The names carry Turkish letters such as İ, ş and
// ğ, which puts them in the pictures as well.
Json galleryBootstrap()
{
    return Json {{"cursor", Json {{"hubEpoch", 1}, {"seq", 1}}},
                 {"openBusinessDate", "2025-03-05"},
                 {"config", Json {{"settings", Json {{"quickProductIds", Json::array({"p-ayran", "p-kofte"})}}}}},
                 {"products",
                  Json::array({product("p-kofte", "Izgara Köfte", "Ana yemek", 24000), product("p-ispanak", "Ispanaklı Gözleme", "Ana yemek", 18000),
                               product("p-pilav", "Tereyağlı Pirinç Pilavı", "Ana yemek", 6000),
                               product("p-iskender", "İskender", "Ana yemek", 32000), product("p-ayran", "Ayran", "İçecekler", 2500),
                               product("p-cay", "Çay", "İçecekler", 1500), product("p-sutlac", "Fırın Sütlaç", "Tatlılar", 9000)})},
                 {"soldOut", Json::array({Json {{"productId", "p-ispanak"}, {"soldOut", true}}})}};
}

// Lays the controls out in two columns and grabs them once. The only thing asserted is that the
// picture could be saved; how the controls look is left to the person who opens it.
TEST(PosKitGallery, ControlsAreGrabbedForReview)
{
    uitest::Window window({1100, 760});
    auto* grid = new QWidget();
    auto* columns = new QHBoxLayout(grid);
    columns->setContentsMargins(16, 16, 16, 16);
    columns->setSpacing(24);

    auto* left = new QVBoxLayout();
    qint64 value = 12500;
    // Declared before it is made because the callback has to name the keypad it belongs to. The
    // callback captures by reference, so the keypad and the value must both live as long as it can
    // be called.
    PosKeypad* keypad = nullptr;
    keypad = new PosKeypad(
        value,
        [&](qint64 next) {
            value = next;
            // The new value is handed back to the keypad, so the number it shows and the one kept
            // here stay the same.
            keypad->setValue(next);
        },
        PosKeypad::Options {500000, true, true, {5000, 10000, 20000, 1000000}});
    keypad->setFixedWidth(320);
    left->addWidget(keypad);
    left->addStretch();
    columns->addLayout(left);

    auto* right = new QVBoxLayout();
    right->setSpacing(10);
    auto* chips = new QHBoxLayout();
    chips->addWidget(new PosChoiceChip(q("1"), true, [] {}));
    chips->addWidget(new PosChoiceChip(q("2"), false, [] {}));
    chips->addWidget(new PosChoiceChip(q("Ana yemek"), false, [] {}));
    // Given an empty function where the others get a callback, so a chip with nothing to do is in
    // the picture too.
    chips->addWidget(new PosChoiceChip(q("Kapalı"), false, {}));
    chips->addWidget(new PosCountDot(3));
    // Three digits beside the single digit above, to show how the dot copes with a wider number.
    chips->addWidget(new PosCountDot(128));
    chips->addStretch();
    right->addLayout(chips);
    auto* kitchen = new QHBoxLayout();
    // The unknown status is drawn with the others, since it needs a chip of its own as well.
    for (PosKitchenStatus status :
         {PosKitchenStatus::queued, PosKitchenStatus::preparing, PosKitchenStatus::ready, PosKitchenStatus::served, PosKitchenStatus::unknown})
        kitchen->addWidget(posKitchenChip(status));
    kitchen->addStretch();
    right->addLayout(kitchen);
    auto* icons = new QHBoxLayout();
    for (PosPaymentMethod method : {PosPaymentMethod::cash, PosPaymentMethod::card, PosPaymentMethod::mealVoucher, PosPaymentMethod::transfer,
                                    PosPaymentMethod::onAccount, PosPaymentMethod::other})
        icons->addWidget(new ui::IconView(posPaymentMethodIcon(method), 24, ui::palette::ink));
    // One balance of each sign, 125,00 TL, −50,00 TL and zero, so the three can be compared side
    // by side.
    icons->addWidget(accountBalanceText(12500));
    icons->addWidget(accountBalanceText(-5000));
    icons->addWidget(accountBalanceText(0));
    icons->addStretch();
    right->addLayout(icons);
    // 123456 kuruş is 1.234,56 TL, large enough to need a thousands separator; the next one is a
    // small negative amount with other options.
    right->addWidget(new MoneyText(123456, MoneyText::Options {true, std::nullopt, Qt::AlignLeft | Qt::AlignVCenter, false}));
    right->addWidget(new MoneyText(-250, MoneyText::Options {false, std::nullopt, Qt::AlignLeft | Qt::AlignVCenter, true}));
    // The figures add up as a till would: 500,00 + 2.340,50 + 150,00 = 2.990,50 TL expected, with
    // the card sales left out because they are not cash.
    right->addWidget(new PosFigureGrid({new PosFigure(q("Açılış"), q("500,00 TL")), new PosFigure(q("Nakit satış"), q("2.340,50 TL")),
                                        new PosFigure(q("Kart"), q("4.120,00 TL")), new PosFigure(q("içeri"), q("150,00 TL")),
                                        new PosFigure(q("Beklenen"), q("2.990,50 TL"))}));
    // The same cash sales as in the tile above, this time given as an amount in kuruş and not as
    // ready text.
    right->addWidget(new PosAmountRow(q("Nakit"), 234050));
    right->addWidget(new PosAmountRow(q("Kasa farkı"), -1250, PosAmountRow::Options {q("Sayım 2.977,50 TL"), true, true}));
    PosTextField::Options note;
    note.label = q("Not");
    note.hint = q("Örn. soğansız");
    note.optional = true;
    right->addWidget(new PosTextField(note));
    qint64 quantity = 2;
    // Made in two steps for the same reason as the keypad. The callback passes the new number
    // straight back to the stepper; the local quantity only gives the starting value and stays 2.
    QuantityStepper* stepper = nullptr;
    stepper = new QuantityStepper(
        quantity, 1, 999, [&](qint64 next) { stepper->setValue(next); }, q("qty"));
    right->addWidget(stepper);
    right->addWidget(new PickerRow(q("Masa 4"), q("Adisyon #12 · 240,00 TL"), nullptr, ui::Icon::link, [] {}));
    right->addStretch();
    columns->addLayout(right, 1);
    window.page->layout()->addWidget(grid);
    window.settle();
    ASSERT_TRUE(window.root->grab().toImage().save(grabPath(QStringLiteral("pos-kit-gallery.png"))));
}

// Takes four pictures from one window, one after another. Whatever was opened for a picture is
// closed and settled before the next is opened, otherwise it would still be there in the following
// grab. The product browser stays on the page beneath them throughout.
TEST(PosKitGallery, PickerOptionsAndAccountsAreGrabbedForReview)
{
    uitest::Window window({1100, 760});
    PosStore store;
    // Filled before the browser is made, so the browser has its products from the start.
    store.applyBootstrap(PosBootstrap::fromJson(galleryBootstrap()));
    ProductActions actions;
    // Only the köfte has a count, so a product with one can be compared with products at zero.
    actions.productCount = [](const QString& id) { return id == QStringLiteral("p-kofte") ? qint64(2) : qint64(0); };
    auto* browser = new ProductBrowser(&store, true, actions);
    window.page->layout()->addWidget(browser);
    window.settle();
    ASSERT_TRUE(window.root->grab().toImage().save(grabPath(QStringLiteral("pos-product-browser.png"))));

    // Both callbacks answer at once, the second as a coroutine that finishes without waiting, so
    // settling is enough before the grab.
    auto* page = new ProductPickerPage(
        &store, q("Masa 5"), actions, [] { return qint64(2); }, []() -> QCoro::Task<bool> { co_return true; });
    window.navigator->push(page, {ui::RouteKind::page, QStringLiteral("pos-product-picker")});
    window.settle();
    ASSERT_TRUE(window.root->grab().toImage().save(grabPath(QStringLiteral("pos-product-picker.png"))));
    // The picker page leaves the navigator here, so the options sheet is pictured over the browser
    // and not over this page.
    window.navigator->maybePop();
    window.settle();

    // In the first group the options all carry 0; the second mixes 0 with 500 and 700, so rows
    // with and without an amount are both in the picture.
    const QList<PosOptionGroup> groups {
        PosOptionGroup {q("pis"), q("Pişme"), 1, 1, {PosOption {q("az"), q("Az pişmiş"), 0, true}, PosOption {q("iyi"), q("İyi pişmiş"), 0, true}}},
        PosOptionGroup {q("yan"),
                        q("Yanında"),
                        0,
                        2,
                        {PosOption {q("pilav"), q("Pilav"), 500, true}, PosOption {q("salata"), q("Salata"), 0, true},
                         PosOption {q("patates"), q("Patates"), 700, true}}}};
    // The result is kept but not waited for: the sheet is closed by the click further down in this
    // same test, so waiting here would never get that far.
    auto sheet = showOptionsSheet(window.page, groups, PosMenuProduct {q("p-kofte"), q("Izgara Köfte"), q("Ana yemek"), 24000, true, std::nullopt});
    window.settle();
    // One option is chosen before the grab, so the picture shows a chosen row next to unchosen
    // ones.
    uitest::click(window.find(QStringLiteral("option-pilav")));
    window.settle();
    ASSERT_TRUE(window.root->grab().toImage().save(grabPath(QStringLiteral("pos-options-sheet.png"))));
    uitest::click(window.find(QStringLiteral("sheet-close")));
    window.settle();

    // Opened with no account passed in, and kept without waiting for the same reason as the sheet.
    auto accounts = showAccountPicker(window.page, std::nullopt);
    window.settle();
    ASSERT_TRUE(window.root->grab().toImage().save(grabPath(QStringLiteral("pos-account-picker.png"))));
    uitest::click(window.find(QStringLiteral("account-picker-close")));
    window.settle();
}

} // namespace
