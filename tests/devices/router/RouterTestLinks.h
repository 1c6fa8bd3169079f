// The configuration a router test sees: two addresses, router-fed sources
// with their destinations, on-air states, destination errors and the
// router source names reported back.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "devices/router/RouterConfigLinks.h"

namespace routertest {

// Stands in for the application's configuration: queries are answered from plain maps and strings
// that a test may change, and what the router code reports is kept for the test to check. Calls
// can come from router threads while the test reads, so the accessors share one mutex. Two
// overrides, isMultiSuitesOn() and deliver(), read their members without it.
class Links : public CRouterConfigLinks {
public:
    virtual ~Links() = default;
    std::string getPrimaryAddress() override { return get(primary); }
    std::string getSecondaryAddress() override { return get(secondary); }
    int16_t getInputType(uint32_t source) override {
        std::lock_guard<std::mutex> lock(mutex);
        // Having a destination is what makes a source router-fed: with the default map sources 5
        // and 7 give 0, and source 6 gives 6.
        return destinations.count(source) ? 0 : 6;
    }
    std::string getDestinationName(uint32_t source) override {
        std::lock_guard<std::mutex> lock(mutex);
        return destinations.count(source) ? destinations[source] : std::string();
    }
    bool isOnAir(uint32_t source) override {
        std::lock_guard<std::mutex> lock(mutex);
        // The count() test comes first so that a query adds no entry through operator[].
        return onAir.count(source) && onAir[source];
    }
    void setDestinationError(uint32_t source, bool error) override {
        std::lock_guard<std::mutex> lock(mutex);
        errors[source] = error;
    }
    uint16_t findSourceByDestination(const std::string& destination) override {
        std::lock_guard<std::mutex> lock(mutex);
        // The map runs in ascending order, so the lowest source wins when two share a destination:
        // "DESTB" gives 7. Sources above 96 are passed over, and 0 means no match.
        for (const auto& d : destinations)
            if (d.second == destination && d.first <= 96) return uint16_t(d.first);
        return 0;
    }
    void setRouterSourceName(uint16_t source, const std::string& name) override {
        std::lock_guard<std::mutex> lock(mutex);
        reported[source] = name;
    }
    bool isMultiSuitesOn() override { return multiSuites; }
    void setRMemSourcePreview(uint32_t source, const std::string& text) override {
        std::lock_guard<std::mutex> lock(mutex);
        previews.push_back(std::to_string(source) + "=" + text);
    }
    void notifyFileChanged(uint32_t kind, uint32_t suite, uint32_t number) override {
        std::lock_guard<std::mutex> lock(mutex);
        files.push_back({kind, suite, number});
    }
    // The mutex is not held here: it is not recursive, and a route may lead back into methods of
    // this class that lock it.
    uint32_t deliver(CFrameMsg& msg) override { return route ? route(msg) : kIOCFail; }

    void setPrimary(const std::string& a) { set(primary, a); }
    void setSecondary(const std::string& a) { set(secondary, a); }
    void setOnAir(uint32_t source, bool on) {
        std::lock_guard<std::mutex> lock(mutex);
        onAir[source] = on;
    }
    bool errorOf(uint32_t source) {
        std::lock_guard<std::mutex> lock(mutex);
        // A source never reported reads as false, and the read adds its entry.
        return errors[source];
    }
    std::string reportedName(uint32_t source) {
        std::lock_guard<std::mutex> lock(mutex);
        return reported[source];
    }

    std::mutex mutex;
    std::string primary = "10.1.1.5";
    std::string secondary = "10.1.1.6";
    std::map<uint32_t, std::string> destinations{{5, "DESTA"}, {7, "DESTB"}};
    std::map<uint32_t, bool> onAir;
    std::map<uint32_t, bool> errors;
    std::map<uint32_t, std::string> reported;
    // The preview texts written, "source=text" in order.
    std::vector<std::string> previews;
    std::vector<std::vector<uint32_t>> files;
    // The application's delivery, when a test gives one.
    std::function<uint32_t(CFrameMsg&)> route;
    bool multiSuites = false;

private:
    // The string comes in by reference and is copied while the lock is held; the caller gets its
    // own copy.
    std::string get(const std::string& s) {
        std::lock_guard<std::mutex> lock(mutex);
        return s;
    }
    void set(std::string& s, const std::string& v) {
        std::lock_guard<std::mutex> lock(mutex);
        s = v;
    }
};

}  // namespace routertest
