// The update feed read into releases, versions compared and shown, and the installed version.

#include "domain/updates/update_feed.h"

#include <gtest/gtest.h>

#include <tuple>

using domain::compareVersions;
using domain::displayVersion;
using domain::InstalledVersion;
using domain::newestRelease;
using domain::parseAppcast;

namespace {

const QString kSignature = QStringLiteral("c2lnbmF0dXJl");

/// One item with an enclosure; `attributes` go into the enclosure, `elements` into the item.
QString item(const QString& attributes, const QString& elements = {})
{
    return QStringLiteral("<item>") + elements + QStringLiteral("<enclosure ") + attributes + QStringLiteral("/></item>");
}

QString usable(const QString& version, const QString& extra = {}, const QString& elements = {})
{
    return item(QStringLiteral("url=\"https://updates.example/setup.exe\" length=\"10\" sparkle:edSignature=\"") + kSignature
                    + QStringLiteral("\" sparkle:version=\"") + version + QStringLiteral("\" ") + extra,
                elements);
}

QString feed(const QString& items)
{
    return QStringLiteral("<?xml version=\"1.0\"?><rss xmlns:sparkle=\"s\"><channel>") + items + QStringLiteral("</channel></rss>");
}

} // namespace

TEST(UpdateFeed, VersionOrderingTable)
{
    const std::tuple<const char*, const char*, int> cases[] = {
        {"2.0.6", "2.0.5.105", 1},
        {"2.0.5", "2.0.5.0", 0},
        {"2.0.5-beta", "2.0.5", 0}, // a pre-release tag is no number: equal to the release
        {"2.0.5-beta.2", "2.0.5", 1}, // …but a number after it counts as a further part
        {"2.0.5-rc1", "2.0.5-rc2", 0},
        {"2.1rc3", "2.1", 0}, // 2.1rc3 reads as 2 and 1
        {"1.10", "1.9", 1},
        {"1.9", "1.10", -1},
        {"", "0", 0},
        {"  2.0.5 ", "2.0.5", 0},
        {"2.0.5+105", "2.0.5.104", 1},
        {"2_0_6", "2.0.6", 0},
        {"2 0 7", "2.0.6", 1},
        {"2..0", "2.0", 0},
        {"12345678901234567890.1", "0.1", 0}, // twenty digits do not fit: 0
        {"9223372036854775807", "9223372036854775806", 1},
        {"v2.0", "0.0", 0}, // "v2" has no leading digits
        {"3", "2.99.99", 1},
    };
    for (const auto& [a, b, expected] : cases) {
        EXPECT_EQ(compareVersions(QString::fromUtf8(a), QString::fromUtf8(b)), expected) << a << " vs " << b;
        EXPECT_EQ(compareVersions(QString::fromUtf8(b), QString::fromUtf8(a)), -expected) << b << " vs " << a;
    }
}

TEST(UpdateFeed, DisplayVersionAndInstalledLabel)
{
    EXPECT_EQ(displayVersion(QStringLiteral("2.0.5.105")), QStringLiteral("2.0.5"));
    EXPECT_EQ(displayVersion(QStringLiteral(" 2.0.5 ")), QStringLiteral("2.0.5"));
    EXPECT_EQ(displayVersion(QStringLiteral("2.0.5.105.7")), QStringLiteral("2.0.5"));

    EXPECT_EQ((InstalledVersion {QStringLiteral("2.0.5"), QStringLiteral("105")}).key(), QStringLiteral("2.0.5.105"));
    EXPECT_EQ((InstalledVersion {QStringLiteral("2.0.5"), QStringLiteral(" ")}).key(), QStringLiteral("2.0.5"));
    EXPECT_EQ((InstalledVersion {QStringLiteral("2.0.5"), QStringLiteral("105")}).label(), QStringLiteral("2.0.5 (105)"));
    EXPECT_EQ((InstalledVersion {QStringLiteral("2.0.5.105"), QString()}).label(), QStringLiteral("2.0.5 (105)"));
    EXPECT_EQ((InstalledVersion {QStringLiteral("2.0.5"), QString()}).label(), QStringLiteral("2.0.5"));
}

