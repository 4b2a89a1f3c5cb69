/*
 * Support code for several small dialogs: strict whole-number parsing, setting or checking a
 * password, the three-button confirm box's buttons and result, and an editable list of order
 * program names with paths. It also covers the margin center login. Its fields are form-encoded,
 * turned back into pairs for a self-submitting HTML page, written to an owner-only temporary file,
 * and zeroed and removed after use. The list keeps m_paths aligned with m_names by index, even
 * when paths were never given.
 */
#include "trading/SmallDialogs.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool ParseWholeNumber(const std::string& text, long& value)
{
    std::size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t'))
        ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t'))
        --e;
    std::size_t i = b;
    if (i < e && (text[i] == '-' || text[i] == '+'))
        ++i;
    // Surrounding blanks are trimmed, one sign is allowed, and at most 10 digits are taken, so the
    // long long cannot overflow before the range check. Example: " -42 " gives -42, "2147483648"
    // fails the range check, and "12a" and "+" fail outright.
    if (i == e || e - i > 10)
        return false;
    long long v = 0;
    for (; i < e; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        v = v * 10 + (text[i] - '0');
    }
    if (text[b] == '-')
        v = -v;
    if (v < -2147483648LL || v > 2147483647LL)
        return false;
    value = static_cast<long>(v);
    return true;
}

bool PasswordDialogOk(bool checkMode, const std::string& typed, const std::string& confirm, std::string& target,
                      bool& matched, std::string& error)
{
    matched = false;
    if (checkMode) {
        // In check mode the call always returns true; matched alone says whether typed equals
        // target, and target is left unchanged.
        matched = typed == target;
        return true;
    }
    // In set mode a mismatch keeps the old target and returns false with the message.
    if (typed != confirm) {
        error = "两次密码输入不一致!";
        return false;
    }
    target = typed;
    matched = true;
    return true;
}

// The third and fourth buttons are shown only when their captions are non-empty.
CONFIRM3BUTTONS Confirm3Buttons(const std::string& c3, const std::string& c4) { return {!c3.empty(), !c4.empty()}; }

int Confirm3Result(int id)
{
    // Button ids 1, 3 and 4 map to 1, 2 and 4; every other id gives 0.
    switch (id) {
    case 1:
        return 1;
    case 3:
        return 2;
    case 4:
        return 4;
    default:
        return 0;
    }
}

std::string COrderProgList::ProposedName() const { return "网上交易程序" + std::to_string(m_names.size() + 1); }

int COrderProgList::Add(const std::string& name, const std::string& path)
{
    if (name.empty())
        return -1;
    m_names.push_back(name);
    // m_paths is trimmed or padded to one short of m_names before the push, so the new path lands
    // at the new name's index even if the two had drifted apart.
    m_paths.resize(m_names.size() - 1);
    m_paths.push_back(path);
    return static_cast<int>(m_names.size()) - 1;
}

bool COrderProgList::Modify(int i, const std::string& name, const std::string& path)
{
    if (name.empty() || i < 0 || static_cast<std::size_t>(i) >= m_names.size())
        return false;
    // m_paths is padded for names that never got a path, so the index write below stays in range.
    if (m_paths.size() < m_names.size())
        m_paths.resize(m_names.size());
    m_names[static_cast<std::size_t>(i)] = name;
    m_paths[static_cast<std::size_t>(i)] = path;
    return true;
}

int COrderProgList::Remove(int i)
{
    // An out-of-range index removes nothing and returns 0, or -1 for an empty list. Otherwise the
    // next selection is the same index if it is still valid, else 0; removing the last of three
    // selects 0.
    if (i < 0 || static_cast<std::size_t>(i) >= m_names.size())
        return m_names.empty() ? -1 : 0;
    m_names.erase(m_names.begin() + i);
    if (static_cast<std::size_t>(i) < m_paths.size())
        m_paths.erase(m_paths.begin() + i);
    if (m_names.empty())
        return -1;
    return static_cast<std::size_t>(i) < m_names.size() ? i : 0;
}

