// What the sources' router settings ask of the router control feature: the
// router destination that carries a source. The feature implements it; the
// application hands it to the configuration when it builds the feature.
#pragma once

#include <string>

class CRouterDestinationQuery {
public:
    virtual void queryDestination(const std::string& destinationName) = 0;

protected:
    ~CRouterDestinationQuery() = default;
};
