/*
 * Follows a centre code from typed text or a sign-up link to the point where it is taken.
 * normalizeCenterCode and validCenterCode handle the bare code, inviteCenterCode finds it in a
 * link, and InviteLinks holds one pending code until take() removes it. Links reach that object
 * through install() at start, receive() while running, or receiveForwarded() from a second start.
 * The signal is counted with QSignalSpy, which has to be attached before the call it should
 * observe.
 */
#include "domain/center_code.h"
#include "domain/invite_links.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using domain::InviteLinks;

namespace {
const std::optional<QString> none;
std::optional<QString> code(const char* text)
{
    return QString::fromLatin1(text);
}
} // namespace

TEST(CenterCode, NormalisesTypedAndPastedCodes)
{
    // Normalising keeps the first four digits and drops the rest. In a link only the value of kod
    // counts, so neither the 9 of x nor the digits after # get in.
    const std::vector<std::pair<QString, QString>> cases = {
        {"1234", "1234"},
        {"12 34", "1234"},
        {"12345", "1234"},
        {"12-34", "1234"},
        {"velmora-restaurant://uye-ol?x=9&kod=5678&y=1", "5678"},
        {"https://example.com/?kod=4321#9999", "4321"},
        {"abc", ""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(domain::normalizeCenterCode(text), expected) << text.toStdString();

    // Validation is stricter than normalising: blanks around the code are fine, but it must be
    // exactly four digits and not start with 0. "12345" is refused here, although normalising
    // would shorten it to a usable code.
    const std::vector<std::pair<QString, bool>> valid = {
        {"1234", true}, {" 9000 ", true}, {"0123", false}, {"123", false}, {"12345", false}, {"12a4", false}, {"", false},
    };
    for (const auto& [text, expected] : valid)
        EXPECT_EQ(domain::validCenterCode(text), expected) << text.toStdString();
}

TEST(InviteLinks, ReadsTheCenterCodeOfSignUpLinksOnly)
{
    struct Case {
        QString link;
        std::optional<QString> centerCode;
    };
    // The value is normalised first and checked afterwards, so 12345 becomes 1234, while 0123
    // keeps its leading zero and gives nothing. An encoded blank (%20) is decoded and then
    // dropped. An extra path segment, another route or another scheme gives no code, even with a
    // good kod.
    const std::vector<Case> cases = {
        {"velmora-restaurant://uye-ol?kod=1234", code("1234")},
        {"VELMORA-RESTAURANT://UYE-OL?kod=1234", code("1234")}, // scheme and host ignore case
        {"velmora-restaurant:uye-ol?kod=1234", code("1234")}, // the path right after the scheme
        {"velmora-restaurant:///uye-ol?kod=1234", code("1234")},
        {"  velmora-restaurant://uye-ol/?kod=1234  ", code("1234")},
        {"/uye-ol?kod=1234", code("1234")}, // a bare route
        {"uye-ol?kod=1234", code("1234")},
        {"velmora-restaurant://uye-ol?kod=12345", code("1234")},
        {"velmora-restaurant://uye-ol?kod=12-34", code("1234")},
        {"velmora-restaurant://uye-ol?kod=12%2034", code("1234")},
        {"velmora-restaurant://uye-ol?kod=0123", none},
        {"velmora-restaurant://uye-ol", none},
        {"velmora-restaurant://uye-ol?kod=", none},
        {"velmora-restaurant://giris?kod=1234", none},
        {"velmora-restaurant://uye-ol/fazla?kod=1234", none},
        {"velmora-restaurant:UYE-OL?kod=1234", none}, // path segments are exact
        {"https://velmora.app/uye-ol?kod=1234", none},
        {"/", none},
        {"", none},
        {"--verbose", none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(domain::inviteCenterCode(c.link), c.centerCode) << c.link.toStdString();
}

TEST(InviteLinks, ReceiveConsumesLinksOfTheSchemeAndKeepsOnlyUsableCodes)
{
    struct Case {
        QString text;
        bool consumed;
        std::optional<QString> pending;
    };
    // Consumed and usable are separate answers: any link of the app's scheme is consumed and
    // announced, even for another route or with a bad code. A bare route is consumed only if it is
    // the sign-up one, so /ayarlar is left to others.
    const std::vector<Case> cases = {
        {"velmora-restaurant://uye-ol?kod=1234", true, code("1234")},
        {"/uye-ol?kod=1234", true, code("1234")},
        {"velmora-restaurant://uye-ol?kod=0123", true, none},
        {"velmora-restaurant://uye-ol", true, none},
        {"velmora-restaurant://baska/yol?kod=1234", true, none},
        {"https://example.com/uye-ol?kod=1234", false, none},
        {"/ayarlar", false, none},
    };
    for (const Case& c : cases) {
        // A fresh object for each case keeps codes and signal counts from leaking into the next
        // one.
        InviteLinks links;
        QSignalSpy changed(&links, &InviteLinks::changed);
        EXPECT_EQ(links.receive(c.text), c.consumed) << c.text.toStdString();
        EXPECT_EQ(changed.count(), c.consumed ? 1 : 0) << c.text.toStdString();
        EXPECT_EQ(links.take(), c.pending) << c.text.toStdString();
        // The first take() has emptied the slot, so one link cannot be used twice.
        EXPECT_EQ(links.take(), none);
    }
}

TEST(InviteLinks, NewerLinkReplacesAnUntakenCodeAndALinkWithoutCodeKeepsIt)
{
    InviteLinks links;
    links.receive("velmora-restaurant://uye-ol?kod=1111");
    links.receive("velmora-restaurant://uye-ol?kod=2222");
    EXPECT_EQ(links.pending(), code("2222"));
    // 0999 starts with 0 and is unusable, so it must not wipe the 2222 that is still waiting.
    links.receive("velmora-restaurant://uye-ol?kod=0999");
    EXPECT_EQ(links.take(), code("2222"));
}

TEST(InviteLinks, InstallReadsStartArgumentsOnce)
{
    InviteLinks links;
    QSignalSpy changed(&links, &InviteLinks::changed);
    // The link is found behind a root route and an option, neither of which emits the signal.
    links.install({"/", "--bir-ayar", "velmora-restaurant://uye-ol?kod=4321"});
    EXPECT_TRUE(links.installed());
    EXPECT_EQ(links.pending(), code("4321"));
    EXPECT_EQ(changed.count(), 1);

    // A second install() is ignored as a whole; otherwise 9999 would replace the waiting 4321.
    links.install({"velmora-restaurant://uye-ol?kod=9999"});
    EXPECT_EQ(links.take(), code("4321"));

    InviteLinks rootOnly;
    QSignalSpy rootChanged(&rootOnly, &InviteLinks::changed);
    rootOnly.install({"/"});
    EXPECT_EQ(rootChanged.count(), 0);
}

TEST(InviteLinks, ForwardedArgumentsOfASecondStartAreReceived)
{
    InviteLinks links;
    // Starting without arguments leaves nothing pending, so the code taken at the end can only
    // come from the forwarded ones. The return value tells whether a link was among them.
    links.install({});
    EXPECT_FALSE(links.receiveForwarded({"--bir-ayar"}));
    EXPECT_TRUE(links.receiveForwarded({"--bir-ayar", "velmora-restaurant://uye-ol?kod=5555"}));
    EXPECT_EQ(links.take(), code("5555"));
}
