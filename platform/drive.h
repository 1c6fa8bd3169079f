// Drive C: the Windows paths of the system mapped onto one host folder.
//
// "C:\logs\log1.txt", "c:/html", "\DUMP0" and "logs\x" all name places in
// the host folder of the setting `drive_c` (relative to the process working
// directory unless absolute). Relative paths follow the layer's own current
// directory, which starts at "C:\" and is shared by the whole process. An
// existing name is found whatever its ASCII case; a new name keeps the
// caller's spelling. "." and ".." are resolved, ".." stopping at the root, so
// no path leaves the folder; a symbolic link inside it that leads outside is
// refused (ERROR_ACCESS_DENIED). Other drive letters do not exist
// (ERROR_PATH_NOT_FOUND); NUL, control characters and < > : " | ? * inside
// a name give ERROR_INVALID_NAME. Trailing dots and blanks of a name are
// dropped, as the original file system does.
//
// Every file access of the system (the Win32 file calls, crt::fopen, the FTP
// and HTTP servers, XML documents) goes through this mapping.
#pragma once

#include <string>

#include "platform/win32.h"
#include "pugixml.hpp"

namespace platform {
namespace drive {

// Longest full Windows path with its terminator, as the original's MAX_PATH.
constexpr size_t kMaxPath = 260;

// The host folder of drive C, absolute and without symbolic links; created
// when missing.
std::string hostRoot();

// The host path for a Windows path. false with *error set (when error is
// given) for a path outside drive C or a bad name. The path need not exist.
bool toHost(const char* winPath, std::string* hostPath, DWORD* error = nullptr);
// As above; an embedded NUL is a bad name (ERROR_INVALID_NAME).
bool toHost(const std::string& winPath, std::string* hostPath, DWORD* error = nullptr);

// The full Windows form of a path: "C:\" and the names, existing ones in
// their stored spelling ("C:\logs\current.log").
bool fullPath(const std::string& winPath, std::string* fullWinPath, DWORD* error = nullptr);

// The Windows form of a host path inside the drive folder (false when it is
// outside); for servers that list host folders.
bool toWindows(const std::string& hostPath, std::string* winPath);

// The current directory in full form ("C:\", "C:\logs").
std::string currentDirectory();
// false (with *error) when the path is not an existing directory of drive C.
bool setCurrentDirectory(const std::string& winPath, DWORD* error = nullptr);

// XML documents on drive C. A path that cannot be mapped answers
// status_file_not_found (load) or false (save), with the last error set.
pugi::xml_parse_result loadXml(pugi::xml_document& doc, const char* winPath,
                               unsigned int options = pugi::parse_default,
                               pugi::xml_encoding encoding = pugi::encoding_auto);
// format_save_file_text in flags writes a text-mode file (CR LF line ends).
bool saveXml(const pugi::xml_document& doc, const char* winPath, const char* indent = "\t",
             unsigned int flags = pugi::format_default, pugi::xml_encoding encoding = pugi::encoding_auto);

}  // namespace drive
}  // namespace platform
