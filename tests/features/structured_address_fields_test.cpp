// The structured address fields over a draft: which selectors may be used, their messages, the
// level dialog with its search and typed values, the location line of both modes and the pin.

#include "domain/address/address_draft.h"
#include "ui/buttons.h"
#include "ui/fields.h"
#include "ui/navigator.h"
#include "ui/theme.h"
#include "widgets/address_options_dialog.h"
#include "widgets/pin_picker_service.h"
#include "widgets/structured_address_fields.h"

#include "support/app_window.h"
#include "support/run_task.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace testing_support;
using domain::AddressDraft;
using widgets::StructuredAddressFields;

namespace {

// Drives the address selectors over a real draft whose option requests are answered in process, so
// a test can go through a level's dialog and read the result back from the draft. A test calls the
// fixture's open() first, since it creates the draft, window and fields that the other helpers
// use. After that it picks through a level's dialog with openLevel, search and a click, or fills
// the draft directly with completeToStreet when only the location line matters. Tests that mark a
// point register FakePinPicker, which records what was asked and answers at once.
Json option(const std::string& label, std::optional<std::pair<double, double>> at = std::nullopt)
{
    Json o = {{"label", label}};
    if (at)
        o["point"] = {{"latitude", at->first}, {"longitude", at->second}};
    return o;
}

// The level is read from the request text. District and neighbourhood requests match no branch and
// get an empty list that is still marked AVAILABLE, so tests put those two levels in with
// draft->choose instead of a dialog.
QCoro::Task<Json> answerFor(QString request)
{
    Json options = Json::array();
    if (request.contains(QLatin1String("level=PROVINCE")))
        options = Json::array({option("İstanbul", {{41.0, 28.9}}), option("Ankara")});
    else if (request.contains(QLatin1String("level=STREET")))
        options = Json::array({option("Moda Caddesi", {{40.984, 29.0262}}), option("Bahariye Caddesi")});
    else if (request.contains(QLatin1String("level=BUILDING_NUMBER")))
        options = Json::array({option("12", {{40.98395, 29.02632}})});
    co_return Json {{"status", "AVAILABLE"}, {"options", options}};
}

/// Answers the pin dialog with a fixed point and remembers what it was opened with.
class FakePinPicker final : public widgets::PinPickerService {
public:
    // Registering returns the service that was current before, and the destructor puts it back. A
    // picker declared as a local therefore counts for that one test and leaves nothing behind for
    // the next.
    FakePinPicker() { m_previous = widgets::PinPickerService::setCurrent(this); }
    ~FakePinPicker() override { widgets::PinPickerService::setCurrent(m_previous); }
    // Never suspends and ignores the widget, so a click on the map button gets its point without a
    // dialog on screen. Each request is kept in order, which lets a test check how often the
    // picker was asked and with what.
    QCoro::Task<std::optional<Json>> pick(QWidget*, widgets::PinRequest request) override
    {
        requests.push_back(request);
        co_return answer;
    }
    std::optional<Json> answer = Json {{"latitude", 40.9851}, {"longitude", 29.0259}};
    std::vector<widgets::PinRequest> requests;

private:
    widgets::PinPickerService* m_previous = nullptr;
};

class AddressFields : public testing::Test {
protected:
    // entranceMode chooses between the two wordings of the location line and of the pin dialog:
    // false asks for the delivery point, true for the entrance of the building.
    void open(bool entranceMode)
    {
        ui::applyAppTheme(*static_cast<QApplication*>(QCoreApplication::instance()), ui::appTheme(false));
        // The lambda takes the place of the network: the draft hands it the request text and gets
        // the list made by answerFor.
        draft = std::make_unique<AddressDraft>(nullptr, AddressDraft::kDefaultOptionsPath, [](QString request) { return answerFor(request); });
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        navigator = new ui::Navigator();
        layout->addWidget(navigator);
        auto* page = new QWidget();
        auto* pageLayout = new QVBoxLayout(page);
        fields = new StructuredAddressFields(draft.get(), entranceMode);
        // Without this the form would know nothing of the selectors, and form.validate() could
        // neither fail nor put messages on the levels.
        fields->attachTo(form);
        pageLayout->addWidget(fields);
        pageLayout->addStretch();
        navigator->push(page, {ui::RouteKind::page, QStringLiteral("home")});
        window->resize(800, 900);
        window->show();
        settle();
    }

