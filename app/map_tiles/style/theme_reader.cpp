/*
 * Turns a style's layers into theme layers one by one, so a layer that throws costs the theme just
 * that layer. For each one readLayer makes a fresh ExpressionParser, parses the filter and then,
 * through LayerProperties, the paint and layout members its type uses. The parser gathers warnings
 * and feature property names on the way, so both are taken from it after the last property is
 * built. Plain literals of the expected kind become constants without reaching the parser; other
 * values become expressions with a fallback. Theme::backgroundColor is defined here as well.
 */
#include "map_tiles/style/theme_reader.h"

#include "base/json.h"
#include "map_tiles/style/expr_operators.h"

#include <QRegularExpression>

#include <stdexcept>

namespace maps {

namespace {

// A theme layer member of the wrong kind: the layer is skipped with this message.
class LayerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A null member gives none, but one of another kind throws, which makes ThemeReader::read drop the
// whole layer. Used for the members that say what a layer is; paint and layout values go through
// LayerProperties and fall back instead.
std::optional<QString> optionalText(const Json& layer, const char* key)
{
    const Json& value = core::field(layer, key);
    if (value.is_null())
        return std::nullopt;
    if (!value.is_string())
        throw LayerError(std::string("\"") + key + "\" must be a text");
    return jsonText(value);
}

// Accepts a value of any kind, so unlike optionalText it does not reject a number where a text is
// usual, such as a numeric style version.
QString textForm(const Json& value, const QString& missing)
{
    return value.is_null() ? missing : toStringValue(valueFromJson(value));
}

// A text with "{name}" tokens: the named feature properties put in their places.
class TokenText final : public ExprNode {
public:
    TokenText(QStringList pieces, QStringList tokens)
        : m_pieces(std::move(pieces))
        , m_tokens(std::move(tokens))
    {
    }
    Value eval(const EvalContext& context) const override
    {
        // Pieces and tokens alternate, beginning and ending with a piece. "{a}-{b}" has the pieces
        // "", "-", "" and the tokens a and b, so a=1 and b=2 give "1-2".
        QString text = m_pieces.front();
        for (qsizetype i = 0; i < m_tokens.size(); ++i) {
            // A property the feature lacks adds nothing and the text around it stays: "Route
            // {ref}" without a ref gives "Route ".
            const Value* found = context.properties().find(m_tokens[i]);
            if (found)
                text += toStringValue(*found);
            text += m_pieces[i + 1];
        }
        return Value(text);
    }

private:
    QStringList m_pieces; // one more than the tokens
    QStringList m_tokens;
};

// Builds the properties of one layer from its paint and layout members with the layer's parser.
class LayerProperties {
public:
    // Keeps references to all three arguments, so they must outlive this object; readLayer holds
    // them for as long as it builds the layer.
    LayerProperties(ExpressionParser& parser, const Json& paint, const Json& layout)
        : m_parser(parser)
        , m_paint(paint)
        , m_layout(layout)
    {
    }

    const Json& paint(const std::string& key) const { return core::field(m_paint, key); }
    const Json& layout(const std::string& key) const { return core::field(m_layout, key); }

    // A null member takes the fallback and a text that toColor understands becomes a constant. Any
    // other value, including a text that is no colour, goes to the parser, with the fallback
    // handed on to the property.
    ColorProp color(const Json& member, const Color& fallback)
    {
        if (member.is_null())
            return ColorProp::constant(fallback);
        if (member.is_string()) {
            if (const auto color = toColor(Value(jsonText(member))))
                return ColorProp::constant(*color);
        }
        return ColorProp::fromExpression(m_parser.parseForProperty(member), fallback);
    }

    std::optional<ColorProp> optionalColor(const Json& member, const Color& fallback)
    {
        if (member.is_null())
            return std::nullopt;
        return color(member, fallback);
    }

    // The pattern shared by the simple kinds: null gives the fallback, a literal gives a constant,
    // the rest is parsed as an expression. Literals are not range checked here, so a user of the
    // property has to clamp, as backgroundColor does with opacity.
    DoubleProp number(const Json& member, double fallback)
    {
        if (member.is_null())
            return DoubleProp::constant(fallback);
        if (member.is_number())
            return DoubleProp::constant(member.get<double>());
        return DoubleProp::fromExpression(m_parser.parseForProperty(member), fallback);
    }

    BoolProp boolean(const Json& member, bool fallback)
    {
        if (member.is_null())
            return BoolProp::constant(fallback);
        if (member.is_boolean())
            return BoolProp::constant(member.get<bool>());
        return BoolProp::fromExpression(m_parser.parseForProperty(member), fallback);
    }

