// The floor layout editor over a fake cloud: a table dragged from the palette lands snapped and
// is saved there with the loaded revision; palette taps and duplicates find room; a save that the
// server refuses because a removed table has an open check keeps the working copy and its history;
// turning a table at the canvas edge keeps it inside; the narrow list edits the same working copy;
// a table dropped onto a plant moves to the nearest free spot; the canvas's keys nudge, select,
// duplicate, remove and undo, and never while a name is being typed; aligning and distributing
// from the selection panel are one step each and reach the saved layout.

#include "workspace_page_fixture.h"
#include "cloud/workspace.h"
#include "features/floor_layout/layout_canvas.h"
#include "features/floor_layout/layout_editor_screen.h"
#include "features/floor_layout/layout_panels.h"
#include "net/http_client.h"
#include "pos/models/floor_geometry.h"
#include "pos/models/layout_model.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/fields_dialog.h"
#include "ui/navigator.h"
#include "ui/theme.h"
#include "ui/toasts.h"

#include "support/answering_dialogs.h"
#include "support/fake_cloud.h"
#include "support/run_task.h"
#include "support/served_pos_config.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

using namespace testing_support;

namespace {

Json tableJson(const std::string& id, const std::string& area, const std::string& name, qint64 x, qint64 y, qint64 w = 140, qint64 h = 80,
               const std::string& shape = "RECT")
{
    return {{"id", id}, {"areaId", area}, {"name", name}, {"seats", 4},    {"shape", shape}, {"x", x},
            {"y", y},   {"w", w},         {"h", h},       {"rotation", 0}, {"active", true}};
}

Json configAt(qint64 revision)
{
    return {
        {"restaurantId", "rest-1"},
        {"centerId", "center-1"},
        {"revision", revision},
        {"areas", Json::array({{{"id", "area-salon"}, {"name", "Salon"}, {"sortOrder", 0}, {"active", true}},
                               {{"id", "area-bahce"}, {"name", "Bahçe"}, {"sortOrder", 1}, {"active", true}}})},
        {"tables", Json::array({tableJson("t-1", "area-salon", "1", 20, 20), tableJson("t-2", "area-salon", "2", 400, 300),
                                tableJson("t-9", "area-bahce", "9", 20, 20)})},
        {"floorItems",
         Json::array({{{"id", "f-1"}, {"areaId", "area-salon"}, {"kind", "WALL"}, {"x", 0}, {"y", 600}, {"w", 300}, {"h", 10}, {"rotation", 0}}})},
        {"stations", Json::array()},
        {"printers", Json::array()},
        {"optionGroups", Json::array()},
        {"productSettings", Json::array()},
        {"categorySettings", Json::array()},
        {"settings", Json::object()}};
}

class LayoutEditor : public WorkspacePageTest {
protected:
    void SetUp() override
    {
        cloud.signIn(FakeCloud::session());
        cloud.serveQuietRestaurant();
        served.serveOn(cloud);
        // The cloud stores the layout it is sent, one revision further.
        cloud.on("PUT", "/pos/restaurants/rest-1/config/layout", [this](const RecordedRequest& request) {
            std::lock_guard lock(served.mutex);
            const Json body = Json::parse(request.body);
            sent.push_back(body);
            if (refusal)
                return FakeResponse::json(*refusal, refusal->value("statusCode", 400));
            Json& config = served.config;
            if (body.value("expectedRevision", -1) != config["revision"].get<qint64>())
                return FakeResponse::json({{"statusCode", 409}, {"code", "POS_CONFIG_REVISION_CONFLICT"}, {"message", "Eski sürüm."}}, 409);
            config["revision"] = config["revision"].get<qint64>() + 1;
            for (const char* key : {"areas", "tables", "floorItems"})
                config[key] = body[key];
            return FakeResponse::json(wrap(config));
        });
        startWorkspace();
        openWindow({1200, 860}, true);
    }

    features::floor_layout::LayoutEditorScreen* open()
    {
        auto* screen = new features::floor_layout::LayoutEditorScreen(*workspace);
        page->layout()->addWidget(screen);
        EXPECT_TRUE(waitUntil([screen] { return screen->config().has_value(); }));
        settle();
        return screen;
    }

    /// Clicks the element's centre on the canvas.
    static void tapElement(features::floor_layout::LayoutCanvas* canvas, const pos::LayoutElement& element)
    {
        const QPoint at = canvas->toPixel(pos::layoutBoxOf(element).center()).toPoint();
        QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, at);
    }

    void save(features::floor_layout::LayoutEditorScreen* screen, std::size_t requests)
    {
        press(QStringLiteral("settings-save"));
        ASSERT_TRUE(waitUntil([&] {
            std::lock_guard lock(served.mutex);
            return sent.size() == requests && !screen->saving();
        }));
        settle();
    }

    ServedPosConfig served {configAt(4)};
    // What the layout writes sent, and the refusal they get: guarded by `served.mutex`.
    std::vector<Json> sent;
    std::optional<Json> refusal;
    AnsweringDialogs dialogs;
};

const Json* tableNamed(const Json& tables, const std::string& name)
{
    for (const Json& table : tables) {
        if (table["name"] == name)
            return &table;
    }
    return nullptr;
}

} // namespace