    void settle() const { testing_support::flushEvents(); }

    [[nodiscard]] QWidget* shown(const QString& key) const { return testing_support::shownIn(window.get(), key); }

    // A dialog that is closed but not yet deleted is still a child of the window, so finding one
    // is not enough. It also has to be visible within the window, otherwise the answer is null.
    [[nodiscard]] widgets::AddressOptionsDialog* dialog() const
    {
        auto* found = window->findChild<widgets::AddressOptionsDialog*>();
        return found && found->isVisibleTo(window.get()) ? found : nullptr;
    }

    /// Opens a level's dialog and waits for its list.
    void openLevel(int level)
    {
        fields->select(level);
        // The dialog appears before its list does. Waiting for loading() to end keeps the tests
        // from reading labels or clicking options that are not there yet.
        ASSERT_TRUE(waitUntil([&] { return dialog() && !dialog()->loading(); }));
    }

    // Needs an open dialog. The old text is selected first because insert() replaces a selection;
    // without it, searching "K" and then "Kı" would leave "KKı" in the field.
    void search(const QString& text) const
    {
        QLineEdit* line = dialog()->searchField()->lineEdit();
        line->selectAll();
        line->insert(text);
        settle();
    }

    // An empty string means that no such button is shown: the cast of a null widget gives null as
    // well, so absence needs no check of its own.
    [[nodiscard]] QString typedButton() const
    {
        auto* button = qobject_cast<ui::AppButton*>(shown(QStringLiteral("use-typed-address")));
        return button ? button->label() : QString();
    }

    [[nodiscard]] QString pinState() const
    {
        auto* label = qobject_cast<QLabel*>(shown(QStringLiteral("address-pin-state")));
        return label ? label->text() : QString();
    }

    // Chooses levels 0 to 3 from the top down without a dialog and leaves the building number
    // open. The neighbourhood has no point, so when streetPoint is empty too, the district's
    // 40.99, 29.03 is the nearest place known.
    void completeToStreet(std::optional<std::pair<double, double>> streetPoint)
    {
        draft->choose(0, option("İstanbul", {{41.0, 28.9}}));
        draft->choose(1, option("Kadıköy", {{40.99, 29.03}}));
        draft->choose(2, option("Caferağa"));
        draft->choose(3, option("Moda Caddesi", streetPoint));
        settle();
    }

    // Declared before window because members are destroyed in reverse order: the fields hold a
    // plain pointer to the draft and have to go first.
    std::unique_ptr<AddressDraft> draft;
    std::unique_ptr<QWidget> window;
    // Belongs to the window's layout, so it goes with the window and is not deleted here.
    ui::Navigator* navigator = nullptr;
    StructuredAddressFields* fields = nullptr;
    ui::Form form;
};

} // namespace

TEST_F(AddressFields, SelectorsOpenLevelByLevelAndSayWhatIsMissing)
{
    open(false);
    EXPECT_TRUE(fields->levelField(0)->target()->isEnabled());
    for (int level = 1; level < domain::kAddressLevelCount; ++level)
        EXPECT_FALSE(fields->levelField(level)->target()->isEnabled()) << level;
    EXPECT_EQ(fields->levelField(0)->shownText(), QStringLiteral("İl seçin"));
    EXPECT_EQ(fields->levelField(4)->shownText(), QStringLiteral("Seçin veya yazın"));
    EXPECT_EQ(shown("address-location"), nullptr) << "no text, no location line";

    EXPECT_FALSE(form.validate());
    // Indexed by level, so a new level needs an entry of its own. The last one is empty because
    // validation demands province, district, neighbourhood and street but lets a missing building
    // number pass.
    const char* messages[] = {"İl seçin.", "İlçe seçin.", "Mahalle seçin.", "Cadde / Sokak seçin.", ""};
    for (int level = 0; level < domain::kAddressLevelCount; ++level)
        EXPECT_EQ(fields->levelField(level)->errorText(), QString::fromUtf8(messages[level])) << level;

    openLevel(0);
    EXPECT_EQ(dialog()->visibleLabels(), (QStringList {"İstanbul", "Ankara"}));
    search(QStringLiteral("İST"));
    EXPECT_EQ(dialog()->visibleLabels(), QStringList {"İstanbul"}) << "searched the Turkish way";
    EXPECT_EQ(typedButton(), QString()) << "no typed province";
    QTest::mouseClick(shown(QStringLiteral("address-option-İstanbul")), Qt::LeftButton);
    // The click only starts the choice. The value reaches the draft once the dialog has handed its
    // answer back, hence the wait before the selectors are read.
    ASSERT_TRUE(waitUntil([&] { return draft->value(QStringLiteral("province")) == QStringLiteral("İstanbul"); }));
    settle();
    EXPECT_EQ(fields->levelField(0)->errorText(), QString()) << "a new value makes a fresh field";
    EXPECT_NE(shown(QStringLiteral("address-province-İstanbul")), nullptr);
    EXPECT_TRUE(fields->levelField(1)->target()->isEnabled());
    EXPECT_FALSE(fields->levelField(2)->target()->isEnabled());

    // Switching the whole group off outranks the level rule: level 1 was opened by the province
    // just above and must close again with the rest.
    fields->setFieldsEnabled(false);
    EXPECT_FALSE(fields->levelField(0)->target()->isEnabled());
    EXPECT_FALSE(fields->levelField(1)->target()->isEnabled());
    EXPECT_FALSE(fields->extraField(QStringLiteral("apartmentNumber"))->lineEdit()->isEnabled());
}

