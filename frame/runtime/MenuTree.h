// The console menu tree: one tree of menus and pages that every subsystem
// extends with its service pages. The "TestConsole" task runs it on the
// local console; the telnet server runs it for its client (runRemoteMenu).
// A page never talks to a console itself: it prints and reads through the
// session record it is given, so one page serves both.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "frame/runtime/MonitorCallback.h"
#include "frame/runtime/Thread.h"

class CMenuTree;
class CMenuItem;

// The console session record handed to every page.
class CConsoleIO {
public:
    // Writes the text to the session's console.
    typedef bool (*PrintFunction)(const char* text, uintptr_t context);
    // Shows the prompt and reads a line (or a key: the key and a NUL).
    typedef bool (*ReadFunction)(const char* prompt, char* buffer, size_t size, uintptr_t context);

    CConsoleIO() = default;
    CConsoleIO(PrintFunction print, ReadFunction lineRead, ReadFunction keyRead, uintptr_t context, uint8_t local,
               CMenuTree* tree);

    // Each answers false and does nothing without a tree or the function, or
    // once the menu has changed under the session; otherwise it answers the
    // function's own result, so that a page stops when its console is gone.
    bool print(const char* text);
    bool printFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool getString(const char* prompt, char* buffer, size_t size);
    bool getChar(const char* prompt, char* buffer, size_t size);
    // A line read without echo (a password): nothing typed is shown, sent
    // back or written to standard output. False, reading nothing, on a
    // session without such a read.
    bool getSecret(const char* prompt, char* buffer, size_t size);

    // The whole line that selected the current page.
    const char* getArgumentString() const { return mArguments; }
    // The tree changed since the session's current pass began.
    bool menuChanged() const;

    PrintFunction mPrint = nullptr;
    ReadFunction mLineRead = nullptr;
    ReadFunction mKeyRead = nullptr;
    ReadFunction mSecretRead = nullptr;
    uintptr_t mContext = 0;  // the telnet session object; 0 locally
    uint8_t mLocal = 0;      // 1 for the local console
    CMenuTree* mTree = nullptr;

    static constexpr size_t kLineSize = 128;
    static constexpr size_t kArgumentSize = 256;

private:
    friend class CMenuTree;
    void clearMenuChanged();

    uint32_t mSeenChange = 0;  // the tree's change count the session last saw
    char mLine[kLineSize] = {};
    char mArguments[kArgumentSize + 1] = {};
};

class CMenuBranch {
public:
    explicit CMenuBranch(uint32_t number) : mNumber(number) {}
    ~CMenuBranch();
    uint32_t mNumber;
    // Display order; an item's position number is its index + 1.
    std::vector<std::unique_ptr<CMenuItem>> mItems;
};

class CMenuItem {
public:
    CMenuItem() = default;
    // Null texts are empty.
    CMenuItem(const char* key, const char* name, CMenuCallback* callback);
    ~CMenuItem();
    CMenuItem(const CMenuItem&) = delete;
    CMenuItem& operator=(const CMenuItem&) = delete;

    std::string mKey;   // empty: shown and selected by its position number
    std::string mName;  // unique within its branch
    CMenuCallback* mCallback = nullptr;     // the page; not owned, must outlive the item
    std::unique_ptr<CMenuBranch> mSubMenu;  // owned by the tree; null for a page
};

class CMenuTree : public CTask {
public:
    CMenuTree();
    // Stops the local console first, then frees every item and branch.
    ~CMenuTree() override;

    // The single tree of the program, made on first use and never destroyed.
    static CMenuTree& instance();

    // The local console loop ("TestConsole"). When standard input ends it
    // waits on the wake event instead of reading again; a wake-up reads
    // again, or ends the task when a stop is pending.
    void run() override;

    // Branch 0 is the root. Unknown branches and empty names fail silently.
    bool addMenu(uint32_t branch, const CMenuItem& item);
    uint32_t addSubMenu(uint32_t branch, const char* key, const char* name);
    bool deleteBranches(uint32_t branch, const char* name);
    bool changeMenuNodeState(uint32_t branch, const char* name, const CMenuItem& item);
    uint32_t findSubMenu(const char* name) const;
    // Binds callback to the handler and the argument and adds it as a page.
    bool addMenuItem(uint32_t branch, const char* key, const char* name, CMenuCallback* callback,
                     CMenuCallback::Function handler, intptr_t argument);

    // The telnet client's loop: true when the user left the menu, false when
    // the session failed.
    bool runRemoteMenu(CConsoleIO::PrintFunction print, CConsoleIO::ReadFunction lineRead,
                       CConsoleIO::ReadFunction keyRead, uintptr_t context,
                       CConsoleIO::ReadFunction secretRead = nullptr);
    // The local console's loop over the given functions; returns when a line
    // cannot be read (end of input).
    void runLocalMenu(CConsoleIO::PrintFunction print, CConsoleIO::ReadFunction lineRead,
                      CConsoleIO::ReadFunction keyRead, uintptr_t context,
                      CConsoleIO::ReadFunction secretRead = nullptr);

    // The argument text of the page running on the calling thread's session
    // ("" outside a session).
    std::string getArgumentString() const;
    // Words separated by white space and commas; an empty field before a
    // comma gives an empty word.
    static std::vector<std::string> tokenizeArguments(const char* text);
    // Hexadecimal digits up to a NUL, CR or LF; other characters add nothing.
    // count (when given) receives the number of characters examined.
    static uint32_t hexStringToLong(const char* text, uint32_t* count = nullptr);
    // Local line input: prompt and "> ", at most 127 characters, backspace
    // edits. False when standard input has ended before anything was read.
    static bool readConsoleLine(const char* prompt, char* buffer, size_t size);
    // The same without echo: a terminal's echo is off for the read.
    static bool readConsoleSecret(const char* prompt, char* buffer, size_t size);

    bool getShowMenu() const { return mShowMenu; }
    bool getShowOnce() const { return mShowOnce; }
    uint32_t getChangeCount() const { return mChangeCount.load(); }

private:
    friend class CConsoleIO;
    struct Selection;
    CMenuBranch* findBranch(uint32_t number);
    const CMenuBranch* findBranch(uint32_t number) const;
    CMenuItem* findItem(CMenuBranch& branch, const std::string& name);
    Selection select(uint32_t branch, const std::string& token) const;
    bool listLocal(uint32_t branch, bool inSubMenu, std::string* out) const;
    bool listRemote(uint32_t branch, std::vector<std::string>* rows) const;
    void menuChanged() { mChangeCount.fetch_add(1); }

    CMenuBranch mRoot{0};
    uint32_t mBranchCounter = 0;
    bool mShowMenu = true;
    bool mShowOnce = false;
    // Tree changes against each session's listing and matching; never held
    // while a session waits for input or runs a page.
    mutable std::mutex mLock;
    // Raised by every add and delete: a session has seen the change when its
    // own count differs.
    std::atomic<uint32_t> mChangeCount{0};
};

// The console menu tree's task, started by the frame's start-console step.
CTask* getConsoleMenuTask();