TEST_F(LayoutEditor, ATableDraggedFromThePaletteLandsOnTheGridAndIsSavedThereWithTheLoadedRevision)
{
    auto* screen = open();
    auto* canvas = screen->canvas();
    ASSERT_NE(canvas, nullptr);
    ASSERT_TRUE(canvas->isVisible());
    QWidget* tile = shown(QStringLiteral("layout-palette-SQUARE"));
    ASSERT_NE(tile, nullptr);

    // Drag sideways from the tile to the canvas point (207, 144) and let go there.
    const QPointF drop = canvas->toPixel(QPointF(207, 144));
    const QPoint target = tile->mapFromGlobal(canvas->mapToGlobal(drop.toPoint()));
    QTest::mousePress(tile, Qt::LeftButton, Qt::NoModifier, tile->rect().center());
    QTest::mouseMove(tile, tile->rect().center() + QPoint(30, 0));
    QTest::mouseMove(tile, target);
    EXPECT_TRUE(canvas->dropHover()) << "the canvas lights up under the dragged entry";
    QTest::mouseRelease(tile, Qt::LeftButton, Qt::NoModifier, target);
    settle();

    const pos::LayoutDraft& draft = screen->draft();
    ASSERT_EQ(draft.tables().size(), 4);
    const pos::PosTable added = draft.tables().last();
    EXPECT_EQ(added.name, QStringLiteral("10")) << "numbered after the highest name of all areas";
    EXPECT_EQ(added.shape, pos::PosTableShape::square);
    // The point minus half the size, each rounded to tens: (167, 104) → (170, 100); the unit
    // point under a pixel is not exact, so allow the rounding to fall either side.
    EXPECT_EQ(added.x % 10, 0);
    EXPECT_EQ(added.y % 10, 0);
    EXPECT_NEAR(double(added.x), 170, 10);
    EXPECT_NEAR(double(added.y), 100, 10);
    EXPECT_EQ(draft.selection(), QSet<QString>({added.id}));
    EXPECT_FALSE(canvas->dropHover());
    ASSERT_NE(shown(QStringLiteral("settings-save-bar")), nullptr);

    save(screen, 1);
    const Json& body = sent.front();
    EXPECT_EQ(body["expectedRevision"], 4);
    const Json* savedTable = tableNamed(body["tables"], "10");
    ASSERT_NE(savedTable, nullptr);
    EXPECT_EQ((*savedTable)["x"], added.x);
    EXPECT_EQ((*savedTable)["y"], added.y);
    EXPECT_EQ((*savedTable)["w"], 80);
    EXPECT_EQ((*savedTable)["shape"], "SQUARE");
    EXPECT_EQ(body["areas"][1]["sortOrder"], 1);
    EXPECT_TRUE(toastTexts().contains(QStringLiteral("Masa planı kaydedildi.")));
    EXPECT_EQ(shown(QStringLiteral("settings-save-bar")), nullptr) << "the saved layout is the new baseline";
    EXPECT_EQ(draft.undoDepth(), 0);
    EXPECT_EQ(screen->config()->revision, 5);
}

TEST_F(LayoutEditor, ATableDroppedOnAPlantLandsOnTheNearestFreeSpotBesideIt)
{
    {
        std::lock_guard lock(served.mutex);
        served.config["floorItems"].push_back(
            {{"id", "f-plant"}, {"areaId", "area-salon"}, {"kind", "PLANT"}, {"x", 150}, {"y", 100}, {"w", 60}, {"h", 60}, {"rotation", 0}});
    }
    auto* screen = open();
    auto* canvas = screen->canvas();
    QWidget* tile = shown(QStringLiteral("layout-palette-SQUARE"));
    ASSERT_NE(tile, nullptr);
    // The drop point (207, 144) puts an 80 × 80 table at about (170, 100), over the plant.
    const QPointF drop = canvas->toPixel(QPointF(207, 144));
    const QPoint target = tile->mapFromGlobal(canvas->mapToGlobal(drop.toPoint()));
    QTest::mousePress(tile, Qt::LeftButton, Qt::NoModifier, tile->rect().center());
    QTest::mouseMove(tile, tile->rect().center() + QPoint(30, 0));
    QTest::mouseMove(tile, target);
    QTest::mouseRelease(tile, Qt::LeftButton, Qt::NoModifier, target);
    settle();

    const pos::LayoutDraft& draft = screen->draft();
    ASSERT_EQ(draft.tables().size(), 4);
    const pos::PosTable added = draft.tables().last();
    const QRectF placed(double(added.x), double(added.y), double(added.w), double(added.h));
    QList<pos::LayoutElement> others;
    for (const pos::PosTable& table : draft.tables()) {
        if (table.id != added.id && table.areaId == added.areaId)
            others.append(table);
    }
    for (const pos::PosFloorItem& item : draft.floorItems()) {
        if (item.areaId == added.areaId)
            others.append(item);
    }
    for (const pos::LayoutElement& other : others) {
        const QRectF box = pos::floorRotatedBounds(pos::layoutBoxOf(other));
        const QRectF common = box.intersected(placed);
        EXPECT_FALSE(common.width() > 0 && common.height() > 0) << "overlaps " << pos::layoutIdOf(other).toStdString();
    }
    // Beside the plant, not somewhere far away: the nearest way out is 40 units to the right.
    EXPECT_LE(std::hypot(double(added.x) - 170, double(added.y) - 100), 60.0) << added.x << "," << added.y;
    EXPECT_EQ(added.x % 10, 0);
    EXPECT_EQ(added.y % 10, 0);
    EXPECT_EQ(draft.selection(), QSet<QString>({added.id}));
}

TEST_F(LayoutEditor, PaletteTapsFindFreeSpotsAndDuplicatesSitOneStepAwayInsideTheCanvas)
{
    auto* screen = open();
    pos::LayoutDraft& draft = screen->draft();
    press(QStringLiteral("layout-palette-RECT"));
    press(QStringLiteral("layout-palette-RECT"));
    ASSERT_EQ(draft.tables().size(), 5);
    const pos::PosTable first = draft.tables()[3];
    const pos::PosTable second = draft.tables()[4];
    // Table 1 covers (20..160, 20..100): the first room on the top row is right of it.
    EXPECT_EQ(QPoint(int(first.x), int(first.y)), QPoint(160, 20));
    EXPECT_EQ(QPoint(int(second.x), int(second.y)), QPoint(300, 20));
    EXPECT_EQ(first.seats, 6);
    EXPECT_EQ(draft.undoDepth(), 2);

    // A duplicate of a table at the right edge is put back inside, named after the highest number.
    pos::PosTable edge = draft.tables()[1];
    edge.x = 860;
    edge.y = 545;
    draft.changeTable(edge, std::nullopt);
    draft.select({edge.id});
    settle();
    press(QStringLiteral("layout-duplicate"));
    ASSERT_EQ(draft.tables().size(), 6);
    const pos::PosTable copy = draft.tables().last();
    EXPECT_EQ(copy.name, QStringLiteral("12"));
    EXPECT_EQ(QPoint(int(copy.x), int(copy.y)), QPoint(860, 545)) << "moved back inside the 1000 × 625 canvas";
    EXPECT_EQ(draft.selection(), QSet<QString>({copy.id}));

    // One step further from the middle of the floor.
    draft.select({first.id});
    settle();
    press(QStringLiteral("layout-duplicate"));
    const pos::PosTable middle = draft.tables().last();
    EXPECT_EQ(QPoint(int(middle.x), int(middle.y)), QPoint(180, 40));
}