TEST_F(AddressFields, TypedValuesAreOfferedWhereTheListMayLackThem)
{
    open(false);
    // The street gets a point so that the typed building number has something to fall back on: the
    // draft must keep 40.984, 29.0262 and not call it exact.
    completeToStreet({{40.984, 29.0262}});
    openLevel(domain::kBuildingNumberLevel);
    // The list holds only 12, so 7 can be offered as typed. A single character is enough for a
    // building number, unlike for a street.
    search(QStringLiteral("7"));
    EXPECT_EQ(typedButton(), QStringLiteral("Bina no olarak kullan: 7"));
    QTest::mouseClick(shown(QStringLiteral("use-typed-address")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return draft->value(QStringLiteral("buildingNumber")) == QStringLiteral("7"); }));
    EXPECT_EQ(draft->point, (core::MapPoint {40.984, 29.0262})) << "a typed number has no point of its own";
    EXPECT_FALSE(draft->exactPoint);
    settle();

    openLevel(domain::kStreetLevel);
    search(QStringLiteral("K"));
    EXPECT_EQ(typedButton(), QString()) << "one letter is not a street";
    search(QStringLiteral("Kı"));
    EXPECT_EQ(typedButton(), QStringLiteral("Listede yok, yazdığımı kullan: Kı"));
    // Two comparisons meet here. The typed value is trimmed and folded before it is compared with
    // the list, so it equals "Moda Caddesi" and is not offered. The filter keeps the outer spaces,
    // so no label matches and the list is empty.
    search(QStringLiteral(" MODA CADDESİ "));
    EXPECT_EQ(typedButton(), QString()) << "folded equal to a listed street";
    EXPECT_EQ(dialog()->visibleLabels(), QStringList()) << "the search is taken as typed";
    EXPECT_TRUE(shown(QStringLiteral("address-options-empty")));
    QTest::mouseClick(shown(QStringLiteral("address-options-cancel")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return dialog() == nullptr; }));
    EXPECT_EQ(draft->value(QStringLiteral("street")), QStringLiteral("Moda Caddesi"));
}

TEST_F(AddressFields, DialogLeftOpenWhileTheDraftIsResetAppliesNothing)
{
    open(false);
    openLevel(0);
    // The dialog still shows the options of the old state, so the click below lands on a real
    // entry. The dialog must close as usual while its answer is dropped.
    draft->reset(Json::object());
    QTest::mouseClick(shown(QStringLiteral("address-option-Ankara")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return dialog() == nullptr; }));
    // Gives a late write the chance to arrive, so that the empty province is not just a value read
    // too early.
    settle();
    EXPECT_EQ(draft->value(QStringLiteral("province")), QString());
}

