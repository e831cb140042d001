// The check command runner: one queue per page, each step built from the store as the previous
// step left it, failures shown as one message in the tone of their kind, never retried.

#include "kit_support.h"
#include "pos/models/commands.h"
#include "pos/widgets/check_commands.h"
#include "pos/widgets/pos_feedback.h"
#include "ui/status.h"

#include "support/log_capture.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <atomic>

using kit_test::q;
using testing_support::FakeResponse;
using testing_support::RecordedRequest;
using testing_support::runTask;
using testing_support::waitUntil;
using namespace pos;
using namespace pos::kit;

namespace {

// An unsent line; id and quantity are all that the tests vary.
Json line(const char* id, qint64 quantity)
{
    return Json {{"id", id}, {"productId", "p-ayran"}, {"name", "Ayran"}, {"quantity", quantity}, {"sendState", "UNSENT"}};
}

// Starts each test with a store connected to a fake hub that holds one open check: "check-1" at
// version 4 with line "l1" and quantity 1. Later expectations about versions and quantities count
// from there.
class CheckCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hub.connect(kit_test::bootstrapJson(kit_test::menu(), Json::object(),
                                            Json::array({kit_test::openCheck("check-1", 4, Json::array({line("l1", 1)}))})));
    }

    // A builder for a line update. It sets no version, although the command that reaches the hub
    // carries the version of the check.
    std::optional<PosCommand> lineUpdate(const PosCheck& check, qint64 quantity)
    {
        CheckLineUpdatedPayload payload;
        payload.checkId = check.id;
        payload.lineId = q("l1");
        payload.quantity = quantity;
        return payload.command();
    }

    kit_test::Window window;
    kit_test::HubStore hub;
};

TEST_F(CheckCommandsTest, AFailedStepShowsOneDangerToastAndTheNextIsBuiltOnlyAfterIt)
{
    // Atomic because the fake hub's handler writes it while the builder on the test's side reads
    // it, possibly from different threads.
    std::atomic<int> answered {0};
    hub.hub.on("POST", "/hub/v1/commands", [&answered](const RecordedRequest& request) {
        const std::string type = request.json().value("type", std::string());
        ++answered;
        // Only the line update is refused. The refusal has a code but no message, so the text in
        // the toast must be picked by the code.
        if (type == "CHECK_LINE_UPDATED")
            return FakeResponse::json(Json {{"code", "CHECK_NOT_OPEN"}}, 409);
        return FakeResponse::json(Json {{"seq", 11}, {"checks", Json::array()}});
    });
    CheckCommands runner(hub.store.get(), q("check-1"), PosFeedback(window.page));

    int builds = 0;
    // Starts at -1 to tell a builder that never ran from one that ran before any answer, which
    // would leave 0.
    int hubAnswersSeenBySecondBuild = -1;
    QStringList toastsSeenBySecondBuild;
    // The builders capture local variables by reference, so both tasks have to finish before this
    // test returns.
    auto first = runner.run([&](const PosCheck& check) {
        ++builds;
        return lineUpdate(check, 2);
    });
    auto second = runner.run(
        [&](const PosCheck& check) -> std::optional<PosCommand> {
            ++builds;
            hubAnswersSeenBySecondBuild = answered;
            toastsSeenBySecondBuild = window.toastTexts();
            CheckLinesFiredPayload payload;
            payload.checkId = check.id;
            payload.lineIds = QStringList {q("l1")};
            return payload.command();
        },
        q("Mutfağa gönderildi."));
    // Both steps are queued; only the first has been built.
    EXPECT_EQ(builds, 1);
    // The first step starts within run itself and still counts as pending until it is done, hence
    // two.
    EXPECT_EQ(runner.pending(), 2);

    // A refused command ends in an empty result, not in an exception, and the queue goes on to the
    // next step.
    EXPECT_EQ(runTask(std::move(first)), std::nullopt);
    const std::optional<PosCommandResult> fired = runTask(std::move(second));
    ASSERT_TRUE(fired.has_value());
    EXPECT_EQ(builds, 2);
    // One answer and one toast seen by the second builder prove the order: the hub replies, the
    // failure is shown, and only then is the next command built.
    EXPECT_EQ(hubAnswersSeenBySecondBuild, 1);
    EXPECT_EQ(toastsSeenBySecondBuild, QStringList {q("Adisyon artık açık değil.")});
    // Waits because the queue may count down slightly after the result has been delivered.
    EXPECT_TRUE(waitUntil([&] { return runner.pending() == 0; }));

    // One danger toast for the failure, one success toast for the second step; nothing retried.
    const std::vector<int> ids = window.toasts->visibleIds();
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(window.toasts->cardOf(ids[0])->text(), q("Adisyon artık açık değil."));
    EXPECT_EQ(window.toasts->cardOf(ids[0])->icon(), ui::toneIcon(ui::StatusTone::danger));
    EXPECT_EQ(window.toasts->cardOf(ids[1])->text(), q("Mutfağa gönderildi."));
    const auto sent = hub.hub.requests("POST", "/hub/v1/commands");
    // Two requests for two steps: the refused update was not sent again.
    ASSERT_EQ(sent.size(), 2u);
    // The line update carries the check's version; firing carries none.
    EXPECT_EQ(sent[0].json()["type"], "CHECK_LINE_UPDATED");
    EXPECT_EQ(sent[0].json()["expectedVersion"], 4);
    EXPECT_EQ(sent[1].json()["type"], "CHECK_LINES_FIRED");
    // A field left out and a field set to null are both accepted as carrying no version.
    EXPECT_TRUE(!sent[1].json().contains("expectedVersion") || sent[1].json()["expectedVersion"].is_null());
}

