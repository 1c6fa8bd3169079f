/*
 * Plays the server side of the client kit. Setters fill a list of channels; the kit then calls
 * find(), which reports announced channels of a type, and action() and fileAction(), which look
 * the channel up by its location, note the request and post the answer through the kit. A clip
 * list is read in two steps: a file action named after a marker turns the channel's page, and
 * action 60 sends the page it then stands on. Channels, log and settings are guarded by mLock,
 * which the private helpers expect to be held already.
 */
#include "sim/DdrServer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// The kit gets this pointer, so the object must stay at one address until the destructor takes it
// out again.
CSimDdrServer::CSimDdrServer(uint32_t ipv4) : mIpv4(ipv4) { ddrkit::addServer(this); }

CSimDdrServer::~CSimDdrServer() { ddrkit::removeServer(this); }

void CSimDdrServer::addChannel(const std::string& name, uint32_t type, uint32_t instance, bool announced) {
    std::lock_guard<std::mutex> lock(mLock);
    Channel c;
    c.name = name;
    c.type = type;
    c.instance = instance;
    c.announced = announced;
    // May move the channels in memory, so a Channel pointer holds good only under the lock it was
    // found under.
    mChannels.push_back(c);
}

void CSimDdrServer::announce(const std::string& name, uint32_t availability) {
    DzLocation where{};
    {
        std::lock_guard<std::mutex> lock(mLock);
        Channel* c = channelNamed(name);
        if (!c) return;
        c->announced = true;
        c->availability = availability;
        where = locationOf(*c);
    }
    // Posted from a copy after the lock is released: mLock is not recursive, so a receiver calling
    // back into this server would otherwise deadlock.
    ddrkit::postLocation(availability, where);
}

void CSimDdrServer::setClips(const std::string& name, const std::vector<std::string>& clips, size_t pageSize) {
    std::lock_guard<std::mutex> lock(mLock);
    if (Channel* c = channelNamed(name)) {
        c->clips = clips;
        c->pageSize = pageSize;
        // The old page number means nothing in a new list. Queued raw pages stay and still go out
        // first.
        c->page = 0;
    }
}

void CSimDdrServer::queuePage(const std::string& name, std::vector<uint8_t> data) {
    std::lock_guard<std::mutex> lock(mLock);
    if (Channel* c = channelNamed(name)) c->queued.push_back(std::move(data));
}

void CSimDdrServer::setState(const std::string& name, uint32_t value, uint32_t flags) {
    std::lock_guard<std::mutex> lock(mLock);
    if (Channel* c = channelNamed(name)) {
        c->stateValue = value;
        c->stateFlags = flags;
    }
}

void CSimDdrServer::setClipPoints(const std::string& name, uint32_t inPoint, uint32_t outPoint) {
    std::lock_guard<std::mutex> lock(mLock);
    if (Channel* c = channelNamed(name)) {
        c->inPoint = inPoint;
        c->outPoint = outPoint;
    }
}

void CSimDdrServer::refuse(int action, bool on) {
    std::lock_guard<std::mutex> lock(mLock);
    // Removing before adding keeps one entry per action, so a single refuse(action, false) lifts a
    // refusal that was set twice.
    mRefused.erase(std::remove(mRefused.begin(), mRefused.end(), action), mRefused.end());
    if (on) mRefused.push_back(action);
}

void CSimDdrServer::setSilent(bool on) {
    std::lock_guard<std::mutex> lock(mLock);
    mSilent = on;
}

void CSimDdrServer::setRecording(bool on) {
    std::lock_guard<std::mutex> lock(mLock);
    mRecording = on;
    if (!on) mLog.clear();
}

void CSimDdrServer::setEcho(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(mLock);
    mEcho = prefix;
}

// Recording and echo are independent. The flush makes a line appear at once even when output goes
// to a pipe.
void CSimDdrServer::note(const Channel& c, const std::string& request) {
    if (mRecording) mLog.push_back(request);
    if (mEcho.empty()) return;
    std::printf("%s%s %s\n", mEcho.c_str(), c.name.c_str(), request.c_str());
    std::fflush(stdout);
}

std::vector<std::string> CSimDdrServer::log() {
    std::lock_guard<std::mutex> lock(mLock);
    return mLog;
}

void CSimDdrServer::clearLog() {
    std::lock_guard<std::mutex> lock(mLock);
    mLog.clear();
}

int CSimDdrServer::slotOf(const std::string& name) {
    std::lock_guard<std::mutex> lock(mLock);
    Channel* c = channelNamed(name);
    return c ? c->slot : -1;
}

DzLocation CSimDdrServer::locationOf(const std::string& name) {
    std::lock_guard<std::mutex> lock(mLock);
    Channel* c = channelNamed(name);
    return c ? locationOf(*c) : DzLocation{};
}

std::vector<uint8_t> CSimDdrServer::page(const std::vector<std::string>& entries) {
    // Zero-filled, and at most 59 bytes are copied into a field, so byte 60 stays the terminator.
    // Three entries make 180 bytes; none make an empty page.
    std::vector<uint8_t> data(entries.size() * 60, 0);
    for (size_t i = 0; i < entries.size(); ++i)
        std::memcpy(&data[i * 60], entries[i].data(), std::min<size_t>(entries[i].size(), 59));
    return data;
}