TEST(UpdateFeed, UnusableItemsAreSkipped)
{
    EXPECT_TRUE(parseAppcast(feed({})).empty());
    const QString sig = QStringLiteral(" sparkle:edSignature=\"") + kSignature + QStringLiteral("\" sparkle:version=\"2.0.6\"");
    const QString rejected[] = {
        item(QStringLiteral("url=\"https://u.example/a.exe\"") + sig), // no length
        item(QStringLiteral("url=\"https://u.example/a.exe\" length=\"0\"") + sig), // zero length
        item(QStringLiteral("url=\"https://u.example/a.exe\" length=\"ten\"") + sig), // not a number
        item(QStringLiteral("url=\"https://u.example/a.exe\" length=\"-5\"") + sig), // below zero
        item(QStringLiteral("url=\"http://u.example/a.exe\" length=\"10\"") + sig), // http
        item(QStringLiteral("url=\"ftp://u.example/a.exe\" length=\"10\"") + sig), // another scheme
        item(QStringLiteral("length=\"10\"") + sig), // no address
        item(QStringLiteral("url=\"https://u.example/a.exe\" length=\"10\" sparkle:edSignature=\"\" sparkle:version=\"2\"")),
        item(QStringLiteral("url=\"https://u.example/a.exe\" length=\"10\" sparkle:edSignature=\"x\"")), // no version
        QStringLiteral("<item><sparkle:version>2.0.6</sparkle:version></item>"), // no enclosure
    };
    for (const QString& bad : rejected)
        EXPECT_TRUE(parseAppcast(feed(bad)).empty()) << bad.toStdString();
    // The local sandbox is reached over plain http on loopback.
    EXPECT_EQ(parseAppcast(feed(item(QStringLiteral("url=\"http://127.0.0.1:8080/a.run\" length=\"10\"") + sig))).size(), 1u);
}

TEST(UpdateFeed, FieldsOfAnItem)
{
    const QString text = feed(item(QStringLiteral("url='https://u.example/Kurulum.exe' length=\"2048\" sparkle:version=\"2.0.6.9\" "
                                                  "sparkle:edSignature=\" abc== \" sparkle:installerArguments=\"  /SILENT   /NORESTART \""),
                                   QStringLiteral("<sparkle:version>2.0.7</sparkle:version><title>x</title>")));
    const auto releases = parseAppcast(text);
    ASSERT_EQ(releases.size(), 1u);
    const domain::UpdateRelease& r = releases.front();
    EXPECT_EQ(r.version, QStringLiteral("2.0.7")); // the element wins over the attribute
    EXPECT_EQ(r.shortVersion, QStringLiteral("2.0.7"));
    EXPECT_EQ(r.url, QStringLiteral("https://u.example/Kurulum.exe"));
    EXPECT_EQ(r.length, 2048);
    EXPECT_EQ(r.signature, QStringLiteral("abc=="));
    EXPECT_EQ(r.arguments(), (QStringList {QStringLiteral("/SILENT"), QStringLiteral("/NORESTART")}));
    EXPECT_FALSE(r.notes.has_value());
    EXPECT_FALSE(r.os.has_value());

    // A short version from the attribute; without one, the display form of the version.
    const auto shortFromAttribute = parseAppcast(feed(usable(QStringLiteral("3.1.0.44"), QStringLiteral("sparkle:shortVersionString=\"3.1\""))));
    ASSERT_EQ(shortFromAttribute.size(), 1u);
    EXPECT_EQ(shortFromAttribute[0].shortVersion, QStringLiteral("3.1"));
    const auto shortDerived = parseAppcast(feed(usable(QStringLiteral("3.1.0.44"))));
    ASSERT_EQ(shortDerived.size(), 1u);
    EXPECT_EQ(shortDerived[0].shortVersion, QStringLiteral("3.1.0"));
    EXPECT_TRUE(shortDerived[0].arguments().isEmpty());
}

