// The tests' one JSON reader: a strict tree reader for documents the code
// under test writes (state files, the call log, ubus arguments). Shipped code
// never parses JSON as a tree; tests check its documents independently.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rt::json {

struct Value {
    // Out of line: a member list of Values needs Value complete first.
    Value();
    ~Value();
    Value(const Value &);
    Value(Value &&) noexcept;
    Value &operator=(const Value &);
    Value &operator=(Value &&) noexcept;

    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool boolean = false;
    double number = 0;
    std::string text;                                    // String decoded; Number as written
    std::vector<Value> items;                            // Array
    std::vector<std::pair<std::string, Value>> members;  // Object, in document order

    // Member by key (the last one when repeated); nullptr when absent or not an object.
    const Value *get(std::string_view key) const;
    bool is_null() const { return kind == Null; }
};

// nullopt when `text` is not one JSON document. Escapes decode as in the
// shipped scanner; besides, \uDC80-\uDCFF (how the stand-ins write raw bytes
// they cannot decode) come back as the bytes 0x80-0xFF.
std::optional<Value> parse(std::string_view text);

}  // namespace rt::json