void CSimDdrServer::find(uint32_t type) {
    std::vector<std::pair<uint32_t, DzLocation>> found;
    {
        std::lock_guard<std::mutex> lock(mLock);
        for (const Channel& c : mChannels)
            if (c.announced && c.type == type) found.emplace_back(c.availability, locationOf(c));
    }
    for (const auto& f : found) ddrkit::postLocation(f.first, f.second);
}

// Returns -1 when no channel is at the location, 1 when the action is refused and 0 when it is
// taken. A refused request is logged but leaves the channel's slot as it was.
int CSimDdrServer::action(int action, int32_t argument, int slot, const DzLocation& to) {
    std::lock_guard<std::mutex> lock(mLock);
    Channel* c = channelAt(to);
    if (!c) return -1;
    note(*c, std::to_string(action) + " " + std::to_string(argument));
    if (std::find(mRefused.begin(), mRefused.end(), action) != mRefused.end()) return 1;
    c->slot = slot;
    switch (action) {
        case 29:
            // Silence covers actions 29 and 30: the call still returns 0, but no reply follows.
            // Page requests and other actions are answered as usual.
            if (!mSilent) ddrkit::postActionReply(29, slot, 0, mIpv4);
            break;
        case 30:
            if (!mSilent) ddrkit::postStatus(30, slot, c->stateValue, c->stateFlags, mIpv4);
            break;
        case 60:
            sendPage(*c, slot);
            break;
        default:
            ddrkit::postActionReply(action, slot, 0, mIpv4);
            break;
    }
    return 0;
}

int CSimDdrServer::fileAction(int action, int slot, const char* clip, const char*, int32_t position,
                              const DzLocation& to) {
    std::lock_guard<std::mutex> lock(mLock);
    Channel* c = channelAt(to);
    if (!c) return -1;
    const std::string name = clip ? clip : "";
    const bool previous = name == kPreviousMarker;
    const bool next = name == kNextMarker;
    note(*c, previous || next ? "page " + name : "load " + name + " " + std::to_string(position));
    // File actions are stored negated, so refusing file action 4 (-4) does not refuse action 4.
    if (std::find(mRefused.begin(), mRefused.end(), -action) != mRefused.end()) return 1;
    c->slot = slot;
    // Turning a page posts no reply; the new page goes out with the next action 60.
    if (previous) {
        if (c->page > 0) --c->page;
        return 0;
    }
    if (next) {
        // May run past the last page; sendPage() brings it back once it knows the number of pages.
        ++c->page;
        return 0;
    }
    DzFileReply reply{};
    // The reply starts zeroed and its last byte is left alone, so a long name is cut but still
    // terminated. The clip need not be in the list.
    std::strncpy(reply.name, name.c_str(), sizeof(reply.name) - 1);
    reply.inPoint = c->inPoint;
    reply.outPoint = c->outPoint;
    ddrkit::postFileReply(action, slot, c->instance, reply, mIpv4);
    return 0;
}

CSimDdrServer::Channel* CSimDdrServer::channelAt(const DzLocation& to) {
    if (ddrkit::ipv4Of(to.address) != mIpv4) return nullptr;
    // Name and instance must both match. A channel name must fit the field with its terminator,
    // since locationOf() cuts a longer one and the cut name would not match here.
    for (Channel& c : mChannels)
        if (std::strncmp(c.name.c_str(), to.name, sizeof(to.name)) == 0 && c.instance == to.instance) return &c;
    return nullptr;
}

CSimDdrServer::Channel* CSimDdrServer::channelNamed(const std::string& name) {
    for (Channel& c : mChannels)
        if (c.name == name) return &c;
    return nullptr;
}

DzLocation CSimDdrServer::locationOf(const Channel& c) const {
    DzLocation where{};
    std::strncpy(where.name, c.name.c_str(), sizeof(where.name) - 1);
    ddrkit::setIpv4(where.address, mIpv4);
    where.type = c.type;
    where.instance = c.instance;
    return where;
}

// The current page of the list; a page other than the first starts with the
// previous marker, one other than the last ends with the next marker.
void CSimDdrServer::sendPage(Channel& c, int slot) {
    // A queued page replaces one generated page and leaves the page number alone.
    if (!c.queued.empty()) {
        std::vector<uint8_t> data = std::move(c.queued.front());
        c.queued.erase(c.queued.begin());
        ddrkit::postData(60, slot, std::move(data));
        return;
    }
    // Page size 0 puts the whole list on one page; the minimum of 1 keeps the division below valid
    // for an empty list. Five clips at 2 a page give (5 + 1) / 2 = 3 pages, and page 1 holds the
    // previous marker, clips 2 and 3, and the next marker.
    const size_t size = c.pageSize ? c.pageSize : std::max<size_t>(c.clips.size(), 1);
    const size_t pages = c.clips.empty() ? 1 : (c.clips.size() + size - 1) / size;
    if (c.page >= pages) c.page = pages - 1;
    std::vector<std::string> entries;
    if (c.page > 0) entries.push_back(kPreviousMarker);
    for (size_t i = c.page * size; i < std::min(c.clips.size(), (c.page + 1) * size); ++i)
        entries.push_back(c.clips[i]);
    if (c.page + 1 < pages) entries.push_back(kNextMarker);
    ddrkit::postData(60, slot, page(entries));
}
