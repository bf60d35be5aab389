// Both languages throughout: every string id the program's code uses is in
// the string table with an English and a Japanese text, and the table holds
// the agreed English and Japanese texts.
//
// The ids in use are read from the sources when the test runs, so the list
// cannot fall behind the code. Every call that takes a string id
// (LoadString, HasString, ShowAppMessage, TemplateText) is found and its
// argument has to come out as numbers: a literal, a named constant, a choice
// between such, or one of the routes listed below. A route names the code that
// decides its ids, and that code has to be still in the function that makes
// the call (compared token by token, so that layout, line breaks and moves
// within the file do not matter). A call the test cannot follow fails it
// until it is resolved or listed as a route.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "windows/vocab/stringtable.h"

namespace {

namespace fs = std::filesystem;
using hwstrings::Language;

struct SourceFile {
    std::string path;  // relative to the source root, with '/'
    std::string code;  // comments blanked out, line breaks kept
};

// Comments and the insides of literals blanked to spaces, so that a call
// named in a comment or a text is not taken for code.
std::string WithoutComments(const std::string& text)
{
    std::string out = text;
    enum class State { Code, Line, Block, String, Char, Raw } state = State::Code;
    std::string rawEnd;
    for (size_t i = 0; i < out.size(); ++i) {
        const char c = out[i];
        const char next = i + 1 < out.size() ? out[i + 1] : '\0';
        switch (state) {
            case State::Code:
                if (c == '/' && next == '/') {
                    state = State::Line;
                    out[i] = ' ';
                } else if (c == '/' && next == '*') {
                    state = State::Block;
                    out[i] = out[i + 1] = ' ';
                    ++i;
                } else if (c == '"' && i > 0 && out[i - 1] == 'R') {
                    const size_t open = out.find('(', i);
                    if (open == std::string::npos) {
                        return out;
                    }
                    rawEnd = ")" + out.substr(i + 1, open - i - 1) + "\"";
                    state = State::Raw;
                    i = open;
                } else if (c == '"') {
                    state = State::String;
                } else if (c == '\'' &&
                           !(i > 0 && std::isxdigit(static_cast<unsigned char>(out[i - 1])))) {
                    state = State::Char;  // not a digit separator
                }
                break;
            case State::Line:
                if (c == '\n') {
                    state = State::Code;
                } else {
                    out[i] = ' ';
                }
                break;
            case State::Block:
                if (c == '*' && next == '/') {
                    out[i] = out[i + 1] = ' ';
                    ++i;
                    state = State::Code;
                } else if (c != '\n') {
                    out[i] = ' ';
                }
                break;
            case State::String:
            case State::Char:
                if (c == '\\') {
                    out[i] = ' ';
                    if (i + 1 < out.size() && out[i + 1] != '\n') {
                        out[++i] = ' ';
                    }
                } else if (c == (state == State::String ? '"' : '\'')) {
                    state = State::Code;
                } else if (c != '\n') {
                    out[i] = ' ';
                }
                break;
            case State::Raw:
                if (out.compare(i, rawEnd.size(), rawEnd) == 0) {
                    i += rawEnd.size() - 1;
                    state = State::Code;
                } else if (c != '\n') {
                    out[i] = ' ';
                }
                break;
        }
    }
    return out;
}

// The program's own sources: everything but the tests and build trees
// (wherever they are). The table's own files define the calls rather than
// use them.
std::vector<SourceFile> ReadSources()
{
    std::vector<SourceFile> out;
    const fs::path root(HUEWEAVE_SOURCE_DIR);
    for (const auto& top : fs::directory_iterator(root)) {
        const std::string name = top.path().filename().string();
        if (!top.is_directory() || name.starts_with('.') || name.starts_with("build") ||
            name == "tests") {
            continue;
        }
        if (fs::exists(top.path() / "CMakeCache.txt")) {
            continue;
        }
        for (auto it = fs::recursive_directory_iterator(top.path());
             it != fs::recursive_directory_iterator(); ++it) {
            const fs::directory_entry& e = *it;
            if (e.is_directory() && fs::exists(e.path() / "CMakeCache.txt")) {
                it.disable_recursion_pending();  // a build tree's generated code
                continue;
            }
            const std::string ext = e.path().extension().string();
            if (!e.is_regular_file() ||
                (ext != ".cpp" && ext != ".h" && ext != ".cc" && ext != ".hpp")) {
                continue;
            }
            const std::string rel = fs::relative(e.path(), root).generic_string();
            if (rel == "windows/vocab/stringtable.cpp" || rel == "windows/vocab/stringtable.h") {
                continue;
            }
            std::ifstream in(e.path(), std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            out.push_back({rel, WithoutComments(text.str())});
        }
    }
    std::sort(out.begin(), out.end(),
              [](const SourceFile& a, const SourceFile& b) { return a.path < b.path; });
    return out;
}

bool IsIdentChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

std::string Normalized(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!out.empty() && out.back() != ' ') {
                out += ' ';
            }
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    return out;
}

struct Call {
    size_t pos = 0;  // where the callee's name starts in the code
    int line = 0;
    std::vector<std::string> args;  // top-level arguments, whitespace normalised
};

// Every call of a function of that name in the code (qualified or through an
// object alike), with its arguments.
std::vector<Call> FindCalls(const SourceFile& file, const std::string& name)
{
    std::vector<Call> calls;
    const std::string& code = file.code;
    for (size_t pos = code.find(name); pos != std::string::npos; pos = code.find(name, pos + 1)) {
        if ((pos > 0 && IsIdentChar(code[pos - 1])) ||
            (pos + name.size() < code.size() && IsIdentChar(code[pos + name.size()]))) {
            continue;
        }
        size_t p = pos + name.size();
        while (p < code.size() && std::isspace(static_cast<unsigned char>(code[p]))) {
            ++p;
        }
        if (p >= code.size() || code[p] != '(') {
            continue;
        }
        Call call;
        call.pos = pos;
        call.line = 1 + static_cast<int>(std::count(
                            code.begin(), code.begin() + static_cast<std::ptrdiff_t>(pos), '\n'));
        std::string arg;
        int depth = 0;
        char quote = 0;
        for (++p; p < code.size(); ++p) {
            const char c = code[p];
            if (quote != 0) {
                arg += c;
                if (c == '\\' && p + 1 < code.size()) {
                    arg += code[++p];
                } else if (c == quote) {
                    quote = 0;
                }
                continue;
            }
            if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '(' || c == '{' || c == '[') {
                ++depth;
            } else if (c == ')' || c == '}' || c == ']') {
                if (depth == 0) {
                    break;
                }
                --depth;
            } else if (c == ',' && depth == 0) {
                call.args.push_back(Normalized(arg));
                arg.clear();
                continue;
            }
            arg += c;
        }
        call.args.push_back(Normalized(arg));
        calls.push_back(call);
    }
    return calls;
}

