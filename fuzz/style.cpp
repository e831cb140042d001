// Map style documents: the expression compiler (filters and properties) and the style reader
// that turns a document into drawing layers.

#include "fuzz.h"

#include "base/json.h"
#include "map_tiles/logger.h"
#include "map_tiles/style/eval_context.h"
#include "map_tiles/style/expression_parser.h"
#include "map_tiles/style/theme_reader.h"

#include <stdexcept>

namespace {

class QuietLogger final : public maps::Logger {
public:
    void warn(const QString&) override { }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Json json = core::parseJson(std::string_view(reinterpret_cast<const char*>(data), size));
    const maps::EvalContext context(14.5);
    for (int mode = 0; mode < 3; ++mode) {
        try {
            maps::ExpressionParser parser;
            const maps::Expr expr = mode == 0 ? parser.parse(json) : mode == 1 ? parser.parseFilter(json) : parser.parseForProperty(json).expression;
            (void)expr(context);
        } catch (const maps::StyleCompileError&) {
        }
    }
    static QuietLogger logger;
    try {
        const maps::ThemeReader reader(logger);
        (void)reader.read(json);
    } catch (const std::exception&) {
        // A document the reader refuses ends in its error, never a crash.
    }
    return 0;
}

std::vector<QByteArray> fuzz::builtinSeeds()
{
    return {QByteArrayLiteral(R"(["all",["==",["get","class"],"primary"],["!",["has","tunnel"]],[">=",["zoom"],10]])"),
            QByteArrayLiteral(R"(["interpolate",["linear"],["zoom"],5,1,14,["*",2,["coalesce",["get","width"],1]]])"),
            QByteArrayLiteral(R"json({"stops":[[5,"#ff0000"],[10,"hsl(120, 50%, 50%)"]],"base":1.5})json"),
            QByteArrayLiteral(R"(["case",["==",["geometry-type"],"Point"],["to-string",["get","name"]],["concat","a",["slice","bcd",1]]])")};
}
