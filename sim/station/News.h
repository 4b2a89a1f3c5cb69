// The station's financial news: a seeded corpus of titles and texts in Chinese, published over
// time. Answers the title requests (the news counter after login, the supplement of a period) with
// title answers, pushes new titles, answers the text requests with the text scrambled in pieces,
// and the item-text requests of the information viewer.
#pragma once
#include "platform/core/Clock.h"
#include "platform/core/WinTypes.h"

#include <ctime>
#include <string>
#include <vector>

namespace sim {

class CSimNews {
public:
    struct Item {
        DWORD dwId = 0;
        DWORD dwTime = 0;
        WORD wType = 0;
        BYTE bFlags = 0;
        DWORD dwLocator = 0;
        WORD wLocator = 0;
        std::string strTitle; // GBK
        std::string strText;  // GBK
    };
    // count titles, one every half hour up to now; the newest `live` are published later by pushes
    explicit CSimNews(unsigned seed = 7, std::time_t now = ClockNow(), int count = 240, int live = 20);

    static bool Handles(WORD askType);
    // the answer to a news request (empty: none)
    std::string Answer(const std::string& request);
    // a push of the next n unpublished titles (empty when none is left)
    std::string PublishNext(int n = 1);

    const std::vector<Item>& Items() const { return m_aItems; }
    int Published() const { return m_nPublished; }
    const Item* FindId(DWORD id) const;
    // a title answer (0x0A01 / 0x0A02) of the items [first, last)
    std::string TitlesPacket(WORD askType, std::size_t first, std::size_t last) const;
    // the text of an information item as the viewer asks it (GBK)
    static std::string ItemText(const BYTE* key7, DWORD offset, WORD length, bool history);

private:
    std::string TextAnswer(const std::string& req, const Item* it) const;
    std::vector<Item> m_aItems;
    int m_nPublished = 0;
};

} // namespace sim