TEST_F(LayoutEditor, ARemovedTableWithAnOpenCheckIsRefusedAtSaveAndNothingIsLost)
{
    auto* screen = open();
    pos::LayoutDraft& draft = screen->draft();
    auto* canvas = screen->canvas();
    tapElement(canvas, *draft.table(QStringLiteral("t-2")));
    settle();
    ASSERT_EQ(draft.selection(), QSet<QString>({QStringLiteral("t-2")}));
    press(QStringLiteral("layout-delete"));
    ASSERT_EQ(dialogs.asked.size(), 1u) << "a saved table asks first";
    EXPECT_EQ(dialogs.asked[0].title, QStringLiteral("Masa 2 silinsin mi?"));
    EXPECT_TRUE(dialogs.asked[0].body.startsWith(QStringLiteral("Masa 2 kaydedildikten sonra plandan kalkar.")));
    EXPECT_TRUE(dialogs.asked[0].danger);
    ASSERT_FALSE(draft.table(QStringLiteral("t-2")));

    refusal = Json {{"statusCode", 409}, {"code", "POS_TABLE_HAS_OPEN_CHECK"}, {"message", "Masa 2 açık adisyonu olduğu için plandan kaldırılamaz."}};
    save(screen, 1);
    EXPECT_TRUE(toastTexts().contains(QStringLiteral("Masa 2 açık adisyonu olduğu için plandan kaldırılamaz.")));
    EXPECT_FALSE(screen->conflict()) << "a refusal is not a revision conflict";
    EXPECT_EQ(shown(QStringLiteral("settings-conflict")), nullptr);
    {
        std::lock_guard lock(served.mutex);
        EXPECT_NE(tableNamed(served.config["tables"], "2"), nullptr) << "the server kept its layout";
    }
    // The working copy, its history and the save bar stay; undo brings the table back.
    EXPECT_TRUE(screen->dirty());
    ASSERT_NE(shown(QStringLiteral("settings-save-bar")), nullptr);
    EXPECT_FALSE(draft.table(QStringLiteral("t-2")));
    EXPECT_EQ(draft.undoDepth(), 1);
    press(QStringLiteral("layout-undo"));
    ASSERT_TRUE(draft.table(QStringLiteral("t-2")));
    EXPECT_FALSE(screen->dirty());

    // Removing a table added since the load asks nothing.
    press(QStringLiteral("layout-palette-ROUND"));
    press(QStringLiteral("layout-delete"));
    EXPECT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(draft.tables().size(), 3);
}

TEST_F(LayoutEditor, TheAreasBarNumbersMovesAndRemovesAnAreaInOneStepEachAndNamesItAsTyped)
{
    {
        // A name with a percent sign and a digit is the user's text, never a placeholder.
        std::lock_guard lock(served.mutex);
        served.config["areas"][0]["name"] = "Kat %2 Salon";
        served.config["areas"].push_back({{"id", "area-teras"}, {"name", "Teras"}, {"sortOrder", 2}, {"active", true}});
    }
    auto* screen = open();
    pos::LayoutDraft& draft = screen->draft();
    ASSERT_EQ(draft.area()->id, QStringLiteral("area-salon"));
    EXPECT_EQ(screen->canvas()->accessibleName(), QStringLiteral("Masa planı: Kat %2 Salon, 2 masa"));

    // Numbering starts after the highest number of the other areas (9) and follows reading order.
    press(QStringLiteral("layout-auto-number"));
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].title, QStringLiteral("Otomatik numarala"));
    EXPECT_EQ(dialogs.asked[0].body, QStringLiteral("Kat %2 Salon bölümündeki 2 masa soldan sağa, yukarıdan aşağıya 10'den başlayarak "
                                                    "numaralanacak. Pasif masalar sona alınır."));
    EXPECT_FALSE(dialogs.asked[0].danger);
    EXPECT_EQ(draft.table(QStringLiteral("t-1"))->name, QStringLiteral("10"));
    EXPECT_EQ(draft.table(QStringLiteral("t-2"))->name, QStringLiteral("11"));
    EXPECT_EQ(draft.undoDepth(), 1);

    // The first area cannot go further left; moving it right keeps it current.
    ASSERT_NE(shown(QStringLiteral("layout-area-left")), nullptr);
    EXPECT_FALSE(shown(QStringLiteral("layout-area-left"))->isEnabled());
    EXPECT_TRUE(shown(QStringLiteral("layout-area-right"))->isEnabled());
    press(QStringLiteral("layout-area-right"));
    ASSERT_EQ(draft.areas().size(), 3);
    EXPECT_EQ(draft.areas()[1].id, QStringLiteral("area-salon"));
    EXPECT_EQ(draft.area()->id, QStringLiteral("area-salon"));
    EXPECT_EQ(draft.undoDepth(), 2);

    // Removing the middle area asks with its table count; the area after it becomes current and
    // the area's tables and floor items leave the working copy.
    press(QStringLiteral("layout-remove-area"));
    ASSERT_EQ(dialogs.asked.size(), 2u);
    EXPECT_EQ(dialogs.asked[1].title, QStringLiteral("Kat %2 Salon silinsin mi?"));
    EXPECT_TRUE(dialogs.asked[1].body.startsWith(QStringLiteral("Bölüm, içindeki 2 masa ve öğelerle birlikte kaydedildikten sonra")))
        << dialogs.asked[1].body.toStdString();
    EXPECT_TRUE(dialogs.asked[1].danger);
    EXPECT_EQ(draft.area()->id, QStringLiteral("area-teras"));
    EXPECT_FALSE(draft.table(QStringLiteral("t-1")));
    EXPECT_TRUE(draft.floorItems().isEmpty());
    EXPECT_EQ(draft.undoDepth(), 3);

    save(screen, 1);
    {
        std::lock_guard lock(served.mutex);
        const Json& areas = sent.at(0)["areas"];
        ASSERT_EQ(areas.size(), 2u);
        EXPECT_EQ(areas[0]["id"], "area-bahce");
        EXPECT_EQ(areas[0]["sortOrder"], 0);
        EXPECT_EQ(areas[1]["id"], "area-teras");
        EXPECT_EQ(areas[1]["sortOrder"], 1);
        ASSERT_EQ(sent.at(0)["tables"].size(), 1u);
        EXPECT_EQ(sent.at(0)["tables"][0]["id"], "t-9");
    }

    // The narrow list's row reads a table's name as typed too.
    draft.setCurrentArea(QStringLiteral("area-bahce"));
    pos::PosTable renamed = *draft.table(QStringLiteral("t-9"));
    renamed.name = QStringLiteral("B%2");
    draft.changeTable(renamed, std::nullopt);
    window->resize(599, 860);
    settle();
    ASSERT_NE(shown(QStringLiteral("layout-row-t-9")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("layout-row-t-9"))->accessibleName(), QStringLiteral("Masa B%2, 4 kişi, Aktif"));
}

