#include "platform/ui/Splitter.h"

#include <QList>
#include <QPointer>
#include <QSplitter>
#include <QTimer>

IMPLEMENT_DYNAMIC(CSplitterWnd, CWnd)

CSplitterWnd::~CSplitterWnd() = default;

namespace {
QSplitter* Box(QWidget* w) { return qobject_cast<QSplitter*>(w); }
} // namespace

QWidget* CSplitterWnd::CreateWidget(QWidget* pParentWidget, DWORD)
{
    auto* s = new QSplitter(m_bRows ? Qt::Vertical : Qt::Horizontal, pParentWidget);
    s->setHandleWidth(m_cxSplitterGap);
    // a pane is never squeezed away by a bar; removing one is the tree's business
    s->setChildrenCollapsible(false);
    s->setOpaqueResize(true);
    return s;
}

BOOL CSplitterWnd::Create(CWnd* pParentWnd, bool bRows, DWORD dwStyle, UINT nID)
{
    m_bRows = bRows;
    return CWnd::Create(nullptr, nullptr, dwStyle, CRect(), pParentWnd, nID);
}

void CSplitterWnd::SetRowsLayout(bool bRows)
{
    m_bRows = bRows;
    if (QSplitter* s = Box(GetWidget()))
        s->setOrientation(bRows ? Qt::Vertical : Qt::Horizontal);
}

std::vector<int> CSplitterWnd::GetPaneSizes() const
{
    std::vector<int> out;
    if (QSplitter* s = Box(GetWidget()))
        for (int v : s->sizes())
            out.push_back(v);
    return out;
}

void CSplitterWnd::SetPaneSizes(const std::vector<int>& sizes)
{
    QSplitter* s = Box(GetWidget());
    if (!s)
        return;
    QList<int> l;
    for (int v : sizes)
        l.append(v);
    s->setSizes(l);
    s->refresh();
    // a child made just now joins the splitter when the loop next runs: the sizes hold for it then too
    QPointer<QSplitter> guard(s);
    QTimer::singleShot(0, s, [guard, l] {
        if (guard)
            guard->setSizes(l);
    });
}

void CSplitterWnd::RecalcLayout()
{
    if (QSplitter* s = Box(GetWidget()))
        s->refresh();
}

void CSplitterWnd::PlaceChild(CWnd* pChild, int index)
{
    QSplitter* s = Box(GetWidget());
    if (s && pChild && pChild->GetWidget())
        s->insertWidget(index, pChild->GetWidget());
    if (s)
        s->refresh();
}

int CSplitterWnd::GetPaneCount() const
{
    QSplitter* s = Box(GetWidget());
    return s ? s->count() : 0;
}