TEST_F(CheckCommandsTest, TheSecondStepSeesTheStoreAsTheFirstLeftIt)
{
    // The hub answers with the check as changed: version 5 and the quantity just asked for. The
    // store must have taken this in before the second builder runs.
    hub.hub.on("POST", "/hub/v1/commands", [](const RecordedRequest& request) {
        const Json body = request.json();
        Json check = kit_test::openCheck("check-1", 5, Json::array({line("l1", body["payload"].value("quantity", 1))}));
        return FakeResponse::json(Json {{"seq", 11}, {"checks", Json::array({check})}});
    });
    CheckCommands runner(hub.store.get(), q("check-1"), PosFeedback(window.page));
    std::optional<qint64> quantitySeen;
    auto first = runner.run([&](const PosCheck& check) { return lineUpdate(check, 2); });
    auto second = runner.run([&](const PosCheck& check) {
        // Reads 2, the quantity from the hub's answer, and asks for 3. Built at queueing time, it
        // would have seen 1 and asked for 2.
        quantitySeen = check.line(q("l1"))->quantity;
        return lineUpdate(check, *quantitySeen + 1);
    });
    ASSERT_TRUE(runTask(std::move(first)).has_value());
    ASSERT_TRUE(runTask(std::move(second)).has_value());
    EXPECT_EQ(quantitySeen, 2);
    const auto sent = hub.hub.requests("POST", "/hub/v1/commands");
    ASSERT_EQ(sent.size(), 2u);
    // Version 5 comes from the first answer. Sending the initial 4 again would mean the command
    // was built from an outdated check.
    EXPECT_EQ(sent[1].json()["expectedVersion"], 5);
    EXPECT_EQ(sent[1].json()["payload"]["quantity"], 3);
}

TEST_F(CheckCommandsTest, AStepReachedAfterTheCheckClosedSendsAndShowsNothing)
{
    CheckCommands runner(hub.store.get(), q("check-1"), PosFeedback(window.page));
    Json closed = kit_test::openCheck("check-1", 9);
    closed["status"] = "CLOSED";
    // Closes the check in the store before the step is queued, so the step finds it no longer open
    // when its turn comes.
    hub.store->applyCheck(PosCheck::fromJson(closed));
    bool built = false;
    auto step = runner.run(
        [&](const PosCheck& check) {
            built = true;
            return lineUpdate(check, 2);
        },
        q("Tamam"));
    // The step ends without a result and without calling the builder. Neither the success text nor
    // a failure is shown, and the hub gets no request.
    EXPECT_EQ(runTask(std::move(step)), std::nullopt);
    EXPECT_FALSE(built);
    EXPECT_EQ(hub.hub.count("POST", "/hub/v1/commands"), 0);
    EXPECT_TRUE(window.toastTexts().isEmpty());
}

