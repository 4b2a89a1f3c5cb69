/*
 * Builds the HTML page of one news text and picks the frame sources around it. BuildNewsHtml takes
 * the GBK caption and text, converts the UTF-8 frame paths to GBK and escapes them, chooses how
 * the body is laid out from the flag bits, and returns the whole page as UTF-8. NewsBodyLines and
 * EscapeHtml do the line and entity work for it. CNewsAdRotation holds two head/tail pairs with a
 * counter each; Setup must run before Next, which alternates the pairs and writes each counter
 * into the paths.
 */
#include "pages/core/NewsHtml.h"

#include "platform/core/Codec.h"

#include <algorithm>

std::string EscapeHtml(const std::string& s)
{
    std::string o;
    // An eighth more room is reserved so that a few entities fit without growing the string.
    o.reserve(s.size() + s.size() / 8);
    for (char c : s) {
        switch (c) {
        case '&':
            o += "&amp;";
            break;
        case '<':
            o += "&lt;";
            break;
        case '>':
            o += "&gt;";
            break;
        case '"':
            o += "&quot;";
            break;
        default:
            o.push_back(c);
        }
    }
    return o;
}

NewsHtmlLook NewsLookForSize(int n)
{
    n = std::clamp(n, 1, 6);
    // The heading and body sizes move in opposite directions: n 2 gives heading 2 and body size 5,
    // and n 6 gives heading 6 and body size 1.
    return NewsHtmlLook{n, 7 - n};
}

std::string NewsBodyLines(const std::string& text)
{
    // leading blank lines go: up to the last line end among the leading blanks and line ends
    std::size_t lead = 0;
    while (lead < text.size() && (text[lead] == ' ' || text[lead] == '\r' || text[lead] == '\n'))
        ++lead;
    // Searching back from the last leading byte finds the last line end inside the leading run.
    // For "\r\n  abc", lead is 4 and lf is 1, so at is 2 and the first line keeps its two
    // indenting blanks.
    const std::size_t lf = text.rfind('\n', lead == 0 ? 0 : lead - 1);
    std::size_t at = lf != std::string::npos && lf < lead ? lf + 1 : 0;
    std::string out;
    while (at <= text.size()) {
        // Lines end only at "\r\n"; a lone "\n" stays inside its line.
        std::size_t end = text.find("\r\n", at);
        const bool last = end == std::string::npos;
        if (last)
            end = text.size();
        std::string line = text.substr(at, end - at);
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        line = EscapeHtml(line);
        for (std::size_t i = 0; i < line.size();) {
            // a double-byte character is copied whole: its second byte is never a blank
            const auto c = static_cast<unsigned char>(line[i]);
            if (c >= 0x81 && i + 1 < line.size()) {
                out.append(line, i, 2);
                i += 2;
            } else if (c == ' ' && i + 1 < line.size() && line[i + 1] == ' ') {
                // Each pair of blanks becomes this two-byte sequence, and a single blank left over
                // becomes a non-breaking-space entity, so the indentation stays visible.
                out += "\xA1\xA1";
                i += 2;
            } else if (c == ' ') {
                out += "&nbsp;";
                ++i;
            } else {
                out.push_back(line[i++]);
            }
        }
        out += "<br>";
        if (last)
            break;
        at = end + 2;
        // A text ending in "\r\n" gets no empty last line. Empty text still yields a single
        // "<br>".
        if (at == text.size())
            break;
    }
    return out;
}

std::string BuildNewsHtml(const std::string& caption, const std::string& text, BYTE flags, const std::string& head,
                          const std::string& tail, const NewsHtmlLook& look)
{
    std::string h = "<center><iframe width=580 height=65 src=\"" + EscapeHtml(Utf8ToGbk(head)) +
                    "\" frameborder=0 scrolling=no></iframe></center><hr size=1>";
    // The title is whatever the caption holds from byte 23 on; a caption of 23 bytes or fewer
    // gives no title.
    const std::string title = caption.size() > 23 ? caption.substr(23) : std::string();
    std::size_t start = 0;
    // Unless the body is the station's HTML (0x10), leading whitespace and a copy of the title are
    // skipped so the title shows once. When the text does not start with the title, start goes
    // back to 0 and the whitespace stays.
    if (!(flags & 0x10)) {
        while (start < text.size() &&
               (text[start] == ' ' || text[start] == '\r' || text[start] == '\n' || text[start] == '\t'))
            ++start;
        if (!title.empty() && text.compare(start, title.size(), title) == 0)
            start += title.size();
        else
            start = 0;
    }
    const std::string body = text.substr(start);
    const char digit = static_cast<char>('0' + std::clamp(look.nHeading, 1, 6));
    const std::string size = std::to_string(std::clamp(look.nBodySize, 1, 7));
    h += std::string("<p><h") + digit + "><center>" + EscapeHtml(title) + "</center></h" + digit + "></p>";
    if (flags & 0x08)
        h += "<pre><font size=" + size + ">" + EscapeHtml(body) + "</font></pre>";
    else if (flags & 0x10)
        h += body;
    else
        h += "<p><font size=" + size + ">" + NewsBodyLines(body) + "</font></p>";
    h += "<hr size=1><center><iframe width=580 height=120 src=\"" + EscapeHtml(Utf8ToGbk(tail)) +
         "\" frameborder=0 scrolling=no></iframe></center>";
    return GbkToUtf8(h);
}

void CNewsAdRotation::Setup(const std::string& head1, const std::string& tail1, const std::string& head2,
                            const std::string& tail2, int count2, std::time_t now)
{
    m_strHead[0] = head1;
    m_strTail[0] = tail1;
    m_strHead[1] = head2;
    m_strTail[1] = tail2;
    m_nCount[0] = 10;
    m_nCount[1] = std::clamp(count2, 0, 25);
    m_nCounter[0] = static_cast<int>(now % 10);
    m_nCounter[1] = 0;
    m_nTurn = 0;
}

std::string CNewsAdRotation::WithDigit(const std::string& path, int counter)
{
    const std::size_t dot = path.rfind(".htm");
    if (dot == std::string::npos || dot == 0 || path[dot - 1] != '0' || counter == 10)
        return path;
    std::string s = path;
    // Counters 0 to 9 become a digit and 11 to 25 become 'a' to 'o'. For example, counter 12 makes
    // "x0.htm" into "xb.htm". Counter 10 and paths without a '0' before ".htm" are returned
    // unchanged.
    s[dot - 1] = counter < 10 ? static_cast<char>('0' + counter) : static_cast<char>('a' + counter - 11);
    return s;
}

void CNewsAdRotation::Next(std::string& head, std::string& tail)
{
    // The turn flips on every call, but the second pair is used only when its count is not 0. With
    // count 0, every page takes pair 0.
    const int pair = m_nCount[1] != 0 ? m_nTurn : 0;
    m_nTurn ^= 1;
    head = WithDigit(m_strHead[pair], m_nCounter[pair]);
    tail = WithDigit(m_strTail[pair], m_nCounter[pair]);
    if (++m_nCounter[pair] >= m_nCount[pair])
        m_nCounter[pair] = 0;
}
