#!/usr/bin/env python3
"""Holds every library to its link line: a source may include headers of its own library and of
the libraries it links directly, and every library it links must be included somewhere.
Windowless libraries must not reach the window layer or Qt Widgets/Gui, even through others.
The page folders, and the market-data service with the link below them, sit below the frame: none of
their libraries includes app/ or links bv_app, and the page test folders test them without the frame
(only the tests that include it link bv_app). The market-data service alone (market/) keeps the
request serial and the link's clock: no other source writes them or reads the old globals. The page folders
reach the market-data service and the program's stores through the services bundle a page was given, never
through the program-wide accessors; market/ and the trading engine (trading/) reach them through what they
were made with or handed.
Usage: scripts/check-layers <build dir>   (reads <build dir>/layers.txt written by CMake)

Each rule is a function over one library that returns its complaints; add a rule to RULES."""
import glob
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INCLUDE = re.compile(r'^[ \t\r\f\v]*#[ \t\r\f\v]*include[ \t\r\f\v]*([<"][^>"]+[>"])', re.M)
WINDOW_ONLY = ["bv_platform_ui", "Qt6::Widgets", "Qt6::Gui", "Qt6::PrintSupport"]


class Tree:
    """The libraries of layers.txt, their folders and link lines, and the sources each owns."""

    def __init__(self, layers):
        self.libs, self.kind, self.dir, self.deps, self.owner_of_dir = [], {}, {}, {}, {}
        with open(layers, encoding="utf-8") as f:
            for line in f:
                words = line.split()
                if not words:
                    continue
                name, kind, folder, deps = words[0], words[1], words[2], words[3:]
                self.libs.append(name)
                self.kind[name], self.dir[name], self.deps[name] = kind, folder, deps
                self.owner_of_dir[folder] = name
        self.qtinc = qt_include_root()
        self.qt_cache = {}

    def owner_of(self, path):
        """library owning a repository path, by the longest library folder above it"""
        d = os.path.dirname(path)
        while d not in (".", ""):
            if d in self.owner_of_dir:
                return self.owner_of_dir[d]
            d = os.path.dirname(d)
        return "-"

    def sources(self, lib):
        found = []
        for top, dirs, files in os.walk(self.dir[lib]):
            dirs.sort()
            for name in sorted(files):
                f = os.path.join(top, name)
                if name.endswith((".cpp", ".h")) and self.owner_of(f) == lib:
                    found.append(f)
        return found

    def qt_module(self, h):
        """Qt6::Module of a Qt header name, or - when it is none"""
        if h not in self.qt_cache:
            self.qt_cache[h] = self._qt_module(h)
        return self.qt_cache[h]

    def _qt_module(self, h):
        if h.startswith("Qt") and "/" in h:
            return "Qt6::" + h.split("/", 1)[0][2:]
        if h.startswith("Qt") and os.path.isdir(os.path.join(self.qtinc, h)):
            return "Qt6::" + h[2:]
        for m in sorted(glob.glob(os.path.join(self.qtinc, "Qt*/"))):
            if os.path.isfile(os.path.join(m, h)):
                return "Qt6::" + os.path.basename(m.rstrip("/"))[2:]
        return "-"

    def closure(self, lib):
        """every library reached through the link line, in the order they are met"""
        seen, todo = [], [lib]
        while todo:
            cur = todo.pop(0)
            for d in self.deps.get(cur, []):
                if d not in seen:
                    seen.append(d)
                    todo.append(d)
        return seen


def qt_include_root():
    for depth in ("*/QtCore", "*/*/QtCore", "*/*/*/QtCore"):
        hits = sorted(p for p in glob.glob(os.path.join("/usr/include", depth)) if os.path.isdir(p))
        if hits:
            return os.path.dirname(hits[0])
    return "/usr/include"