// A declaration or definition of the function rather than a call: its first
// "argument" is a parameter.
bool IsDeclaration(const Call& call)
{
    static const std::regex parameter(
        R"(^(const )?(UINT|unsigned|unsigned int|int|uint32_t)( \w+)?$)");
    return !call.args.empty() && std::regex_match(call.args[0], parameter);
}

std::string WithoutNamespace(std::string text)
{
    for (size_t p; (p = text.find("hwstrings::")) != std::string::npos;) {
        text.erase(p, 11);
    }
    return text;
}

const SourceFile* FindFile(const std::vector<SourceFile>& files, const std::string& path)
{
    for (const auto& f : files) {
        if (f.path == path) {
            return &f;
        }
    }
    return nullptr;
}

// The value a constant of that name is given in the file (an enumerator or
// a constexpr), when it is given exactly one. Plain variables do not count:
// a loop's counter is no constant.
std::optional<UINT> ConstantIn(const SourceFile* file, const std::string& name)
{
    if (file == nullptr) {
        return std::nullopt;
    }
    std::set<UINT> values;
    const auto collect = [&](const std::string& text, const std::regex& definition) {
        for (std::sregex_iterator it(text.begin(), text.end(), definition), end; it != end; ++it) {
            values.insert(static_cast<UINT>(std::stoul((*it)[1].str())));
        }
    };
    static const std::regex enumBody(R"(\benum\b[^{;]*\{([^}]*)\})");
    const std::regex enumerator("\\b" + name + "\\s*=\\s*(\\d+)[uU]?\\s*(?:,|$)");
    for (std::sregex_iterator it(file->code.begin(), file->code.end(), enumBody), end; it != end;
         ++it) {
        collect((*it)[1].str() + "\n", enumerator);
    }
    collect(file->code, std::regex("\\bconst(?:expr)?\\s+(?:[\\w:]+\\s+)+" + name +
                                   "\\s*=\\s*(\\d+)[uU]?\\s*;"));
    return values.size() == 1 ? std::optional<UINT>(*values.begin()) : std::nullopt;
}

// A named constant as the code at that place sees it: Class::NAME from the
// header that defines the class, NAME from the file itself or its header, or
// one of the named string or dialog ids every window shares.
std::optional<UINT> Constant(const std::vector<SourceFile>& files, const SourceFile& at,
                             const std::string& owner, const std::string& name)
{
    if (!owner.empty()) {
        const std::regex classDef("\\bclass\\s+" + owner + "\\b\\s*(final\\s*)?(:[^;{]*)?\\{");
        for (const auto& f : files) {
            if (f.path.ends_with(".h") && std::regex_search(f.code, classDef)) {
                return ConstantIn(&f, name);
            }
        }
        return std::nullopt;
    }
    if (auto v = ConstantIn(&at, name)) {
        return v;
    }
    const std::string stem = at.path.substr(0, at.path.rfind('.'));
    if (auto v = ConstantIn(FindFile(files, stem + ".h"), name)) {
        return v;
    }
    for (const auto& f : files) {
        if (f.path.ends_with("/stringids.h") || f.path.ends_with("/dialogids.h")) {
            if (auto v = ConstantIn(&f, name)) {
                return v;
            }
        }
    }
    return std::nullopt;
}

