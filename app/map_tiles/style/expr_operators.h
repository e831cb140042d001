#pragma once

// The operator families of the style expression language. Each family adds its compilers to the
// table that the parser consults once per operator while compiling (never while evaluating).

#include "map_tiles/style/expression_parser.h"

#include <string>
#include <unordered_map>

namespace maps::expr_ops {

/// Compiles one operator expression; `array` is the whole array, operator first.
using Compiler = Expr (*)(ExpressionParser& parser, const Json& array);
using OperatorTable = std::unordered_map<std::string, Compiler>;

void addDataOperators(OperatorTable& table);
void addLogicOperators(OperatorTable& table);
void addCollectionOperators(OperatorTable& table);
void addConversionOperators(OperatorTable& table);
void addTextOperators(OperatorTable& table);
void addColorOperators(OperatorTable& table);
void addMathOperators(OperatorTable& table);
void addRampOperators(OperatorTable& table);
void addFixedOperators(OperatorTable& table);

/// The compiler of an operator, or none for a name outside the language.
[[nodiscard]] Compiler findOperator(const std::string& name);

/// Expressions compiled from every element of `array` from `first` on.
[[nodiscard]] std::vector<Expr> argumentsFrom(ExpressionParser& parser, const Json& array, std::size_t first);

} // namespace maps::expr_ops
