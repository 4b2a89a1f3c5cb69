// The frame's settings files come from users, backups and other machines: any bytes must load without
// undefined behaviour, and what they load must stay within its bounds. The first byte picks the file
// (profile, "JyTime.cfg", "NightTrade.cfg", colour files, "Menu.Cfg"), the rest is its content.
#include "app/App.h"
#include "pages/MainFrameFiles.h"
#include "app/MenusFrame.h"
#include "pages/PageServices.h"
#include "pages/SysControl.h"
#include "comm/BvComm.h"
#include "market/CareList.h"
#include "market/MarketLink.h"
#include "market/StatusBarQuotes.h"
#include "platform/core/FileIO.h"
#include "platform/core/MsgBox.h"
#include "platform/ui/Menu.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

QTemporaryDir* g_pDir = nullptr;

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication app(*argc, *argv);
    g_pDir = new QTemporaryDir;
    setenv("BV_REGISTRY_FILE", (g_pDir->path() + "/registry.ini").toLocal8Bit().constData(), 1);
    QDir::setCurrent(g_pDir->path());
    BuildStartupPaths();
    // the font database is built once, at the first font made: on a fresh machine that is a scan of
    // every font (seconds under load), which must not count against the first input's time
    QFontDatabase::families();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 5) {
    case 0: { // the application profile: station list, pairs, proxy; the settings file's watched securities
        WriteFileAtomic("bvterm.ini", body);
        std::vector<WORD> partners = ReadStationPartners("bvterm.ini");
        Check(partners.size() <= static_cast<std::size_t>(kMaxStations));
        for (WORD p : partners)
            Check(p == 0xFFFF || p < partners.size());
        (void)ReadProxySet("bvterm.ini");
        WriteFileAtomic("duZezera.cfg", body);
        Check(LoadCarePz(StatusBarQuotes(), "duZezera.cfg") <= 3);
        std::memset(StatusBarQuotes().aStatusQuotes, 0, sizeof StatusBarQuotes().aStatusQuotes);
        break;
    }
    case 1: { // trading times
        WriteFileAtomic("JyTime.cfg", body);
        LoadTradeTimes("JyTime.cfg");
        Check(!FrameTables().aTradeTime.empty() && FrameTables().aNightTime.size() == 4);
        for (const TradeTimeRec& r : FrameTables().aTradeTime) {
            Check(RecU16(r, 1) <= 1440);
            Check(r[31] <= 10 && r[72] <= 7);
        }
        break;
    }
    case 2: { // night varieties
        WriteFileAtomic("NightTrade.cfg", body);
        LoadNightVarieties("NightTrade.cfg");
        Check(FrameTables().aNightVarieties.size() <= static_cast<std::size_t>(MAX_NIGHT_VARIETIES));
        for (const NightVarietyEntry& e : FrameTables().aNightVarieties)
            Check(e.bNightRec < 4);
        break;
    }
    case 3: { // the colour defaults and a scheme over them
        WriteFileAtomic("InitColor.cfg", body);
        WriteFileAtomic("scheme.clr", body);
        SysControl().Load(ProgramServices());
        LoadColorScheme("scheme.clr", ProgramServices());
        break;
    }
    default: { // the menus
        WriteFileAtomic("Menu.Cfg", body);
        WriteFileAtomic("BlkIdSys.cfg", body);
        RegisterFrameMenuResource();
        CMenu frame;
        Check(frame.LoadMenu(IDR_MAINFRAME));
        CMenuSet menus;
        menus.BuildMenus(ProgramPaths(), &frame);
        menus.FreeMenus(ProgramPaths());
        break;
    }
    }
    ClearPrompts(); // boxes the loaders showed were answered by their default button
    return 0;
}
