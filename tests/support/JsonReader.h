// A small strict JSON reader for files the build writes: objects keep their keys in file order
// (duplicates included, so a test can see them), numbers are doubles, \u escapes become UTF-8.
#pragma once

#include "kit/Utf8.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace testjson {

// One JSON value of any kind. The parser fills the field that matches `kind` and leaves the others
// at their defaults, so check `kind` before reading one.
struct Value {
    enum class Kind { null, boolean, number, string, array, object };
    Kind kind = Kind::null;
    bool boolean = false;
    double number = 0.0;
    std::string text;
    std::vector<Value> items;
    std::vector<std::pair<std::string, Value>> members;

    // The first member named `key`, or null.
    const Value* find(const std::string& key) const
    {
        for (const auto& member : members)
            if (member.first == key)
                return &member.second;
        // Missing keys give null; a key whose value is JSON null gives a Value of kind null.
        return nullptr;
    }
};

// Recursive descent over one string with a single cursor, pos_. The parsing methods return false
// at the first problem and leave pos_ where they stopped, which is the position that parse()
// reports.
class Reader {
  public:
    // False (with `error` set) unless `text` is exactly one JSON value, whitespace around it.
    static bool parse(const std::string& text, Value& out, std::string& error)
    {
        Reader reader(text);
        // The comma expression skips trailing whitespace before the end check, so "1 \n" passes
        // and "1 2" fails. `out` should be a fresh Value, because parsing appends to its text,
        // items and members, and a failure can leave it partly filled.
        if (!reader.value(out, 0) || (reader.skipSpace(), reader.pos_ != text.size())) {
            error = "invalid JSON at byte " + std::to_string(reader.pos_);
            return false;
        }
        return true;
    }

  private:
    explicit Reader(const std::string& text) : s_(text) {}

    void skipSpace()
    {
        while (pos_ < s_.size() &&
               (s_[pos_] == ' ' || s_[pos_] == '\n' || s_[pos_] == '\r' || s_[pos_] == '\t'))
            ++pos_;
    }
    // Skips whitespace first and keeps that advance even when `c` is not there.
    bool take(char c)
    {
        skipSpace();
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    // Matches at the cursor without skipping whitespace, which the second half of a surrogate pair
    // relies on.
    bool word(const char* w)
    {
        const std::string expected(w);
        if (s_.compare(pos_, expected.size(), expected) != 0)
            return false;
        pos_ += expected.size();
        return true;
    }

    bool value(Value& out, int depth)
    {
        // Bounds the recursion, and so the stack use: the outermost value is at depth 0, so 65
        // nested arrays parse and a 66th is refused.
        if (depth > 64)
            return false;
        skipSpace();
        if (pos_ >= s_.size())
            return false;
        const char c = s_[pos_];
        if (c == '{')
            return object(out, depth);
        if (c == '[')
            return array(out, depth);
        if (c == '"') {
            out.kind = Value::Kind::string;
            return string(out.text);
        }
        if (c == 't' || c == 'f') {
            out.kind = Value::Kind::boolean;
            out.boolean = c == 't';
            return word(out.boolean ? "true" : "false");
        }
        if (c == 'n') {
            out.kind = Value::Kind::null;
            return word("null");
        }
        // Anything else is tried as a number, so a stray character, or the ']' in "[1,]", fails
        // there with no digits.
        return number(out);
    }

    bool object(Value& out, int depth)
    {
        out.kind = Value::Kind::object;
        ++pos_;
        if (take('}'))
            return true;
        do {
            std::pair<std::string, Value> member;
            skipSpace();
            // string() steps over its first character unchecked, so the quote must be confirmed
            // here. This also refuses a comma just before '}'.
            if (pos_ >= s_.size() || s_[pos_] != '"' || !string(member.first) || !take(':') ||
                !value(member.second, depth + 1))
                return false;
            out.members.push_back(std::move(member));
        } while (take(','));
        return take('}');
    }

    bool array(Value& out, int depth)
    {
        out.kind = Value::Kind::array;
        ++pos_;
        if (take(']'))
            return true;
        do {
            Value item;
            if (!value(item, depth + 1))
                return false;
            out.items.push_back(std::move(item));
        } while (take(','));
        return take(']');
    }

    bool number(Value& out)
    {
        const size_t start = pos_;
        if (pos_ < s_.size() && s_[pos_] == '-')
            ++pos_;
        // Gathers the longest run of number characters without judging their order; strtod does
        // that below.
        while (pos_ < s_.size() &&
               std::string("0123456789.eE+-").find(s_[pos_]) != std::string::npos)
            ++pos_;
        const std::string digits = s_.substr(start, pos_ - start);
        if (digits.empty() || digits == "-")
            return false;
        char* end = nullptr;
        out.kind = Value::Kind::number;
        out.number = std::strtod(digits.c_str(), &end);
        // strtod must use up the whole run: "1-2" is gathered as one piece, but strtod stops after
        // the 1, so it is refused.
        return end == digits.c_str() + digits.size();
    }

    bool string(std::string& out)
    {
        ++pos_; // opening quote
        while (pos_ < s_.size()) {
            const char c = s_[pos_++];
            if (c == '"')
                return true;
            // Raw control characters, such as a line break inside the quotes, must be written as
            // escapes.
            if (static_cast<unsigned char>(c) < 0x20)
                return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= s_.size())
                return false;
            const char e = s_[pos_++];
            switch (e) {
            case '"':
            case '\\':
            case '/':
                out += e;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                uint32_t unit = 0;
                if (!hex4(unit))
                    return false;
                if (unit >= 0xD800 && unit < 0xDC00) {
                    uint32_t low = 0;
                    if (!word("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF)
                        return false;
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                } else if (unit >= 0xDC00 && unit < 0xE000) {
                    return false;
                }
                kit::appendUtf8(out, unit);
                break;
            }
            default:
                return false;
            }
        }
        // The text ended before the closing quote.
        return false;
    }

    // Shifts four digits into `unit`, which must start at zero: "00e9" gives 0xE9. Either letter
    // case is accepted.
    bool hex4(uint32_t& unit)
    {
        if (pos_ + 4 > s_.size())
            return false;
        for (int i = 0; i < 4; ++i) {
            const char h = s_[pos_++];
            unit <<= 4;
            if (h >= '0' && h <= '9')
                unit |= static_cast<uint32_t>(h - '0');
            else if (h >= 'a' && h <= 'f')
                unit |= static_cast<uint32_t>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F')
                unit |= static_cast<uint32_t>(h - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    // A reference, not a copy: the text must outlive the Reader, which holds because parse() uses
    // it within one call.
    const std::string& s_;
    size_t pos_ = 0;
};

} // namespace testjson