// Position of the ':' that answers a top-level '?', or npos.
size_t ChoiceColon(const std::string& e, size_t question)
{
    int depth = 0;
    for (size_t i = question + 1; i < e.size(); ++i) {
        const char c = e[i];
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (c == ':' && depth == 0) {
            const bool scope = (i + 1 < e.size() && e[i + 1] == ':') || e[i - 1] == ':';
            if (!scope) {
                return i;
            }
        }
    }
    return std::string::npos;
}

// The numbers an id expression stands for, when the test can tell them from
// the expression alone.
std::optional<std::set<UINT>> Resolve(const std::vector<SourceFile>& files, const SourceFile& at,
                                      const std::string& expression)
{
    const std::string e = Normalized(WithoutNamespace(expression));
    static const std::regex literal(R"(^(\d+)[uU]?$)");
    static const std::regex named(R"(^(?:(\w+)::)?(\w+)$)");
    std::smatch m;
    if (std::regex_match(e, m, literal)) {
        return std::set<UINT>{static_cast<UINT>(std::stoul(m[1].str()))};
    }
    int depth = 0;
    for (size_t i = 0; i < e.size(); ++i) {
        depth += e[i] == '(' ? 1 : e[i] == ')' ? -1 : 0;
        if (e[i] == '?' && depth == 0) {
            const size_t colon = ChoiceColon(e, i);
            if (colon == std::string::npos) {
                return std::nullopt;
            }
            auto a = Resolve(files, at, e.substr(i + 1, colon - i - 1));
            auto b = Resolve(files, at, e.substr(colon + 1));
            if (!a || !b) {
                return std::nullopt;
            }
            a->insert(b->begin(), b->end());
            return a;
        }
    }
    if (std::regex_match(e, m, named) && !std::isdigit(static_cast<unsigned char>(e[0]))) {
        if (auto v = Constant(files, at, m[1].str(), m[2].str())) {
            return std::set<UINT>{*v};
        }
    }
    return std::nullopt;
}

// The code's words and signs, without the layout: "i<=4" and "i <= 4" read
// alike.
std::vector<std::string> Tokens(const std::string& code)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < code.size();) {
        const auto c = static_cast<unsigned char>(code[i]);
        if (std::isspace(c)) {
            ++i;
        } else if (IsIdentChar(code[i])) {
            size_t end = i;
            while (end < code.size() && IsIdentChar(code[end])) {
                ++end;
            }
            out.push_back(code.substr(i, end - i));
            i = end;
        } else {
            out.emplace_back(1, code[i++]);
        }
    }
    return out;
}

// Whether `wanted` appears in `code` as one run of tokens.
bool HasTokens(const std::string& code, const std::string& wanted)
{
    const auto haystack = Tokens(code);
    const auto needle = Tokens(wanted);
    return !needle.empty() && std::search(haystack.begin(), haystack.end(), needle.begin(),
                                          needle.end()) != haystack.end();
}

// The definition at the file's top level around pos, from its head to its
// closing brace (top-level braces close in the first column).
std::string EnclosingFunction(const std::string& code, size_t pos)
{
    const size_t before = code.rfind("\n}", pos);
    const size_t begin = before == std::string::npos ? 0 : before + 2;
    const size_t after = code.find("\n}", pos);
    const size_t end = after == std::string::npos ? code.size() : after + 2;
    return code.substr(begin, end - begin);
}

// Ids that reach the table through a variable: where they come from.
enum class RouteKind {
    Ids,             // the listed values, decided by the witness
    Forwarded,       // passes on the id its own callers give (those calls are scanned)
    RectangleTable,  // four ids from each entry of the table named by helper
    Wrapper,         // a dialog's text helper: its calls (named helper) give the items
};

struct Route {
    const char* file;
    const char* callee;    // the function whose argument this is
    const char* argument;  // as written, whitespace normalised
    RouteKind kind;
    const char* witness;  // the code that decides the ids; must stay in the calling function
    std::vector<UINT> values = {};
    const char* helper = nullptr;
};