TEST(UpdateFeed, AttributesRepeatedQuotedAndDecoded)
{
    // The later of two values wins; single quotes read like double quotes.
    auto releases = parseAppcast(feed(item(QStringLiteral("url=\"https://a.example/1.exe\" url='https://b.example/2.exe' length='7' "
                                                          "sparkle:edSignature='s' sparkle:version='1'"))));
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ(releases[0].url, QStringLiteral("https://b.example/2.exe"));
    EXPECT_EQ(releases[0].length, 7);

    // An escaped ampersand before "lt;" decodes once, to the four characters of the reference.
    releases = parseAppcast(feed(usable(QStringLiteral("1"), QStringLiteral("sparkle:installerArguments=\"&amp;lt;\""))));
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ(releases[0].installerArguments, QStringLiteral("&lt;"));
}

TEST(UpdateFeed, CharacterReferencesAndCdata)
{
    EXPECT_EQ(domain::decodeFeedText(QStringLiteral("&#252;&#xFC;&amp;&lt;&gt;&quot;&apos;")), QStringLiteral("üü&<>\"'"));
    EXPECT_EQ(domain::decodeFeedText(QStringLiteral("a&#99999999;b")), QStringLiteral("ab")); // above U+10FFFF
    EXPECT_EQ(domain::decodeFeedText(QStringLiteral("a&#x110000;b")), QStringLiteral("ab"));
    EXPECT_EQ(domain::decodeFeedText(QStringLiteral("a&#99999999999999999999999;b")), QStringLiteral("ab")); // beyond 64 bits
    EXPECT_EQ(domain::decodeFeedText(QStringLiteral("&#x1F600;")), QString::fromUtf8("\xF0\x9F\x98\x80"));
    EXPECT_EQ(domain::decodeFeedText(QStringLiteral("&nbsp; & &amp")), QStringLiteral("&nbsp; & &amp")); // other texts stay
    // With a CDATA section, only the sections are unwrapped: references inside and outside stay.
    EXPECT_EQ(domain::decodeFeedText(QStringLiteral("<![CDATA[&amp;]]> &lt; <![CDATA[x]]>")), QStringLiteral("&amp; &lt; x"));
}

TEST(UpdateFeed, ReleaseNotesBecomePlainText)
{
    // Escaped markup in the description becomes lines of text.
    auto releases = parseAppcast(feed(usable(QStringLiteral("1"), {},
                                             QStringLiteral("<description>&lt;ul&gt;&lt;li&gt;Hızlı&lt;/li&gt;&lt;li&gt;Yeni&lt;/li&gt;&lt;/ul&gt;"
                                                            "</description>"))));
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ(releases[0].notes, QStringLiteral("• Hızlı\n• Yeni"));

    // Line breaks, headings and paragraphs; spaces collapse; references decode in the text.
    EXPECT_EQ(domain::releaseNotesText(QStringLiteral("<H2>Sürüm&#160;2</h2><p>Bir   iki</P><BR/>  <b>üç</b> &amp;amp;<br>")),
              QStringLiteral("Sürüm 2\nBir iki\nüç &amp;"));
    EXPECT_FALSE(domain::releaseNotesText(QStringLiteral("<p> </p><br/>")).has_value());

    // The release notes element when the description is missing or empty; CDATA keeps markup.
    releases = parseAppcast(feed(usable(QStringLiteral("1"), {},
                                        QStringLiteral("<description> </description>"
                                                       "<sparkle:releaseNotes><![CDATA[<li>Bir</li>]]></sparkle:releaseNotes>"))));
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ(releases[0].notes, QStringLiteral("• Bir"));

    // At most 1200 characters, then "…".
    const QString exact(1200, QLatin1Char('a'));
    EXPECT_EQ(domain::releaseNotesText(exact), exact);
    EXPECT_EQ(domain::releaseNotesText(exact + QLatin1Char('b')), exact + QStringLiteral("…"));
}