TEST_F(LayoutEditor, TurningATableAtTheCanvasEdgeKeepsItsTurnedBoundsInside)
{
    auto* screen = open();
    pos::LayoutDraft& draft = screen->draft();
    pos::PosTable corner = *draft.table(QStringLiteral("t-2"));
    corner.x = 860;
    corner.y = 545;
    draft.changeTable(corner, std::nullopt);
    settle();
    tapElement(screen->canvas(), *draft.table(QStringLiteral("t-2")));
    settle();
    ASSERT_NE(shown(QStringLiteral("layout-props-t-2")), nullptr);
    for (int turn = 1; turn <= 8; ++turn) {
        press(QStringLiteral("layout-rotate"));
        const pos::PosTable turned = *draft.table(QStringLiteral("t-2"));
        EXPECT_EQ(turned.rotation, (45 * turn) % 360);
        const QRectF bounds = pos::floorRotatedBounds(pos::FloorBox::table(turned));
        EXPECT_GE(bounds.left(), -1e-6) << turn;
        EXPECT_GE(bounds.top(), -1e-6) << turn;
        EXPECT_LE(bounds.right(), 1000 + 1e-6) << turn;
        EXPECT_LE(bounds.bottom(), 625 + 1e-6) << turn;
    }
    EXPECT_EQ(draft.undoDepth(), 9) << "the move and each turn are one step each";
}

/// Sends one key press to the widget that holds the keyboard focus, as the keyboard would.
static void key(int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, Qt::Key(code), modifiers);
    flushEvents(1);
}

static QPoint cornerOf(const pos::LayoutDraft& draft, const char* id)
{
    const std::optional<pos::PosTable> table = draft.table(QString::fromUtf8(id));
    return table ? QPoint(int(table->x), int(table->y)) : QPoint(-1, -1);
}

TEST_F(LayoutEditor, TheCanvasKeysNudgeSelectDuplicateRemoveAndUndoInSteps)
{
    auto* screen = open();
    pos::LayoutDraft& draft = screen->draft();
    auto* canvas = screen->canvas();
    tapElement(canvas, *draft.table(QStringLiteral("t-1")));
    settle();
    ASSERT_EQ(QApplication::focusWidget(), canvas) << "a press gives the canvas the keys";
    ASSERT_EQ(draft.selection(), QSet<QString>({QStringLiteral("t-1")}));

    // Arrows move by one unit, with Shift by ten; a run of nudges is one undo step.
    for (int i = 0; i < 3; ++i)
        key(Qt::Key_Right);
    key(Qt::Key_Down, Qt::ShiftModifier);
    key(Qt::Key_Down, Qt::ShiftModifier);
    key(Qt::Key_Left);
    key(Qt::Key_Up);
    EXPECT_EQ(cornerOf(draft, "t-1"), QPoint(22, 39));
    EXPECT_EQ(draft.undoDepth(), 1);
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(cornerOf(draft, "t-1"), QPoint(20, 20));
    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(cornerOf(draft, "t-1"), QPoint(22, 39));
    key(Qt::Key_Z, Qt::MetaModifier);
    EXPECT_EQ(cornerOf(draft, "t-1"), QPoint(20, 20)) << "the Meta key counts as Mod";
    key(Qt::Key_Y, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(cornerOf(draft, "t-1"), QPoint(22, 39)) << "Shift does not change Mod+Y";

    // Shift+Right presses stop at the canvas edge, as one step.
    const int before = draft.undoDepth();
    for (int i = 0; i < 90; ++i)
        key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(cornerOf(draft, "t-1"), QPoint(1000 - 140, 39));
    EXPECT_EQ(draft.undoDepth(), before + 1);

    // Escape empties the selection; with nothing selected it is left to others.
    key(Qt::Key_Escape);
    EXPECT_TRUE(draft.selection().isEmpty());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(canvas, &escape);
    EXPECT_FALSE(escape.isAccepted());
    key(Qt::Key_Right);
    EXPECT_EQ(cornerOf(draft, "t-1"), QPoint(860, 39)) << "no selection, no nudge";

    // Mod+A takes the current area's elements only; Mod+D copies them; Delete drops the new copies without asking.
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(draft.selection(), QSet<QString>({QStringLiteral("t-1"), QStringLiteral("t-2"), QStringLiteral("f-1")}));
    key(Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(draft.tables().size(), 5);
    EXPECT_EQ(draft.floorItems().size(), 2);
    EXPECT_EQ(draft.selection().size(), 3);
    EXPECT_FALSE(draft.selection().contains(QStringLiteral("t-1")));
    key(Qt::Key_Delete);
    EXPECT_EQ(draft.tables().size(), 3);
    EXPECT_EQ(draft.floorItems().size(), 1);
    EXPECT_TRUE(dialogs.asked.empty()) << "copies not yet saved go without a question";

    // Backspace while typing a name edits the text; on the canvas it removes the saved table after asking.
    tapElement(canvas, *draft.table(QStringLiteral("t-2")));
    settle();
    QLineEdit* name = nullptr;
    for (QLineEdit* field : window->findChildren<QLineEdit*>(QStringLiteral("layout-table-name"))) {
        if (field->isVisible())
            name = field;
    }
    ASSERT_NE(name, nullptr);
    name->setFocus();
    name->end(false);
    settle();
    key(Qt::Key_7);
    EXPECT_EQ(name->text(), QStringLiteral("27"));
    key(Qt::Key_Backspace);
    settle();
    EXPECT_EQ(name->text(), QStringLiteral("2"));
    ASSERT_TRUE(draft.table(QStringLiteral("t-2")));
    EXPECT_EQ(draft.table(QStringLiteral("t-2"))->name, QStringLiteral("2"));
    EXPECT_TRUE(dialogs.asked.empty());
    canvas->setFocus();
    key(Qt::Key_Backspace);
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].title, QStringLiteral("Masa 2 silinsin mi?"));
    EXPECT_FALSE(draft.table(QStringLiteral("t-2")));

    save(screen, 1);
    std::lock_guard lock(served.mutex);
    const Json& tables = sent.back()["tables"];
    ASSERT_EQ(tables.size(), 2u);
    ASSERT_NE(tableNamed(tables, "1"), nullptr);
    EXPECT_EQ((*tableNamed(tables, "1"))["x"], 860);
    EXPECT_EQ((*tableNamed(tables, "1"))["y"], 39);
    EXPECT_EQ(tableNamed(tables, "2"), nullptr);
    EXPECT_EQ(sent.back()["floorItems"].size(), 1u);
}