def includes(tree, lib):
    """(source, include as written) for every include of the library's own sources"""
    for f in tree.sources(lib):
        with open(f, encoding="utf-8", errors="replace") as src:
            text = src.read()
        for inc in INCLUDE.findall(text):
            yield f, inc


def includes_follow_links(tree, lib, used):
    """each include of a source names its own library or one it links"""
    out = []
    for f, inc in includes(tree, lib):
        h = inc[1:-1]
        if inc[0] == '"':
            if not os.path.isfile(h):
                continue  # a header next to the source, or a system one
            o = tree.owner_of(h)
            if o == "-":
                out.append(f"{f}: includes {h}, which belongs to no library")
                continue
            if o == lib:
                continue
            used.add(o)
            if o not in tree.deps[lib]:
                out.append(f"{f}: includes {h} of {o}, which {lib} does not link")
        elif inc.startswith("<Q"):
            m = tree.qt_module(h)
            if m == "-":
                continue
            used.add(m)
            if m not in tree.deps[lib]:
                out.append(f"{f}: includes <{h}> of {m}, which {lib} does not link")
    return out


def links_are_used(tree, lib, used):
    """every library and Qt module on the link line is included somewhere"""
    return [f"{lib} links {d}, but none of its sources includes it" for d in tree.deps[lib]
            if (d.startswith("bv_") or d.startswith("Qt6::")) and d not in used]


def windowless_stays_windowless(tree, lib, used):
    if tree.kind[lib] != "windowless":
        return []
    reach = tree.closure(lib)
    print(f"windowless {lib} links: " + "".join(d + " " for d in reach))
    return [f"{lib} is windowless but reaches {bad}" for bad in WINDOW_ONLY if bad in reach]


PAGE_DIRS = ("pages", "quotes", "charts", "trading/ui", "formula/ui")


# the quote route below the pages: the communication library, the market-data service and the pages'
# windowless core; like the pages, they never reach up to the frame
SERVICE_DIRS = ("comm", "market", "pages/core")


def is_page_dir(folder):
    return any(folder == d or folder.startswith(d + "/") for d in PAGE_DIRS + SERVICE_DIRS)


def pages_stay_below_the_frame(tree, lib, used):
    """the page and window folders reach the frame only through pages/FrameServices.h; the market-data
    service and the link below them not at all"""
    if not is_page_dir(tree.dir[lib]):
        return []
    out = []
    for f, inc in includes(tree, lib):
        h = inc[1:-1]
        if inc[0] == '"' and os.path.isfile(h) and tree.owner_of(h) == "bv_app":
            way = ("quote data flows down from here, never up through the frame"
                   if tree.dir[lib] in SERVICE_DIRS else "reach it through pages/FrameServices.h")
            out.append(f"{f}: includes {h} of the frame (app/), which sits above the pages; {way}")
    if "bv_app" in tree.closure(lib):
        out.append(f"{lib} is a page library but links bv_app, the frame above it")
    return out


# the old globals of the serial and the clock, and the clock's setter, which only the link calls
SERVICE_STATE = re.compile(r"\b(g_wReqSerial|g_tmNow)\b|MarketData\(\)\s*\.\s*SetNow\b")


def serial_and_clock_stay_in_the_service(tree, lib, used):
    """only the market-data service writes the request serial and the link's clock"""
    if tree.dir[lib] == "market":
        return []
    out = []
    for f in tree.sources(lib):
        with open(f, encoding="utf-8", errors="replace") as src:
            for n, line in enumerate(src, 1):
                code = line.split("//", 1)[0]
                if SERVICE_STATE.search(code):
                    out.append(f"{f}:{n}: the request serial and the link's clock belong to the market-data "
                               "service (market/MarketData.h): take a serial with MarketData().NextRequestSerial() "
                               "and the time with MarketData().Now()")
    return out


