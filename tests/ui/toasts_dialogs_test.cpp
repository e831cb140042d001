/*
 * Exercises what is laid over a page: toasts in their host, the snack bar used where there is no
 * host, and modal dialogs. The toast tests move time by hand through a TestClock, so lifetimes are
 * checked to the millisecond without waiting. The dialog tests open a dialog from the page, settle
 * the window, find the widgets by object name, answer, and only then run the returned task to its
 * result. Toast ids count up from 0 in each window and appear in the object names, as in
 * "toast-0".
 */
#include "ui_fixture.h"

#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/fields_dialog.h"
#include "ui/shortcuts.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/toasts.h"

#include "support/answering_dialogs.h"
#include "support/run_task.h"
#include "support/test_clock.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace ui;
using testing_support::TestClock;

namespace {
// Texts in the order of visibleIds(), which the tests below expect to be oldest first. Each
// visible id must have a card, since the result of cardOf() is used unchecked.
std::vector<QString> visibleTexts(const ToastHost* host)
{
    std::vector<QString> texts;
    for (int id : host->visibleIds())
        texts.push_back(host->cardOf(id)->text());
    return texts;
}

// A press on the barrier outside the dialog's card.
void tapOutside(uitest::Window& window)
{
    // A failed ASSERT returns from this helper only, not from the test that called it, and it
    // compiles only because the helper returns void.
    QWidget* barrier = window.find(QStringLiteral("modal-barrier"));
    ASSERT_NE(barrier, nullptr);
    QTest::mouseClick(barrier, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
}
} // namespace

TEST(Toasts, FourthPushesOutTheOldestAndAllGoAfterFourSeconds)
{
    TestClock clock;
    uitest::Window window;
    // The toasts appear at 0, 100, 200 and 300 ms, and the clock stands at 400 when the loop ends.
    // Their four seconds would be up at 4000, 4100, 4200 and 4300.
    for (int i = 1; i <= 4; ++i) {
        showToast(window.page, QStringLiteral("Mesaj %1").arg(i));
        clock.advance(100);
    }
    EXPECT_EQ(visibleTexts(window.toasts), (std::vector<QString> {QStringLiteral("Mesaj 2"), QStringLiteral("Mesaj 3"), QStringLiteral("Mesaj 4")}));
    // Each card carries its key; the evicted one is gone from the window.
    window.settle();
    // Ids start at 0, so "toast-0" is "Mesaj 1" and "toast-3" is "Mesaj 4".
    EXPECT_EQ(window.find(QStringLiteral("toast-0")), nullptr);
    ASSERT_NE(window.find(QStringLiteral("toast-3")), nullptr);

    // The first toast's timer is cancelled: at its 4 s nothing else disappears.
    clock.advance(3600);
    // The clock is at 4000 now, when the evicted toast would have been due. A timer left running
    // that removed the oldest card would take "Mesaj 2" 100 ms early.
    EXPECT_EQ(window.toasts->visibleIds().size(), 3u);
    clock.advance(100); // 4 s after "Mesaj 2"
    EXPECT_EQ(visibleTexts(window.toasts), (std::vector<QString> {QStringLiteral("Mesaj 3"), QStringLiteral("Mesaj 4")}));
    // This reaches 4300, the end of "Mesaj 4"; "Mesaj 3" went at 4200 on the way.
    clock.advance(200);
    EXPECT_TRUE(window.toasts->visibleIds().empty());
}

TEST(Toasts, ClosedByHandStaysGoneAndDoesNotDisturbLaterToasts)
{
    TestClock clock;
    uitest::Window window;
    showToast(window.page, QStringLiteral("İlk"));
    clock.advance(1000);
    window.settle();
    // The close button is looked up inside its own card, because its name carries no id and would
    // not tell one toast from another.
    uitest::click(window.find(QStringLiteral("toast-0"))->findChild<QWidget*>(QStringLiteral("toast-close")));
    EXPECT_TRUE(window.toasts->visibleIds().empty());
    clock.advance(2000);
    // Shown at 3000 ms, so it is due at 7000. The next step goes to 4500, past the 4000 of the
    // first toast, and the last one lands exactly on 7000.
    showToast(window.page, QStringLiteral("İkinci"));
    clock.advance(1500); // the first toast's 4 s pass here
    EXPECT_EQ(visibleTexts(window.toasts), std::vector<QString> {QStringLiteral("İkinci")});
    clock.advance(2500);
    EXPECT_TRUE(window.toasts->visibleIds().empty());
}

TEST(Toasts, ButtonsRemoveTheToastBeforeRunningTheirCallback)
{
    TestClock clock;
    uitest::Window window;
    // An action label without a callback still shows its button, which only closes the toast.
    window.toasts->addToast(QStringLiteral("Yazdırılamadı"), QStringLiteral("Tamam"));
    window.settle();
    auto* card = window.toasts->cardOf(0);
    ASSERT_NE(card, nullptr);
    auto* button = card->findChild<QPushButton*>(QStringLiteral("toast-button-0"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Tamam"));
    uitest::click(button);
    // Checked without settling: the id leaves the visible list during the click itself, whenever
    // the card widget is destroyed.
    EXPECT_TRUE(window.toasts->visibleIds().empty());

    // The callback runs with its toast already gone, so whatever it does (a failing undo that shows
    // a toast of its own included) never meets the toast it came from.
    bool sawToastGone = false;
    int runs = 0;
    // The callback only records what it sees, and the checks follow after the click. The captured
    // locals outlive the click, as it happens within this scope.
    showToast(window.page, QStringLiteral("Sipariş silindi"), StatusTone::info, {{QStringLiteral("Geri al"), [&] {
                                                                                      ++runs;
                                                                                      sawToastGone = window.toasts->visibleIds().empty();
                                                                                  }}});
    window.settle();
    // The id is 1 although the first toast is gone: ids are not used again after a toast is
    // removed.
    auto* undo = window.toasts->cardOf(1)->findChild<QPushButton*>(QStringLiteral("toast-button-0"));
    ASSERT_NE(undo, nullptr);
    undo->click();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(sawToastGone);
    EXPECT_TRUE(window.toasts->visibleIds().empty());
}

TEST(Toasts, ToneDecidesTheIconAndActionsTheWidth)
{
    TestClock clock;
    uitest::Window window;
    notice(window.page, QStringLiteral("Kaydedildi"));
    // The third argument marks a failure, which gives the error icon and its light red in place of
    // the check mark.
    notice(window.page, QStringLiteral("Kaydedilemedi"), true);
    showToast(window.page,
              QStringLiteral("Çok uzun bir bildirim metni ki kartın en geniş hâline kadar uzansın ve sarılsın, "
                             "hatta birkaç satır olsun diye biraz daha uzatıldı."),
              StatusTone::info, {{QStringLiteral("Aç"), {}}});
    window.settle();
    // The first card has to be examined before the next toast is added: a host keeps three, so the
    // fourth pushes out card 0. The clock is not advanced in this test, so no card runs out of
    // time while it is measured.
    EXPECT_EQ(window.toasts->cardOf(0)->icon(), Icon::checkCircle);
    EXPECT_EQ(window.toasts->cardOf(1)->icon(), Icon::error);
    EXPECT_EQ(window.toasts->cardOf(1)->iconColour(), palette::lightDanger);
    EXPECT_EQ(window.toasts->cardOf(0)->iconColour(), palette::lightOnDark);
    EXPECT_EQ(window.toasts->cardOf(2)->icon(), Icon::chat);

    // Without entries in `actions` a card stays within 380 px, with them within 460 px.
    window.toasts->addToast(QStringLiteral("Uzun metin ").repeated(20), QStringLiteral("Tekrar dene"));
    window.settle();
    EXPECT_LE(window.toasts->cardOf(3)->width(), 380);
    EXPECT_GE(window.toasts->cardOf(3)->width(), 260);
    EXPECT_GT(window.toasts->cardOf(2)->width(), 380);
    EXPECT_LE(window.toasts->cardOf(2)->width(), 460);

    // Anchored 16 px from the right and bottom edges, newest at the bottom.
    const QRect newest = window.toasts->cardOf(3)->geometry();
    // QRect::right() is the last pixel inside the rectangle, hence the extra 1. In a host 1000 px
    // wide, a card whose right() is 983 leaves 1000 - 983 - 1 = 16 px. The same holds for bottom()
    // in the next check.
    EXPECT_EQ(window.toasts->width() - newest.right() - 1, 16);
    EXPECT_EQ(window.toasts->height() - newest.bottom() - 1, 16);
    EXPECT_LT(window.toasts->cardOf(2)->geometry().bottom(), newest.top());
}

TEST(Toasts, ToastsFloatAboveDialogs)
{
    TestClock clock;
    uitest::Window window;
    (void)confirm(window.page, QStringLiteral("Sil?"), QStringLiteral("Silinsin mi?"));
    window.settle();
    notice(window.page, QStringLiteral("Bağlantı geri geldi"));
    window.settle();
    QWidget* card = window.toasts->cardOf(0);
    // childAt() takes coordinates of the widget it is called on, so the centre of the card is
    // mapped to the root first.
    const QPoint centre = card->mapTo(window.root.get(), card->rect().center());
    // childAt() returns the innermost widget on top at that point, which may be a label within the
    // card, so descendants of the card count as well. A dialog or barrier lying over the toast
    // would be returned instead.
    QWidget* top = window.root->childAt(centre);
    EXPECT_TRUE(top == card || card->isAncestorOf(top));
}

TEST(Toasts, WithoutHostABottomBarShowsOrNothing)
{
    TestClock clock;
    // There is no uitest::Window in this test, so the theme is applied directly.
    uitest::ensureTheme();
    QWidget bare;
    bare.resize(400, 300);
    showToast(&bare, QStringLiteral("Kimse görmez")); // no host, no messenger: dropped silently

    SnackBarMessenger messenger;
    auto* page = new QWidget();
    messenger.setChild(page);
    messenger.resize(600, 400);
    messenger.show();
    showToast(page, QStringLiteral("Yazıcı hatası"), StatusTone::danger);
    ASSERT_NE(messenger.currentBar(), nullptr);
    EXPECT_EQ(messenger.currentBar()->palette().color(QPalette::Window), palette::danger);
    // The second message takes the place of the first at once, with no time passing. Danger
    // colours the whole bar, but a warning keeps the dark one.
    showToast(page, QStringLiteral("Kâğıt azaldı"), StatusTone::warning, {{QStringLiteral("Tamam"), {}}});
    ASSERT_NE(messenger.currentBar(), nullptr);
    EXPECT_EQ(messenger.currentBar()->palette().color(QPalette::Window), palette::dark);
    EXPECT_EQ(messenger.currentBar()->findChild<WrappedText*>(QStringLiteral("snack-bar-text"))->text(), QStringLiteral("Kâğıt azaldı"));
    clock.advance(4000); // closes by itself, buttons notwithstanding
    QApplication::processEvents();
    EXPECT_EQ(messenger.currentBar(), nullptr);
}

TEST(Confirm, AnswersTrueOnlyForTheActionButton)
{
    // Each way of answering is a function run on the open dialog; the name only labels failures.
    struct Case {
        const char* name;
        std::function<void(uitest::Window&)> answer;
        bool expected;
    };
    const Case cases[] = {
        {"action", [](uitest::Window& w) { uitest::click(w.find(QStringLiteral("confirm-action"))); }, true},
        {"cancel", [](uitest::Window& w) { uitest::click(w.find(QStringLiteral("confirm-cancel"))); }, false},
        {"tap outside", [](uitest::Window& w) { tapOutside(w); }, false},
        {"escape", [](uitest::Window& w) { QTest::keyClick(w.find(QStringLiteral("modal-barrier")), Qt::Key_Escape); }, false},
    };
    for (const Case& c : cases) {
        uitest::Window window;
        // The dialog opens on the call itself, not when the task is run: its buttons are found and
        // pressed before runTask() sees the task.
        auto task = confirm(window.page, QStringLiteral("Sipariş silinsin mi?"), QStringLiteral("Geri alınamaz."));
        window.settle();
        auto* action = window.find<AppButton>(QStringLiteral("confirm-action"));
        ASSERT_NE(action, nullptr) << c.name;
        // With no label and no danger flag given, the defaults are "Onayla" and the primary tone.
        EXPECT_EQ(action->label(), QStringLiteral("Onayla"));
        EXPECT_EQ(action->tone(), ButtonTone::primary);
        EXPECT_EQ(window.find<AppButton>(QStringLiteral("confirm-cancel"))->label(), QStringLiteral("Vazgeç"));
        c.answer(window);
        // The answer was given before anyone waited for it, so the task has to keep it until it is
        // run here.
        EXPECT_EQ(testing_support::runTask(std::move(task), 2000), c.expected) << c.name;
        window.settle();
        EXPECT_EQ(window.find(QStringLiteral("confirm-dialog")), nullptr) << c.name;
    }
}

TEST(Confirm, DangerActionAndInjectedService)
{
    uitest::Window window;
    auto task = confirm(window.page, QStringLiteral("Kapat"), QStringLiteral("Gün kapatılsın mı?"), QStringLiteral("Günü kapat"), true);
    window.settle();
    auto* action = window.find<AppButton>(QStringLiteral("confirm-action"));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->label(), QStringLiteral("Günü kapat"));
    EXPECT_EQ(action->tone(), ButtonTone::danger);
    uitest::click(action);
    EXPECT_TRUE(testing_support::runTask(std::move(task), 2000));
    // Lets the first dialog go away, so that finding none at the end proves that the second
    // question opened none.
    window.settle();

    // Screens' tests answer through a service of their own; no dialog opens.
    testing_support::AnsweringDialogs answering;
    EXPECT_TRUE(testing_support::runTask(confirm(window.page, QStringLiteral("Soru"), {}), 2000));
    EXPECT_EQ(answering.titles(), QStringList {QStringLiteral("Soru")});
    EXPECT_EQ(window.find(QStringLiteral("confirm-dialog")), nullptr);
}

TEST(ShortcutHelp, LinesDependOnSides)
{
    // A fresh window for each variant, so the keys of one help dialog cannot be counted with those
    // of the other.
    for (bool sides : {false, true}) {
        uitest::Window window;
        auto task = showShortcutHelp(window.page, sides);
        window.settle();
        QWidget* help = window.find(QStringLiteral("shortcut-help"));
        ASSERT_NE(help, nullptr);
        QStringList keys;
        // findChildren() follows the object tree, not the screen, so the checks on the first and
        // last key depend on the order in which the hints were added.
        for (auto* hint : help->findChildren<KeyHint*>())
            keys << hint->label();
        QStringList texts;
        for (auto* label : help->findChildren<QLabel*>())
            texts << label->text();
        EXPECT_EQ(keys.contains(QStringLiteral("F1")), sides);
        EXPECT_EQ(keys.contains(QStringLiteral("F2")), sides);
        EXPECT_EQ(keys.contains(QStringLiteral("Ctrl+Tab")), sides);
        // F1, F2 and Ctrl+Tab make up the difference: 10 + 3 = 13.
        EXPECT_EQ(keys.size(), sides ? 13 : 10);
        EXPECT_EQ(keys.first(), sides ? QStringLiteral("F1") : QStringLiteral("Ctrl+K"));
        EXPECT_EQ(keys.last(), QStringLiteral("?"));
        EXPECT_TRUE(texts.contains(sides ? QStringLiteral("Bulunduğunuz taraftaki ekranlar (menüdeki sırayla)")
                                         : QStringLiteral("Ekranlar arasında geçiş (menüdeki sırayla)")));
        EXPECT_TRUE(texts.contains(QStringLiteral("Klavye Kısayolları")));
        uitest::click(window.find(QStringLiteral("shortcut-help-close")));
        // The task is run to its end before the window is destroyed; the outcome itself is not
        // looked at.
        testing_support::runTask(std::move(task), 2000);
    }
}

// A dialog is as wide as its form is laid out for, narrower only where the window is: a form that
// scrolls (whose own size hint is that of its scroll area, a fraction of its width) no longer
// comes out at the narrowest width, cutting its amounts and fields. A short question or a
// progress note asks for its content's width instead.
TEST(Dialogs, ADialogTakesTheWidthItIsGivenAndAQuestionItsContentsWidth)
{
    struct Case {
        QSize window;
        int maxWidth;
        bool fitContent;
        int expected;
    };
    const int inset = ui::currentTheme().dialogInset;
    // The first two windows have room for the full maxWidth. In the third, 560 does not fit into
    // 420 px, so the window less an inset on both sides decides. In the last, the label asks for
    // less than 280 and the card stops at that lower bound, far below its maximum.
    const Case cases[] = {
        {QSize(1366, 800), 560, false, 560},
        {QSize(1024, 768), 520, false, 520},
        {QSize(420, 860), 560, false, 420 - 2 * inset},
        {QSize(1366, 800), 420 + 2 * inset, true, 280},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.window.width()) + " px, at most " + std::to_string(c.maxWidth) + (c.fitContent ? ", fitting" : ""));
        uitest::Window window(c.window);
        QWidget* content = nullptr;
        if (c.fitContent) {
            content = new QLabel(QStringLiteral("Emin misiniz?"));
        } else {
            auto* form = new QWidget();
            auto* column = new QVBoxLayout(form);
            for (int i = 0; i < 12; ++i)
                column->addWidget(new QLineEdit(QStringLiteral("1.400,00 TL")));
            auto* scroll = new QScrollArea();
            scroll->setWidgetResizable(true);
            // The scroll area owns the form from here on, and being resizable it stretches the
            // form to its own width.
            scroll->setWidget(form);
            content = scroll;
        }
        // Guards the meaning of the widths below: with a content that asked for 560 by itself, the
        // test would pass even if maxWidth were ignored.
        ASSERT_LT(content->sizeHint().width(), 280) << "the content asks for little";
        RouteOptions options;
        options.kind = RouteKind::dialog;
        options.name = QStringLiteral("width-test");
        options.maxWidth = c.maxWidth;
        options.fitContent = c.fitContent;
        Route* route = openModal(window.page, content, options);
        window.settle();
        QWidget* card = window.find(QStringLiteral("modal-dialog"));
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->width(), c.expected);
        // Both centres are rounded the same way by QRect: at 1366 px the window gives 1365 / 2 =
        // 682, and a 560 px card from 403 to 962 gives 682 too.
        EXPECT_EQ(card->geometry().center().x(), QRect(QPoint(), c.window).center().x());
        // Closed and settled within the turn, while the window that carries the route still
        // exists.
        route->close();
        window.settle();
    }
}
