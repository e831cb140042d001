// The settings form blocks: the text dialog's rule, the save bar's default text and busy state,
// the conflict test of a failure and the digits-only rule.

#include "base/api_exception.h"
#include "base/async.h"
#include "pos/widgets/pos_config_page.h"
#include "ui/buttons.h"
#include "ui/fields.h"

#include "kit_support.h"

#include <QLineEdit>

using namespace kit_test;

// Both parts must fit: a 409 whose code is the config one or empty. The same code under a 400
// fails, and so does a 409 that names another conflict.
TEST(SettingsBlocks, ConflictIsA409WithTheConfigCodeOrNone)
{
    const auto failure = [](int status, const char* code) {
        return std::make_exception_ptr(core::ApiException(QStringLiteral("x"), status, QString::fromLatin1(code)));
    };
    EXPECT_TRUE(pos::kit::isConfigConflict(failure(409, "POS_CONFIG_REVISION_CONFLICT")));
    EXPECT_TRUE(pos::kit::isConfigConflict(failure(409, "")));
    EXPECT_FALSE(pos::kit::isConfigConflict(failure(409, "CHECK_VERSION_CONFLICT")));
    EXPECT_FALSE(pos::kit::isConfigConflict(failure(400, "POS_CONFIG_REVISION_CONFLICT")));
    // An exception that is not an ApiException has no status to look at, so the answer is false
    // and nothing is thrown on.
    EXPECT_FALSE(pos::kit::isConfigConflict(std::make_exception_ptr(std::runtime_error("x"))));
}

TEST(SettingsBlocks, DigitsOnlyKeepsOtherCharactersOut)
{
    QLineEdit line;
    pos::kit::digitsOnly(&line, 3);
    // Typed key by key: "a" and "-" are dropped, 1, 2 and 3 fill the limit of three, and the final
    // 4 is refused.
    QTest::keyClicks(&line, QStringLiteral("1a2-34"));
    EXPECT_EQ(line.text(), QStringLiteral("123"));
}

TEST(SettingsBlocks, SaveBarShowsItsDefaultTextAndBusyState)
{
    Window window;
    int saves = 0;
    // With nullopt as the message the bar falls back to its default text. The page's layout takes
    // ownership below, so the test deletes nothing.
    auto* bar = new pos::kit::SettingsSaveBar({std::nullopt, [&saves] { ++saves; }, [] {}});
    window.page->layout()->addWidget(bar);
    window.settle();
    EXPECT_EQ(bar->messageText(), QStringLiteral("Kaydedilmemiş değişiklikler var."));
    click(window.find<QWidget>(QStringLiteral("settings-save")));
    EXPECT_EQ(saves, 1);
    bar->setSaving(true);
    EXPECT_FALSE(bar->discardButton()->isEnabled());
    EXPECT_TRUE(bar->saveButton()->isLoading());
    bar->setMessage(QStringLiteral("En fazla 20 istasyon olabilir."));
    EXPECT_EQ(bar->messageText(), QStringLiteral("En fazla 20 istasyon olabilir."));
}

TEST(SettingsBlocks, TextDialogTrimsAndRefusesBlankNames)
{
    Window window;
    // The outer optional tells whether the dialog has finished, the inner one is what it returned.
    std::optional<std::optional<QString>> answer;
    // Context and target come in as parameters, which the coroutine frame copies, so nothing
    // depends on captures across the suspension.
    auto task = [](QWidget* context, std::optional<std::optional<QString>>* out) -> QCoro::Task<void> {
        auto asking = pos::kit::askSettingsText(context, QStringLiteral("Bölüm adı"), QStringLiteral("Bölüm ekle"), {}, QStringLiteral("Ekle"));
        *out = co_await std::move(asking);
    };
    // Started without waiting, because the test itself must type while the coroutine is suspended.
    core::fireAndForget(task(window.page, &answer));
    window.settle();
    auto* field = window.find<QLineEdit>(QStringLiteral("settings-text-dialog-field"));
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, QStringLiteral("   "));
    click(window.find<QWidget>(QStringLiteral("settings-text-dialog-save")));
    window.settle();
    EXPECT_FALSE(answer.has_value()) << "a blank name keeps the dialog open";
    field->clear();
    // 41 characters go in and 39 come back, as only the outer spaces are trimmed. Return submits
    // like the button.
    field->setText(QStringLiteral(" ") + QString(38, QLatin1Char('a')) + QStringLiteral("b "));
    QTest::keyClick(field, Qt::Key_Return);
    window.settle();
    ASSERT_TRUE(answer.has_value());
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ(**answer, QString(38, QLatin1Char('a')) + QStringLiteral("b"));
}
