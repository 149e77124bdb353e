#include "account/Validators.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace nimbus {

namespace {

// A small regular-expression engine for the validators' patterns: the pattern is compiled to
// a Thompson automaton and run over the text with a set of states (Pike's method), so the
// running time is linear in the text and no call recurses per input character. std::regex
// recurses per character and overflows the stack on long input.
//
// Supported: literals, ".", "\d", "\w", "\s", escaped punctuation, bracket classes with
// ranges and negation, groups "(…)" and "(?:…)", "|", "?", "*", "+", "{n}", "{n,}", "{n,m}",
// and "^"/"$" at the ends. "\d" and "\w" are ASCII-only.

using ByteSet = std::bitset<256>;

// Limits that keep a hostile pattern from exhausting the stack or memory: a repeat count,
// the nesting of groups, and the size of the compiled program.
constexpr int kMaxRepeat = 1000;
constexpr int kMaxNesting = 100;
constexpr std::size_t kMaxInstructions = 10000;
// Repeats of a part that matches only the empty text compile to no instruction at all, so
// nested counts ("((){1000}){1000}") are also limited by the compiler's steps.
constexpr std::size_t kMaxCompileSteps = 4 * kMaxInstructions;
// A program size that stands for "over the limit" in size arithmetic that must not overflow.
constexpr std::size_t kOverLimit = kMaxInstructions + 1;

struct Node {
    enum Kind { Set, Concat, Alternate, Repeat, Begin, End, Empty } kind = Empty;
    ByteSet set;
    std::vector<std::unique_ptr<Node>> children;
    int min = 0;
    int max = -1;  // -1: unbounded
};

class Parser {
public:
    explicit Parser(const std::string& pattern) : p_(pattern) {}

    std::unique_ptr<Node> Parse() {
        auto node = ParseAlternation();
        if (pos_ != p_.size()) {
            throw std::invalid_argument("unbalanced pattern");
        }
        return node;
    }

private:
    std::unique_ptr<Node> ParseAlternation() {
        auto first = ParseConcat();
        if (!Peek('|')) {
            return first;
        }
        auto alt = std::make_unique<Node>();
        alt->kind = Node::Alternate;
        alt->children.push_back(std::move(first));
        while (Eat('|')) {
            alt->children.push_back(ParseConcat());
        }
        return alt;
    }

    std::unique_ptr<Node> ParseConcat() {
        auto seq = std::make_unique<Node>();
        seq->kind = Node::Concat;
        while (pos_ < p_.size() && !Peek('|') && !Peek(')')) {
            seq->children.push_back(ParseQuantified());
        }
        return seq;
    }

    std::unique_ptr<Node> ParseQuantified() {
        auto atom = ParseAtom();
        for (int stacked = 0;; ++stacked) {
            if (depth_ + stacked > kMaxNesting) {
                throw std::invalid_argument("quantifiers nested too deeply");
            }
            int min = 0;
            int max = -1;
            if (Eat('?')) {
                max = 1;
            } else if (Eat('*')) {
            } else if (Eat('+')) {
                min = 1;
            } else if (Peek('{')) {
                ++pos_;
                min = Number();
                max = min;
                if (Eat(',')) {
                    max = Peek('}') ? -1 : Number();
                }
                Expect('}');
                if (max >= 0 && max < min) {
                    throw std::invalid_argument("repeat range out of order");
                }
            } else {
                return atom;
            }
            auto repeat = std::make_unique<Node>();
            repeat->kind = Node::Repeat;
            repeat->min = min;
            repeat->max = max;
            repeat->children.push_back(std::move(atom));
            atom = std::move(repeat);
        }
    }