# The program-wide accessors of the market-data service and the stores a page's bundle holds
# (pages/PageServices.h), with the files that own each: an owner names its own accessor, the bundle's
# file names them all (a bundle given nothing holds the program's); nothing else in the page folders does.
PROGRAM_ACCESSORS = {
    "MarketData": ("market/MarketData.h", "market/MarketData.cpp"),
    "Securities": ("market/MarketData.h",),
    "PageDisplay": ("pages/core/DisplaySettings.h",),
    "FrameServices": ("pages/FrameServices.h", "pages/FrameServices.cpp"),
    "ProgramPaths": ("pages/core/ProgramPaths.h", "pages/core/ProgramPaths.cpp"),
    "SysControl": ("pages/SysControl.h", "pages/SysControl.cpp"),
    "MenuSet": ("pages/Menus.h", "pages/Menus.cpp"),
    "ColumnDefs": ("market/ColumnDefs.h", "market/ColumnDefs.cpp"),
    "NewsData": ("pages/core/NewsStore.h", "pages/core/NewsStore.cpp"),
    "TechDrawPool": ("pages/core/TechDrawPool.h", "pages/core/TechDrawPool.cpp"),
    "FrameTables": ("pages/MainFrameFiles.h", "pages/MainFrameFiles.cpp"),
    "StatusBarQuotes": ("market/StatusBarQuotes.h", "market/StatusBarQuotes.cpp"),
}
BUNDLE_FILES = ("pages/PageServices.h", "pages/PageServices.cpp")
BUNDLE_DIRS = ("pages", "quotes", "charts", "trading/ui", "formula/ui")
# a call or a naming of the free function: not a member (after . -> or a class's ::), maybe the global ::
ACCESSOR_CALL = re.compile(r"(?:(?<![\w.>:])|(?<![\w>:])::)(" + "|".join(PROGRAM_ACCESSORS) + r")\s*\(\s*\)")
COMMENTS_AND_STRINGS = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)


def in_bundle_dirs(folder):
    return any(folder == d or folder.startswith(d + "/") for d in BUNDLE_DIRS)


def blank_out(match):
    """a comment or a literal as spaces, its line breaks kept"""
    return "".join(c if c == "\n" else " " for c in match.group(0))


def code_of(f):
    """a source's text with its comments and literals blanked, lines where they were"""
    with open(f, encoding="utf-8", errors="replace") as src:
        return COMMENTS_AND_STRINGS.sub(blank_out, src.read())


def line_of(code, at):
    return code.count("\n", 0, at) + 1


def calls_in_page_folders(tree, lib, call, allowed, say):
    """each call a page-folder source makes that it may not: "file:line: " and what say() tells of it"""
    if not in_bundle_dirs(tree.dir[lib]):
        return []
    out = []
    for f in tree.sources(lib):
        code = code_of(f)
        for m in call.finditer(code):
            if not allowed(f, m):
                out.append(f"{f}:{line_of(code, m.start())}: {say(m)}")
    return out


def pages_reach_services_through_their_bundle(tree, lib, used):
    """the page folders call no program-wide accessor of the market-data service or a page's stores"""
    return calls_in_page_folders(
        tree, lib, ACCESSOR_CALL, lambda f, m: f in BUNDLE_FILES or f in PROGRAM_ACCESSORS[m.group(1)],
        lambda m: f"calls the program-wide {m.group(1)}(): a page, its panels and the windows it opens reach the "
                  "services of the bundle they were given (Services(), pages/PageServices.h); a helper without a "
                  "page takes what it reads as a parameter")


# The colours of the program's table (pages/SysControl.h): a page folder reads a colour through the bundle
# it was given (Services().Color(id)), its one door; the free function is the program's assembly's and the
# tests'. A program-wide colour hook (PageColor(), gone with the page style's colour) is a second door.
COLOR_OWNERS = ("pages/SysControl.h", "pages/SysControl.cpp")
COLOR_CALL = re.compile(r"(?:(?<![\w.>:])|(?<![\w>:])::)(SysCtrlGetColor|PageColor)\s*\(")