TEST_F(LayoutEditor, AligningAndDistributingTheSelectionAreOneStepEachAndAreSaved)
{
    {
        std::lock_guard lock(served.mutex);
        served.config["tables"].push_back(tableJson("t-3", "area-salon", "3", 150, 450, 80, 80, "SQUARE"));
    }
    auto* screen = open();
    pos::LayoutDraft& draft = screen->draft();
    auto* canvas = screen->canvas();
    tapElement(canvas, *draft.table(QStringLiteral("t-1")));
    const QPoint second = canvas->toPixel(pos::layoutBoxOf(*draft.table(QStringLiteral("t-2"))).center()).toPoint();
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::ShiftModifier, second);
    settle();
    ASSERT_EQ(draft.selection().size(), 2);
    ASSERT_NE(shown(QStringLiteral("layout-props-selection")), nullptr);
    EXPECT_FALSE(shown(QStringLiteral("layout-distribute-x"))->isEnabled()) << "two cannot be spaced";
    EXPECT_FALSE(shown(QStringLiteral("layout-distribute-y"))->isEnabled());

    press(QStringLiteral("layout-align-left"));
    EXPECT_EQ(cornerOf(draft, "t-2"), QPoint(20, 300));
    EXPECT_EQ(cornerOf(draft, "t-1"), QPoint(20, 20));
    EXPECT_EQ(draft.undoDepth(), 1);
    press(QStringLiteral("layout-align-bottom"));
    EXPECT_EQ(cornerOf(draft, "t-1"), QPoint(20, 300));
    EXPECT_EQ(draft.undoDepth(), 2);
    press(QStringLiteral("layout-undo"));
    EXPECT_EQ(cornerOf(draft, "t-1"), QPoint(20, 20));

    // With the third table the centres are spaced evenly down the floor: 60, 275, 490.
    const QPoint third = canvas->toPixel(pos::layoutBoxOf(*draft.table(QStringLiteral("t-3"))).center()).toPoint();
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::ShiftModifier, third);
    settle();
    ASSERT_EQ(draft.selection().size(), 3);
    press(QStringLiteral("layout-distribute-y"));
    EXPECT_EQ(cornerOf(draft, "t-1"), QPoint(20, 20));
    EXPECT_EQ(cornerOf(draft, "t-2"), QPoint(20, 235));
    EXPECT_EQ(cornerOf(draft, "t-3"), QPoint(150, 450));
    EXPECT_EQ(draft.undoDepth(), 2);

    save(screen, 1);
    std::lock_guard lock(served.mutex);
    const Json& tables = sent.back()["tables"];
    EXPECT_EQ(sent.back()["expectedRevision"], 4);
    EXPECT_EQ((*tableNamed(tables, "2"))["x"], 20);
    EXPECT_EQ((*tableNamed(tables, "2"))["y"], 235);
    EXPECT_EQ((*tableNamed(tables, "1"))["y"], 20);
    EXPECT_EQ((*tableNamed(tables, "3"))["y"], 450);
}

// A selection of several that grows keeps its panel: the count and the spacing buttons change on
// the same controls.
TEST_F(LayoutEditor, ASelectionThatGrowsKeepsItsPanelAndShowsTheNewCount)
{
    {
        std::lock_guard lock(served.mutex);
        served.config["tables"].push_back(tableJson("t-3", "area-salon", "3", 150, 450, 80, 80, "SQUARE"));
    }
    auto* screen = open();
    pos::LayoutDraft& draft = screen->draft();
    auto* canvas = screen->canvas();
    const auto addToSelection = [&](const char* id) {
        const QPoint at = canvas->toPixel(pos::layoutBoxOf(*draft.table(QString::fromLatin1(id))).center()).toPoint();
        QTest::mouseClick(canvas, Qt::LeftButton, Qt::ShiftModifier, at);
        settle();
    };
    tapElement(canvas, *draft.table(QStringLiteral("t-1")));
    addToSelection("t-2");
    ASSERT_EQ(draft.selection().size(), 2);
    const QPointer<QWidget> panel = shown(QStringLiteral("layout-props-selection"));
    const QPointer<QLabel> count = qobject_cast<QLabel*>(shown(QStringLiteral("layout-selection-count")));
    const QPointer<QWidget> spaceDown = shown(QStringLiteral("layout-distribute-y"));
    ASSERT_TRUE(panel && count && spaceDown);
    EXPECT_EQ(count->text(), QStringLiteral("2 öğe seçili"));
    EXPECT_FALSE(spaceDown->isEnabled());

    addToSelection("t-3");
    ASSERT_EQ(draft.selection().size(), 3);
    EXPECT_EQ(shown(QStringLiteral("layout-props-selection")), panel.data()) << "the panel was made again";
    ASSERT_TRUE(count && spaceDown);
    EXPECT_EQ(shown(QStringLiteral("layout-selection-count")), count.data());
    EXPECT_EQ(count->text(), QStringLiteral("3 öğe seçili"));
    EXPECT_TRUE(spaceDown->isEnabled());
    EXPECT_TRUE(shown(QStringLiteral("layout-distribute-x"))->isEnabled());

    // One element alone is another panel; several again make a new selection panel.
    tapElement(canvas, *draft.table(QStringLiteral("t-1")));
    ASSERT_EQ(draft.selection().size(), 1);
    EXPECT_EQ(shown(QStringLiteral("layout-props-selection")), nullptr);
    addToSelection("t-2");
    QWidget* again = shown(QStringLiteral("layout-props-selection"));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(qobject_cast<QLabel*>(shown(QStringLiteral("layout-selection-count")))->text(), QStringLiteral("2 öğe seçili"));
    EXPECT_FALSE(shown(QStringLiteral("layout-distribute-y"))->isEnabled());
}

