/*
 * Runs CAOS requests in two stages. Parser turns the lexer's tokens into a list of Commands and
 * throws CaosError at the first mistake; only a complete list is then carried out, in order,
 * against the machine's variables and scripts. check does the first stage alone, and install
 * relies on it before keeping a script. run and check turn a CaosError into a failed reply, so a
 * caller sees bad CAOS as text and not as an exception.
 */
#include "standin/caos.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <vector>

#include "standin/caos_commands.h"
#include "standin/caos_words.h"

namespace quorlin::standin {
namespace {

// An operand: a variable, whether an event script is there (sorq), or a
// literal.
struct Operand {
  // run looks at `variable` first, then `script`, and takes `literal` when both are empty. A
  // command without a value keeps the default operand, which is the integer 0.
  std::optional<VariableName> variable;
  std::optional<std::string> script;
  CaosValue literal;
  Position at;
};

struct Command {
  Op op;
  Position at;
  std::string text;     // outs; delg's name; scrx's "F G S E"
  VariableName target;  // the variable the arithmetic commands change
  Operand operand;
};

std::optional<int> variable_index(const std::string& word) {
  const std::string name = lower(word);
  // The exact length keeps the index within 0 to 99, so it can go into the machine's array
  // unchecked: "va07" gives 7, while "va7" and "va100" are no variables.
  if (name.size() == 4 && name[0] == 'v' && name[1] == 'a' &&
      std::isdigit(static_cast<unsigned char>(name[2])) &&
      std::isdigit(static_cast<unsigned char>(name[3]))) {
    return (name[2] - '0') * 10 + (name[3] - '0');
  }
  return std::nullopt;
}

std::optional<CaosValue> number(const std::string& word) {
  const char* first = word.data();
  const char* last = word.data() + word.size();
  // The dot alone decides the type: "7" is an integer and "7.0" a float. Both branches insist that
  // the whole word was read, so "7x" is no number, and neither is 2147483648, which does not fit
  // 32 bits.
  if (word.find('.') == std::string::npos) {
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error == std::errc() && end == last) {
      return value;
    }
    return std::nullopt;
  }
  float value = 0;
  const auto [end, error] = std::from_chars(first, last, value);
  if (error == std::errc() && end == last && std::isfinite(value)) {
    return value;
  }
  return std::nullopt;
}

// next_ is the first token not yet read. The methods are handed the token before the one they
// want, so that an error about something missing can point just behind it. References to tokens
// stay good because tokens_ does not change during parsing.
class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

  std::vector<Command> commands() {
    std::vector<Command> result;
    while (next_ < tokens_.size()) {
      result.push_back(command());
    }
    return result;
  }

 private:
  const Token& take(const char* what, Position after) {
    if (next_ >= tokens_.size()) {
      throw CaosError("missing " + std::string(what), after);
    }
    return tokens_[next_++];
  }

  Position end_of(const Token& token) const {
    // The lexer leaves the quotes out of a string's text, hence the 2: the string "hi" at column 6
    // ends at column 10.
    return Position{token.at.line, token.at.column + static_cast<int>(token.text.size()) +
                                       (token.is_string ? 2 : 0)};
  }

  const Token& string_after(const Token& after) {
    const Token& text = take("string", end_of(after));
    if (!text.is_string) {
      throw CaosError("expected a string in quotes, found \"" + shown(text.text) + "\"", text.at);
    }
    return text;
  }

  // va00 to va99, or game "name".
  std::optional<VariableName> variable_name(const Token& token) {
    if (token.is_string) {
      return std::nullopt;
    }
    if (const auto index = variable_index(token.text)) {
      return VariableName{*index, {}};
    }
    if (lower(token.text) == "game") {
      // The index -1 marks a game variable. This branch reads a second token, so after it the last
      // token read is the name and not the word game.
      return VariableName{-1, string_after(token).text};
    }
    return std::nullopt;
  }