def pages_read_colours_through_their_bundle(tree, lib, used):
    """the page folders read the colour table through the bundle they were given"""
    return calls_in_page_folders(
        tree, lib, COLOR_CALL, lambda f, m: f in COLOR_OWNERS and m.group(1) == "SysCtrlGetColor",
        lambda m: f"calls the program-wide {m.group(1)}(): a page, its panels and the windows it opens read a "
                  "colour through the bundle they were given (Services().Color(id))")


# The lookups of the security tables (market/StockTables.h) that read the program's tables when given no
# views. A page folder names the tables it reads: it calls the form that takes the views first (a page's
# Services().Securities(), the views a push hands down, a context's pViews).
VIEWLESS_LOOKUPS = (
    "BarIndexToMinute", "FindQhProduct", "FindSecurityByCode", "FindSecurityIndex", "FindSecurityRecord",
    "FindStockRecord", "GetCodeExchangeInfo", "GetCodeExchangeInfoEx", "GetContractExchangeInfo",
    "GetIndexSecurityForBoard", "GetKeyExchangeInfo", "GetMarketIndexRecord", "GetMarketSessionTable",
    "GetSecurityPageKind", "GetSecurityPageKindByCode", "GetSessionWordA", "GetSessionWordB",
    "GetStockByHandle", "GetStockByNumber", "GetStockDisplayName", "GetStockIndex", "GetStockRefValue",
    "GetTypeFirstIndex", "IsStockKeyStale", "MinuteToBarIndex", "RefreshStockKeys",
    "ResolveRelativeContract", "SearchStockKey", "BindQuoteRefs",
)
# the header of the forms without views, for the program's assembly and tests (and its own library)
PROGRAM_LOOKUPS = "program/ProgramLookups.h"
PROGRAM_LOOKUPS_USERS = ("bv_app", "bv_program")
# a function of the same name over another table: the frame's trading times (pages/MainFrameFiles.h)
NAMESAKES = {"pages/MainFrameFiles.h": ("MinuteToBarIndex",), "pages/MainFrameFiles.cpp": ("MinuteToBarIndex",)}
LOOKUP_CALL = re.compile(r"(?:(?<![\w.>:])|(?<![\w>:])::)(" + "|".join(VIEWLESS_LOOKUPS) + r")\s*\(")
# the first argument of a views form: the views by a name that says so, or a bundle's Securities()
VIEWS_ARGUMENT = re.compile(r"\s*[*&]?(?:[\w.>-]|\(\))*(?:[Vv]iews\w*|Securities\(\))\s*[,)]")


def page_lookups_name_their_tables(tree, lib, used):
    """the page folders look securities up in the tables they were handed, not the program's"""
    out = [f"{f}: includes {PROGRAM_LOOKUPS}, the lookups over the program's tables, which only the program's "
           "assembly and tests use: include market/StockTables.h and pass views"
           for f, inc in includes(tree, lib) if inc == f'"{PROGRAM_LOOKUPS}"' and lib not in PROGRAM_LOOKUPS_USERS]
    if not in_bundle_dirs(tree.dir[lib]):
        return out
    for f in tree.sources(lib):
        code = code_of(f)
        calls = [m for m in LOOKUP_CALL.finditer(code)
                 if not VIEWS_ARGUMENT.match(code, m.end()) and m.group(1) not in NAMESAKES.get(f, ())]
        for m in calls:
            n = line_of(code, m.start())
            out.append(f"{f}:{n}: {m.group(1)}() without views reads the program's tables: pass the views of "
                       "the page's bundle (Services().Securities()) or those a push handed down")
    return out


