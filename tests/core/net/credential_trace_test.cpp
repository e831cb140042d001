// Passwords and one-time codes of sign-in, password reset and invitation acceptance never reach
// the network trace, and text passed through the redaction keeps none of them.

#include "net/network_trace.h"

#include "support/fake_cloud.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace testing_support;

TEST(CredentialRedaction, MasksWholeQuotedValuesOfCredentialKeys)
{
    // Each pair is an input and the exact text expected back. The first password holds a comma, a
    // semicolon and single quotes, and the second holds escaped double quotes, so a mask that
    // stopped at one of these would leave the rest readable. The empty password becomes *** too,
    // so the output does not tell an empty value from a filled one.
    const std::vector<std::pair<QString, QString>> cases = {
        {R"({"email":"a@b.co","password":"iki kelime, ve; 'tırnak'","role":"RESTAURANT_STAFF"})",
         R"({"email":"a@b.co","password":"***","role":"RESTAURANT_STAFF"})"},
        {R"({"code":"123456","email":"a@b.co","newPassword":"ara \"tırnak\" var"})", R"({"code":"***","email":"a@b.co","newPassword":"***"})"},
        {R"({"refreshToken" : "r 1", "note":"açık"})", R"({"refreshToken" : "***", "note":"açık"})"},
        {R"({"code": 654321})", R"({"code": ***)"}, // a bare value is masked to the end of the token
        {R"({"password":""})", R"({"password":"***"})"},
        {"password=gizli&email=a@b.co", "password=***&email=a@b.co"},
    };
    for (const auto& [text, redacted] : cases)
        EXPECT_EQ(net::redactSecrets(text), redacted) << text.toStdString();
}

TEST(CredentialRedaction, SignInResetAndInvitationLeaveNoCredentialInTheTrace)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.path() + "/trace.log";
    // The override is static, not tied to an object here, so it must be in place before the first
    // request and stays until it is cleared below.
    net::NetworkTrace::overrideSettings(net::NetworkTrace::Settings {true, path});

    FakeCloud cloud;
    cloud.onJson("POST", "/auth/login", {{"message", "E-posta veya parola hatalı."}}, 401);
    cloud.onJson("POST", "/auth/password-reset/request", {{"data", {{"message", "Kod gönderildi."}}}});
    cloud.onJson("POST", "/auth/password-reset/confirm", {{"data", {{"ok", true}}}});
    cloud.onJson("POST", "/auth/staff-invitation/accept", FakeCloud::session());

    // The scripted 401 makes login throw, so a failed exchange is traced as well as the successful
    // ones.
    EXPECT_THROW(runTask(cloud.api->login("kasa@lokanta.com", "gizli parola 1")), core::ApiException);
    (void)runTask(cloud.api->requestPasswordReset("kasa@lokanta.com"));
    (void)runTask(cloud.api->confirmPasswordReset("482913", "kasa@lokanta.com", "yeni parola 2"));
    runTask(cloud.api->acceptStaffInvitation("739164", "kasa@lokanta.com", "davet parolası 3"));
    // Cleared before the ASSERT lines that follow: a failing ASSERT leaves the test at once and
    // would leave the override on for later tests.
    net::NetworkTrace::overrideSettings(std::nullopt);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString trace = QString::fromUtf8(file.readAll());
    // The routes must be there, or an empty trace would pass the checks below.
    for (const char* route : {"/auth/login", "/auth/password-reset/request", "/auth/password-reset/confirm", "/auth/staff-invitation/accept"})
        EXPECT_TRUE(trace.contains(route)) << route;
    // "parola" is in all three passwords and also in the login error message, so that answer's
    // text must stay out too.
    for (const char* secret : {"gizli", "parola", "482913", "739164", "kasa@lokanta.com"})
        EXPECT_FALSE(trace.contains(QString::fromUtf8(secret))) << secret;
    // The requests really carried them: the trace is clean because it leaves them out.
    const auto confirm = cloud.requests("POST", "/auth/password-reset/confirm");
    ASSERT_EQ(confirm.size(), 1u);
    EXPECT_NE(confirm[0].body.find("482913"), std::string::npos);
}
