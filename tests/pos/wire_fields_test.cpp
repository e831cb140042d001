/*
 * Checks the field tables that turn a JSON object into a record and back, where an entry ties a
 * key to a member or to custom functions. Sample has members of the different field kinds, and
 * kSampleFields describes it. Most cases read JSON into a Sample and either write it again for a
 * text comparison or look at its members. Table order matters twice: it sets the order of the
 * written keys, and it lets a custom reader use members filled before it. The last test runs two
 * tables over one record, a base's and a derived type's.
 */
#include "pos/models/check.h"
#include "pos/models/wire_fields.h"

#include "pos_test_support.h"

#include <iterator>
#include <optional>

using namespace pos;
using pos_test::parse;

namespace {

// Records of the tests' own, so that the cases speak of the field kinds and not of one hub record.

struct Part {
    QString name;
    qint64 count = 1;

    // This pair is what lets a Part be nested in another record, since the fields of Sample name
    // the member but not the table of Part.
    static Part fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
};

// Stands between the struct and the two function bodies: the member pointers need the complete
// type, and the bodies need the table.
constexpr auto kPartFields = wireFields<Part>(wireField("name", &Part::name), wireField("count", &Part::count));

Part Part::fromJson(const Json& json)
{
    return kPartFields.read(json);
}

Json Part::toJson() const
{
    return kPartFields.write(*this);
}

// Several defaults are neither zero nor empty, so a member that kept its default can be told from
// one that was reset.
struct Sample {
    QString id;
    qint64 quantity = 2;
    bool active = true;
    // This default does not survive reading: without a usable key the field becomes unknown, which
    // is written as "".
    PosDiscountKind kind = PosDiscountKind::amount;
    std::optional<QString> note;
    std::optional<QString> label;
    // An Opt has three states: absent, present with null, and present with a value. A plain
    // optional cannot tell the first two apart.
    Opt<QString> station;
    QStringList tags {QStringLiteral("new")};
    std::optional<PosKitchenStatus> status;
    Part main;
    std::optional<Part> spare;
    QList<Part> parts;
    // Unlike parts, this list can be missing or empty, and the two are written differently.
    std::optional<QList<Part>> changed;
    QString upper; // written upper-cased, read as it comes
    qint64 total = 0;
};

QString readUpper(const Json& value)
{
    return textOf(value);
}

Json writeUpper(const QString& text)
{
    return toJsonText(text.toUpper());
}

// Needs the quantity to be read already. For {"total":4,"quantity":3} it gives 4 * 3 = 12; with
// its entry ahead of quantity in the table it would use the default 2 and give 8.
void readTotal(const Json& value, Sample& sample)
{
    sample.total = wireInt(value) * sample.quantity;
}

// Writes the stored product, not the number that was read, so this field does not round-trip: 12
// read again with quantity 3 becomes 36.
Json writeTotal(const Sample& sample)
{
    return Json(sample.total);
}

// With kOmitWhenEmpty an empty parts list leaves out its key, but for changed only a missing list
// does; an empty one is still written as []. The total must stay behind quantity, which its reader
// uses.
constexpr auto kSampleFields = wireFields<Sample>(
    wireField("id", &Sample::id), wireField("quantity", &Sample::quantity), wireField("active", &Sample::active), wireField("kind", &Sample::kind),
    wireField("note", &Sample::note), wireField("label", &Sample::label, kOmitWhenEmpty), wireField("station", &Sample::station),
    wireField("tags", &Sample::tags), wireField("status", &Sample::status), wireField("main", &Sample::main), wireField("spare", &Sample::spare),
    wireField("parts", &Sample::parts, kOmitWhenEmpty), wireField("changed", &Sample::changed, kOmitWhenEmpty),
    wireField("upper", &Sample::upper, readUpper, writeUpper), wireCustom<Sample>("total", readTotal, writeTotal));

// What a record read from nothing writes: every key in table order with the new record's values
// (but the enumeration, which reads nothing as its fallback), an empty optional as null unless it
// is left out when empty, an absent Opt left out.
constexpr const char* kReadFromNothing = R"({"id":"","quantity":2,"active":true,"kind":"","note":null,"tags":["new"],)"
                                         R"("status":null,"main":{"name":"","count":1},"spare":null,"upper":"","total":0})";

} // namespace

