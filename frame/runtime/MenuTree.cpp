#include "frame/runtime/MenuTree.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <new>

#include "platform/conin.h"

namespace {

const char kMenuChanged[] = "The menu has changed: Please renavigate through your choices\n";
const char kBothNull[] = "CMenuTree::run: Your menu item and branch are both NULL\n";

// The session whose loop runs on this thread: the pages' argument text.
thread_local const CConsoleIO* tSession = nullptr;

class SessionScope {
public:
    explicit SessionScope(const CConsoleIO* io) : mPrevious(tSession) { tSession = io; }
    ~SessionScope() { tSession = mPrevious; }

private:
    const CConsoleIO* mPrevious;
};

void say(const std::string& text) {
    if (text.empty()) return;
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

std::string text(const char* s) { return s ? s : ""; }

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The local console's session functions: standard output and input.
bool localPrint(const char* text, uintptr_t) {
    if (!text) return true;
    bool ok = std::fputs(text, stdout) >= 0;
    std::fflush(stdout);
    return ok;
}

bool localLineRead(const char* prompt, char* buffer, size_t size, uintptr_t) {
    return CMenuTree::readConsoleLine(prompt, buffer, size);
}

bool localSecretRead(const char* prompt, char* buffer, size_t size, uintptr_t) {
    return CMenuTree::readConsoleSecret(prompt, buffer, size);
}

bool localKeyRead(const char* prompt, char* buffer, size_t size, uintptr_t) {
    if (!buffer || size < 2) return false;
    localPrint(prompt, 0);
    char key = 0;
    if (platform::conin::isTerminal()) {
        if (platform::conin::readKey(&key, INFINITE) != platform::conin::kConsoleRead) return false;
    } else {
        // Without a terminal keys come as lines: the key is the line's first
        // character, and the rest of the line goes with it.
        char c = 0;
        bool any = false;
        for (;;) {
            int r = platform::conin::readChar(&c, INFINITE);
            if (r == platform::conin::kConsoleEnd) break;
            if (r != platform::conin::kConsoleRead) continue;
            if (!any) key = c;
            any = true;
            if (c == '\n') break;
        }
        if (!any) return false;
    }
    buffer[0] = key;
    buffer[1] = '\0';
    return true;
}

}  // namespace

// ---- CConsoleIO ------------------------------------------------------------

CConsoleIO::CConsoleIO(PrintFunction print, ReadFunction lineRead, ReadFunction keyRead, uintptr_t context,
                       uint8_t local, CMenuTree* tree)
    : mPrint(print), mLineRead(lineRead), mKeyRead(keyRead), mContext(context), mLocal(local), mTree(tree) {
    clearMenuChanged();
}

void CConsoleIO::clearMenuChanged() { mSeenChange = mTree ? mTree->mChangeCount.load() : 0; }

bool CConsoleIO::menuChanged() const { return mTree && mTree->mChangeCount.load() != mSeenChange; }

bool CConsoleIO::print(const char* text) {
    if (!mTree || !mPrint || menuChanged()) return false;
    return mPrint(text, mContext);
}

bool CConsoleIO::printFormat(const char* format, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    return print(buf);
}

bool CConsoleIO::getString(const char* prompt, char* buffer, size_t size) {
    if (!mTree || !mLineRead || menuChanged() || !buffer || size == 0) return false;
    return mLineRead(prompt ? prompt : "", buffer, size, mContext);
}

bool CConsoleIO::getSecret(const char* prompt, char* buffer, size_t size) {
    if (!buffer || size == 0) return false;
    buffer[0] = '\0';
    if (!mTree || !mSecretRead || menuChanged()) return false;
    return mSecretRead(prompt ? prompt : "", buffer, size, mContext);
}

bool CConsoleIO::getChar(const char* prompt, char* buffer, size_t size) {
    if (!mTree || !mKeyRead || menuChanged() || !buffer || size < 2) return false;
    return mKeyRead(prompt ? prompt : "", buffer, size, mContext);
}

// ---- items and branches ------------------------------------------------------

CMenuBranch::~CMenuBranch() = default;

CMenuItem::CMenuItem(const char* key, const char* name, CMenuCallback* callback)
    : mKey(text(key)), mName(text(name)), mCallback(callback) {}

CMenuItem::~CMenuItem() = default;

// ---- CMenuTree -------------------------------------------------------------

struct CMenuTree::Selection {
    bool found = false;
    bool submenu = false;
    uint32_t branch = 0;
    CMenuCallback* callback = nullptr;
    std::string name;
};

CMenuTree::CMenuTree() : CTask("TestConsole", 0, 0, 100000, 1000, 5000, 5000) {}

CMenuTree::~CMenuTree() { killAndWait(); }

CMenuTree& CMenuTree::instance() {
    static CMenuTree* tree = new CMenuTree();
    return *tree;
}

CTask* getConsoleMenuTask() { return &CMenuTree::instance(); }

CMenuBranch* CMenuTree::findBranch(uint32_t number) {
    return const_cast<CMenuBranch*>(static_cast<const CMenuTree*>(this)->findBranch(number));
}

const CMenuBranch* CMenuTree::findBranch(uint32_t number) const {
    if (number == 0) return &mRoot;
    // Depth first in insertion order (numbers are unique, so the order only
    // decides how soon a number is found).
    std::vector<const CMenuBranch*> pending{&mRoot};
    while (!pending.empty()) {
        const CMenuBranch* b = pending.back();
        pending.pop_back();
        if (b->mNumber == number) return b;
        for (auto it = b->mItems.rbegin(); it != b->mItems.rend(); ++it)
            if ((*it)->mSubMenu) pending.push_back((*it)->mSubMenu.get());
    }
    return nullptr;
}

CMenuItem* CMenuTree::findItem(CMenuBranch& branch, const std::string& name) {
    for (auto& item : branch.mItems)
        if (item->mName == name) return item.get();
    return nullptr;
}

bool CMenuTree::addMenu(uint32_t branch, const CMenuItem& item) {
    // A page without a callback could never run: it is refused like an
    // empty name.
    if (item.mName.empty() || !item.mCallback) return false;
    std::string message;
    {
        std::lock_guard<std::mutex> g(mLock);
        CMenuBranch* b = findBranch(branch);
        if (!b) return false;
        if (findItem(*b, item.mName)) {
            message = format("CMenuTree::addMenu: \"%s\" already exists on branch %u\n", item.mName.c_str(), branch);
        } else {
            b->mItems.push_back(std::make_unique<CMenuItem>(item.mKey.c_str(), item.mName.c_str(), item.mCallback));
            menuChanged();
            return true;
        }
    }
    say(message);
    return false;
}

uint32_t CMenuTree::addSubMenu(uint32_t branch, const char* key, const char* name) {
    if (!name || !*name) return 0;
    std::string message;
    {
        std::lock_guard<std::mutex> g(mLock);
        CMenuBranch* b = findBranch(branch);
        if (!b) return 0;
        if (findItem(*b, name)) {
            message = format("CMenuTree::addSubMenu: \"%s\" already exists on branch %u\n", name, branch);
        } else {
            auto item = std::make_unique<CMenuItem>(key, name, nullptr);
            item->mSubMenu = std::make_unique<CMenuBranch>(++mBranchCounter);
            uint32_t number = mBranchCounter;
            b->mItems.push_back(std::move(item));
            menuChanged();
            return number;
        }
    }
    say(message);
    return 0;
}

bool CMenuTree::deleteBranches(uint32_t branch, const char* name) {
    if (!name || !*name) return false;
    std::string message;
    // Freed after the lock is let go.
    std::vector<std::unique_ptr<CMenuItem>> doomed;
    {
        std::lock_guard<std::mutex> g(mLock);
        CMenuBranch* b = findBranch(branch);
        if (!b) return false;
        CMenuItem* item = findItem(*b, name);
        if (!item) {
            message = format("CMenuTree::deleteBranches: \"%s\" not found on branch %u\n", name, branch);
        } else if (!item->mSubMenu) {
            message = format("CMenuTree::deleteBranches: \"%s\" is not a submenu\n", name);
        } else {
            doomed.swap(item->mSubMenu->mItems);
            menuChanged();
            return true;
        }
    }
    say(message);
    return false;
}

bool CMenuTree::changeMenuNodeState(uint32_t branch, const char* name, const CMenuItem& item) {
    if (!name || !*name) return false;
    std::string message;
    {
        std::lock_guard<std::mutex> g(mLock);
        CMenuBranch* b = findBranch(branch);
        if (!b) return false;
        CMenuItem* target = findItem(*b, name);
        if (target) {
            target->mKey = item.mKey;
            target->mName = item.mName;
            target->mCallback = item.mCallback;
            return true;
        }
        message = format("CMenuTree::changeMenuNodeState: \"%s\" not found on branch %u\n", name, branch);
    }
    say(message);
    return false;
}

uint32_t CMenuTree::findSubMenu(const char* name) const {
    if (!name) return 0;
    std::lock_guard<std::mutex> g(mLock);
    std::deque<const CMenuBranch*> level{&mRoot};
    while (!level.empty()) {
        const CMenuBranch* b = level.front();
        level.pop_front();
        for (const auto& item : b->mItems) {
            if (!item->mSubMenu) continue;
            if (item->mName == name) return item->mSubMenu->mNumber;
            level.push_back(item->mSubMenu.get());
        }
    }
    return 0;
}

bool CMenuTree::addMenuItem(uint32_t branch, const char* key, const char* name, CMenuCallback* callback,
                            CMenuCallback::Function handler, intptr_t argument) {
    if (!callback) return false;
    *callback = CMenuCallback(handler, argument);
    return addMenu(branch, CMenuItem(key, name, callback));
}

CMenuTree::Selection CMenuTree::select(uint32_t branch, const std::string& token) const {
    Selection s;
    if (token.empty()) return s;
    std::lock_guard<std::mutex> g(mLock);
    const CMenuBranch* b = findBranch(branch);
    if (!b) return s;
    for (size_t i = 0; i < b->mItems.size(); ++i) {
        const CMenuItem& item = *b->mItems[i];
        if (token != std::to_string(i + 1) && (item.mKey.empty() || token != item.mKey)) continue;
        s.found = true;
        s.submenu = item.mSubMenu != nullptr;
        s.branch = s.submenu ? item.mSubMenu->mNumber : 0;
        s.callback = item.mCallback;
        s.name = item.mName;
        return s;
    }
    return s;
}

bool CMenuTree::listLocal(uint32_t branch, bool inSubMenu, std::string* out) const {
    std::lock_guard<std::mutex> g(mLock);
    const CMenuBranch* b = findBranch(branch);
    if (!b) return false;
    size_t n = b->mItems.size();
    for (size_t i = 0; i < n; ++i) {
        const CMenuItem& item = *b->mItems[i];
        std::string entry = item.mKey.empty()
                                ? format(" [%d] %-*s", static_cast<int>(i + 1), 79, item.mName.c_str())
                                : format(" [%s] %-*s", item.mKey.c_str(), 79, item.mName.c_str());
        entry.resize(26, ' ');  // the bracketed number or key and the name, cut
        *out += entry;
        if ((i + 1) % 3 == 0) *out += "\n";
    }
    if (inSubMenu)
        *out += " [x] Exit\n";
    else if (n % 3 != 0)
        *out += "\n";
    return true;
}

bool CMenuTree::listRemote(uint32_t branch, std::vector<std::string>* rows) const {
    std::lock_guard<std::mutex> g(mLock);
    const CMenuBranch* b = findBranch(branch);
    if (!b) return false;
    size_t n = b->mItems.size();
    char row[128];  // a row is at most 127 characters
    for (size_t i = 0; i < n; i += 2) {
        const CMenuItem& first = *b->mItems[i];
        std::string col1 = first.mKey.empty() ? format("  [%d] %-20s", static_cast<int>(i + 1), first.mName.c_str())
                                               : format("  [%s] %-20s", first.mKey.c_str(), first.mName.c_str());
        std::string col2;
        if (i + 1 < n) {
            const CMenuItem& second = *b->mItems[i + 1];
            col2 = second.mKey.empty() ? format("[%d] %-20s\n", static_cast<int>(i + 2), second.mName.c_str())
                                        : format("[%s] %-20s\n", second.mKey.c_str(), second.mName.c_str());
        } else {
            col2 = "[x] Exit\n";
        }
        std::snprintf(row, sizeof row, "%s%s", col1.c_str(), col2.c_str());
        rows->push_back(row);
    }
    if (n % 2 == 0) rows->push_back("  [x] Exit\n");
    return true;
}

void CMenuTree::runLocalMenu(CConsoleIO::PrintFunction print, CConsoleIO::ReadFunction lineRead,
                             CConsoleIO::ReadFunction keyRead, uintptr_t context,
                             CConsoleIO::ReadFunction secretRead) {
    if (!print || !lineRead) return;
    CConsoleIO io(print, lineRead, keyRead, context, 1, this);
    io.mSecretRead = secretRead;
    SessionScope scope(&io);
    struct Level {
        uint32_t branch;
        std::string prompt;
    };
    std::vector<Level> stack;
    uint32_t current = 0;
    std::string prompt;
    auto toTop = [&] {
        stack.clear();
        current = 0;
        prompt.clear();
    };
    for (;;) {
        io.clearMenuChanged();
        if (mShowMenu || mShowOnce) {
            std::string listing;
            listLocal(current, !stack.empty(), &listing);
            if (!listing.empty()) print(listing.c_str(), context);
            mShowOnce = false;
        }
        if (!lineRead(prompt.c_str(), io.mLine, sizeof io.mLine, context)) return;
        io.mLine[sizeof io.mLine - 1] = '\0';
        if (io.menuChanged()) {
            print(kMenuChanged, context);
            toTop();
            continue;
        }
        const char* p = io.mLine;
        while (*p && isBlank(*p)) ++p;
        const char* end = p;
        while (*end && !isBlank(*end)) ++end;
        Selection s = select(current, upper(std::string(p, end)));
        if (s.found) {
            std::snprintf(io.mArguments, sizeof io.mArguments, "%s", io.mLine);
            if (s.submenu) {
                stack.push_back({current, prompt});
                current = s.branch;
                prompt = s.name;
                mShowOnce = true;
            } else if (s.callback) {
                if (!s.callback->invoke(&io)) {
                    print(kMenuChanged, context);
                    toTop();
                }
            } else {
                print(kBothNull, context);
            }
            continue;
        }
        switch (io.mLine[0]) {
            case 'x':
            case 'X':
                if (stack.empty()) {
                    print("You are at the top level of the menu\n", context);
                } else {
                    current = stack.back().branch;
                    prompt = stack.back().prompt;
                    stack.pop_back();
                    mShowOnce = true;
                }
                break;
            case '-':
                mShowMenu = false;
                mShowOnce = false;
                break;
            case '+':
                mShowMenu = true;
                mShowOnce = false;
                break;
            case '?':
                if (!mShowMenu) mShowOnce = true;
                break;
            case '\0':
                break;
            default:
                print("Invalid Menu Selection\n", context);
                break;
        }
    }
}

bool CMenuTree::runRemoteMenu(CConsoleIO::PrintFunction print, CConsoleIO::ReadFunction lineRead,
                              CConsoleIO::ReadFunction keyRead, uintptr_t context,
                              CConsoleIO::ReadFunction secretRead) {
    if (!print || !lineRead || !keyRead) {
        say("CMenuTree::runRemoteMenu: One or more of your callback variables are NULL\n");
        return false;
    }
    CConsoleIO io(print, lineRead, keyRead, context, 0, this);
    io.mSecretRead = secretRead;
    SessionScope scope(&io);
    struct Level {
        uint32_t branch;
        std::string prompt;
    };
    std::vector<Level> stack;
    uint32_t current = 0;
    std::string prompt;
    auto toTop = [&] {
        stack.clear();
        current = 0;
        prompt.clear();
    };
    auto fail = [](const char* message) {
        say(message);
        return false;
    };
    for (;;) {
        io.clearMenuChanged();
        std::vector<std::string> rows;
        listRemote(current, &rows);
        for (size_t i = 0; i < rows.size(); ++i) {
            if (print(rows[i].c_str(), context)) continue;
            return fail(i + 1 == rows.size() ? "Comms error outputting \"Exit\" choice during remote menu\n"
                                             : "Comms error outputting menu during remote menu\n");
        }
        if (!lineRead(prompt.c_str(), io.mLine, sizeof io.mLine, context))
            return fail("Comms error getting user input during remote menu\n");
        io.mLine[sizeof io.mLine - 1] = '\0';
        if (io.menuChanged()) {
            if (!print(kMenuChanged, context))
                return fail("Comms error on new menu notification during remote menu\n");
            toTop();
            continue;
        }
        std::snprintf(io.mArguments, sizeof io.mArguments, "%s", io.mLine);
        Selection s = select(current, upper(io.mLine));
        if (s.found) {
            if (s.submenu) {
                stack.push_back({current, prompt});
                current = s.branch;
                prompt = s.name;
            } else if (s.callback) {
                if (!s.callback->invoke(&io)) {
                    if (!print(kMenuChanged, context))
                        return fail("Comms error on new menu notification because of error during remote menu\n");
                    toTop();
                }
            } else {
                print(kBothNull, context);
            }
            continue;
        }
        char first = io.mLine[0];
        if (first == 'x' || first == 'X') {
            if (stack.empty()) return true;
            current = stack.back().branch;
            prompt = stack.back().prompt;
            stack.pop_back();
        } else if (first != '\0') {
            if (!print("Invalid Menu Selection", context))
                return fail("Comms error on error notification during remote menu\n");
        }
    }
}

void CMenuTree::run() {
    confirmStart();
    for (;;) {
        runLocalMenu(localPrint, localLineRead, localKeyRead, 0, localSecretRead);
        // Standard input has ended (no terminal, a closed pipe): wait quietly
        // until woken instead of reading again.
        mWakeEvent.wait(INFINITE);
        if (mStopHandshake.load()) {
            confirmStop();
            return;
        }
    }
}

std::string CMenuTree::getArgumentString() const {
    return tSession && tSession->mTree == this ? tSession->mArguments : "";
}

std::vector<std::string> CMenuTree::tokenizeArguments(const char* text) {
    std::vector<std::string> tokens;
    if (!text) return tokens;
    std::string field;
    for (const char* p = text; *p; ++p) {
        if (*p == ',') {
            // A comma always ends a field, an empty one included.
            tokens.push_back(field);
            field.clear();
        } else if (isBlank(*p)) {
            if (!field.empty()) tokens.push_back(field);
            field.clear();
        } else {
            field += *p;
        }
    }
    if (!field.empty()) tokens.push_back(field);
    return tokens;
}

uint32_t CMenuTree::hexStringToLong(const char* text, uint32_t* count) {
    uint32_t value = 0;
    uint32_t examined = 0;
    for (const char* p = text; p && *p && *p != '\r' && *p != '\n'; ++p, ++examined) {
        char c = *p;
        value *= 16;
        if (c >= '0' && c <= '9')
            value += static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            value += static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            value += static_cast<uint32_t>(c - 'A' + 10);
    }
    if (count) *count = examined;
    return value;
}

bool CMenuTree::readConsoleSecret(const char* prompt, char* buffer, size_t size) {
    platform::conin::EchoOff quiet;
    const bool read = readConsoleLine(prompt, buffer, size);
    // The Enter that ended the line was not echoed either.
    std::fputs("\n", stdout);
    std::fflush(stdout);
    return read;
}

bool CMenuTree::readConsoleLine(const char* prompt, char* buffer, size_t size) {
    std::printf("%s> ", prompt ? prompt : "");
    std::fflush(stdout);
    if (!buffer || size == 0) return false;
    size_t limit = size - 1 < 127 ? size - 1 : 127;
    size_t n = 0;
    bool any = false;
    for (;;) {
        char c = 0;
        int r = platform::conin::readChar(&c, INFINITE);
        if (r == platform::conin::kConsoleEnd) break;
        if (r != platform::conin::kConsoleRead) continue;
        any = true;
        if (c == '\n') break;
        if (c == '\r') continue;
        if (c == 8) {
            if (n > 0) --n;
        } else if (n < limit) {
            buffer[n++] = c;
        }
    }
    buffer[n] = '\0';
    return any;
}