const std::vector<Route>& Routes()
{
    static const std::vector<Route> routes = {
        {"app/cctestapp.cpp", "LoadString", "id", RouteKind::Forwarded,
         "int CCTestApp::ShowAppMessage(UINT id)"},
        {"app/csettingspage.cpp", "ShowAppMessage", "id", RouteKind::Forwarded,
         "int CSettingsPage::ShowAppMessage(UINT id)"},
        {"monitor/ui/cmonseldlg.cpp",
         "LoadString",
         "id",
         RouteKind::Ids,
         "for (UINT id = hwstrings::IDS_MONITOR_COLUMN_FIRST; id <= "
         "hwstrings::IDS_MONITOR_COLUMN_LAST; ++id)",
         {196, 197, 198, 199}},
        {"windows/csettingspanel.cpp",
         "LoadString",
         "first + i",
         RouteKind::RectangleTable,
         "for (UINT i = 0; i < 4; ++i)",
         {},
         "kRects"},
        {"app/cpopupmenu.cpp",
         "TemplateText",
         "command",
         RouteKind::Ids,
         "QString CPopupMenu::ItemText(UINT command, hwstrings::Language language)",
         {32771, 32772, 32773, 32774, 32783, 32785}},
        {"monitor/ui/cmonseldlg.cpp",
         "TemplateText",
         "item",
         RouteKind::Wrapper,
         "QString Text(UINT item)",
         {},
         "Text"},
        {"windows/csettingspanel.cpp",
         "TemplateText",
         "item",
         RouteKind::Wrapper,
         "QString Caption(UINT item)",
         {},
         "Caption"},
        {"windows/csettingspanel.cpp",
         "Caption",
         "hwstrings::kSettingsHotKeyNameFirst + static_cast<UINT>(type)",
         RouteKind::Ids,
         "for (int type = 0; type < 4; ++type)",
         {90001, 90002, 90003, 90004}},
        {"windows/cdlgpanelcolor.cpp",
         "TemplateText",
         "item",
         RouteKind::Wrapper,
         "QString Text(UINT item)",
         {},
         "Text"},
        {"windows/cdlgpanelcolor.cpp",
         "Text",
         "90001 + static_cast<UINT>(primary)",
         RouteKind::Ids,
         "for (int primary = 0; primary < 4; ++primary)",
         {90001, 90002, 90003, 90004}},
        {"windows/cdlgsimulationsetting.cpp",
         "TemplateText",
         "item",
         RouteKind::Wrapper,
         "QString Text(UINT item)",
         {},
         "Text"},
        {"windows/cdlgsimulationsetting.cpp",
         "Text",
         "item",
         RouteKind::Ids,
         "for (UINT item = 90011; item <= 90014; ++item)",
         {90011, 90012, 90013, 90014}},
    };
    return routes;
}

struct Usage {
    std::map<UINT, std::string> ids;  // id -> the first place that uses it
    std::set<UINT> rectangleIds;      // ids read as pixel numbers
    std::vector<std::string> unresolved;
    std::vector<std::string> problems;  // routes that no longer fit the code
    int calls = 0;
};

class UsageCollector {
public:
    UsageCollector(const std::vector<SourceFile>& files, const std::vector<Route>& routes)
        : m_files(files), m_routes(routes)
    {
    }

    Usage Collect()
    {
        for (const auto& f : m_files) {
            for (const char* callee : {"LoadString", "HasString", "ShowAppMessage"}) {
                for (const Call& call : FindCalls(f, callee)) {
                    IdCall(f, callee, call);
                }
            }
            for (const Call& call : FindCalls(f, "TemplateText")) {
                TemplateCall(f, call);
            }
        }
        for (const Route& r : m_routes) {
            const SourceFile* f = FindFile(m_files, r.file);
            const auto used = m_used.find(&r);
            if (f == nullptr || used == m_used.end()) {
                m_usage.problems.push_back(std::string(r.file) + ": no call " + r.callee + "(" +
                                           r.argument + ") any more");
                continue;
            }
            for (const Call& call : used->second) {
                if (!HasTokens(EnclosingFunction(f->code, call.pos), r.witness)) {
                    m_usage.problems.push_back(Where(*f, call.line) + ": the code \"" + r.witness +
                                               "\" that decides the ids of " + r.callee + "(" +
                                               r.argument + ") is gone from the function");
                }
            }
        }
        return m_usage;
    }

private:
    static std::string Where(const SourceFile& f, int line)
    {
        return f.path + ":" + std::to_string(line);
    }

    void Add(UINT id, const std::string& where) { m_usage.ids.emplace(id, where); }

    void Unresolved(const SourceFile& f, const Call& call, const std::string& callee,
                    const std::string& argument)
    {
        m_usage.unresolved.push_back(Where(f, call.line) + ": " + callee + "(" + argument +
                                     ") - cannot tell which string id this is");
    }

    const Route* FindRoute(const SourceFile& f, const std::string& callee, const Call& call,
                           const std::string& argument)
    {
        for (const Route& r : m_routes) {
            if (f.path == r.file && callee == r.callee && argument == r.argument) {
                m_used[&r].push_back(call);
                return &r;
            }
        }
        return nullptr;
    }