    // A text literal has two forms: without "{" it is a constant, with one it may hold tokens to
    // be filled in from the feature.
    StringProp text(const Json& member, const QString& fallback)
    {
        if (member.is_null())
            return StringProp::constant(fallback);
        if (member.is_string()) {
            const QString value = jsonText(member);
            if (!value.contains(QLatin1Char('{')))
                return StringProp::constant(value);
            // Token texts skip the parser, so their dependence on the feature is stated by the
            // choice of factory function; tokenExpr reports the names they use.
            return StringProp::fromFeatureExpression(tokenExpr(value), fallback);
        }
        return StringProp::fromExpression(m_parser.parseForProperty(member), fallback);
    }

    // Keeps "not set" apart from "set but empty", which text() alone would merge into the
    // fallback.
    std::optional<StringProp> optionalText(const Json& member, const QString& fallback)
    {
        if (member.is_null())
            return std::nullopt;
        return text(member, fallback);
    }

    StringListProp textList(const Json& member, const QStringList& fallback)
    {
        if (member.is_null())
            return StringListProp::fromExpression({Expr(), true}, fallback);
        // An array of texts may be a list or an expression. ["Open Sans Regular", "Arial"] is a
        // list, but ["get", "font"] is all texts too, so the first item is looked up among the
        // operators. The order of the tests matters: front() needs a non-empty array and get needs
        // a text.
        if (member.is_array() && !member.empty() && std::all_of(member.begin(), member.end(), [](const Json& item) { return item.is_string(); })
            && !expr_ops::findOperator(member.front().get<std::string>())) {
            QStringList texts;
            for (const auto& item : member)
                texts.append(jsonText(item));
            return StringListProp::constant(texts);
        }
        return StringListProp::fromExpression(m_parser.parseForProperty(member), fallback);
    }

    // When the member is there but its expression yields nothing usable, the fallback is an empty
    // list, not none.
    std::optional<StringListProp> optionalTextList(const Json& member)
    {
        if (member.is_null())
            return std::nullopt;
        return textList(member, {});
    }

    NumListProp numberList(const Json& member, const QList<double>& fallback)
    {
        if (member.is_null())
            return NumListProp::fromExpression({Expr(), true}, fallback);
        // Needs no operator lookup, unlike textList, because an expression starts with an
        // operator's name and not with a number: [0, 1.5] can only be a list. An empty array fails
        // the test and is left to the parser.
        if (member.is_array() && !member.empty() && std::all_of(member.begin(), member.end(), [](const Json& item) { return item.is_number(); })) {
            QList<double> numbers;
            for (const auto& item : member)
                numbers.append(item.get<double>());
            return NumListProp::constant(numbers);
        }
        return NumListProp::fromExpression(m_parser.parseForProperty(member), fallback);
    }

    std::optional<NumListProp> optionalNumberList(const Json& member)
    {
        if (member.is_null())
            return std::nullopt;
        return numberList(member, {});
    }

private:
    // Splits a text at its tokens: "{name} ({ref})" gives the pieces "", " (" and ")" with the
    // tokens name and ref. Adjacent tokens get an empty piece between them, so the two lists stay
    // in step.
    Expr tokenExpr(const QString& text)
    {
        // A token needs at least one character and no brace inside, so "{}" and an unclosed "{"
        // are left as ordinary text. Being static, the pattern is built once for all layers.
        static const QRegularExpression token(QStringLiteral("\\{([^{}]+)\\}"));
        QStringList pieces;
        QStringList tokens;
        qsizetype last = 0;
        auto it = token.globalMatch(text);
        while (it.hasNext()) {
            const auto match = it.next();
            pieces.append(text.mid(last, match.capturedStart() - last));
            tokens.append(match.captured(1));
            last = match.capturedEnd();
        }
        // The caller saw a "{", but no complete token followed, so the text is used as written.
        if (tokens.isEmpty())
            return constExpr(Value(text));
        // The tail is added even when empty. It makes the pieces one more than the tokens, which
        // TokenText::eval relies on when it reads piece i + 1.
        pieces.append(text.mid(last));
        // These names did not pass through the parser, so they are reported to it by hand.
        // Otherwise the layer's usedProperties would lack them, and a feature trimmed to that set
        // would lose its label text.
        for (const QString& name : tokens)
            m_parser.refPropName(name);
        return makeExpr<TokenText>(std::move(pieces), std::move(tokens));
    }