TEST_F(LayoutEditor, TheNarrowListAndTheAreaChipsKeepTheirRowsByKey)
{
    auto* screen = open();
    pos::LayoutDraft& draft = screen->draft();
    window->resize(599, 860);
    settle();
    ASSERT_EQ(screen->layoutClass(), ui::LayoutClass::compact);
    const QPointer<QWidget> first = shown(QStringLiteral("layout-row-t-1"));
    const QPointer<QWidget> second = shown(QStringLiteral("layout-row-t-2"));
    const QPointer<QWidget> salon = shown(QStringLiteral("layout-area-area-salon"));
    const QPointer<QWidget> garden = shown(QStringLiteral("layout-area-area-bahce"));
    ASSERT_TRUE(first && second && salon && garden);

    // A renamed table keeps its row; a removed one takes its row; the renamed area keeps its chip.
    pos::PosTable renamed = *draft.table(QStringLiteral("t-1"));
    renamed.name = QStringLiteral("Cam 1");
    draft.changeTable(renamed, std::nullopt);
    draft.select({QStringLiteral("t-2")});
    draft.removeSelection();
    draft.renameArea(QStringLiteral("area-salon"), QStringLiteral("İç salon"));
    settle();
    EXPECT_EQ(shown(QStringLiteral("layout-row-t-1")), first.data());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->findChild<QLabel*>(QStringLiteral("layout-row-title"))->text(), QStringLiteral("Masa Cam 1"));
    EXPECT_TRUE(first->accessibleName().startsWith(QStringLiteral("Masa Cam 1, 4 kişi"))) << first->accessibleName().toStdString();
    EXPECT_TRUE(!second || !second->isVisible()) << "the removed table's row goes";
    EXPECT_EQ(qobject_cast<QLabel*>(shown(QStringLiteral("layout-list-count")))->text(), QStringLiteral("1 masa"));
    EXPECT_EQ(shown(QStringLiteral("layout-area-area-salon")), salon.data());
    EXPECT_EQ(qobject_cast<ui::AppButton*>(salon.data())->label(), QStringLiteral("İç salon"));

    // Another current area keeps both chips and shows the other area's rows.
    draft.setCurrentArea(QStringLiteral("area-bahce"));
    settle();
    EXPECT_EQ(shown(QStringLiteral("layout-area-area-salon")), salon.data());
    EXPECT_EQ(shown(QStringLiteral("layout-area-area-bahce")), garden.data());
    EXPECT_EQ(garden->accessibleDescription(), QStringLiteral("Seçili"));
    EXPECT_TRUE(salon->accessibleDescription().isEmpty());
    EXPECT_NE(shown(QStringLiteral("layout-row-t-9")), nullptr);
    EXPECT_TRUE(!first || !first->isVisible());
}

TEST_F(LayoutEditor, TheNarrowListEditsTheSameWorkingCopyAsTheCanvas)
{
    auto* screen = open();
    pos::LayoutDraft& draft = screen->draft();
    window->resize(599, 860);
    settle();
    ASSERT_EQ(screen->layoutClass(), ui::LayoutClass::compact);
    EXPECT_FALSE(screen->canvas()->isVisibleTo(window));
    ASSERT_NE(shown(QStringLiteral("layout-list-note")), nullptr);
    auto* count = qobject_cast<QLabel*>(shown(QStringLiteral("layout-list-count")));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->text(), QStringLiteral("2 masa"));

    press(QStringLiteral("layout-row-t-1"));
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("layout-sheet-done")) != nullptr; }));
    EXPECT_EQ(draft.selection(), QSet<QString>({QStringLiteral("t-1")}));
    auto* name = qobject_cast<QLineEdit*>(shown(QStringLiteral("layout-table-name")));
    ASSERT_NE(name, nullptr);
    name->setFocus();
    name->selectAll();
    name->insert(QStringLiteral("Cam 1"));
    settle();
    EXPECT_EQ(draft.table(QStringLiteral("t-1"))->name, QStringLiteral("Cam 1"));
    auto* heading = qobject_cast<QLabel*>(shown(QStringLiteral("layout-sheet-heading")));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), QStringLiteral("Masa Cam 1"));

    auto* seats = qobject_cast<QLineEdit*>(shown(QStringLiteral("layout-table-seats")));
    ASSERT_NE(seats, nullptr);
    seats->setFocus();
    seats->selectAll();
    seats->insert(QStringLiteral("0"));
    settle();
    EXPECT_TRUE(draft.invalidSeatIds().contains(QStringLiteral("t-1")));
    seats->selectAll();
    seats->insert(QStringLiteral("8"));
    settle();
    EXPECT_TRUE(draft.invalidSeatIds().isEmpty());
    EXPECT_EQ(draft.table(QStringLiteral("t-1"))->seats, 8);
    press(QStringLiteral("layout-sheet-done"));
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("layout-sheet-done")) == nullptr; }));

    // The compact bar adds tables through its menu of the three shapes; the new one ends the list.
    press(QStringLiteral("layout-add-table"));
    QMenu* menu = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        menu = window->findChild<QMenu*>(QStringLiteral("layout-add-table-menu"));
        return menu && menu->isVisible();
    }));
    QStringList entries;
    for (QAction* action : menu->actions()) {
        entries.append(action->objectName() + u'=' + action->text());
        EXPECT_GE(menu->actionGeometry(action).height(), 48) << action->text().toStdString();
    }
    EXPECT_EQ(entries, QStringList({QStringLiteral("layout-add-SQUARE=Kare"), QStringLiteral("layout-add-ROUND=Yuvarlak"),
                                    QStringLiteral("layout-add-RECT=Dikdörtgen")}));
    QAction* round = menu->findChild<QAction*>(QStringLiteral("layout-add-ROUND"));
    ASSERT_NE(round, nullptr);
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(round).center());
    ASSERT_TRUE(waitUntil([&] { return draft.tables().size() == 4; }));
    EXPECT_EQ(draft.tables().last().shape, pos::PosTableShape::round);
    EXPECT_EQ(draft.selection(), QSet<QString>({draft.tables().last().id}));
    settle();
    count = qobject_cast<QLabel*>(shown(QStringLiteral("layout-list-count")));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->text(), QStringLiteral("3 masa"));

    // Widening shows the canvas with the same edits, still unsaved.
    window->resize(1200, 860);
    settle();
    EXPECT_TRUE(screen->canvas()->isVisibleTo(window));
    EXPECT_EQ(draft.table(QStringLiteral("t-1"))->name, QStringLiteral("Cam 1"));
    ASSERT_NE(shown(QStringLiteral("settings-save-bar")), nullptr);
    save(screen, 1);
    const Json* renamed = tableNamed(sent.front()["tables"], "Cam 1");
    ASSERT_NE(renamed, nullptr);
    EXPECT_EQ((*renamed)["seats"], 8);
}