    void IdCall(const SourceFile& f, const std::string& callee, const Call& call)
    {
        if (IsDeclaration(call)) {
            return;
        }
        ++m_usage.calls;
        const std::string& argument = call.args[0];
        if (WithoutNamespace(argument).starts_with("TemplateText(")) {
            return;  // the inner call is scanned by itself
        }
        if (auto ids = Resolve(m_files, f, argument)) {
            for (UINT id : *ids) {
                Add(id, Where(f, call.line));
            }
            return;
        }
        const Route* r = FindRoute(f, callee, call, argument);
        if (r == nullptr || r->kind == RouteKind::Wrapper) {
            Unresolved(f, call, callee, argument);
            return;
        }
        if (r->kind == RouteKind::Ids) {
            for (UINT id : r->values) {
                Add(id, Where(f, call.line));
            }
        } else if (r->kind == RouteKind::RectangleTable) {
            RectangleTable(f, *r);
        }
    }

    void RectangleTable(const SourceFile& f, const Route& r)
    {
        const std::regex table(std::string(r.helper) + R"(\[\]\s*=\s*\{([\s\S]*?)\};)");
        std::smatch m;
        if (!std::regex_search(f.code, m, table)) {
            m_usage.problems.push_back(f.path + ": table " + r.helper + " not found");
            return;
        }
        const std::string body = m[1].str();
        static const std::regex entry(R"(\{\s*[\w:]+\s*,\s*(\d+)\s*\})");
        int entries = 0;
        for (std::sregex_iterator it(body.begin(), body.end(), entry), end; it != end; ++it) {
            const auto first = static_cast<UINT>(std::stoul((*it)[1].str()));
            for (UINT i = 0; i < 4; ++i) {
                Add(first + i, f.path + " (" + r.helper + ")");
                m_usage.rectangleIds.insert(first + i);
            }
            ++entries;
        }
        if (entries == 0) {
            m_usage.problems.push_back(f.path + ": table " + r.helper + " has no entries");
        }
    }

    void TemplateCall(const SourceFile& f, const Call& call)
    {
        if (IsDeclaration(call)) {
            return;
        }
        ++m_usage.calls;
        const auto dialog =
            call.args.size() == 2 ? Resolve(m_files, f, call.args[0]) : std::nullopt;
        if (!dialog || dialog->size() != 1) {
            Unresolved(f, call, "TemplateText", call.args.empty() ? "" : call.args[0]);
            return;
        }
        const UINT base = hwstrings::TemplateText(*dialog->begin(), 0);
        if (auto items = Resolve(m_files, f, call.args[1])) {
            for (UINT item : *items) {
                Add(base + item, Where(f, call.line));
            }
            return;
        }
        const Route* r = FindRoute(f, "TemplateText", call, call.args[1]);
        if (r == nullptr || r->kind == RouteKind::Forwarded ||
            r->kind == RouteKind::RectangleTable) {
            Unresolved(f, call, "TemplateText", call.args[0] + ", " + call.args[1]);
            return;
        }
        if (r->kind == RouteKind::Ids) {
            for (UINT item : r->values) {
                Add(base + item, Where(f, call.line));
            }
            return;
        }
        // A dialog's text helper: the items are its callers' arguments.
        int helperCalls = 0;
        for (const Call& use : FindCalls(f, r->helper)) {
            if (IsDeclaration(use)) {
                continue;
            }
            ++helperCalls;
            const std::string& argument = use.args[0];
            if (auto items = Resolve(m_files, f, argument)) {
                for (UINT item : *items) {
                    Add(base + item, Where(f, use.line));
                }
                continue;
            }
            const Route* inner = FindRoute(f, r->helper, use, argument);
            if (inner == nullptr || inner->kind != RouteKind::Ids) {
                Unresolved(f, use, r->helper, argument);
                continue;
            }
            for (UINT item : inner->values) {
                Add(base + item, Where(f, use.line));
            }
        }
        if (helperCalls == 0) {
            m_usage.problems.push_back(f.path + ": " + r->helper + "() is never called");
        }
    }

    const std::vector<SourceFile>& m_files;
    const std::vector<Route>& m_routes;
    Usage m_usage;
    std::map<const Route*, std::vector<Call>> m_used;  // the calls each route served
};

const Usage& ProgramUsage()
{
    static const std::vector<SourceFile> files = ReadSources();
    static const Usage usage = UsageCollector(files, Routes()).Collect();
    return usage;
}

std::string Printable(const QString& text)
{
    return text.toStdString();
}

}  // namespace