TEST(UpdateFeed, NewestReleaseForThePlatform)
{
    const QString items = usable(QStringLiteral("2.0.9"), QStringLiteral("sparkle:os=\"macos\""))
                          + usable(QStringLiteral("2.0.6"), QStringLiteral("url=\"https://u.example/first.exe\""))
                          + usable(QStringLiteral("2.0.6.0"), QStringLiteral("url=\"https://u.example/second.exe\""))
                          + usable(QStringLiteral("2.0.5"), QStringLiteral("sparkle:os=\"windows\""))
                          + usable(QStringLiteral("2.0.8"), QStringLiteral("sparkle:os=\"linux\" url=\"https://u.example/p.run\""));
    const auto windows = newestRelease(feed(items), QStringLiteral("windows"));
    ASSERT_TRUE(windows.has_value());
    EXPECT_EQ(windows->version, QStringLiteral("2.0.6"));
    EXPECT_EQ(windows->url, QStringLiteral("https://u.example/first.exe")); // the first of equal versions
    const auto linux = newestRelease(feed(items), QStringLiteral("linux"));
    ASSERT_TRUE(linux.has_value());
    EXPECT_EQ(linux->version, QStringLiteral("2.0.8"));
    EXPECT_FALSE(newestRelease(feed(usable(QStringLiteral("3"), QStringLiteral("sparkle:os=\"macos\""))), QStringLiteral("windows")));
    // The element form of the operating system counts too.
    EXPECT_FALSE(newestRelease(feed(usable(QStringLiteral("3"), {}, QStringLiteral("<sparkle:os>macos</sparkle:os>"))), QStringLiteral("windows")));
}

TEST(UpdateFeed, UpdateAddresses)
{
    EXPECT_TRUE(domain::isUpdateAddress(QStringLiteral("https://updates.example/divavuda")));
    EXPECT_TRUE(domain::isUpdateAddress(QStringLiteral("http://127.0.0.1:4000/updates")));
    EXPECT_TRUE(domain::isUpdateAddress(QStringLiteral("http://[::1]:4000/updates")));
    EXPECT_FALSE(domain::isUpdateAddress(QStringLiteral("http://updates.example/divavuda")));
    EXPECT_FALSE(domain::isUpdateAddress(QStringLiteral("http://127.0.0.2/x")));
    EXPECT_FALSE(domain::isUpdateAddress(QStringLiteral("https:///nohost")));
    EXPECT_FALSE(domain::isUpdateAddress(QString()));
}

// Feeds of up to 4 MiB from the network, shaped to make a reader scan again and again: every
// reading moves forward only, so each of these ends at once (the suite's time limit catches a
// reader that does not), and the items around them still count.
TEST(UpdateFeed, HostileFeedsOfFourMebibytesAreReadInOnePass)
{
    const qsizetype size = 4 << 20;
    const QString good = usable(QStringLiteral("2.0.6"));
    const auto repeated = [size](const QString& piece) {
        QString text;
        text.reserve(size + piece.size());
        while (text.size() < size)
            text += piece;
        return text;
    };
    const QString feeds[] = {
        feed(good + QStringLiteral("<item>") + repeated(QStringLiteral("x"))), // an item never closed
        feed(good + repeated(QStringLiteral("<item "))), // opening tags never ended
        feed(good + QStringLiteral("<item>") + repeated(QStringLiteral("<enclosure ")) + QStringLiteral("</item>")),
        feed(good + QStringLiteral("<item><enclosure ") + repeated(QStringLiteral("a=\"")) + QStringLiteral("/></item>")),
        feed(good + QStringLiteral("<item><enclosure ") + repeated(QStringLiteral("a = ")) + QStringLiteral("/></item>")),
        feed(good + QStringLiteral("<item><title>") + repeated(QStringLiteral("<![CDATA[")) + QStringLiteral("</title></item>")),
    };
    for (const QString& text : feeds) {
        const auto releases = parseAppcast(text);
        ASSERT_GE(releases.size(), 1u);
        EXPECT_EQ(releases.front().version, QStringLiteral("2.0.6"));
    }
    // Release notes full of tags that never end.
    const auto notes = domain::releaseNotesText(QStringLiteral("<li>Bir</li>") + repeated(QStringLiteral("<li")));
    ASSERT_TRUE(notes.has_value());
    EXPECT_TRUE(notes->startsWith(QStringLiteral("• Bir\n<li<li")));
    EXPECT_EQ(domain::decodeFeedText(QStringLiteral("a<![CDATA[b]]>") + repeated(QStringLiteral("<![CDATA["))).left(4), QStringLiteral("ab<!"));
}