TEST_F(LayoutEditor, AFingerDragsATableOntoTheGridAndThePinchedViewIsNoChange)
{
    auto* screen = open();
    auto* canvas = screen->canvas();
    pos::LayoutDraft& draft = screen->draft();
    QPointingDevice* finger = QTest::createTouchDevice();

    // Two fingers spread apart: the view zooms, the layout is unchanged and nothing is saved.
    const QPoint mid = canvas->toPixel(QPointF(500, 400)).toPoint();
    QTest::touchEvent(canvas, finger).press(0, mid - QPoint(40, 0), canvas).press(1, mid + QPoint(40, 0), canvas);
    QTest::touchEvent(canvas, finger).move(0, mid - QPoint(60, 0), canvas).move(1, mid + QPoint(60, 0), canvas);
    QTest::touchEvent(canvas, finger).release(0, mid - QPoint(60, 0), canvas).release(1, mid + QPoint(60, 0), canvas);
    settle();
    EXPECT_NEAR(screen->view().zoom(), 1.5, 1e-9);
    EXPECT_EQ(shown(QStringLiteral("settings-save-bar")), nullptr);
    EXPECT_EQ(draft.undoDepth(), 0);
    press(QStringLiteral("layout-fit"));
    ASSERT_DOUBLE_EQ(screen->view().zoom(), 1.0);

    // Table "1" (20, 20) grabbed at its centre and dragged by (97, 64) units lands snapped under
    // the finger. The save bar that appears with the first change shortens the canvas, so the
    // floor shifts under the finger; the table stays with the finger.
    const double k = canvas->scale();
    const QPoint from = canvas->toPixel(QPointF(90, 60)).toPoint();
    const QPoint to = from + QPointF(97 * k, 64 * k).toPoint();
    QTest::touchEvent(canvas, finger).press(0, from, canvas);
    for (int step = 1; step <= 4; ++step)
        QTest::touchEvent(canvas, finger).move(0, from + (to - from) * step / 4, canvas);
    QTest::touchEvent(canvas, finger).release(0, to, canvas);
    settle();
    const QPointF underFinger = canvas->toUnit(QPointF(to)) - QPointF(70, 40);
    const qint64 x = pos::snapToGrid(underFinger.x());
    const qint64 y = pos::snapToGrid(underFinger.y());
    EXPECT_EQ(x % 10, 0);
    EXPECT_NEAR(double(x), 120, 10);
    const pos::PosTable moved = *draft.table(QStringLiteral("t-1"));
    EXPECT_EQ(moved.x, x);
    EXPECT_EQ(moved.y, y);
    EXPECT_EQ(draft.selection(), QSet<QString>({QStringLiteral("t-1")}));
    EXPECT_EQ(draft.undoDepth(), 1) << "the whole drag is one step";

    save(screen, 1);
    const Json* saved = tableNamed(sent.front()["tables"], "1");
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ((*saved)["x"], x);
    EXPECT_EQ((*saved)["y"], y);
}

TEST_F(LayoutEditor, AFingerScrollsThePaletteUpAndDownAndDragsATileSidewaysOntoTheCanvas)
{
    auto* screen = open();
    window->resize(1200, 680);
    settle();
    const pos::LayoutDraft& draft = screen->draft();
    QWidget* tile = shown(QStringLiteral("layout-palette-WINDOW"));
    ASSERT_NE(tile, nullptr);
    QScrollArea* list = nullptr;
    for (QWidget* w = tile->parentWidget(); w && !list; w = w->parentWidget())
        list = qobject_cast<QScrollArea*>(w);
    ASSERT_NE(list, nullptr);
    QScrollBar* bar = list->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 40) << "the palette is longer than its column";
    // The tile in view, with 40 px of list to move in one direction or the other.
    list->ensureWidgetVisible(tile, 0, 0);
    settle();
    const int before = bar->value();
    const int move = before + 40 <= bar->maximum() ? 40 : -40;
    const qsizetype itemsBefore = draft.floorItems().size();
    QPointingDevice* finger = QTest::createTouchDevice();
    QWidget* top = window;

    // By 40 px: the list follows the finger and the tile is not tapped.
    const QPoint start = tile->mapTo(top, tile->rect().center());
    QTest::touchEvent(top, finger).press(0, start, top);
    for (int step = 1; step <= 4; ++step)
        QTest::touchEvent(top, finger).move(0, start - QPoint(0, move / 4 * step), top);
    QTest::touchEvent(top, finger).release(0, start - QPoint(0, move), top);
    settle();
    EXPECT_EQ(bar->value(), before + move);
    EXPECT_EQ(draft.floorItems().size(), itemsBefore);

    // Sideways onto the canvas: the window lands at the drop point.
    auto* canvas = screen->canvas();
    const QPoint from = tile->mapTo(top, tile->rect().center());
    const QPoint drop = canvas->mapTo(top, canvas->toPixel(QPointF(500, 300)).toPoint());
    QTest::touchEvent(top, finger).press(0, from, top);
    QTest::touchEvent(top, finger).move(0, from + QPoint(30, 0), top);
    QTest::touchEvent(top, finger).move(0, drop, top);
    QTest::touchEvent(top, finger).release(0, drop, top);
    settle();
    ASSERT_EQ(draft.floorItems().size(), itemsBefore + 1);
    const pos::PosFloorItem added = draft.floorItems().last();
    EXPECT_EQ(added.kind, pos::PosFloorItemKind::window);
    const QPointF centre = pos::layoutBoxOf(added).center();
    EXPECT_NEAR(centre.x(), 500, 15);
    EXPECT_NEAR(centre.y(), 300, 15);
    EXPECT_EQ(bar->value(), before + move) << "a sideways drag leaves the list where it was";
}

namespace {

// The palette in the 80-wide column of the medium layout, lower than its tiles: every tile keeps
// its whole caption on at most two lines and its own icon.
TEST(LayoutPalette, CaptionsFitAndEveryEntryHasItsOwnIcon)
{
    applyTestTheme();
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new features::floor_layout::LayoutPalette({}));
    column.resize(80, 300);
    column.show();
    flushEvents();

