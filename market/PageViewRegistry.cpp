/*
 * Keeps the registered tokens in a list beside the token table: a token counts as live only while
 * listed, so delivery checks the list before resolving the token.
 */
#include "market/PageViewRegistry.h"

#include "comm/BvComm.h"
#include "platform/core/Token.h"

#include <algorithm>

namespace {

std::vector<TOKEN32>& Live()
{
    // A function-local static, built on first use whatever the order in which files are
    // initialised.
    static std::vector<TOKEN32> v;
    return v;
}

} // namespace

TOKEN32 RegisterPageView(IPageAnswerSink* view)
{
    if (!view)
        return 0;
    TOKEN32 t = TokenRegister(view, TokenKind::View);
    Live().push_back(t);
    return t;
}

void UnregisterPageView(TOKEN32 token)
{
    if (!token)
        return;
    auto& v = Live();
    auto it = std::find(v.begin(), v.end(), token);
    if (it == v.end())
        return;
    // Unknown or already removed tokens return above, so each token is released once.
    v.erase(it);
    TokenRelease(token);
}

bool IsPageViewAlive(TOKEN32 token)
{
    const auto& v = Live();
    return token && std::find(v.begin(), v.end(), token) != v.end();
}

bool DeliverToPageView(TOKEN32 token, const CBvEvent& ev)
{
    if (!IsPageViewAlive(token))
        return false;
    auto* sink = TokenLookupAs<IPageAnswerSink>(token, TokenKind::View);
    if (!sink)
        return false;
    sink->OnPageAnswer(ev);
    return true;
}

// Returns a copy, so a caller may unregister views while walking it.
std::vector<TOKEN32> LivePageViews() { return Live(); }
