// Every word the program prints: the German texts of a run, and the English
// failure messages and error report.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/failure_frame.h"

namespace tolvane {

inline constexpr std::string_view kLineEnd = "\r\n";

// Code page 850: "ü" is 0x81, "ß" is 0xE1.
std::string_view BannerText();
std::string_view UsageText();

inline constexpr std::string_view kExtracting = "Extrahiere EMAILS: ";
inline constexpr std::string_view kProgressDot = ".";
inline constexpr std::string_view kUnknownType = "Unbekannter Dateityp!";

std::string MissingFolderLine(std::string_view folder_name);
std::string CountLine(std::uint64_t count);

// Failure messages.
inline constexpr std::string_view kFileNotFound = "File not found (EFileNotFound)";
inline constexpr std::string_view kInOutError = "Input/Output error (EInOutError)";
inline constexpr std::string_view kCannotOpenIni = "Cannot open ini-file.";
inline constexpr std::string_view kErrorDuringWrite = "Error during write.";
inline constexpr std::string_view kCannotOverwriteInput = "Cannot overwrite input file.";
inline constexpr std::string_view kMessageNumberOutOfRange = "Message number out of range.";
inline constexpr std::string_view kFileNameTooLong = "File name too long.";
inline constexpr std::string_view kScratchInUse = "Scratch file is in use by another run.";
inline constexpr std::string_view kScratchOfOtherUser = "Scratch file belongs to another user.";
inline constexpr std::string_view kOutOfMemory = "Out of memory (EOutOfMemory)";

// The two lines that end a failed run, each followed by CR LF.
std::string ErrorReport(const platform::Failure& failure);

// The reports for processor exceptions, which carry no address.
platform::ProcessorExceptionReports ProcessorExceptionReports();

}  // namespace tolvane