  // An event script's four numbers, as "F G S E".
  std::string classifier(const Token& after) {
    std::string result;
    const Token* last = &after;
    for (int k = 0; k < 4; ++k) {
      const Token& token = take("number", end_of(*last));
      const auto value = number(token.text);
      if (token.is_string || !value || !std::holds_alternative<std::int32_t>(*value) ||
          std::get<std::int32_t>(*value) < 0) {
        throw CaosError("expected a whole number, found \"" + shown(token.text) + "\"", token.at);
      }
      // Numbers are written afresh instead of copied, so "02 8 53200 12" becomes "2 8 53200 12",
      // the spelling under which install keeps the script.
      result += (k == 0 ? "" : " ") + std::to_string(std::get<std::int32_t>(*value));
      last = &token;
    }
    return result;
  }

  Operand value(const Token& after) {
    const Token& token = take("value", end_of(after));
    if (auto variable = variable_name(token)) {
      return Operand{std::move(variable), std::nullopt, {}, token.at};
    }
    if (!token.is_string) {
      // sorq is the one value word in the table, so finding a word at all is enough to read four
      // numbers. A value word that takes something else would need its own branch here.
      if (find_caos_word(lower(token.text), true) != nullptr) {
        return Operand{std::nullopt, classifier(token), {}, token.at};
      }
      if (const auto literal = number(token.text)) {
        return Operand{std::nullopt, std::nullopt, *literal, token.at};
      }
    }
    throw CaosError("expected a number or a variable, found \"" + shown(token.text) + "\"",
                    token.at);
  }

  VariableName variable(const Token& after) {
    const Token& token = take("variable", end_of(after));
    if (auto variable = variable_name(token)) {
      return *variable;
    }
    throw CaosError(
        "expected a variable va00 to va99 or game \"name\", found \"" + shown(token.text) + "\"",
        token.at);
  }

  Command command() {
    // commands() has made sure that a token is left. Looking the word up as a command makes sorq
    // in this place an unknown one.
    const Token& token = tokens_[next_++];
    const CaosWord* word = token.is_string ? nullptr : find_caos_word(lower(token.text), false);
    if (word == nullptr) {
      throw CaosError("unknown command \"" + shown(token.text) + "\"", token.at);
    }
    Command result{word->op, token.at, {}, {}, {}};
    switch (word->takes) {
      case Takes::kString:
        result.text = string_after(token).text;
        break;
      case Takes::kScript:
        result.text = classifier(token);
        break;
      case Takes::kValue:
        result.operand = value(token);
        break;
      case Takes::kVariableAndValue:
        result.target = variable(token);
        // The token before next_ is the last one of the variable: va00 itself, or "eggs" in game
        // "eggs". A missing value is therefore reported after the full variable.
        result.operand = value(tokens_[next_ - 1]);
        break;
    }
    return result;
  }

  std::vector<Token> tokens_;
  std::size_t next_ = 0;
};

std::string format(const CaosValue& value) {
  if (const auto* integer = std::get_if<std::int32_t>(&value)) {
    return std::to_string(*integer);
  }
  // The largest float has 39 digits before the point; with a sign, the point and six decimals that
  // is 47 characters, so the buffer is ample.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(std::get<float>(value)));
  return buffer;
}

float as_float(const CaosValue& value) {
  return std::visit([](auto v) { return static_cast<float>(v); }, value);
}