TEST_F(AddressFields, DeliveryModeAsksForTheDeliveryPoint)
{
    FakePinPicker picker;
    open(false);
    completeToStreet(std::nullopt);
    // The map is expected to open here, at 40.98, 29.02, although the chosen district has a point
    // at 40.99, 29.03.
    draft->restaurantPoint = core::MapPoint {40.98, 29.02};
    EXPECT_EQ(pinState(), QStringLiteral("Bu adres listede yok. Teslimat noktasını haritada işaretleyin."));
    auto* map = qobject_cast<ui::AppButton*>(shown(QStringLiteral("address-pin")));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->label(), QStringLiteral("Haritada işaretle"));
    EXPECT_EQ(map->tone(), ui::ButtonTone::primary);
    QTest::mouseClick(map, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return draft->manualPin; }));
    settle();
    ASSERT_EQ(picker.requests.size(), 1u);
    EXPECT_EQ(picker.requests[0].title, QStringLiteral("Teslimat Noktasını İşaretleyin"));
    // The text is put together from levels 2, 3, 1 and 0: neighbourhood, street, then
    // district/province.
    EXPECT_EQ(picker.requests[0].address, QStringLiteral("Caferağa, Moda Caddesi, Kadıköy/İstanbul"));
    EXPECT_EQ(picker.requests[0].startPoint, std::optional<Json>(Json {{"latitude", 40.98}, {"longitude", 29.02}}));
    EXPECT_FALSE(picker.requests[0].initialPin);
    EXPECT_EQ(pinState(), QStringLiteral("Konum haritada işaretlendi."));
    // map is the pointer taken before the pin was set, so the button has to be relabelled in place
    // and not made again.
    EXPECT_EQ(map->label(), QStringLiteral("Haritada düzelt"));
    EXPECT_EQ(map->tone(), ui::ButtonTone::secondary);

    // Choosing the street anew drops the hand-set pin. The new point is only the middle of the
    // street, so the line asks for the entrance again.
    draft->choose(3, option("Moda Caddesi", {{40.984, 29.0262}}));
    settle();
    EXPECT_EQ(pinState(), QStringLiteral("Konum sokağın ortası. Girişi haritada işaretleyin."));
}

TEST_F(AddressFields, EntranceModeNeedsNoPinForAnExactBuilding)
{
    FakePinPicker picker;
    open(true);
    completeToStreet(std::nullopt);
    EXPECT_EQ(pinState(), QStringLiteral("Bu adresin konumu listede yok. Girişi haritada işaretleyin."));
    auto* map = qobject_cast<ui::AppButton*>(shown(QStringLiteral("address-pin")));
    ASSERT_NE(map, nullptr);
    QTest::mouseClick(map, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return draft->manualPin; }));
    settle();
    ASSERT_EQ(picker.requests.size(), 1u);
    EXPECT_EQ(picker.requests[0].title, QStringLiteral("Binanın Girişini İşaretleyin"));
    EXPECT_EQ(picker.requests[0].fallbackZoom, 13) << "the district's point is where the map opens";
    EXPECT_EQ(pinState(), QStringLiteral("Konum haritada işaretlendi."));
    EXPECT_EQ(map->label(), QStringLiteral("Haritada düzelt"));
    EXPECT_FALSE(draft->pinRequired());

    // A street point without a building: the building number would place it.
    draft->choose(3, option("Moda Caddesi", {{40.984, 29.0262}}));
    settle();
    EXPECT_EQ(pinState(), QStringLiteral("Bina no seçin ya da girişi haritada işaretleyin."));
    EXPECT_EQ(map->tone(), ui::ButtonTone::secondary) << "the building-number hint keeps the button quiet";

    // A listed building with its own point settles the location, so the map button disappears
    // altogether instead of turning into a correction button.
    draft->choose(4, option("12", {{40.98395, 29.02632}}));
    settle();
    EXPECT_EQ(pinState(), QStringLiteral("Konum adres listesinden alındı."));
    EXPECT_EQ(shown(QStringLiteral("address-pin")), nullptr);
}

TEST_F(AddressFields, WithoutAPinDialogTheMapButtonIsInactive)
{
    // No FakePinPicker is made in this test, and those of other tests have restored the earlier
    // service. The button stays in view but disabled, with the reason in its tooltip.
    open(true);
    completeToStreet(std::nullopt);
    auto* map = qobject_cast<ui::AppButton*>(shown(QStringLiteral("address-pin")));
    ASSERT_NE(map, nullptr);
    EXPECT_FALSE(map->isEnabled());
    EXPECT_EQ(map->toolTip(), QStringLiteral("Harita açılamadı."));
}
