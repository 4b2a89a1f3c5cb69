/*
 * Turns the one-character codes of an option self-close record into the texts of the self-close
 * list, and builds one row of that list. Each mapper falls back on a default text for a code it
 * does not list, so any byte yields a printable row.
 */
#include "trading/SelfClose.h"

#include "trading/TradeRecords.h"

const char* HedgeFlagText(char c)
{
    switch (c) {
    case '2':
        return "套利";
    case '3':
        return "套保";
    case '5':
        return "做市";
    default:
        // Any hedge code other than '2', '3' or '5' shows this default text, including a zero
        // byte.
        return "投机";
    }
}

const char* SelfCloseFlagText(char c)
{
    switch (c) {
    case '1':
        return "期权自对冲";
    case '2':
        return "做市商留仓";
    case '3':
        return "履约后期货";
    default:
        return "未知";
    }
}

const char* SubmitStatusText(char c)
{
    static const char* const kTexts[] = {"已经提交", "撤单提交", "修改提交", "已经接受",
                                         "报单拒绝", "撤单拒绝", "改单拒绝"};
    // Codes '0' to '6' index the seven texts in order; any other character gives the unknown text.
    return c >= '0' && c <= '6' ? kTexts[c - '0'] : "未知";
}

const char* ExecResultShortText(char c)
{
    switch (c) {
    case '0':
        return "执行成功";
    case '1':
        return "持仓不够";
    case '2':
        return "资金不够";
    case '3':
        return "会员有误";
    case '4':
        return "客户有误";
    case '6':
        return "合约有误";
    case '7':
        return "无权限";
    case '8':
        return "不合理量";
    case '9':
        return "史成交少";
    // Besides the digits, only 'c' and 'n' have texts; '5' and every other code fall to the
    // unknown text.
    case 'c':
        return "已经取消";
    case 'n':
        return "没有执行";
    default:
        return "未知";
    }
}

std::vector<std::string> SelfCloseRowTexts(const SELFCLOSE& s)
{
    const int32_t volume = s.nVolume;
    return {FieldText(s.szCode),
            std::to_string(volume),
            HedgeFlagText(s.cHedge),
            SelfCloseFlagText(s.cSelfClose),
            SubmitStatusText(s.cSubmitStatus),
            ExecResultShortText(s.cResult),
            FieldText(s.szInsertTime),
            FieldText(s.szCancelTime)};
}
