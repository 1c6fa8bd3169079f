// What a background bus tells about the source sets of its selected side:
// the M/E's source-rules listener takes them.
#pragma once

class CPISetData;

class CBusSetListener {
public:
    virtual ~CBusSetListener() = default;
    virtual void notify(const CPISetData& setData) = 0;
};