std::string FormUrlEncode(const std::string& v)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : v) {
        // Letters, digits and - . _ * pass unchanged, a space becomes '+', and any other byte
        // becomes %XX in upper-case hex; "a b&" becomes "a+b%26".
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '*') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string BuildMarginCenterForm(const std::string& companyId, const std::string& userId, int keyId,
                                  const std::string& token)
{
    return "companyID=" + FormUrlEncode(companyId) + "&userid=" + FormUrlEncode(userId) +
           "&keyid=" + std::to_string(keyId) + "&passwd=" + FormUrlEncode(token) +
           "&pcompinfo=BV&productinfo=VM&productversion=V3.80.0";
}

namespace {

std::string FormDecode(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            // A '%' not followed by two hex digits is kept as it stands.
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string HtmlEscape(const std::string& s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

std::vector<std::pair<std::string, std::string>> ParseForm(const std::string& form)
{
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t start = 0;
    // The <= lets the part after the last '&' be read. Empty parts are skipped, and a part without
    // '=' gets an empty value, so "a=1&&b" gives (a,1) and (b,"").
    while (start <= form.size()) {
        std::size_t end = form.find('&', start);
        if (end == std::string::npos)
            end = form.size();
        const std::string part = form.substr(start, end - start);
        if (!part.empty()) {
            const std::size_t eq = part.find('=');
            out.emplace_back(FormDecode(part.substr(0, eq)),
                             eq == std::string::npos ? std::string() : FormDecode(part.substr(eq + 1)));
        }
        start = end + 1;
    }
    return out;
}

std::string MarginCenterPostPage(const std::string& url, const std::string& form)
{
    // The body's onload posts the form at once. The url, names and values are HTML-escaped, so a
    // quote or angle bracket cannot end an attribute early.
    std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>保证金监管中心</title></head>\n"
                       "<body onload=\"document.forms[0].submit()\">\n<form method=\"post\" action=\"" +
                       HtmlEscape(url) + "\" enctype=\"application/x-www-form-urlencoded\">\n";
    for (const auto& f : ParseForm(form))
        page += "<input type=\"hidden\" name=\"" + HtmlEscape(f.first) + "\" value=\"" + HtmlEscape(f.second) + "\">\n";
    page += "<noscript><input type=\"submit\" value=\"登录\"></noscript>\n</form></body></html>\n";
    return page;
}

std::string WriteMarginCenterPage(const std::string& dir, const std::string& page)
{
    std::string path = (dir.empty() ? std::string(".") : dir) + "/bvmargin-XXXXXX.htm";
    std::vector<char> buf(path.begin(), path.end());
    buf.push_back(0);
    // mkstemps creates the file owner-only under a name nobody can predict
    const int fd = mkstemps(buf.data(), 4);
    if (fd < 0)
        return std::string();
    // The suffix length 4 keeps ".htm" out of the replaced X's; the mode is then set by descriptor
    // to owner read and write only.
    fchmod(fd, S_IRUSR | S_IWUSR);
    std::size_t done = 0;
    // write may take only part of the buffer, so the loop resumes at done. A failed or zero write
    // removes the half-written file and returns an empty path, as a failed create does.
    while (done < page.size()) {
        const ssize_t n = write(fd, page.data() + done, page.size() - done);
        if (n <= 0) {
            close(fd);
            unlink(buf.data());
            return std::string();
        }
        done += static_cast<std::size_t>(n);
    }
    close(fd);
    return std::string(buf.data());
}

void RemoveMarginCenterPage(const std::string& path)
{
    if (path.empty())
        return;
    // the token is overwritten before the name goes
    const int fd = open(path.c_str(), O_WRONLY);
    if (fd >= 0) {
        struct stat st {};
        // Zero bytes of the file's current size are written over it from the start. An empty file,
        // or a failed open or stat, goes straight to unlink.
        if (fstat(fd, &st) == 0 && st.st_size > 0) {
            const std::string zeros(static_cast<std::size_t>(st.st_size), '\0');
            if (write(fd, zeros.data(), zeros.size()) < 0) {
                // removed below either way
            }
        }
        close(fd);
    }
    unlink(path.c_str());
}

std::string BankAccountLine(const std::string& bankName, const std::string& number, bool dollar)
{
    std::string line = bankName;
    if (number.empty())
        return line;
    // the whole number never shows: enough of it to tell the accounts apart
    line += number.size() > 6 ? " ***" + number.substr(number.size() - 6) : " " + number;
    line += dollar ? " 美元" : " 人民币";
    return line;
}
