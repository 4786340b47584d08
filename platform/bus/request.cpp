// The host backend's request line and its answer; see request.h.
#include "platform/bus/request.h"

#include "platform/bus/reply_writer.h"

#include "platform/json.h"
#include "platform/json_scan.h"

#include <cstdint>

namespace platform::bus {

namespace {

constexpr int kMaxDepth = 32;

class Parser {
public:
    explicit Parser(std::string_view t) : t_(t) {}

    void ws() { p_ = json::skip_blanks(t_, p_); }
    bool eat(char c)
    {
        ws();
        if (p_ < t_.size() && t_[p_] == c) {
            ++p_;
            return true;
        }
        return false;
    }
    bool peek(char c)
    {
        ws();
        return p_ < t_.size() && t_[p_] == c;
    }
    bool at_end()
    {
        ws();
        return p_ == t_.size();
    }

    bool string(std::string &out)
    {
        out.clear();
        if (!eat('"')) return false;
        while (p_ < t_.size()) {
            unsigned char c = static_cast<unsigned char>(t_[p_++]);
            if (c == '"') return true;
            if (c < 0x20) return false;
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            // Escapes as every reader of this system decodes them; a malformed one fails the request.
            const std::size_t used = json::decode_escape(t_, p_ - 1, out);
            if (used == 0) return false;
            p_ += used - 1;
        }
        return false;
    }

    // A number, true, false or null, up to the next delimiter; an integer
    // within 32 bits is typed INT32.
    bool bare(Request::Member &m)
    {
        ws();
        const std::size_t from = p_;
        constexpr std::string_view kEnds = ",}] \t\r\n";
        while (p_ < t_.size() && kEnds.find(t_[p_]) == std::string_view::npos) ++p_;
        const std::string_view token = t_.substr(from, p_ - from);
        if (!json::is_literal(token)) return false;
        long long v = 0;
        if (token.find_first_not_of("-0123456789") == std::string_view::npos && json::read_int(token, 0, v) &&
            v >= INT32_MIN && v <= INT32_MAX) {
            m.kind = Request::Member::INT32;
            m.i = static_cast<int32_t>(v);
        }
        return true;
    }

    // Any value, typed for a policy match.
    bool value(Request::Member &m, int depth)
    {
        if (depth > kMaxDepth) return false;
        ws();
        if (p_ >= t_.size()) return false;
        char c = t_[p_];
        m.kind = Request::Member::OTHER;
        if (c == '"') {
            if (!string(m.s)) return false;
            // A C string ends at its first NUL: such a text cannot be taken as sent.
            if (m.s.find('\0') == std::string::npos) m.kind = Request::Member::STRING;
            return true;
        }
        if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            ++p_;
            if (eat(close)) return true;
            do {
                Request::Member inner;
                if (c == '{') {
                    std::string k;
                    if (!string(k) || !eat(':')) return false;
                }
                if (!value(inner, depth + 1)) return false;
            } while (eat(','));
            return eat(close);
        }
        return bare(m);
    }

private:
    std::string_view t_;
    std::size_t p_ = 0;
};

}  // namespace

bool parse_request(std::string_view line, Request &req)
{
    req = Request{};
    Parser p(line);
    if (!p.eat('{')) return false;
    bool have_method = false;
    if (!p.eat('}')) {
        do {
            std::string key;
            if (!p.string(key) || !p.eat(':')) return false;
            if (key == "method") {
                if (!p.string(req.method)) return false;
                have_method = true;
            } else if (key == "args" && p.peek('{')) {
                req.has_args = true;
                req.args.clear();
                p.eat('{');
                if (!p.eat('}')) {
                    do {
                        Request::Member m;
                        if (!p.string(m.key) || !p.eat(':') || !p.value(m, 1)) return false;
                        req.args.push_back(std::move(m));
                    } while (p.eat(','));
                    if (!p.eat('}')) return false;
                }
            } else {
                Request::Member ignored;
                if (!p.value(ignored, 1)) return false;
            }
        } while (p.eat(','));
        if (!p.eat('}')) return false;
    }
    return have_method && p.at_end();
}

void match_policy(const Request &req, const bus_arg_policy *policy, int n, bus_arg *out)
{
    for (int i = 0; i < n; ++i) {
        out[i] = bus_arg{0, 0, nullptr};
        for (const Request::Member &m : req.args) {
            if (m.key != policy[i].name) continue;
            if (policy[i].type == BUS_ARG_INT32 && m.kind == Request::Member::INT32) {
                out[i] = bus_arg{1, m.i, nullptr};
            } else if (policy[i].type == BUS_ARG_STRING && m.kind == Request::Member::STRING) {
                out[i] = bus_arg{1, 0, m.s.c_str()};
            }
        }
    }
}

namespace {

// The reply as compact JSON text, members in the order written.
struct JsonReply {
    struct Level {
        bool empty;  // nothing written in it yet
        char close;
    };
    std::string text = "{";
    std::vector<Level> levels{{true, '}'}};

    void start(const char *name)
    {
        if (!levels.back().empty) text.push_back(',');
        levels.back().empty = false;
        if (name) {
            json_append_string(text, name);
            text.push_back(':');
        }
    }
    static int value(void *impl, const char *name, bus_value_kind kind, int64_t i, const char *s)
    {
        JsonReply &r = *static_cast<JsonReply *>(impl);
        r.start(name);
        switch (kind) {
        case BUS_VALUE_BOOL: r.text += i ? "true" : "false"; break;
        case BUS_VALUE_STRING: json_append_string(r.text, s); break;
        default: r.text += std::to_string(i);
        }
        return 0;
    }
    static int open(void *impl, const char *name, int array)
    {
        JsonReply &r = *static_cast<JsonReply *>(impl);
        r.start(name);
        r.text.push_back(array ? '[' : '{');
        r.levels.push_back({true, array ? ']' : '}'});
        return 0;
    }
    static int close(void *impl)
    {
        JsonReply &r = *static_cast<JsonReply *>(impl);
        if (r.levels.size() < 2) return -1;
        r.text.push_back(r.levels.back().close);
        r.levels.pop_back();
        return 0;
    }
};

}  // namespace

std::string dispatch(const bus_object &object, std::string_view line)
{
    JsonObject out;
    Request req;
    if (!parse_request(line, req)) return out.num("status", BUS_STATUS_INVALID_ARGUMENT).text();
    const bus_method *method = nullptr;
    for (int i = 0; i < object.n_methods; ++i)
        if (req.method == object.methods[i].name) method = &object.methods[i];
    if (!method) return out.num("status", BUS_STATUS_METHOD_NOT_FOUND).text();

    bus_arg args[BUS_MAX_ARGS] = {};
    const int n = method->n_policy < BUS_MAX_ARGS ? method->n_policy : BUS_MAX_ARGS;
    match_policy(req, method->policy, n, args);
    static const bus_reply_ops kOps = {JsonReply::value, JsonReply::open, JsonReply::close};
    JsonReply json;
    bus_reply reply;
    bus_reply_init(&reply, &kOps, &json);
    int status = method->fn(req.has_args ? args : nullptr, &reply);
    bus_reply_finish(&reply);
    out.num("status", status);
    if (status == BUS_STATUS_OK && reply.members > 0) out.raw("reply", json.text + "}");
    return out.text();
}

}  // namespace platform::bus
