// Grabs the main kit views into PNG files beside the test program, for a person to review.

#include "ui_fixture.h"

#include "ui/buttons.h"
#include "ui/center_brand.h"
#include "ui/fields.h"
#include "ui/fields_dialog.h"
#include "ui/loader.h"
#include "ui/phone.h"
#include "ui/shortcuts.h"
#include "ui/side_panel.h"
#include "ui/status.h"
#include "ui/table.h"
#include "ui/text.h"

#include "support/run_task.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

using namespace ui;

namespace {

// The name is joined to the folder of the running program, so the pictures land in the same place
// whatever the working directory is. The path needs a live application object. Names are fixed, so
// each run replaces the pictures of the run before.
QString grabPath(const QString& name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

// The row comes back without a parent; the caller must add it to a layout, which then takes it
// over. The buttons inside belong to the row through its own layout.
QWidget* buttonsRow()
{
    auto* row = new QWidget();
    auto* layout = new QHBoxLayout(row);
    layout->setSpacing(8);
    auto* primary = new AppButton(
        QStringLiteral("Kurye çağır"), [] {}, ButtonTone::primary);
    // The key text and its display are set separately, and both are needed here to have the key
    // drawn on the button.
    primary->setShortcutText(shortcutLabel(QStringLiteral("N")));
    primary->setShowShortcut(true);
    primary->setLeadingIcon(Icon::add);
    layout->addWidget(primary);
    layout->addWidget(new AppButton(
        QStringLiteral("Vazgeç"), [] {}, ButtonTone::secondary));
    layout->addWidget(new AppButton(
        QStringLiteral("Düzenle"), [] {}, ButtonTone::ghost));
    auto* danger = new AppButton(
        QStringLiteral("Sil"), [] {}, ButtonTone::danger);
    danger->setLeadingIcon(Icon::trash);
    layout->addWidget(danger);
    layout->addWidget(new AppButton(
        QStringLiteral("Reddet"), [] {}, ButtonTone::dangerGhost));
    auto* loading = new AppButton(
        QStringLiteral("Kaydediliyor"), [] {}, ButtonTone::primary);
    // Nothing ends the loading state, so the button is still in it when the picture is taken.
    loading->setLoading(true);
    layout->addWidget(loading);
    // This button gets an empty handler, where its neighbours get a lambda that does nothing. Keep
    // that difference: with a lambda it would be one more ordinary primary button instead of the
    // passive one its label announces.
    layout->addWidget(new AppButton(QStringLiteral("Pasif"), {}, ButtonTone::primary));
    auto* icon = new AppIconButton(Icon::search, QStringLiteral("Ara"), [] {});
    layout->addWidget(icon);
    auto* selected = new AppIconButton(Icon::chat, QStringLiteral("Mesajlar"), [] {});
    selected->setSelected(true);
    layout->addWidget(selected);
    // The stretch takes the spare width, so the buttons keep their natural widths at the left
    // instead of spreading across the row.
    layout->addStretch();
    return row;
}

// Shows the fields side by side in different states: empty with a hint and helper text, filled
// with an error, a choice not yet made, and a search with text in it. Like the other row builders,
// it returns a widget without a parent.
QWidget* fieldsRow()
{
    auto* row = new QWidget();
    auto* layout = new QHBoxLayout(row);
    layout->setSpacing(12);
    AppTextField::Options name;
    name.label = QStringLiteral("Müşteri adı");
    name.hint = QStringLiteral("Ad Soyad");
    name.helper = QStringLiteral("Fişte görünür");
    layout->addWidget(new AppTextField(name));
    AppTextField::Options note;
    note.label = QStringLiteral("Not");
    note.optional = true;
    // The error is handed in ready-made, not worked out here. The start value "ab" has two
    // characters, so the picture agrees with a message that asks for at least three; change the
    // two together.
    note.errorText = QStringLiteral("En az 3 karakter girin.");
    note.initialValue = QStringLiteral("ab");
    layout->addWidget(new AppTextField(note));
    AppSelect::Options select;
    select.label = QStringLiteral("Ödeme");
    select.hint = QStringLiteral("Seçin");
    // Each option is a pair of the stored key and the text shown for it.
    select.options = {{QStringLiteral("cash"), QStringLiteral("Nakit")}, {QStringLiteral("card"), QStringLiteral("Kart")}};
    select.onChanged = [](const std::optional<QString>&) {};
    layout->addWidget(new AppSelect(select));
    auto* search = new AppSearchField(QStringLiteral("Sipariş ara"), [](const QString&) {});
    search->setText(QStringLiteral("İstanbul"));
    // The search field has no label above it as the others do. Aligned to the bottom, it keeps its
    // own height at the foot of the row instead of filling the row's full height.
    layout->addWidget(search, 0, Qt::AlignBottom);
    return row;
}

// Both choosers name their current entry by key, "products" and "new", so each key must match one
// in its own list. The handlers do nothing, as no choice is made while the picture is taken.
QWidget* choicesRow()
{
    auto* row = new QWidget();
    auto* layout = new QHBoxLayout(row);
    layout->addWidget(new SegmentedToggle(
        {{QStringLiteral("products"), QStringLiteral("Ürünler")},
         {QStringLiteral("options"), QStringLiteral("Seçenekler")},
         {QStringLiteral("prices"), QStringLiteral("Fiyatlar")}},
        QStringLiteral("products"), [](const QString&) {}, QStringLiteral("menu-tab-")));
    // The last value of each tab is its count, given as a number or as ready text: 12, 3 and 0 are
    // numbers, "99+" is text. The zero is there to show a tab with nothing in it. The stretch of 1
    // gives the tabs the width the toggle leaves over.
    layout->addWidget(new FilterTabs(
                          {{QStringLiteral("all"), QStringLiteral("Tümü"), 12},
                           {QStringLiteral("new"), QStringLiteral("Yeni"), 3},
                           {QStringLiteral("late"), QStringLiteral("Geciken"), 0},
                           {QStringLiteral("done"), QStringLiteral("Teslim"), QStringLiteral("99+")}},
                          QStringLiteral("new"), [](const QString&) {}, QStringLiteral("filter-")),
                      1);
    return row;
}

// Puts the small marks in one line so that their heights and colours can be compared: a pill for
// each listed tone, count badges, a key hint, the loader and a centre's logo.
QWidget* marksRow()
{
    auto* row = new QWidget();
    auto* layout = new QHBoxLayout(row);
    layout->setSpacing(8);
    const std::pair<QString, StatusTone> pills[] = {
        {QStringLiteral("Bekliyor"), StatusTone::neutral},  {QStringLiteral("Bilgi"), StatusTone::info},
        {QStringLiteral("Gecikti"), StatusTone::warning},   {QStringLiteral("Reddedildi"), StatusTone::danger},
        {QStringLiteral("Onaylandı"), StatusTone::success}, {QStringLiteral("Velmora"), StatusTone::brand},
    };
    for (const auto& [label, tone] : pills)
        layout->addWidget(new StatusPill(label, tone));
    layout->addWidget(new CountBadge(7, palette::brand));
    // A three-digit count next to the single digit 7 shows how the badge copes with a longer
    // number; the muted zero below covers the other end.
    layout->addWidget(new CountBadge(120, palette::danger));
    auto* muted = new CountBadge(0, palette::brand);
    muted->setMuted(true);
    layout->addWidget(muted);
    layout->addWidget(new KeyHint(shortcutLabel(QStringLiteral("K"))));
    layout->addWidget(new VelmoraLoader(28));
    // The centre has a name and no image entry, so the mark has to be drawn from the name. The
    // service address uses the reserved .test domain, which never leads to a real host.
    Json center = {{"name", "Hızlı Kurye Merkezi"}};
    layout->addWidget(new CenterLogo(center, QStringLiteral("https://api.example.test/v1"), 28));
    layout->addStretch();
    return row;
}

// Builds a table whose cells are computed from the row number, so the picture has the same
// contents on each run. The builder returns four cells in the order of the four columns; a new
// column needs a new cell at the same position.
QWidget* tableView()
{
    auto* table = new DataTableLite({{QStringLiteral("Sipariş"), 1, 90},
                                     {QStringLiteral("Müşteri / Adres"), 3},
                                     {QStringLiteral("Durum"), 2},
                                     {QStringLiteral("Fiyat"), 1, std::nullopt, std::nullopt, true}});
    table->setRows(
        37,
        [](int row) {
            // Tones and labels are both indexed by row % 3, so the arrays must keep the same
            // length and order. Row 4 gives 4 % 3 = 1, the warning tone with "Hazırlanıyor".
            const StatusTone tones[] = {StatusTone::success, StatusTone::warning, StatusTone::info};
            const QString labels[] = {QStringLiteral("Onaylandı"), QStringLiteral("Hazırlanıyor"), QStringLiteral("Yolda")};
            // For row 4 the cells read #1044, house number 7 and ₺148,50, since 120 + 4 * 7 is
            // 148.
            return std::vector<TableCell> {
                {QStringLiteral("#%1").arg(1040 + row), {}, std::nullopt, true},
                {QStringLiteral("Ayşe Yılmaz"), QStringLiteral("Moda Cad. No:%1, Kadıköy").arg(row + 3)},
                {labels[row % 3], {}, tones[row % 3]},
                {QStringLiteral("₺%1,50").arg(120 + row * 7), {}, std::nullopt, false, false, true},
            };
        },
        [](int row) { return QStringLiteral("order-%1").arg(row); });
    // Rows count from zero, so the marked one is the second, order #1041.
    table->setSelected([](int row) { return row == 1; });
    table->setFooter(new PageNavigation(2, 37, QStringLiteral("orders"), [](int) {}));
    // The minimum keeps the rows visible when the sections above use up most of the window's
    // height.
    table->setMinimumHeight(360);
    return table;
}

} // namespace

// Stacks the kit's sections in one column under two toasts and saves the window as a picture. The
// look itself is not compared with anything: the test fails if the file can't be written or the
// picture has another size.
TEST(Gallery, KitViewsAreGrabbedForReview)
{
    uitest::Window window({1280, 1180});
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(14);
    column->addWidget(new PageHeading(QStringLiteral("Siparişler"), QStringLiteral("Bugün 37 paket"),
                                      {new AppButton(
                                          QStringLiteral("Yenile"), [] {}, ButtonTone::secondary)}));
    column->addWidget(buttonsRow());
    column->addWidget(fieldsRow());
    column->addWidget(choicesRow());
    column->addWidget(marksRow());
    auto* banners = new QWidget();
    auto* bannerRow = new QHBoxLayout(banners);
    bannerRow->setContentsMargins(0, 0, 0, 0);
    auto* warning = new InlineBanner(QStringLiteral("Yazıcı bağlantısı kesildi; fişler kuyrukta bekliyor."), StatusTone::warning);
    warning->setOnClose([] {});
    // Both banners have a stretch of 1, so they share the width equally however long their texts
    // are.
    bannerRow->addWidget(warning, 1);
    auto* danger = new InlineBanner(QStringLiteral("Sipariş onaylanamadı."), StatusTone::danger);
    danger->setAction(new AppButton(
        QStringLiteral("Tekrar dene"), [] {}, ButtonTone::secondary));
    bannerRow->addWidget(danger, 1);
    column->addWidget(banners);
    auto* cards = new QWidget();
    auto* cardRow = new QHBoxLayout(cards);
    cardRow->setContentsMargins(0, 0, 0, 0);
    auto* info = new QWidget();
    auto* infoColumn = new QVBoxLayout(info);
    infoColumn->setContentsMargins(0, 0, 0, 0);
    infoColumn->addWidget(new InfoLine(QStringLiteral("Telefon"), QStringLiteral("0532 000 00 00")));
    // The value is left empty on purpose, to show a line that has a label and nothing to say.
    infoColumn->addWidget(new InfoLine(QStringLiteral("Not"), {}));
    infoColumn->addWidget(new ErrorLine(QStringLiteral("Adres bulunamadı."), [] {}));
    SectionCard::Options cardOptions;
    cardOptions.title = QStringLiteral("Müşteri");
    cardOptions.subtitle = QStringLiteral("Son sipariş 3 gün önce");
    cardOptions.icon = Icon::info;
    cardRow->addWidget(new SectionCard(info, cardOptions), 1);
    cardRow->addWidget(new SectionCard(new EmptyState(QStringLiteral("Kayıt yok."), QStringLiteral("Filtreleri değiştirerek yeniden deneyin."))), 1);
    column->addWidget(cards);
    // This is the one entry of the column with a stretch, so the table takes the height the other
    // sections leave.
    column->addWidget(tableView(), 1);
    column->addWidget(new PoweredByVelmora());
    window.page->layout()->addWidget(content);
    window.toasts->addToast(QStringLiteral("Sipariş onaylandı."), std::nullopt, {}, StatusTone::success);
    window.toasts->addToast(QStringLiteral("Kurye çağrısı gönderilemedi."), QStringLiteral("Tekrar dene"), {}, StatusTone::danger);
    // Events must run before the grab, or the picture could miss the final layout and the toasts
    // just added.
    window.settle(5);
    const QImage image = window.root->grab().toImage();
    ASSERT_TRUE(image.save(grabPath(QStringLiteral("ui-gallery.png"))));
    // A grab is measured in device pixels, so this equality holds at a pixel ratio of 1.
    EXPECT_EQ(image.size(), QSize(1280, 1180));
}

// Takes two pictures over the same page with its side panel: first the fields dialog after a press
// on save, then the shortcut help. The first dialog has to be gone before the second opens.
TEST(Gallery, DialogsAndPanelAreGrabbedForReview)
{
    uitest::Window window({1100, 760});
    auto* body = new EmptyState(QStringLiteral("Bir sipariş seçin."));
    auto* panelContent = new QWidget();
    auto* panelColumn = new QVBoxLayout(panelContent);
    panelColumn->setContentsMargins(0, 0, 0, 0);
    panelColumn->addWidget(new PanelHeader(QStringLiteral("Sipariş #1041"), {}, [] {}));
    panelColumn->addWidget(new InfoLine(QStringLiteral("Tutar"), QStringLiteral("₺245,00")));
    panelColumn->addStretch();
    SidePanel::Options panelOptions;
    panelOptions.child = panelContent;
    panelOptions.floating = true;
    auto* layout = new PanelLayout(body, new SidePanel(panelOptions));
    window.page->layout()->addWidget(layout);
    window.settle();

    FieldsRequest request;
    request.title = QStringLiteral("Kurye puanla");
    request.detail = QStringLiteral("Teslimatı değerlendirin.");
    // The entries are filled by position, so a member added in the middle of EntryField would
    // shift the values after it; "reason" spells out its defaults just to reach the list of
    // choices. Two start values are meant to be wrong: 9 where the last two values are 1 and 5,
    // and "abc" as a tip.
    request.fields = {
        EntryField {QStringLiteral("points"), QStringLiteral("Puan"), QStringLiteral("9"), 0, 0, 1, false, false, false, false, 1, 5},
        EntryField {QStringLiteral("tip"), QStringLiteral("Bahşiş"), QStringLiteral("abc"), 0, 0, 1, false, true, true},
        EntryField {QStringLiteral("reason"),
                    QStringLiteral("Neden"),
                    {},
                    0,
                    0,
                    1,
                    false,
                    false,
                    false,
                    false,
                    std::nullopt,
                    std::nullopt,
                    std::vector<std::pair<QString, QString>> {{QStringLiteral("late"), QStringLiteral("Geç geldi")}}},
        EntryField {QStringLiteral("note"), QStringLiteral("Not"), {}, 0, 200, 3, false, true},
    };
    // The handler is a coroutine that finishes at once and captures nothing, so it can outlive
    // this scope.
    request.onSave = [](Json) -> QCoro::Task<std::optional<Json>> { co_return std::nullopt; };
    (void)editFields(window.page, std::move(request));
    // The dialog has to be on screen before its save button can be found by name.
    window.settle();
    uitest::click(window.find(QStringLiteral("fields-save")));
    window.settle(5);
    ASSERT_TRUE(window.root->grab().toImage().save(grabPath(QStringLiteral("ui-dialog.png"))));
    // Goes back to the first page, so that the help is not drawn on top of the fields dialog.
    window.navigator->popToFirst();
    window.settle();

    (void)showShortcutHelp(window.page, true);
    window.settle(5);
    ASSERT_TRUE(window.root->grab().toImage().save(grabPath(QStringLiteral("ui-shortcut-help.png"))));
}

// Builds a page in a phone-sized window, with a list card, single card rows, a status and an
// action bar, then pushes it and saves the picture.
TEST(Gallery, PhonePageIsGrabbedForReview)
{
    uitest::Window window({390, 760});
    QList<QWidget*> tiles;
    for (int i = 0; i < 3; ++i)
        tiles << new PhoneListTile(QStringLiteral("Sipariş #%1").arg(1040 + i), QStringLiteral("Moda Cad., Kadıköy"), [] {});
    auto* bodyHost = new QWidget();
    auto* bodyColumn = new QVBoxLayout(bodyHost);
    bodyColumn->setContentsMargins(12, 12, 12, 12);
    bodyColumn->addWidget(new PhoneListCard(tiles));
    // The two flags mark the first and the last row of a card. The three rows cover first, middle
    // and last, as their labels say, and must stay in this order to look like one card.
    bodyColumn->addWidget(new PhoneListCardRow(true, false, new PhoneListTile(QStringLiteral("İlk"), QStringLiteral("a"), {})));
    bodyColumn->addWidget(new PhoneListCardRow(false, false, new PhoneListTile(QStringLiteral("Orta"), QStringLiteral("b"), {})));
    bodyColumn->addWidget(new PhoneListCardRow(false, true, new PhoneListTile(QStringLiteral("Son"), QStringLiteral("c"), {})));
    // Takes the height left over, so the rows stay together at the top.
    bodyColumn->addStretch();
    PhonePage::Options options;
    options.title = QStringLiteral("Sipariş");
    options.subtitle = QStringLiteral("#1041 · Yemeksepeti");
    options.status = new StatusPill(QStringLiteral("Yeni"), StatusTone::info);
    options.body = bodyHost;
    options.actionBar = new PhoneActionBar({new AppButton(
                                                QStringLiteral("Reddet"), [] {}, ButtonTone::secondary),
                                            new AppButton(QStringLiteral("Onayla"), [] {})});
    (void)pushPhonePage(window.page, new PhonePage(options), QStringLiteral("order"));
    window.settle(5);
    ASSERT_TRUE(window.root->grab().toImage().save(grabPath(QStringLiteral("ui-phone.png"))));
}
