// The disk-recorder client kit: one application, one cue service client
// with five callbacks, service discovery by type, numbered actions and file
// actions to a service location.
//
// This backend has no network side: the servers are objects in the same
// process that register with the kit (ddrkit::Server, filled by sim/). A
// server announces its services, answers actions and pushes status, data
// and file replies; the kit hands everything to the open client's
// callbacks on its own thread, in the order it was posted. A send returns
// once the server has taken the request and the replies it made at once
// have been delivered, as a request/acknowledge kit would; a send from a
// callback (the kit's own thread) does not wait. On its defaults no server
// is registered, and finds find nothing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

// The 40-byte service location record.
struct DzLocation {
    char name[16];        // the service name, NUL-terminated within the field
    uint8_t address[16];  // the network address; IPv4 (network order) at byte 4
    uint32_t type;        // 8 a clip server channel, 7 a tape-style channel
    uint32_t instance;
};
static_assert(sizeof(DzLocation) == 40, "location record");

// A file action reply as the kit hands it over.
struct DzFileReply {
    char name[64];
    char path[64];
    uint32_t inPoint;   // BCD timecode
    uint32_t outPoint;  // BCD timecode
};
static_assert(sizeof(DzFileReply) == 136, "file reply record");

// A timecode value with its rate (25, 30 or 286: 30 with drop-frame).
struct DzTimecode {
    uint32_t bcd;
    uint32_t rate;
};

typedef void* DzAppHandle;
typedef void* DzCueHandle;

typedef int (*DzLocationFn)(DzCueHandle cue, uint32_t availability, const DzLocation* location);
typedef int (*DzDataReplyFn)(DzCueHandle cue, int type, int slot, const uint8_t* data, uint32_t length);
typedef int (*DzActionReplyFn)(DzCueHandle cue, int action, int slot, int result, const uint8_t* from);
typedef int (*DzStatusFn)(DzCueHandle cue, int kind, int slot, uint32_t value, uint32_t flags, const uint8_t* from);
typedef int (*DzFileReplyFn)(DzCueHandle cue, int action, int slot, uint32_t instance, const DzFileReply* reply,
                             const uint8_t* from);
typedef int (*DzMessageFn)(DzCueHandle cue, const char* text);

// 0 on success; the handle is the kit's one application.
int derozud_open(DzAppHandle* app, const char* name, const char* options, int a, int b, int c);
void derozud_close(DzAppHandle app);
// 0 on success; starts the kit's callback thread.
int cuesvc_open_client(DzCueHandle* cue, DzLocationFn location, DzDataReplyFn data, DzActionReplyFn action,
                       DzStatusFn status, DzFileReplyFn file, DzMessageFn message, DzAppHandle app);
// Stops the callback thread once the callback running has ended.
void cuesvc_close_client(DzCueHandle cue);
// Asks every server for its services of the type; answers come as location
// reports.
void cuesvc_find(DzCueHandle cue, uint32_t type, uint32_t count);
// 0 when sent.
int cuesvc_send_action(DzCueHandle cue, int action, int32_t argument, int slot, const DzLocation* to);
int cuesvc_send_file_action(DzCueHandle cue, int action, int slot, const char* clip, const char* path,
                            int32_t position, const DzLocation* to);
// Non-zero when the two 16-byte network addresses are the same.
int netlink_cmp(const uint8_t* a, const uint8_t* b);
// Trace output at a level; printed only up to the kit's trace level (0: none).
void debugf(int level, const char* format, ...);
// The kit's error report: prints the format with the file and line when the
// error output is set, answers the error number.
int dz_error_report(int code, const char* format, int error, const char* file, int line);
// Frames from midnight by SMPTE counting: 25 and 30 plain, 286 drop-frame.
uint32_t dz_timecode_to_frames(uint32_t hours, uint32_t minutes, uint32_t seconds, uint32_t frames,
                               uint32_t rate);
// Keeps 25, 30 and 286; every other rate becomes 25.
void dz_set_timecode_rate(DzTimecode* timecode, uint32_t rate);

namespace ddrkit {

// The IPv4 address (network order) of a 16-byte network address.
uint32_t ipv4Of(const uint8_t* address);
void setIpv4(uint8_t* address, uint32_t ipv4);

// A server as the kit reaches it. Calls come on the sender's thread; a
// server replies through the post calls below.
class Server {
public:
    virtual ~Server() = default;
    // Announce the services of the type (postLocation for each).
    virtual void find(uint32_t type) = 0;
    // 0 when the request was taken; non-zero also for a location that is
    // not one of its own (the kit then asks the next server).
    virtual int action(int action, int32_t argument, int slot, const DzLocation& to) = 0;
    virtual int fileAction(int action, int slot, const char* clip, const char* path, int32_t position,
                           const DzLocation& to) = 0;
};

void addServer(Server* server);
// Waits until no request is inside the server.
void removeServer(Server* server);

// What a server pushes to the open client, delivered in order on the kit's
// thread; dropped while no client is open.
void postLocation(uint32_t availability, const DzLocation& location);
void postStatus(int kind, int slot, uint32_t value, uint32_t flags, uint32_t fromIpv4);
void postData(int type, int slot, std::vector<uint8_t> data);
void postActionReply(int action, int slot, int result, uint32_t fromIpv4);
void postFileReply(int action, int slot, uint32_t instance, const DzFileReply& reply, uint32_t fromIpv4);
// Waits until every callback posted so far has run; false after the
// time-out. Answers true at once on the kit's own thread.
bool drain(int timeoutMs);
// The kit's thread runs the calling code.
bool onKitThread();

// The program clock in milliseconds; a test fixes it with setClock.
uint32_t now();
void setClock(uint32_t ms);
void releaseClock();

void setTraceLevel(int level);
// Where error reports go; null silences them. Standard output by default.
void setErrorOutput(std::FILE* out);

}  // namespace ddrkit