// 32-bit integers wrap, as the game's do, instead of overflowing.
std::int32_t wrap(std::int64_t value) {
  // Going through unsigned types keeps the low 32 bits: 2147483647 + 1 becomes -2147483648.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

CaosValue apply(Op op, const CaosValue& left, const CaosValue& right, Position at) {
  const bool integers =
      std::holds_alternative<std::int32_t>(left) && std::holds_alternative<std::int32_t>(right);
  // Integer arithmetic needs integers on both sides; a single float makes the result a float, so 7
  // divv 2 is 3 but 7 divv 2.0 is 3.5.
  if (integers) {
    // In 64 bits no sum, difference or product of two 32-bit values overflows, nor does
    // -2147483648 / -1, which would in 32 bits.
    const std::int64_t a = std::get<std::int32_t>(left);
    const std::int64_t b = std::get<std::int32_t>(right);
    switch (op) {
      case Op::kAddv:
        return wrap(a + b);
      case Op::kSubv:
        return wrap(a - b);
      case Op::kMulv:
        return wrap(a * b);
      case Op::kDivv:
      case Op::kModv:
        if (b == 0) {
          throw CaosError("division by zero", at);
        }
        // Division drops the fraction towards zero and the remainder takes the sign of the left
        // side: -7 and 2 give -3 and -1.
        return wrap(op == Op::kDivv ? a / b : a % b);
      default:
        return right;
    }
  }
  const float a = as_float(left);
  const float b = as_float(right);
  switch (op) {
    case Op::kAddv:
      return a + b;
    case Op::kSubv:
      return a - b;
    case Op::kMulv:
      return a * b;
    case Op::kDivv:
    case Op::kModv:
      if (b == 0.0f) {
        throw CaosError("division by zero", at);
      }
      return op == Op::kDivv ? a / b : std::fmod(a, b);
    default:
      return right;
  }
}

}  // namespace

CaosReply CaosMachine::check(std::string_view script) {
  try {
    // The commands are thrown away; what counts is whether parsing throws. Division by zero shows
    // only in a run, so it passes here.
    Parser(tokens_of(script)).commands();
    return {};
  } catch (const CaosError& error) {
    return CaosReply{error.reply(), true};
  }
}

CaosValue CaosMachine::value_of(const VariableName& name) const {
  if (name.index >= 0) {
    return variables_[static_cast<std::size_t>(name.index)];
  }
  const auto found = game_variables_.find(name.game);
  // Reading a missing game variable does not create it. CaosValue{} is the integer 0, the
  // variant's first type.
  return found == game_variables_.end() ? CaosValue{} : found->second;
}

CaosValue& CaosMachine::variable(const VariableName& name) {
  // Unlike value_of, this creates a missing game variable as integer 0, so addv on a new name
  // starts from 0.
  return name.index >= 0 ? variables_[static_cast<std::size_t>(name.index)]
                         : game_variables_[name.game];
}

CaosReply CaosMachine::install(std::string_view numbers, std::string_view script) {
  CaosReply checked = check(script);
  // A script that fails the check leaves an earlier one under the same numbers in place.
  if (!checked.failed) {
    scripts_[std::string(numbers)] = std::string(script);
  }
  return checked;
}

CaosReply CaosMachine::run(std::string_view request) {
  try {
    const std::vector<Command> commands = Parser(tokens_of(request)).commands();
    std::string output;
    for (const Command& command : commands) {
      const Operand& operand = command.operand;
      // The operand is copied when its command's turn comes, so it sees what earlier commands did,
      // and addv va00 va00 doubles va00.
      const CaosValue value = operand.variable ? value_of(*operand.variable)
                              : operand.script
                                  ? CaosValue{scripts_.count(*operand.script) > 0 ? 1 : 0}
                                  : operand.literal;
      switch (command.op) {
        case Op::kOuts:
          output += command.text;
          break;
        case Op::kDelg:
          game_variables_.erase(command.text);
          break;
        case Op::kScrx:
          scripts_.erase(command.text);
          break;
        case Op::kOutv:
          output += format(value);
          break;
        case Op::kSetv:
          variable(command.target) = value;
          break;
        default: {
          CaosValue& target = variable(command.target);
          // apply throws before the assignment, so a division by zero leaves the target's value
          // alone. What earlier commands changed stays, but their output is lost: the reply is
          // then the error alone. The target may also change type, as 6 subv 2.5 leaves the float
          // 3.5.
          target = apply(command.op, target, value, operand.at);
        }
      }
    }
    return CaosReply{output, false};
  } catch (const CaosError& error) {
    return CaosReply{error.reply(), true};
  }
}

}  // namespace quorlin::standin