TEST(PosWireFields, ReadingThenWritingGivesTheWireOfTheTable)
{
    struct Case {
        const char* name;
        const char* input;
        const char* written;
    };
    // The expected texts are exact, so a new field in Sample changes all of them. In the list
    // case, [] inside changed is no object and is dropped, while {} becomes a Part with its
    // defaults.
    const Case cases[] = {
        {"nothing read", "{}", kReadFromNothing},
        {"not an object: nothing read", "[1, 2]", kReadFromNothing},
        {"keys come back in the table's order, unknown keys dropped",
         R"({"unknown":1,"upper":"abc","changed":[],"parts":[{"name":"p"}],"spare":{"count":3},"main":{"name":"m"},)"
         R"("status":"READY","tags":["x"],"station":"S","label":"L","note":"N","kind":"PERCENT","active":false,"quantity":5,"id":"i"})",
         R"({"id":"i","quantity":5,"active":false,"kind":"PERCENT","note":"N","label":"L","station":"S","tags":["x"],)"
         R"("status":"READY","main":{"name":"m","count":1},"spare":{"name":"","count":3},"parts":[{"name":"p","count":1}],)"
         R"("changed":[],"upper":"ABC","total":0})"},
        {"null is not absence: an Opt sent as null is written back as null; an optional reads it as nothing",
         R"({"station":null,"label":null,"note":null,"spare":null,"changed":null,"status":null})",
         R"({"id":"","quantity":2,"active":true,"kind":"","note":null,"station":null,"tags":["new"],)"
         R"("status":null,"main":{"name":"","count":1},"spare":null,"upper":"","total":0})"},
        {"a value of another type keeps the new record's value; an optional reads it as nothing",
         R"({"id":5,"quantity":"7","active":"yes","note":3,"label":true,"tags":"a","main":[],"spare":"s","parts":{},"changed":{},"upper":1})",
         kReadFromNothing},
        {"an Opt of another type is present with null", R"({"station":5})",
         R"({"id":"","quantity":2,"active":true,"kind":"","note":null,"station":null,"tags":["new"],)"
         R"("status":null,"main":{"name":"","count":1},"spare":null,"upper":"","total":0})"},
        {"enumerations read anything unknown as their fallback, an optional one all but null", R"({"kind":"HALF","status":7})",
         R"({"id":"","quantity":2,"active":true,"kind":"","note":null,"tags":["new"],)"
         R"("status":"","main":{"name":"","count":1},"spare":null,"upper":"","total":0})"},
        {"numbers truncate; lists keep only elements of their kind",
         R"({"quantity":3.9,"tags":["a",1,null,"b"],"parts":[{"count":2.5},7,"x",{"name":"q"}],"changed":[{},[]]})",
         R"({"id":"","quantity":3,"active":true,"kind":"","note":null,"tags":["a","b"],"status":null,)"
         R"("main":{"name":"","count":1},"spare":null,"parts":[{"name":"","count":2},{"name":"q","count":1}],)"
         R"("changed":[{"name":"","count":1}],"upper":"","total":0})"},
        {"a custom field reads after the fields before it", R"({"total":4,"quantity":3})",
         R"({"id":"","quantity":3,"active":true,"kind":"","note":null,"tags":["new"],"status":null,)"
         R"("main":{"name":"","count":1},"spare":null,"upper":"","total":12})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing the dumped text rather than parsed JSON also checks the key order and which
        // keys are left out.
        EXPECT_EQ(kSampleFields.write(kSampleFields.read(parse(c.input))).dump(), c.written);
    }
}

TEST(PosWireFields, ReadingFillsTheMembersByKind)
{
    const Sample sample = kSampleFields.read(
        parse(R"({"note":"","station":null,"status":"SERVED","spare":{},"changed":[],"parts":[{"name":"a"}],"upper":"mixed Case"})"));
    ASSERT_TRUE(sample.note.has_value()); // an empty text is a text, not nothing
    EXPECT_TRUE(sample.note->isEmpty());
    // A null that was sent counts as present, with no value inside; the same field is absent when
    // the key is missing, as checked below.
    EXPECT_TRUE(sample.station.present());
    EXPECT_EQ(sample.station.value(), std::nullopt);
    EXPECT_EQ(sample.status, PosKitchenStatus::served);
    ASSERT_TRUE(sample.spare.has_value());
    EXPECT_EQ(sample.spare->count, 1); // a nested record keeps its own defaults
    ASSERT_TRUE(sample.changed.has_value());
    EXPECT_TRUE(sample.changed->isEmpty());
    ASSERT_EQ(sample.parts.size(), 1);
    EXPECT_EQ(sample.parts[0].name, QStringLiteral("a"));
    // The upper-casing happens on writing only, so the record still holds the text as it came.
    EXPECT_EQ(sample.upper, QStringLiteral("mixed Case"));
    EXPECT_FALSE(kSampleFields.read(parse("{}")).station.present());
    // An enumeration is the one member a missing key does not leave as a new record has it.
    EXPECT_EQ(Sample().kind, PosDiscountKind::amount);
    EXPECT_EQ(kSampleFields.read(parse("{}")).kind, PosDiscountKind::unknown);
}

TEST(PosWireFields, ADerivedDescriptionAppendsToItsBase)
{
    // Extended inherits the members of Sample, so the base's table can fill and write it while a
    // second table handles only what was added.
    struct Extended : Sample {
        qint64 extra = 9;
    };
    constexpr auto extendedFields = wireFields<Extended>(wireField("extra", &Extended::extra));

    Extended record;
    // readInto fills an existing record and touches only members its own table names. That is why
    // both tables must run to read an Extended completely, and why the second call leaves the id
    // as "i".
    kSampleFields.readInto(parse(R"({"id":"i","extra":1})"), record);
    EXPECT_EQ(record.id, QStringLiteral("i"));
    EXPECT_EQ(record.extra, 9); // not a key of the base's table
    extendedFields.readInto(parse(R"({"id":"j","extra":1})"), record);
    EXPECT_EQ(record.id, QStringLiteral("i")); // not a key of this table
    EXPECT_EQ(record.extra, 1);

    // The base must be written first: writeInto adds its keys behind those already in the object,
    // which puts "extra" last.
    Json json = kSampleFields.write(record);
    extendedFields.writeInto(record, json);
    EXPECT_EQ(json.back(), 1);
    EXPECT_EQ(std::prev(json.end()).key(), "extra");
    // The record has no optional, Opt or list content beyond the defaults, so the base writes the
    // same 11 keys as for a record read from nothing, and "extra" makes 12.
    EXPECT_EQ(json.size(), parse(kReadFromNothing).size() + 1);
}
