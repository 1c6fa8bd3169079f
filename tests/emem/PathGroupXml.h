// The register element of a keyframe path group at its defaults: only its
// curve's (empty) element inside.
#pragma once

#include <string>

inline std::string defaultPathGroupXml(const std::string& id)
{
    return "<KF_PathGrp ID=\"" + id + "\" nType=\"obj\">\n<CurvePath ID=\"" + id +
           "\" nType=\"obj\" />\n</KF_PathGrp>\n";
}