    ExpressionParser& m_parser;
    const Json& m_paint;
    const Json& m_layout;
};

// The prefix is the layer type itself, so an extrusion takes its colour, opacity and pattern from
// "fill-extrusion-color" and the like. Outline and antialias are looked up under "fill-" for both
// types.
void readFill(FillThemeLayer& layer, LayerProperties& p, const std::string& prefix)
{
    layer.color = p.color(p.paint(prefix + "-color"), Color::black());
    layer.opacity = p.number(p.paint(prefix + "-opacity"), 1);
    layer.outlineColor = p.optionalColor(p.paint("fill-outline-color"), Color::transparent());
    // Just a literal false turns antialiasing off; a missing member, or one of another kind,
    // leaves it on.
    layer.antialias = !(p.paint("fill-antialias").is_boolean() && !p.paint("fill-antialias").get<bool>());
    layer.pattern = p.optionalText(p.paint(prefix + "-pattern"), QString());
}

// Cap and join come from the layout member, the rest from paint. A key looked up in the wrong one
// is not an error: it comes back as null and the fallback is used.
void readLine(LineThemeLayer& layer, LayerProperties& p)
{
    layer.color = p.color(p.paint("line-color"), Color::black());
    layer.width = p.number(p.paint("line-width"), 1);
    layer.opacity = p.number(p.paint("line-opacity"), 1);
    layer.gapWidth = p.number(p.paint("line-gap-width"), 0);
    layer.dashArray = p.optionalNumberList(p.paint("line-dasharray"));
    layer.cap = p.text(p.layout("line-cap"), QStringLiteral("butt"));
    layer.join = p.text(p.layout("line-join"), QStringLiteral("miter"));
    layer.pattern = p.optionalText(p.paint("line-pattern"), QString());
}

// The fallbacks repeat the initialisers of CircleThemeLayer. Since each member is assigned here,
// these are the values that count for a layer that was read.
void readCircle(CircleThemeLayer& layer, LayerProperties& p)
{
    layer.radius = p.number(p.paint("circle-radius"), 5);
    layer.color = p.color(p.paint("circle-color"), Color::black());
    layer.opacity = p.number(p.paint("circle-opacity"), 1);
    layer.strokeColor = p.color(p.paint("circle-stroke-color"), Color::black());
    layer.strokeWidth = p.number(p.paint("circle-stroke-width"), 0);
    layer.strokeOpacity = p.number(p.paint("circle-stroke-opacity"), 1);
}

// Placement, size and collision settings are layout members, while colours, halos and opacities
// are paint members; the accessor has to match, as a misplaced key silently gives the fallback.
void readSymbol(SymbolThemeLayer& layer, LayerProperties& p)
{
    layer.placement = p.text(p.layout("symbol-placement"), QStringLiteral("point"));
    layer.sortKey = p.number(p.layout("symbol-sort-key"), 0);
    layer.spacing = p.number(p.layout("symbol-spacing"), 250);
    // Without a text-field the property is a constant empty text, whereas a missing icon-image
    // below leaves the optional empty.
    layer.textField = p.text(p.layout("text-field"), QString());
    layer.textSize = p.number(p.layout("text-size"), 16);
    layer.textFont = p.textList(p.layout("text-font"), {QStringLiteral("Open Sans Regular")});
    layer.textMaxWidth = p.number(p.layout("text-max-width"), 10);
    layer.textLetterSpacing = p.number(p.layout("text-letter-spacing"), 0);
    layer.textTransform = p.text(p.layout("text-transform"), QStringLiteral("none"));
    layer.textAnchor = p.text(p.layout("text-anchor"), QStringLiteral("center"));
    layer.textVariableAnchor = p.optionalTextList(p.layout("text-variable-anchor"));
    layer.textRadialOffset = p.number(p.layout("text-radial-offset"), 0);
    layer.textOffset = p.numberList(p.layout("text-offset"), {0, 0});
    layer.textPadding = p.number(p.layout("text-padding"), 2);
    layer.textAllowOverlap = p.boolean(p.layout("text-allow-overlap"), false);
    layer.textOptional = p.boolean(p.layout("text-optional"), false);
    layer.textMaxAngle = p.number(p.layout("text-max-angle"), 45);
    layer.textKeepUpright = p.boolean(p.layout("text-keep-upright"), true);
    layer.textRotationAlignment = p.text(p.layout("text-rotation-alignment"), QStringLiteral("auto"));
    layer.iconImage = p.optionalText(p.layout("icon-image"), QString());
    layer.iconSize = p.number(p.layout("icon-size"), 1);
    layer.iconAnchor = p.text(p.layout("icon-anchor"), QStringLiteral("center"));
    layer.iconOffset = p.numberList(p.layout("icon-offset"), {0, 0});
    layer.iconAllowOverlap = p.boolean(p.layout("icon-allow-overlap"), false);
    layer.iconRotate = p.number(p.layout("icon-rotate"), 0);
    layer.iconRotationAlignment = p.text(p.layout("icon-rotation-alignment"), QStringLiteral("auto"));
    layer.textColor = p.color(p.paint("text-color"), Color::black());
    layer.textHaloColor = p.color(p.paint("text-halo-color"), Color::transparent());
    layer.textHaloWidth = p.number(p.paint("text-halo-width"), 0);
    layer.textOpacity = p.number(p.paint("text-opacity"), 1);
    layer.iconOpacity = p.number(p.paint("icon-opacity"), 1);
    layer.iconColor = p.color(p.paint("icon-color"), Color::black());
    layer.iconHaloColor = p.color(p.paint("icon-halo-color"), Color::transparent());
    layer.iconHaloWidth = p.number(p.paint("icon-halo-width"), 0);
}

// All six values are paint members, and numbers outside the usual ranges are passed on as they
// are.
void readRaster(RasterThemeLayer& layer, LayerProperties& p)
{
    layer.opacity = p.number(p.paint("raster-opacity"), 1);
    layer.brightnessMin = p.number(p.paint("raster-brightness-min"), 0);
    layer.brightnessMax = p.number(p.paint("raster-brightness-max"), 1);
    layer.contrast = p.number(p.paint("raster-contrast"), 0);
    layer.saturation = p.number(p.paint("raster-saturation"), 0);
    layer.hueRotate = p.number(p.paint("raster-hue-rotate"), 0);
}

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

// Goes through the layers in style order and returns at the first background in range, so a later
// one at the same zoom has no effect on the result.
std::optional<Color> Theme::backgroundColor(double zoom) const
{
    for (const auto& layer : layers) {
        // The upper end is excluded: a background with zooms 0 to 10 applies at 9.9 but not at 10,
        // where one starting at 10 takes over. This also keeps the cast below to background
        // layers.
        if (layer->kind() != ThemeLayerKind::Background || !(layer->minzoom <= zoom && zoom < layer->maxzoom))
            continue;
        const auto& background = static_cast<const BackgroundThemeLayer&>(*layer);
        const EvalContext context(zoom);
        // The style may give any number, so it is limited to 0 to 1 before it scales the alpha.
        const double opacity = std::clamp(background.opacity.eval(context), 0.0, 1.0);
        Color color = background.color.eval(context);
        // Multiplied, not assigned, so that the colour's own alpha counts: half transparent at
        // opacity 0.5 leaves a quarter.
        if (opacity < 1)
            color.a *= opacity;
        return color;
    }
    return std::nullopt;
}

Theme ThemeReader::read(const Json& style) const
{
    Theme theme;
    // Missing members still give a complete id: a style with none of the three gets "style@0#".
    theme.id = textForm(core::field(style, "name"), QStringLiteral("style")) + QLatin1Char('@')
               + textForm(core::field(style, "version"), QStringLiteral("0")) + QLatin1Char('#')
               + textForm(core::field(style, "modified"), QString());
    const Json& layers = core::field(style, "layers");
    // Without a layer array the theme is valid but empty, still carrying its id; nothing is
    // logged.
    if (!layers.is_array())
        return theme;
    for (const auto& layer : layers) {
        if (!layer.is_object())
            continue;
        // The try sits inside the loop so that a failure ends one layer and the loop goes on. It
        // catches std::exception, which covers LayerError as well as errors from the JSON library.
        try {
            // Null means the layer was left out on purpose, hidden or of a type that is not drawn,
            // and is no error.
            if (auto read = readLayer(layer))
                theme.layers.push_back(std::move(read));
        } catch (const std::exception& error) {
            // The id may be the very member that was of the wrong kind. It is therefore put in
            // text form whatever it is; optionalText would throw again, this time out of read().
            const Json& id = core::field(layer, "id");
            m_logger.warn(QStringLiteral("skipping layer ") + quoted(id.is_null() ? QStringLiteral("null") : textForm(id, {})) + QStringLiteral(": ")
                          + QString::fromUtf8(error.what()));
        }
    }
    return theme;
}

// Returns null for a layer to leave out and throws for a malformed one. The type and id are
// checked first, so a hidden layer with a numeric id still ends in a warning.
std::shared_ptr<ThemeLayer> ThemeReader::readLayer(const Json& layerJson) const
{
    const QString type = optionalText(layerJson, "type").value_or(QString());
    const QString id = optionalText(layerJson, "id").value_or(QString());
    const Json& layoutMember = core::field(layerJson, "layout");
    const Json& paintMember = core::field(layerJson, "paint");
    // Static because layout and paint below are references that may be bound to it; a temporary
    // would not do here.
    static const Json emptyObject = Json::object();
    // A layout or paint that is no object counts as empty, so the layer is kept and takes its
    // defaults.
    const Json& layout = layoutMember.is_object() ? layoutMember : emptyObject;
    const Json& paint = paintMember.is_object() ? paintMember : emptyObject;

    // Tested before any parsing, so a hidden layer costs little and gives no parser warnings. Any
    // value other than the text "none" leaves the layer visible.
    if (core::field(layout, "visibility") == "none")
        return nullptr;

    // One parser serves the filter and all properties of this layer, because its warnings and
    // property names have to cover both. Sharing it between layers would mix their names.
    ExpressionParser parser;
    Expr filter = parser.parseFilter(core::field(layerJson, "filter"));
    // A zoom that is missing or cannot be turned into a number gives the full range, 0 to 24,
    // instead of an error.
    const double minzoom = toNumber(valueFromJson(core::field(layerJson, "minzoom"))).value_or(0.0);
    const double maxzoom = toNumber(valueFromJson(core::field(layerJson, "maxzoom"))).value_or(24.0);
    std::optional<QString> source = optionalText(layerJson, "source");
    std::optional<QString> sourceLayer = optionalText(layerJson, "source-layer");

    LayerProperties properties(parser, paint, layout);
    std::shared_ptr<ThemeLayer> layer;
    if (type == QLatin1String("background")) {
        auto background = std::make_shared<BackgroundThemeLayer>();
        background->color = properties.color(properties.paint("background-color"), Color::black());
        background->opacity = properties.number(properties.paint("background-opacity"), 1);
        layer = background;
    } else if (type == QLatin1String("fill") || type == QLatin1String("fill-extrusion")) {
        auto fill = std::make_shared<FillThemeLayer>();
        readFill(*fill, properties, type.toStdString());
        layer = fill;
    } else if (type == QLatin1String("line")) {
        auto line = std::make_shared<LineThemeLayer>();
        readLine(*line, properties);
        layer = line;
    } else if (type == QLatin1String("circle")) {
        auto circle = std::make_shared<CircleThemeLayer>();
        readCircle(*circle, properties);
        layer = circle;
    } else if (type == QLatin1String("symbol")) {
        auto symbol = std::make_shared<SymbolThemeLayer>();
        readSymbol(*symbol, properties);
        layer = symbol;
    } else if (type == QLatin1String("raster")) {
        auto raster = std::make_shared<RasterThemeLayer>();
        readRaster(*raster, properties);
        layer = raster;
    } else if (type == QLatin1String("hillshade") || type == QLatin1String("heatmap") || type == QLatin1String("sky")) {
        // Known types that are not drawn are expected in ordinary styles and logged at debug
        // level; an unknown type, including a missing one, which reads as "", is worth a warning.
        m_logger.debug(QStringLiteral("layer ") + quoted(id) + QStringLiteral(": type ") + quoted(type) + QStringLiteral(" not supported, skipped"));
        return nullptr;
    } else {
        m_logger.warn(QStringLiteral("layer ") + quoted(id) + QStringLiteral(": unknown type ") + quoted(type) + QStringLiteral(", skipped"));
        return nullptr;
    }

    // Has to come after the branches above, as parsing the properties adds warnings too. They do
    // not stop the layer from being used.
    for (const QString& warning : parser.warnings())
        m_logger.warn(QStringLiteral("layer ") + quoted(id) + QStringLiteral(": ") + warning);

    layer->id = id;
    layer->minzoom = minzoom;
    layer->maxzoom = maxzoom;
    layer->filter = std::move(filter);
    // A background draws no features, so its source, source layer and used properties stay empty
    // even if the style gives them.
    if (layer->kind() != ThemeLayerKind::Background) {
        layer->source = std::move(source);
        layer->sourceLayer = std::move(sourceLayer);
        // When an expression may read any property, the set is left unset, which means "keep all".
        // An empty set would say the opposite, that none are read.
        if (!parser.needsAllProperties())
            layer->usedProperties = parser.propertyNames();
    }
    return layer;
}

} // namespace maps