TEST(StringIdsInUse, EveryCallThatTakesAnIdIsFollowedToItsIds)
{
    const Usage& usage = ProgramUsage();
    for (const auto& u : usage.unresolved) {
        ADD_FAILURE() << u;
    }
    for (const auto& p : usage.problems) {
        ADD_FAILURE() << p;
    }
    // The scan saw the program: ids of the controller, the selection dialog,
    // the settings rectangles, the dialog templates and the wizard's pages.
    EXPECT_GT(usage.calls, 30);
    for (UINT id : {127u, 133u, 135u, 187u, 190u, 199u, 182u, 205u, 206u, 12900000u, 12990014u,
                    13090004u, 13100000u, 16601096u}) {
        EXPECT_TRUE(usage.ids.count(id)) << id << " not found in the sources";
    }
}

TEST(StringIdsInUse, EveryUsedIdHasAnEnglishAndAJapaneseText)
{
    const Usage& usage = ProgramUsage();
    ASSERT_FALSE(usage.ids.empty());
    for (const auto& [id, where] : usage.ids) {
        EXPECT_TRUE(hwstrings::HasString(id)) << "id " << id << " used at " << where;
        EXPECT_FALSE(hwstrings::LoadString(id, Language::English).isEmpty())
            << "no English text for id " << id << " used at " << where;
        EXPECT_FALSE(hwstrings::LoadString(id, Language::Japanese).isEmpty())
            << "no Japanese text for id " << id << " used at " << where;
    }
}

TEST(StringIdsInUse, RectanglesReadFromTheTableArePixelNumbersInBothLanguages)
{
    const Usage& usage = ProgramUsage();
    ASSERT_EQ(usage.rectangleIds.size() % 4, 0u);
    ASSERT_GE(usage.rectangleIds.size(), 44u);
    for (UINT id : usage.rectangleIds) {
        for (Language language : {Language::English, Language::Japanese}) {
            bool ok = false;
            const int v = hwstrings::LoadString(id, language).toInt(&ok);
            EXPECT_TRUE(ok && v >= 0 && v <= 500)
                << "id " << id << " reads \"" << Printable(hwstrings::LoadString(id, language))
                << "\"";
        }
    }
}

// The scan itself: what it follows, and that what it cannot follow fails.
TEST(StringIdsInUse, TheScanFollowsLiteralsConstantsAndChoicesAndRefusesTheRest)
{
    const std::vector<SourceFile> files = {
        {"x/cdialog.h", WithoutComments("class CDialog : public QDialog {\n"
                                        "    enum : int { IDD = 140, IDC_NAME = 1007 };\n};\n")},
        {"x/cdialog.cpp",
         WithoutComments("// LoadString(999) in a comment is no call\n"
                         "const char* s = \"LoadString(998)\";\n"
                         "constexpr UINT kPrompt = 205;\n"
                         "QString CDialog::Title() { return hwstrings::LoadString(127); }\n"
                         "void A() { m_app.ShowAppMessage(kPrompt); }\n"
                         "void B(bool x) { LoadString(x ? 206 : 192, Language::English); }\n"
                         "void C() { LoadString(TemplateText(IDD, IDC_NAME)); }\n"
                         "void D() { LoadString(TemplateText(CDialog::IDD, 0)); }\n"
                         "QString LoadString(UINT id);\n")},
    };
    const std::vector<Route> none;
    Usage usage = UsageCollector(files, none).Collect();
    EXPECT_TRUE(usage.unresolved.empty()) << usage.unresolved.front();
    std::set<UINT> ids;
    for (const auto& [id, where] : usage.ids) {
        ids.insert(id);
    }
    EXPECT_EQ(ids, (std::set<UINT>{127, 192, 205, 206, 14000000, 14001007}));

    const std::vector<SourceFile> unknown = {
        {"x/y.cpp", WithoutComments("void E(UINT n) { ShowAppMessage(n + 1); }\n"
                                    "void F() { LoadString(TemplateText(IDD, 3)); }\n"
                                    "void G() { LoadString(kUndefined); }\n")},
    };
    usage = UsageCollector(unknown, none).Collect();
    ASSERT_EQ(usage.unresolved.size(), 3u);
    for (const char* where : {"x/y.cpp:1: ", "x/y.cpp:2: ", "x/y.cpp:3: "}) {
        EXPECT_TRUE(std::any_of(usage.unresolved.begin(), usage.unresolved.end(),
                                [&](const std::string& u) { return u.starts_with(where); }))
            << where;
    }

    // A route whose deciding line is gone is reported, not trusted.
    const std::vector<Route> stale = {{"x/y.cpp",
                                       "ShowAppMessage",
                                       "n + 1",
                                       RouteKind::Ids,
                                       "for (UINT n = 0; n < 2; ++n)",
                                       {1, 2}}};
    usage = UsageCollector(unknown, stale).Collect();
    ASSERT_EQ(usage.problems.size(), 1u);
    EXPECT_NE(usage.problems[0].find("is gone"), std::string::npos) << usage.problems[0];

    // The deciding code is found by its tokens in the calling function: a new
    // layout or a move within the file changes nothing, the same code in
    // another function does not count.
    const std::vector<SourceFile> laidOut = {
        {"x/y.cpp",
         WithoutComments("void Other()\n{\n    for (UINT n = 0; n < 2; ++n) {}\n}\n"
                         "void E()\n{\n    for (UINT n=0;\n         n<2;\n         ++n) {\n"
                         "        ShowAppMessage(n + 1);\n    }\n}\n")},
        {"x/z.cpp", WithoutComments("void Other()\n{\n    for (UINT n = 0; n < 2; ++n) {}\n}\n"
                                    "void E(UINT n)\n{\n    ShowAppMessage(n + 1);\n}\n")},
    };
    std::vector<Route> routes = stale;
    routes.push_back(stale[0]);
    routes[1].file = "x/z.cpp";
    usage = UsageCollector(laidOut, routes).Collect();
    ASSERT_EQ(usage.problems.size(), 1u);
    EXPECT_TRUE(usage.problems[0].starts_with("x/z.cpp:7: ")) << usage.problems[0];
    EXPECT_TRUE(usage.ids.count(1) && usage.ids.count(2));
}