TEST_F(CheckCommandsTest, VersionConflictIsAWarningAndOtherFailuresOfTheBuilderAreShown)
{
    // Besides its message, the conflict answer carries the hub's current check at version 8, which
    // the store is expected to adopt.
    hub.hub.on("POST", "/hub/v1/commands", [](const RecordedRequest&) {
        return FakeResponse::json(Json {{"code", "CHECK_VERSION_CONFLICT"},
                                        {"message", "Adisyon başka bir cihazda değişti."},
                                        {"check", kit_test::openCheck("check-1", 8)}},
                                  409);
    });
    CheckCommands runner(hub.store.get(), q("check-1"), PosFeedback(window.page));
    // Created before the steps run, so that the builder's failure is captured.
    testing_support::LogCapture log;
    auto conflict = runner.run([&](const PosCheck& check) { return lineUpdate(check, 2); });
    // The exception must not leave the runner: the step ends empty, the user sees a general text,
    // and the word "bozuk" goes only to the log.
    auto broken = runner.run([](const PosCheck&) -> std::optional<PosCommand> { throw std::runtime_error("bozuk"); });
    EXPECT_EQ(runTask(std::move(conflict)), std::nullopt);
    EXPECT_EQ(runTask(std::move(broken)), std::nullopt);
    const std::vector<int> ids = window.toasts->visibleIds();
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(window.toasts->cardOf(ids[0])->text(), q("Adisyon başka bir cihazda değişti."));
    // The same status 409 gave a danger toast for a closed check. Here the code makes it a
    // warning.
    EXPECT_EQ(window.toasts->cardOf(ids[0])->icon(), ui::toneIcon(ui::StatusTone::warning));
    EXPECT_EQ(window.toasts->cardOf(ids[1])->text(), q("Bir sorun oluştu."));
    // Only the builder's fault is in the log, once; the hub's refusal is no fault of ours.
    EXPECT_EQ(log.messagesOf(q("velmora.failure")), QStringList {q("building a check command failed: bozuk")});
    // The store took the hub's copy of the check.
    EXPECT_EQ(hub.store->check(q("check-1"))->version, 8);
}

TEST_F(CheckCommandsTest, WithoutAToastHostTheTextIsAPlainBarAndWithoutEitherNothing)
{
    hub.hub.on("POST", "/hub/v1/commands", [](const RecordedRequest&) { return FakeResponse::json(Json {{"seq", 11}, {"checks", Json::array()}}); });
    QWidget bare;
    auto* content = new QWidget();
    // This window has no toast host, only a messenger for plain bars, which the feedback has to
    // find starting from the content widget.
    auto* messenger = new ui::SnackBarMessenger(content, &bare);
    bare.resize(400, 300);
    bare.show();
    CheckCommands withBar(hub.store.get(), q("check-1"), PosFeedback(content));
    ASSERT_TRUE(runTask(withBar.run([&](const PosCheck& check) { return lineUpdate(check, 2); }, q("Kaydedildi."))).has_value());
    ASSERT_NE(messenger->currentBar(), nullptr);

    // A widget with neither host nor messenger: the text is dropped, but the command is still sent
    // and its result returned, so the hub counts two requests in all.
    QWidget alone;
    CheckCommands silent(hub.store.get(), q("check-1"), PosFeedback(&alone));
    ASSERT_TRUE(runTask(silent.run([&](const PosCheck& check) { return lineUpdate(check, 3); }, q("Kaydedildi."))).has_value());
    EXPECT_EQ(hub.hub.count("POST", "/hub/v1/commands"), 2);
}

} // namespace
