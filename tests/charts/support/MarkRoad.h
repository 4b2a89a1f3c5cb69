// The user's road over an intraday trend's information marks: the first mark along the price plot's
// top band, its tip where the mouse rests on it (none below the band), the day's marks listed in the
// information viewer on a double click.
#pragma once
#include "app/InfoViewDlg.h"
#include "pages/FrameServices.h"
#include "platform/ui/MeasureDlg.h"
#include "tests/support/TestSupport.h"
#include "MouseEvents.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <functional>
#include <string>

// tipAt: the composite's mark tip at a point ("hh:mm text", empty none); marks: how many the day has;
// png: the tip's picture
inline void WalkMarks(CWnd* v, const CRect& inner, const std::function<std::string(int, int)>& tipAt, std::size_t marks,
                      const std::string& png)
{
    ASSERT_NE(FrameTip(), nullptr);
    const int y = inner.top + 4;
    int first = inner.left;
    while (first < inner.right && tipAt(first, y).empty())
        ++first;
    ASSERT_LT(first, inner.right) << "no mark along the price plot's top";
    int last = first;
    while (!tipAt(last + 1, y).empty() && tipAt(last + 1, y) == tipAt(first, y))
        ++last;
    // the mouse finds the mark over its whole icon, which is drawn about the middle of that span
    EXPECT_LE(last - first, 12);
    const int x = (first + last) / 2;
    const std::string tip = tipAt(x, y);

    MMove(v, CPoint(x, y), Qt::NoButton);
    ASSERT_TRUE(FrameTip()->IsShown());
    EXPECT_EQ(FrameTip()->m_nFlag, 16);
    EXPECT_EQ(FrameTip()->m_strTitle, tip.substr(0, 6)); // "hh:mm "
    EXPECT_NE(FrameTip()->m_strText.find("大单"), std::string::npos);
    QCoreApplication::processEvents();
    ASSERT_TRUE(bvtest::renderToPng(FrameTip()->GetWidget(), bvtest::screenFile(png)));
    // below the band: no mark, no tip
    MMove(v, CPoint(x, inner.top + 40), Qt::NoButton);
    EXPECT_FALSE(FrameTip()->IsShown());

    MMove(v, CPoint(x, y), Qt::NoButton);
    ASSERT_TRUE(FrameTip()->IsShown());
    MouseAt(v, QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, CPoint(x, y));
    MRelease(v, CPoint(x, y));
    ASSERT_NE(FrameInfoView(), nullptr);
    EXPECT_TRUE(FrameInfoView()->IsWindowVisible());
    EXPECT_EQ(FrameInfoView()->m_nView, CInfoViewDlg::VIEW_LIST);
    EXPECT_EQ(FrameInfoView()->m_bMode, 32); // the day's real-time items
    ASSERT_EQ(FrameInfoView()->m_aListItems.size(), marks);
    EXPECT_EQ(FrameInfoView()->m_nSelected, 0); // the first mark, the one under the mouse
    EXPECT_FALSE(FrameTip()->IsShown());
}