    std::unique_ptr<Node> ParseAtom() {
        auto node = std::make_unique<Node>();
        char c = p_.at(pos_++);
        switch (c) {
            case '^':
                node->kind = Node::Begin;
                return node;
            case '$':
                node->kind = Node::End;
                return node;
            case '(': {
                if (p_.compare(pos_, 2, "?:") == 0) {
                    pos_ += 2;
                }
                if (++depth_ > kMaxNesting) {
                    throw std::invalid_argument("groups nested too deeply");
                }
                auto inner = ParseAlternation();
                Expect(')');
                --depth_;
                return inner;
            }
            case '[':
                node->kind = Node::Set;
                node->set = ParseBracket();
                return node;
            case '.':
                node->kind = Node::Set;
                node->set.set();
                node->set.reset('\n');
                node->set.reset('\r');
                return node;
            case '\\':
                node->kind = Node::Set;
                node->set = ParseEscape();
                return node;
            default:
                node->kind = Node::Set;
                node->set.set(static_cast<unsigned char>(c));
                return node;
        }
    }

    ByteSet ParseEscape() {
        char c = p_.at(pos_++);
        ByteSet set;
        switch (c) {
            case 'd':
                for (char d = '0'; d <= '9'; ++d)
                    set.set(static_cast<unsigned char>(d));
                break;
            case 'w':
                for (int b = 0; b < 256; ++b) {
                    if ((b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') ||
                        b == '_') {
                        set.set(static_cast<std::size_t>(b));
                    }
                }
                break;
            case 's':
                for (char s : {' ', '\t', '\n', '\v', '\f', '\r'})
                    set.set(static_cast<unsigned char>(s));
                break;
            default:
                set.set(static_cast<unsigned char>(c));
        }
        return set;
    }

    ByteSet ParseBracket() {
        ByteSet set;
        bool negate = Eat('^');
        bool first = true;
        while (first || !Peek(']')) {
            first = false;
            ByteSet item;
            unsigned char low = static_cast<unsigned char>(p_.at(pos_));
            if (low == '\\') {
                ++pos_;
                item = ParseEscape();
            } else {
                ++pos_;
                if (Peek('-') && pos_ + 1 < p_.size() && p_[pos_ + 1] != ']') {
                    ++pos_;
                    auto high = static_cast<unsigned char>(p_.at(pos_++));
                    for (unsigned b = low; b <= high; ++b)
                        item.set(b);
                } else {
                    item.set(low);
                }
            }
            set |= item;
        }
        Expect(']');
        return negate ? ~set : set;
    }

    int Number() {
        int value = 0;
        bool any = false;
        while (pos_ < p_.size() && p_[pos_] >= '0' && p_[pos_] <= '9') {
            value = value * 10 + (p_[pos_++] - '0');
            if (value > kMaxRepeat) {
                throw std::invalid_argument("repeat count too large");
            }
            any = true;
        }
        if (!any) {
            throw std::invalid_argument("number expected");
        }
        return value;
    }
    bool Peek(char c) const { return pos_ < p_.size() && p_[pos_] == c; }
    bool Eat(char c) {
        if (!Peek(c))
            return false;
        ++pos_;
        return true;
    }
    void Expect(char c) {
        if (!Eat(c))
            throw std::invalid_argument("unexpected end of pattern");
    }

    const std::string& p_;
    std::size_t pos_ = 0;
    int depth_ = 0;
};

// A Byte instruction names its set in the program's table: a repeat emits the same set many
// times, and instructions of a few bytes keep a large program cheap to build and to walk.
struct Instruction {
    enum Op : std::uint8_t { Byte, Split, Jump, AssertBegin, AssertEnd, Match } op;
    std::uint32_t set = 0;
    std::size_t x = 0;
    std::size_t y = 0;
};

struct Program {
    std::vector<Instruction> code;
    std::vector<ByteSet> sets;
};

class Compiler {
public:
    Program Compile(const Node& root) {
        // Sized before it is built: a pattern too large is refused at once, and the program
        // never moves while it grows.
        const std::size_t size = Size(root) + 1;
        if (size > kMaxInstructions) {
            throw std::length_error("pattern too large");
        }
        program_.reserve(size);
        Emit(root);
        program_.push_back({Instruction::Match, 0, 0, 0});
        assert(program_.size() == size);
        return {std::move(program_), std::move(sets_)};
    }

private:
    std::size_t Add(Instruction::Op op) {
        if (program_.size() >= kMaxInstructions) {
            throw std::length_error("pattern too large");
        }
        program_.push_back({op, 0, 0, 0});
        return program_.size() - 1;
    }

