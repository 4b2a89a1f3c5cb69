/*
 * Holds the built-in formula functions as one static array and answers lookups on it: the whole
 * array with its count, the entry for a name, and the first name of an id. Lookups scan linearly
 * in array order, so where two entries share an id (IF and IFF at 2300) the earlier one, IF, is
 * found by id. Each entry gives the least and greatest argument counts; they are equal except for
 * STICKLINE (3 to 5) and PARTLINE (3 to 15). IFF carries null usage and explanation and is skipped
 * when the explanation file is built.
 */
#include "formula/FunctionTable.h"

#include <cstring>

namespace {

// name, id, argument counts, how it is called and what it does (the explanation file of the
// insert-function dialog is written from these)
const FORMULAFUNCTION g_aFunctions[] = {
    {"MA", 2100, 2, 2, "MA(X,N)", "简单移动平均: X在N个周期内的算术平均。\n例: MA(CLOSE,5) 为5周期收盘价均线。"},
    {"EMA", 2101, 2, 2, "EMA(X,N)",
     "指数移动平均: Y=Y'+(X-Y')*2/(N+1),以前N个周期的简单平均起算。\n例: EMA(CLOSE,12)。"},
    {"EXPMEMA", 2103, 2, 2, "EXPMEMA(X,N)", "平滑累加: 按SUM的方式求X在N个周期内的累加和。"},
    {"SMA", 2104, 3, 3, "SMA(X,N,M)", "扩展移动平均: Y=(M*X+(N-M)*Y')/N,M小于N。\n例: SMA(CLOSE,9,1)。"},
    {"MEMA", 2105, 2, 2, "MEMA(X,N)", "平滑移动平均: 相当于SMA(X,N,1),以前N个周期的简单平均起算。"},
    {"REF", 2106, 2, 2, "REF(X,N)",
     "向前引用: N个周期前的X值,不足N个周期时取第一个周期的值。\n例: REF(CLOSE,1) 为前一周期收盘价。"},
    {"EXPMA", 2107, 2, 2, "EXPMA(X,N)", "指数平滑移动平均: Y=Y'+2*(X-Y')/(N+1)。\n例: EXPMA(CLOSE,12)。"},
    {"SUM", 2120, 2, 2, "SUM(X,N)", "求和: X在N个周期内的总和,N为0时从第一个有效周期累加。\n例: SUM(VOL,10)。"},
    {"COUNT", 2121, 2, 2, "COUNT(X,N)",
     "统计次数: N个周期内X不为0的周期数,N为0时从第一个周期算起。\n例: COUNT(CLOSE>OPEN,20)。"},
    {"HHV", 2122, 2, 2, "HHV(X,N)", "最高值: X在N个周期内的最高值,N为0时从第一个周期算起。\n例: HHV(HIGH,30)。"},
    {"LLV", 2123, 2, 2, "LLV(X,N)", "最低值: X在N个周期内的最低值,N为0时从第一个周期算起。\n例: LLV(LOW,30)。"},
    {"HHVBARS", 2124, 2, 2, "HHVBARS(X,N)", "最高值距离: N个周期内X最高值到当前的周期数,相同时取最早的一个。"},
    {"LLVBARS", 2125, 2, 2, "LLVBARS(X,N)", "最低值距离: N个周期内X最低值到当前的周期数,相同时取最早的一个。"},
    {"SAR", 2126, 3, 3, "SAR(N,S,M)", "抛物转向: N为计算周期,S为步长,M为极值。\n例: SAR(10,2,20)。"},
    {"BACKSET", 2128, 2, 2, "BACKSET(X,N)", "向前赋值: X成立时,将当前及之前共N个周期的值设为1。"},
    {"AVEDEV", 2161, 2, 2, "AVEDEV(X,N)", "平均绝对偏差: X在N个周期内与其平均值之差的绝对值的平均。"},
    {"DEVSQ", 2162, 2, 2, "DEVSQ(X,N)", "偏差平方和: X在N个周期内与其平均值之差的平方和。"},
    {"VARP", 2163, 2, 2, "VARP(X,N)", "总体方差: 偏差平方和除以N。"},
    {"VAR", 2164, 2, 2, "VAR(X,N)", "样本方差: 偏差平方和除以N-1。"},
    {"STDP", 2165, 2, 2, "STDP(X,N)", "总体标准差: 总体方差的平方根。"},
    {"STD", 2166, 2, 2, "STD(X,N)", "样本标准差: 样本方差的平方根。\n例: STD(CLOSE,20)。"},
    {"FORCAST", 2167, 2, 2, "FORCAST(X,N)", "线性回归预测值: 以N个周期的X作最小二乘回归,求下一周期的值。"},
    {"SLOPE", 2168, 2, 2, "SLOPE(X,N)", "线性回归斜率: 以N个周期的X作最小二乘回归的斜率。"},
    {"DMA", 2171, 2, 2, "DMA(X,A)", "动态移动平均: Y=A*X+(1-A)*Y',A须大于-1小于1。"},
    {"WINNER", 2172, 1, 1, "WINNER(X)", "获利盘比例: 价格X以下的成交量占总股本的比例,需要财务数据。"},
    {"COST", 2173, 1, 1, "COST(X)", "成本分布: 有X%的成交量在该价格以下,需要财务数据。"},
    {"BARSCOUNT", 2181, 1, 1, "BARSCOUNT(X)", "有效周期数: 从第一个有效数据起到当前的周期数。"},
    {"SUMBARS", 2182, 2, 2, "SUMBARS(X,A)", "累加周期: X向前累加到不小于A时所经过的周期数。"},
    {"FILTER", 2183, 2, 2, "FILTER(X,N)", "信号过滤: X成立后,其后N个周期内的信号不再成立。"},
    {"REFDATE", 2184, 2, 2, "REFDATE(X,D)", "指定日期: 取X在日期D的值(当前取当前周期的值)。"},
    {"BARSLAST", 2185, 1, 1, "BARSLAST(X)", "上次成立: 上一次X成立到当前的周期数,当前成立为1。"},
    {"BARSSINCE", 2186, 1, 1, "BARSSINCE(X)", "首次成立: 第一次X成立到当前的周期数。"},
    {"BARSLASTCOUNT", 2187, 1, 1, "BARSLASTCOUNT(X)", "连续成立次数: 本系统不计算此函数,结果为0。"},
    {"ZIG", 2188, 2, 2, "ZIG(K,N)",
     "之字转向: 价格K变化超过N%时转向。K为0至3时依次为开盘、最高、最低、收盘。\n例: ZIG(3,10)。"},
    {"PEAK", 2189, 3, 3, "PEAK(K,N,M)", "波峰值: 之字转向ZIG(K,N)前第M个波峰的值。"},
    {"PEAKBARS", 2190, 3, 3, "PEAKBARS(K,N,M)", "波峰位置: 之字转向ZIG(K,N)前第M个波峰到当前的周期数。"},
    {"TROUGH", 2191, 3, 3, "TROUGH(K,N,M)", "波谷值: 之字转向ZIG(K,N)前第M个波谷的值。"},
    {"TROUGHBARS", 2192, 3, 3, "TROUGHBARS(K,N,M)", "波谷位置: 之字转向ZIG(K,N)前第M个波谷到当前的周期数。"},
    {"CROSS", 2200, 2, 2, "CROSS(A,B)", "上穿: A从下方穿过B时为1,否则为0。\n例: CROSS(MA(CLOSE,5),MA(CLOSE,10))。"},
    {"LONGCROSS", 2201, 3, 3, "LONGCROSS(A,B,N)", "维持后上穿: A在N个周期内都小于B,本周期从下方穿过B时为1。"},
    {"EXIST", 2202, 2, 2, "EXIST(X,N)", "曾经成立: N个周期内有X成立时为1。"},
    {"EVERY", 2203, 2, 2, "EVERY(X,N)", "一直成立: N个周期内X一直成立时为1。"},
    {"LAST", 2204, 3, 3, "LAST(X,A,B)", "持续成立: 前A个周期至前B个周期X一直成立时为1。"},
    {"UPNDAY", 2206, 2, 2, "UPNDAY(X,N)", "连涨: X连续N个周期上涨(不下跌)时为1。"},
    {"DOWNNDAY", 2207, 2, 2, "DOWNNDAY(X,N)", "连跌: X连续N个周期下跌(不上涨)时为1。"},
    {"RETRUN", 2208, 1, 1, "RETRUN(X)", "保留函数: 结果为无效值。"},
    {"IF", 2300, 3, 3, "IF(X,A,B)", "条件选择: X成立时取A,否则取B。IFF与IF相同。\n例: IF(CLOSE>OPEN,HIGH,LOW)。"},
    {"IFF", 2300, 3, 3, nullptr, nullptr},
    {"IFN", 2301, 3, 3, "IFN(X,A,B)", "条件反选: X成立时取B,否则取A。"},
    {"MAX", 2302, 2, 2, "MAX(A,B)", "较大值: A与B中较大的一个。"},
    {"MIN", 2303, 2, 2, "MIN(A,B)", "较小值: A与B中较小的一个。"},
    {"SIN", 2401, 1, 1, "SIN(X)", "正弦: X的正弦值(弧度)。"},
    {"COS", 2402, 1, 1, "COS(X)", "余弦: X的余弦值(弧度)。"},
    {"TAN", 2403, 1, 1, "TAN(X)", "正切: X的正切值(弧度)。"},
    {"ASIN", 2404, 1, 1, "ASIN(X)", "反正弦: X的反正弦值。"},
    {"ACOS", 2405, 1, 1, "ACOS(X)", "反余弦: X的反余弦值。"},
    {"ATAN", 2406, 1, 1, "ATAN(X)", "反正切: X的反正切值。"},
    {"EXP", 2407, 1, 1, "EXP(X)", "指数: e的X次方。"},
    {"LN", 2408, 1, 1, "LN(X)", "自然对数: 以e为底X的对数。"},
    {"LOG", 2409, 1, 1, "LOG(X)", "常用对数: 以10为底X的对数。"},
    {"ABS", 2410, 1, 1, "ABS(X)", "绝对值: X的绝对值。"},
    {"SQRT", 2411, 1, 1, "SQRT(X)", "平方根: X的平方根。"},
    {"POW", 2412, 2, 2, "POW(A,B)", "乘幂: A的B次方。"},
    {"DRAWTEXT", 2500, 3, 3, "DRAWTEXT(C,P,T)",
     "显示文字: 条件C成立时在价位P处显示文字T。\n例: DRAWTEXT(CROSS(C,MA(C,5)),L,'买')。"},
    {"DRAWICON", 2501, 3, 3, "DRAWICON(C,P,N)", "显示图标: 条件C成立时在价位P处显示第N号图标。"},
    {"STICKLINE", 2502, 3, 5, "STICKLINE(C,A,B,W,E)", "画柱线: 条件C成立时在A与B之间画柱线,W为宽度,E为0时实心。"},
    {"PARTLINE", 2503, 3, 15, "PARTLINE(X,C1,R1,...)", "分段画线: 按条件分段以不同颜色画X的线。"},
};

} // namespace

// The count comes from the array's size at compile time; pnCount may be null when only the pointer
// is wanted.
const FORMULAFUNCTION* GetFormulaFunctions(int* pnCount)
{
    if (pnCount)
        *pnCount = static_cast<int>(sizeof g_aFunctions / sizeof g_aFunctions[0]);
    // The array has static storage, so the pointer stays valid for the whole run; callers walk it
    // up to the returned count.
    return g_aFunctions;
}

// Compares the whole name with case: "ma" or "MA2" finds nothing and gives null.
const FORMULAFUNCTION* FindFormulaFunction(std::string_view name)
{
    // Every entry has a name and the names are distinct, so at most one entry can match.
    for (const auto& f : g_aFunctions)
        if (name == f.pszName)
            return &f;
    return nullptr;
}

// The first entry with the id wins: 2300 gives "IF", never "IFF". An id with no entry, such as
// FID_ZIGLAST (2199), gives null.
const char* FormulaFunctionName(WORD wId)
{
    for (const auto& f : g_aFunctions)
        if (f.wId == wId)
            return f.pszName;
    return nullptr;
}