    const struct {
        const char* key;
        const char* label;
        ui::Icon icon;
    } expected[] = {{"layout-palette-SQUARE", "Kare", ui::Icon::squareOutline},
                    {"layout-palette-ROUND", "Yuvarlak", ui::Icon::circleOutline},
                    {"layout-palette-RECT", "Dikdörtgen", ui::Icon::rectangleOutline},
                    {"layout-palette-WALL", "Duvar", ui::Icon::horizontalRule},
                    {"layout-palette-BAR", "Bar", ui::Icon::localBar},
                    {"layout-palette-CASHIER", "Kasa", ui::Icon::pointOfSale},
                    {"layout-palette-DOOR", "Kapı", ui::Icon::door},
                    {"layout-palette-WINDOW", "Pencere", ui::Icon::window},
                    {"layout-palette-KITCHEN", "Mutfak", ui::Icon::cookingPot},
                    {"layout-palette-WC", "WC", ui::Icon::wc},
                    {"layout-palette-PLANT", "Bitki", ui::Icon::leaf},
                    {"layout-palette-PILLAR", "Kolon", ui::Icon::smallSquare},
                    {"layout-palette-LABEL", "Yazı", ui::Icon::title}};
    QSet<int> icons;
    for (const auto& entry : expected) {
        auto* tile = column.findChild<features::floor_layout::PaletteTile*>(QString::fromUtf8(entry.key));
        ASSERT_NE(tile, nullptr) << entry.key;
        EXPECT_EQ(tile->icon(), entry.icon) << entry.key;
        icons.insert(int(tile->icon()));
        const QStringList lines = tile->labelLines();
        EXPECT_LE(lines.size(), 2) << entry.key;
        EXPECT_EQ(lines.join(QLatin1Char(' ')), QString::fromUtf8(entry.label)) << entry.key;
        // The list scrolls rather than squeezing a tile below its icon and two lines of words.
        EXPECT_GE(tile->height(), tile->sizeHint().height()) << entry.key;
    }
    EXPECT_EQ(icons.size(), int(std::size(expected)));
}

} // namespace

namespace {

/// Where `widget` lies in `window`.
QRect placeIn(const QWidget* widget, const QWidget* window)
{
    return {widget->mapTo(window, QPoint(0, 0)), widget->size()};
}

} // namespace

// At phone width the areas bar scrolls sideways instead of squeezing its chips and buttons into
// "S…" and "Hazır düzen…": each keeps its whole label, and the row can be scrolled to the last.
TEST_F(LayoutEditor, AtPhoneWidthTheAreasBarKeepsItsLabelsWholeAndScrollsSideways)
{
    auto* screen = open();
    window->resize(420, 860);
    settle();
    ASSERT_EQ(screen->layoutClass(), ui::LayoutClass::compact);
    for (const char* key : {"layout-area-area-salon", "layout-area-area-bahce", "layout-add-area", "layout-load-template"}) {
        auto* button = qobject_cast<ui::AppButton*>(shown(QString::fromLatin1(key)));
        ASSERT_NE(button, nullptr) << key;
        EXPECT_GE(button->width(), button->sizeHint().width()) << key << " is cut to " << button->width() << " px";
        EXPECT_GE(button->height(), button->sizeHint().height()) << key;
    }
    auto* last = shown(QStringLiteral("layout-load-template"));
    auto* scroll = qobject_cast<QScrollArea*>(last->parentWidget()->parentWidget()->parentWidget());
    ASSERT_NE(scroll, nullptr);
    ASSERT_GT(scroll->horizontalScrollBar()->maximum(), 0) << "the row scrolls sideways";
    scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->maximum());
    settle();
    const QRect shownPart = placeIn(scroll->viewport(), window);
    EXPECT_TRUE(shownPart.contains(placeIn(last, window))) << "scrolled to its end, the row shows its last button whole";
}

// The canvas editor at the widths of a 1024 px window and a wider one: the toolbar's zoom
// buttons, wrapped onto a second line or not, stand above the canvas and never over a table; a
// table's name wider than its table is shortened on it, never drawn past the floor's edge.
TEST_F(LayoutEditor, TheToolbarStaysOffTheCanvasAndTableNamesStayOnTheirTables)
{
    {
        std::lock_guard lock(served.mutex);
        served.config["tables"].push_back(tableJson("t-12", "area-salon", "12", 860, 20));
        served.config["tables"].push_back(tableJson("t-w", "area-salon", "Pencere 1234", 0, 200, 60, 60, "SQUARE"));
    }
    auto* screen = open();
    for (const QSize size : {QSize(940, 700), QSize(1200, 860)}) {
        SCOPED_TRACE(std::to_string(size.width()));
        window->resize(size);
        settle();
        ASSERT_NE(screen->layoutClass(), ui::LayoutClass::compact);
        auto* canvas = screen->canvas();
        ASSERT_TRUE(canvas->isVisibleTo(window));
        const QRect canvasPlace = placeIn(canvas, window);
        for (const char* key :
             {"layout-undo", "layout-snap", "layout-zoom-out", "layout-zoom-level", "layout-zoom-in", "layout-fit", "layout-size-text"}) {
            QWidget* control = shown(QString::fromLatin1(key));
            ASSERT_NE(control, nullptr) << key;
            const QRect place = placeIn(control, window);
            EXPECT_FALSE(place.intersects(canvasPlace))
                << key << " lies over the canvas at y " << place.top() << ".." << place.bottom() << ", the canvas starts at " << canvasPlace.top();
            EXPECT_GE(control->width(), control->sizeHint().width()) << key;
        }
        const pos::PosTable twelve = *screen->draft().table(QStringLiteral("t-12"));
        EXPECT_TRUE(canvasPlace.contains(placeIn(canvas, window).topLeft() + canvas->toPixel(pos::layoutBoxOf(twelve).center()).toPoint()));

        // No letter is drawn on the background left of the floor, where the long name would run
        // (the light chairs of a table at the edge may stand there; text is dark).
        const QImage image = canvas->grab().toImage();
        const int floorLeft = int(std::floor(canvas->toPixel(QPointF(0, 0)).x()));
        ASSERT_GT(floorLeft, 2);
        int stray = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < floorLeft - 1; ++x)
                stray += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
        }
        EXPECT_EQ(stray, 0) << "dark pixels drawn left of the floor";

        // The long name is shortened with room to spare on its table, not cut at the table's
        // edges mid-letter: the columns just inside the table's border hold no letter.
        const pos::PosTable narrow = *screen->draft().table(QStringLiteral("t-w"));
        const pos::FloorBox box = pos::layoutBoxOf(narrow);
        const QRectF body(canvas->toPixel(box.center() - QPointF(box.w / 2, box.h / 2)),
                          canvas->toPixel(box.center() + QPointF(box.w / 2, box.h / 2)));
        int cut = 0;
        for (int y = int(body.top()) + 4; y < int(body.bottom()) - 4; ++y) {
            for (const int x : {int(std::ceil(body.left())) + 2, int(std::floor(body.right())) - 3})
                cut += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
        }
        EXPECT_EQ(cut, 0) << "letters at the edges of the table holding \"Pencere 1234\"";
    }
}