    // How many instructions Emit makes for the node, or more than kMaxInstructions when that
    // is over the limit. One visit per node of the tree, whatever the repeat counts.
    static std::size_t Size(const Node& node) {
        const auto add = [](std::size_t a, std::size_t b) { return std::min(kOverLimit, a + b); };
        const auto times = [](std::size_t count, std::size_t each) {
            return each != 0 && count > kOverLimit / each ? kOverLimit : std::min(kOverLimit, count * each);
        };
        switch (node.kind) {
            case Node::Empty:
                return 0;
            case Node::Begin:
            case Node::End:
            case Node::Set:
                return 1;
            case Node::Concat:
            case Node::Alternate: {
                std::size_t total = 0;
                for (const auto& child : node.children)
                    total = add(total, Size(*child));
                if (node.kind == Node::Alternate && !node.children.empty())
                    total = add(total, 2 * (node.children.size() - 1));  // a split and a jump each
                return total;
            }
            case Node::Repeat: {
                const std::size_t body = Size(*node.children.front());
                const std::size_t required = times(static_cast<std::size_t>(node.min), body);
                if (node.max < 0)
                    return add(required, add(body, 2));  // split, body, jump
                return add(required, times(static_cast<std::size_t>(node.max - node.min), add(body, 1)));
            }
        }
        return kOverLimit;
    }

    // The table index of the node's set, added on the node's first use.
    std::uint32_t SetOf(const Node& node) {
        const auto [entry, added] = setIndex_.try_emplace(&node, static_cast<std::uint32_t>(sets_.size()));
        if (added) {
            sets_.push_back(node.set);
        }
        return entry->second;
    }

    void Emit(const Node& node) {
        if (++steps_ > kMaxCompileSteps) {
            throw std::length_error("pattern too large");
        }
        switch (node.kind) {
            case Node::Empty:
                return;
            case Node::Begin:
                Add(Instruction::AssertBegin);
                return;
            case Node::End:
                Add(Instruction::AssertEnd);
                return;
            case Node::Set:
                program_[Add(Instruction::Byte)].set = SetOf(node);
                return;
            case Node::Concat:
                for (const auto& child : node.children)
                    Emit(*child);
                return;
            case Node::Alternate: {
                std::vector<std::size_t> jumps;
                for (std::size_t i = 0; i < node.children.size(); ++i) {
                    if (i + 1 < node.children.size()) {
                        std::size_t split = Add(Instruction::Split);
                        program_[split].x = split + 1;
                        Emit(*node.children[i]);
                        jumps.push_back(Add(Instruction::Jump));
                        program_[split].y = program_.size();
                    } else {
                        Emit(*node.children[i]);
                    }
                }
                for (std::size_t j : jumps)
                    program_[j].x = program_.size();
                return;
            }
            case Node::Repeat: {
                const Node& body = *node.children.front();
                for (int i = 0; i < node.min; ++i)
                    Emit(body);
                if (node.max < 0) {  // body*
                    std::size_t split = Add(Instruction::Split);
                    program_[split].x = split + 1;
                    Emit(body);
                    program_[Add(Instruction::Jump)].x = split;
                    program_[split].y = program_.size();
                } else {  // up to max - min optional copies
                    std::vector<std::size_t> splits;
                    for (int i = node.min; i < node.max; ++i) {
                        std::size_t split = Add(Instruction::Split);
                        program_[split].x = split + 1;
                        splits.push_back(split);
                        Emit(body);
                    }
                    for (std::size_t s : splits)
                        program_[s].y = program_.size();
                }
                return;
            }
        }
    }