# The market-data service's own folder: the link, the init-data handler, the care list and the rest are made
# with the service they serve (a constructor argument from the program's assembly, or a test's) or are handed
# it, its views or the stores they read as parameters, and reach them through that alone. Only an
# accessor's own declaration and definition name it there. The trading engine's folder likewise: its view of
# the market side is made with the service, and its helpers are handed the service or views they read (its
# windows, trading/ui, read the bundle they were given, above).
MARKET_DIR = "market"
TRADING_DIR = "trading"
MADE_WITH_THE_SERVICE = (MARKET_DIR, TRADING_DIR)
# the return type before an accessor's name, then "()" and its body or the end of its declaration
ACCESSOR_DECLARED = (re.compile(r"\w\s*&\s*(?:::\s*)?$"), re.compile(r"\s*\(\s*\)\s*(?:const\s*)?([{;])"))


def declarations_and_bodies(code, m):
    """the span an accessor's declaration or definition at m covers (its body included), else None"""
    head = code[max(0, m.start() - 200):m.start()]
    if not ACCESSOR_DECLARED[0].search(head) or re.search(r"\breturn\s*&\s*(?:::\s*)?$", head):
        return None
    tail = ACCESSOR_DECLARED[1].match(code, m.end(1))
    if not tail:
        return None
    if tail.group(1) == ";":
        return m.start(), tail.end()
    depth, i = 0, tail.end() - 1
    while i < len(code):
        depth += {"{": 1, "}": -1}.get(code[i], 0)
        if depth == 0:
            return m.start(), i + 1
        i += 1
    return m.start(), len(code)


def market_uses_the_service_it_was_given(tree, lib, used):
    """market/ and trading/ call no program-wide accessor; market/ includes no form over the program's tables"""
    folder = tree.dir[lib]
    if folder not in MADE_WITH_THE_SERVICE:
        return []
    out = [f"{f}: includes {PROGRAM_LOOKUPS}: market/ looks up in the tables of the service or views it was "
           "given" for f, inc in includes(tree, lib) if folder == MARKET_DIR and inc == f'"{PROGRAM_LOOKUPS}"']
    for f in tree.sources(lib):
        code = code_of(f)
        own_end = -1
        for m in ACCESSOR_CALL.finditer(code):
            if m.start() < own_end:
                continue  # inside an accessor's own definition
            span = declarations_and_bodies(code, m)
            if span:
                own_end = span[1]
                continue
            n = line_of(code, m.start())
            out.append(f"{f}:{n}: calls the program-wide {m.group(1)}(): {folder}/ uses the service it was made "
                       "with or handed (a constructor argument, a parameter)")
    return out


RULES = [includes_follow_links, links_are_used, windowless_stays_windowless, pages_stay_below_the_frame,
         serial_and_clock_stay_in_the_service, pages_reach_services_through_their_bundle,
         pages_read_colours_through_their_bundle,
         page_lookups_name_their_tables, market_uses_the_service_it_was_given]

# the test folders of the page libraries
PAGE_TEST_DIRS = ("pages", "quotes", "charts", "tradeui", "formulaui")


def page_tests_stay_below_the_frame(build):
    """a page folder's tests link its library: the whole program only for the tests that need the frame"""
    out = []
    path = os.path.join(build, "test_layers.txt")
    if not os.path.isfile(path):
        return out
    with open(path, encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if parts and parts[0] in PAGE_TEST_DIRS and "bv_app" in parts[1:]:
                out.append(f"tests/{parts[0]} links bv_app for every test: link it to the tests that use the "
                           "assembled frame (bv_tests_by_include) and host the others under FrameStandIn")
    return out


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build/asan")
    layers = os.path.join(build, "layers.txt")
    if not os.path.isfile(layers):
        print(f"check-layers: {layers} missing (configure first)")
        return 2
    tree = Tree(layers)
    os.chdir(ROOT)
    status = 0
    for lib in tree.libs:
        used = set()
        for rule in RULES:
            for complaint in rule(tree, lib, used):
                print(complaint)
                status = 1
    for complaint in page_tests_stay_below_the_frame(build):
        print(complaint)
        status = 1
    print("check-layers: every include is covered by its library's link line" if status == 0
          else "check-layers: FAILED")
    return status


if __name__ == "__main__":
    sys.exit(main())