namespace {

// The agreed texts of the table ("\n" is a line break). Ids the program
// does not carry (messages no code path shows) are left out.
struct AgreedText {
    UINT id;
    const char* text;
};

const AgreedText kAgreedEnglish[] = {
    {127, "Hueweave"},
    {132, "Global\\Quorvi Hueweave"},
    {133, "This application has failed to start because your OS is not supported."},
    {135, "This key cannot be assigned to a hotkey. Try to assign another key."},
    {136,
     "One or more hotkeys are already used by other applications.\nThe hotkey setting will be lost "
     "when the startup process is continued. Do you continue?"},
    {137, "No Title"},
    {138, "Windows bitmap (*bmp)|*.bmp|All (*.*)|*.*||"},
    // The settings dialog's rectangles: x, y, width, height.
    {139, "278"},
    {140, "66"},
    {141, "173"},
    {142, "27"},  // hot key 1033
    {143, "455"},
    {144, "66"},
    {145, "27"},
    {146, "27"},  // button 1035
    {147, "278"},
    {148, "123"},
    {149, "173"},
    {150, "27"},  // hot key 1037
    {151, "455"},
    {152, "123"},
    {153, "27"},
    {154, "27"},  // button 1040
    {155, "278"},
    {156, "180"},
    {157, "173"},
    {158, "27"},  // hot key 1042
    {159, "300"},
    {160, "360"},
    {161, "27"},
    {162, "27"},  // button 1045
    {167, "278"},
    {168, "237"},
    {169, "173"},
    {170, "27"},  // hot key 1049
    {171, "455"},
    {172, "181"},
    {173, "27"},
    {174, "27"},  // button 1053
    {175, "76"},
    {176, "376"},
    {177, "195"},
    {178, "18"},  // check box 1070
    {179, "76"},
    {180, "348"},
    {181, "185"},
    {182, "18"},  // check box 1067
    {183, "378"},
    {184, "420"},
    {185, "110"},
    {186, "32"},  // OK
    {187, "Hueweave Version 1.5.1"},
    {189,
     "Failed to register the program icon to the taskbar notification area.\nHueweave will be "
     "terminated."},
    {190, "Set screen color to 16 bit or more to capture."},
    {191, "Select the availability of screen capture function \nand click [Next]."},
    {192,
     "Drag this window to the screen where the \"Menuvue\" main menu is displayed and then click "
     "[Next]."},
    {193, "Screen capture function has been enabled."},
    {194, "Screen capture function has been disabled."},
    {195, "Manual Settings"},
    {196, " "},
    {197, "Monitor"},
    {198, "Serial No."},
    {199, "Screen Capture"},
    {201, "Selected"},
    {202, "Available"},
    {203, "Available (manually set)"},
    {204, "Not available"},
    {205, "Select the monitor to simulate."},
    {206,
     "Drag this window to the screen where the \"Information\" is displayed and then click "
     "[Next]."},
    {207, "Screen capture function has NOT been enabled."},
    {208,
     "This hotkey has no Ctrl, Alt or Shift key.\nWhile Hueweave runs, this key will not reach "
     "any other application. Do you use it anyway?"},
    // Dialog templates (TemplateText ids).
    {12900000, "Parameter Settings"},
    {12901001, "Test"},
    {12901002, "Panel color characteristics..."},
    {12901003, "Judd-Vos Correction"},
    {12901032, "Set default values"},
    {12901044, "Confirm RGB to R'G'B' matrix"},
    {12901052, "Use Gamut Compression"},
    {12990001, "1. RGB to XYZ Settings"},
    {12990002, "2. XYZ to LMS Settings"},
    {12990003, "3. LMS to L'M'S' Settings"},
    {12990004, "Vertex of Projection Plane (W/O black)"},
    {12990005, "Vertex 1"},
    {12990006, "Vertex 2"},
    {12990007, "4. Other parameters"},
    {12990008, "Degree"},
    {12990009, "Target Gamma"},
    {12990010, "Gamut Compression Coefficient"},
    {12990011, "Protanope"},
    {12990012, "Deuteranope"},
    {12990013, "Tritanope(tentative)"},
    {12990014, "Custom"},
    {12990015, "Transformation type"},
    {13000000, "LCD panel color characteristics"},
    {13001000, "Get from the monitor"},
    {13090001, "R:"},
    {13090002, "G:"},
    {13090003, "B:"},
    {13090004, "W:"},
    {13100000, "RGB to R'G'B' Matrix"},
    {16601095, "Screen capture function is available."},
    {16601096, "Screen capture function is NOT available."},
};

const AgreedText kAgreedJapanese[] = {
    // These read the same in both languages.
    {127, "Hueweave"},
    {132, "Global\\Quorvi Hueweave"},
    {187, "Hueweave Version 1.5.1"},
    {133, "このアプリケーションは、ご使用のOSに対応していないため、起動できませんでした。"},
    {135, "このキーはホットキーに割り当てることができませんでした。他のキーを試してください。"},
    {136,
     "1つ以上のホットキーが既に他のアプリケーションで使用されています。\nこのまま起動すると登録"
     "されたホットキー設定が失われます。続けますか？"},
    // The Japanese settings picture has its own rectangle for hot key 1033.
    {139, "270"},
    {140, "65"},
    {141, "177"},
    {142, "28"},
    {189, "タスクバーの通知領域へのアイコン登録に失敗しました。\nHueweaveを終了します。"},
    {190, "キャプチャを実行するには、画面の色を16ビット以上に設定してください。"},
    {191, "操作を選択して、[次へ]ボタンをクリックしてください。"},
    {192,
     "このウィンドウを\"Menuvue\"メインメニューが表示されているモニターの画面に移動して、[次へ]"
     "ボタンをクリックしてください。"},
    {193, "画面キャプチャ機能が有効になりました。"},
    {194, "画面キャプチャ機能が無効になりました。"},
    {195, "手動設定"},
    {196, "\u3000"},  // one ideographic space
    {197, "モニター名"},
    {198, "シリアルNo."},
    {199, "画面キャプチャ"},
    {201, "選択中"},
    {202, "利用可能です"},
    {203, "利用可能です(手動設定)"},
    {204, "利用できません"},
    {205, "色覚シミュレーションするモニターを選択してください。"},
    {206,
     "このウィンドウを\"Information\"が表示されているモニターの画面に移動して、[次へ]ボタンを"
     "クリックしてください。"},
    {207, "画面キャプチャ機能を有効にできませんでした。"},
    {208,
     "Ctrl、Alt、Shiftキーを含まないホットキーです。\nHueweaveの実行中は、このキーが"
     "他のアプリケーションで使えなくなります。このまま使用しますか？"},
    {16601095, "画面キャプチャ機能を利用する"},
    {16601096, "画面キャプチャ機能を利用しない"},
};

// Where the table holds another text than the agreed one on purpose: the
// agreed text, the one the table holds and why. Each stays pinned here.
struct Deviation {
    UINT id;
    Language language;
    const char* agreed;
    const char* held;
    const char* reason;
};

const std::vector<Deviation> kDeviations = {};

void ExpectAgreed(const AgreedText* begin, const AgreedText* end, Language language)
{
    std::set<UINT> seen;
    for (const AgreedText* a = begin; a != end; ++a) {
        EXPECT_TRUE(seen.insert(a->id).second) << "id " << a->id << " listed twice";
        const QString held = hwstrings::LoadString(a->id, language);
        const auto deviation = std::find_if(
            kDeviations.begin(), kDeviations.end(),
            [&](const Deviation& d) { return d.id == a->id && d.language == language; });
        if (deviation != kDeviations.end()) {
            EXPECT_STREQ(deviation->agreed, a->text) << "deviation of id " << a->id;
            EXPECT_EQ(Printable(held), deviation->held)
                << "id " << a->id << " deviates on purpose: " << deviation->reason;
            continue;
        }
        EXPECT_EQ(Printable(held), a->text) << "id " << a->id;
    }
    for (const Deviation& d : kDeviations) {
        EXPECT_TRUE(d.language != language ||
                    std::any_of(begin, end, [&](const AgreedText& a) { return a.id == d.id; }))
            << "deviation of id " << d.id << " has no agreed text";
    }
}

}  // namespace

TEST(AgreedTexts, TheTableHoldsTheAgreedJapaneseTexts)
{
    ExpectAgreed(std::begin(kAgreedJapanese), std::end(kAgreedJapanese), Language::Japanese);
}

TEST(AgreedTexts, TheTableHoldsTheAgreedEnglishTexts)
{
    ExpectAgreed(std::begin(kAgreedEnglish), std::end(kAgreedEnglish), Language::English);
}