    std::vector<Instruction> program_;
    std::vector<ByteSet> sets_;
    std::unordered_map<const Node*, std::uint32_t> setIndex_;
    std::size_t steps_ = 0;
};

// Which states are on the list being built. Each step of the text starts a new round, so
// clearing the marks costs nothing however large the program is.
class StateMarks {
public:
    explicit StateMarks(std::size_t states) : round_(states, 0) {}
    void NextRound() { ++current_; }
    // True the first time the state is seen in this round.
    bool Mark(std::size_t pc) {
        if (round_[pc] == current_)
            return false;
        round_[pc] = current_;
        return true;
    }

private:
    std::vector<std::size_t> round_;
    std::size_t current_ = 1;
};

// Adds the state and everything reachable from it without consuming input.
void AddState(const std::vector<Instruction>& program, std::size_t start, std::size_t position,
              std::size_t length, StateMarks& marks, std::vector<std::size_t>& list,
              std::vector<std::size_t>& stack) {
    stack.assign(1, start);
    while (!stack.empty()) {
        std::size_t pc = stack.back();
        stack.pop_back();
        if (!marks.Mark(pc))
            continue;
        const Instruction& in = program[pc];
        switch (in.op) {
            case Instruction::Jump:
                stack.push_back(in.x);
                break;
            case Instruction::Split:
                stack.push_back(in.y);
                stack.push_back(in.x);
                break;
            case Instruction::AssertBegin:
                if (position == 0)
                    stack.push_back(pc + 1);
                break;
            case Instruction::AssertEnd:
                if (position == length)
                    stack.push_back(pc + 1);
                break;
            case Instruction::Byte:
            case Instruction::Match:
                list.push_back(pc);
                break;
        }
    }
}

bool Run(const Program& compiled, const std::string& text) {
    const std::vector<Instruction>& program = compiled.code;
    std::vector<std::size_t> current;
    std::vector<std::size_t> next;
    std::vector<std::size_t> stack;
    StateMarks marks(program.size());
    AddState(program, 0, 0, text.size(), marks, current, stack);
    for (std::size_t i = 0; i < text.size() && !current.empty(); ++i) {
        marks.NextRound();
        next.clear();
        auto byte = static_cast<unsigned char>(text[i]);
        for (std::size_t pc : current) {
            if (program[pc].op == Instruction::Byte && compiled.sets[program[pc].set].test(byte)) {
                AddState(program, pc + 1, i + 1, text.size(), marks, next, stack);
            }
        }
        current.swap(next);
    }
    for (std::size_t pc : current) {
        if (program[pc].op == Instruction::Match)
            return true;
    }
    return false;
}

}  // namespace

bool MatchRegex(const std::string& text, const std::string& pattern) {
    try {
        auto tree = Parser(pattern).Parse();
        return Run(Compiler().Compile(*tree), text);
    } catch (const std::exception&) {
        return false;  // an unsupported pattern matches nothing
    }
}

bool IsMobileNumber(const std::string& text) {
    return MatchRegex(text, "^(?:1[3-9])\\d{9}$");
}

bool IsLandlineNumber(const std::string& text) {
    return MatchRegex(text, "^((\\d{3,4}-)|\\d{3,4}-)?\\d{7,8}$");
}

bool IsPhoneNumber(const std::string& text) {
    return IsMobileNumber(text) || IsLandlineNumber(text);
}

bool IsQQNumber(const std::string& text) {
    return MatchRegex(text, "[1-9][0-9]{4,14}");
}

bool IsEmailAddress(const std::string& text) {
    return MatchRegex(text, "(\\w+)(\\.|_)?(\\w*)@(\\w+)(\\.(\\w+))+");
}

}  // namespace nimbus
