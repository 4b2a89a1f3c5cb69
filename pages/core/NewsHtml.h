// The page the information viewer shows for a news text: head and tail frames, the title once,
// the body as plain lines, preformatted or as the station's own HTML. Server text is escaped
// before it goes into the page (the looks stay the same); only the HTML flag puts markup through,
// and the viewer renders it without scripts or remote loads.
#pragma once
#include "platform/core/WinTypes.h"

#include <ctime>
#include <string>

struct NewsHtmlLook {
    int nHeading = 3;  // h1..h6
    int nBodySize = 3; // <font size=...>
};

// caption and text are GBK; head and tail are the frame sources (UTF-8 paths); the result is UTF-8
std::string BuildNewsHtml(const std::string& caption, const std::string& text, BYTE flags, const std::string& head,
                          const std::string& tail, const NewsHtmlLook& look);
// the body of a flag-0 text alone (GBK in, GBK out): lines joined with "<br>", blanks kept visible
std::string NewsBodyLines(const std::string& text);
// & < > " as entities
std::string EscapeHtml(const std::string& s);
// the font command n (1..6): heading n, body size 7 - n
NewsHtmlLook NewsLookForSize(int n);

// The frame sources of successive news pages: the program's ten head/tail files, alternating with
// the [AdQhgs] pair when its count is not 0. The digit before ".htm" is the pair's counter.
class CNewsAdRotation {
public:
    void Setup(const std::string& head1, const std::string& tail1, const std::string& head2, const std::string& tail2,
               int count2, std::time_t now);
    // the sources of the next page
    void Next(std::string& head, std::string& tail);

private:
    static std::string WithDigit(const std::string& path, int counter);
    std::string m_strHead[2], m_strTail[2];
    int m_nCount[2] = {10, 0};
    int m_nCounter[2] = {0, 0};
    int m_nTurn = 0;
};
