/*
 * Writes and reads the insert-function dialog's explanation file. Building walks the function
 * table and, for each entry with an explanation, emits an opening tag, the usage, the explanation
 * with each LF preceded by CR, and a closing tag. Lookup finds one id's tags in the file text and
 * cuts the body to 399 characters. Reading converts the bytes from GBK when they are not valid
 * UTF-8.
 */
#include "formula/FunctionExplain.h"

#include "formula/FunctionTable.h"
#include "platform/core/Codec.h"
#include "platform/core/FileIO.h"

#include <algorithm>
#include <cstdio>

namespace {
constexpr std::size_t kMaxExplainChars = 399;

// Id 2100 with '{' gives "#Fun02100{"; a WORD has at most five digits, so the 16-byte buffer holds
// every tag.
std::string Tag(WORD id, char brace)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "#Fun%05u%c", static_cast<unsigned>(id), brace);
    return buf;
}

std::string WithCrLf(std::string_view text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}
} // namespace

std::string BuildFunctionExplainFile()
{
    int n = 0;
    const FORMULAFUNCTION* f = GetFormulaFunctions(&n);
    std::string out = "; 插入函数的说明: 由程序的函数表生成,请勿手工修改\r\n";
    for (int i = 0; i < n; ++i) {
        if (!f[i].pszExplain)
            continue; // a second name of an id shares the first one's block
        out += Tag(f[i].wId, '{') + "\r\n";
        out += WithCrLf(f[i].pszUsage) + "\r\n";
        out += WithCrLf(f[i].pszExplain) + "\r\n";
        out += Tag(f[i].wId, '}') + "\r\n";
    }
    return out;
}

std::string FindFunctionExplain(std::string_view text, WORD id)
{
    const std::string open = Tag(id, '{'), close = Tag(id, '}');
    const std::size_t a = text.find(open);
    if (a == std::string_view::npos)
        return {};
    std::size_t from = a + open.size();
    // Only one line end after the opening tag is skipped; the body keeps the line end before the
    // closing tag, so a built block yields usage, CRLF, explanation, CRLF.
    if (text.substr(from, 2) == "\r\n")
        from += 2;
    else if (text.substr(from, 1) == "\n")
        from += 1;
    const std::size_t b = text.find(close, from);
    if (b == std::string_view::npos)
        return {};
    std::string_view body = text.substr(from, b - from);
    // at most 399 characters, never half of one
    std::size_t at = 0, chars = 0;
    while (at < body.size() && chars < kMaxExplainChars) {
        at += std::max<std::size_t>(1, Utf8SeqLen(body, at));
        ++chars;
    }
    return std::string(body.substr(0, std::min(at, body.size())));
}

std::string ReadFunctionExplainFile(const std::string& path)
{
    std::string bytes;
    if (!ReadFileBytes(path, bytes))
        return {};
    return IsValidUtf8(bytes) ? bytes : GbkToUtf8(bytes);
}
