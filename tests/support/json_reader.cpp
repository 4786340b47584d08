#include "tests/support/json_reader.h"

#include <charconv>
#include <cstdlib>

#include "platform/json_scan.h"

namespace rt::json {
namespace {

class Reader {
public:
    explicit Reader(std::string_view s) : s_(s) {}

    bool document(Value &v)
    {
        if (!value(v, 0)) return false;
        blanks();
        return pos_ == s_.size();
    }

private:
    static constexpr int kMaxDepth = 64;

    void blanks()
    {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
            ++pos_;
    }

    bool literal(std::string_view word)
    {
        if (s_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }

    bool value(Value &v, int depth)
    {
        if (depth > kMaxDepth) return false;
        blanks();
        if (pos_ >= s_.size()) return false;
        char c = s_[pos_];
        if (c == '{') return object(v, depth);
        if (c == '[') return array(v, depth);
        if (c == '"') {
            v.kind = Value::String;
            return string(v.text);
        }
        if (literal("true")) {
            v.kind = Value::Bool;
            v.boolean = true;
            return true;
        }
        if (literal("false")) {
            v.kind = Value::Bool;
            return true;
        }
        if (literal("null")) {
            v.kind = Value::Null;
            return true;
        }
        return number(v);
    }

    bool number(Value &v)
    {
        std::size_t start = pos_;
        if (pos_ < s_.size() && s_[pos_] == '-') ++pos_;
        auto digits = [&] {
            std::size_t d = pos_;
            while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
            return pos_ > d;
        };
        if (!digits()) return false;
        if (pos_ < s_.size() && s_[pos_] == '.') {
            ++pos_;
            if (!digits()) return false;
        }
        if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
            if (!digits()) return false;
        }
        v.kind = Value::Number;
        v.text = std::string(s_.substr(start, pos_ - start));
        v.number = std::strtod(v.text.c_str(), nullptr);
        return true;
    }

    // \uDC80-\uDCFF at pos (just after the backslash): the raw byte it stands for.
    bool raw_byte(std::size_t pos, char &byte) const
    {
        if (s_.size() - pos < 5 || s_[pos] != 'u') return false;
        unsigned cp = 0;
        const char *digits = s_.data() + pos + 1;
        if (std::from_chars(digits, digits + 4, cp, 16).ptr != digits + 4 || cp < 0xDC80 || cp > 0xDCFF) return false;
        byte = static_cast<char>(cp - 0xDC00);
        return true;
    }

    bool string(std::string &out)
    {
        ++pos_;  // opening quote
        while (pos_ < s_.size()) {
            char c = s_[pos_++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (std::size_t used = platform::json::decode_escape(s_, pos_ - 1, out)) {
                pos_ += used - 1;
                continue;
            }
            char byte;
            if (!raw_byte(pos_, byte)) return false;
            out += byte;
            pos_ += 5;
        }
        return false;
    }

    bool array(Value &v, int depth)
    {
        v.kind = Value::Array;
        ++pos_;
        blanks();
        if (pos_ < s_.size() && s_[pos_] == ']') {
            ++pos_;
            return true;
        }
        for (;;) {
            Value item;
            if (!value(item, depth + 1)) return false;
            v.items.push_back(std::move(item));
            blanks();
            if (pos_ >= s_.size()) return false;
            char c = s_[pos_++];
            if (c == ']') return true;
            if (c != ',') return false;
        }
    }

    bool object(Value &v, int depth)
    {
        v.kind = Value::Object;
        ++pos_;
        blanks();
        if (pos_ < s_.size() && s_[pos_] == '}') {
            ++pos_;
            return true;
        }
        for (;;) {
            blanks();
            if (pos_ >= s_.size() || s_[pos_] != '"') return false;
            std::string key;
            if (!string(key)) return false;
            blanks();
            if (pos_ >= s_.size() || s_[pos_++] != ':') return false;
            Value item;
            if (!value(item, depth + 1)) return false;
            v.members.emplace_back(std::move(key), std::move(item));
            blanks();
            if (pos_ >= s_.size()) return false;
            char c = s_[pos_++];
            if (c == '}') return true;
            if (c != ',') return false;
        }
    }

    std::string_view s_;
    std::size_t pos_ = 0;
};

}  // namespace

Value::Value() = default;
Value::~Value() = default;
Value::Value(const Value &) = default;
Value::Value(Value &&) noexcept = default;
Value &Value::operator=(const Value &) = default;
Value &Value::operator=(Value &&) noexcept = default;

const Value *Value::get(std::string_view key) const
{
    const Value *found = nullptr;
    for (const auto &[k, v] : members)
        if (k == key) found = &v;
    return found;
}

std::optional<Value> parse(std::string_view text)
{
    Value v;
    Reader r(text);
    if (!r.document(v)) return std::nullopt;
    return v;
}

}  // namespace rt::json
